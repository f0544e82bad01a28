/*
 * Lays out the sections of one task run a single time and then refreshes them from each
 * RunDetailData passed in. The constructor makes the labels, symbol rows and empty hosts; showRun
 * decides which are visible, sets their texts and lets the Remade members rebuild the nested link,
 * output and approval widgets when their input differs. A selected id is looked up as a step first
 * and as a group second, so at most one of those two sections shows. Until the details are ready,
 * only the latest feedback can appear.
 */
#include "work/run_detail_pane.h"

#include "model/release_build.h"
#include "state/app_model.h"
#include "work/disclosure_section.h"
#include "work/step_approval_review.h"
#include "work/task_outputs.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kelm {

// The order of the addWidget calls is the order on screen. Nothing is hidden here, so showRun has
// to run before the pane is seen; otherwise fixed headings such as "Latest feedback" would stand
// over empty text.
RunDetailPane::RunDetailPane(AppModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_closing = new run_parts::ClosingRecord(this);
    layout->addWidget(m_closing);
    m_checkpointHeading = run_parts::textLabel(QString(), this, ui::TextStyle::Headline);
    layout->addWidget(m_checkpointHeading);
    m_checkpoint = run_parts::textLabel(QString(), this, ui::TextStyle::Body, true);
    m_checkpoint->setObjectName(QStringLiteral("runCheckpoint"));
    layout->addWidget(m_checkpoint);
    m_nextHeading = run_parts::textLabel(QString(), this, ui::TextStyle::Headline);
    layout->addWidget(m_nextHeading);
    m_next = run_parts::textLabel(QString(), this, ui::TextStyle::Body, true);
    layout->addWidget(m_next);
    m_links.host = run_parts::boxHost(this);
    layout->addWidget(m_links.host);

    m_stepSection = run_parts::boxHost(this, 16);
    // The cast holds because boxHost always installs a QVBoxLayout; a host with another layout
    // type would make it undefined behaviour.
    auto *step = static_cast<QVBoxLayout *>(m_stepSection->layout());
    step->addWidget(run_parts::divider(m_stepSection));
    m_stepTitle = run_parts::textLabel(QString(), m_stepSection, ui::TextStyle::Headline);
    step->addWidget(m_stepTitle);
    m_stepState = new run_parts::SymbolRow(ui::TextStyle::Body, m_stepSection);
    step->addWidget(m_stepState);
    m_stepOutcome = run_parts::textLabel(QString(), m_stepSection, ui::TextStyle::Body, true);
    m_stepOutcome->setObjectName(QStringLiteral("stepOutcome"));
    step->addWidget(m_stepOutcome);
    m_stepOutputs.host = run_parts::boxHost(m_stepSection);
    step->addWidget(m_stepOutputs.host);
    m_stepApproval.host = run_parts::boxHost(m_stepSection);
    step->addWidget(m_stepApproval.host);
    m_approvalNeeded = new run_parts::SymbolRow(ui::TextStyle::Caption, m_stepSection);
    step->addWidget(m_approvalNeeded);
    m_instructions = new DisclosureSection(QStringLiteral("Instructions"), m_showInstructions, m_stepSection);
    // The section is kept when the selection moves to another step and only its text is replaced,
    // so an opened section stays open from step to step.
    connect(m_instructions, &DisclosureSection::expandedChanged, this,
            [this](bool on) { m_showInstructions = on; });
    m_instructions->contentLayout()->setContentsMargins(16, 6, 0, 0);
    m_instructionsText = run_parts::textLabel(QString(), m_instructions, ui::TextStyle::Body, true);
    m_instructions->contentLayout()->addWidget(m_instructionsText);
    step->addWidget(m_instructions);
    layout->addWidget(m_stepSection);

    m_groupSection = run_parts::boxHost(this, 16);
    auto *group = static_cast<QVBoxLayout *>(m_groupSection->layout());
    group->addWidget(run_parts::divider(m_groupSection));
    m_groupTitle = new run_parts::SymbolRow(ui::TextStyle::Headline, m_groupSection);
    group->addWidget(m_groupTitle);
    m_groupOutputs.host = run_parts::boxHost(m_groupSection);
    group->addWidget(m_groupOutputs.host);
    layout->addWidget(m_groupSection);

    m_allOutputs = new DisclosureSection(QStringLiteral("All task outputs"), m_showAllOutputs, this);
    connect(m_allOutputs, &DisclosureSection::expandedChanged, this,
            [this](bool on) { m_showAllOutputs = on; });
    m_allOutputs->contentLayout()->setContentsMargins(16, 8, 0, 0);
    m_allOutputsList.host = run_parts::boxHost(m_allOutputs);
    m_allOutputs->contentLayout()->addWidget(m_allOutputsList.host);
    layout->addWidget(m_allOutputs);

    m_latestFeedback = run_parts::boxHost(this, 16);
    m_latestFeedback->layout()->addWidget(run_parts::divider(m_latestFeedback));
    m_latestFeedback->layout()->addWidget(
        run_parts::textLabel(QStringLiteral("Latest feedback"), m_latestFeedback, ui::TextStyle::Headline));
    m_latestFeedbackText = run_parts::textLabel(QString(), m_latestFeedback, ui::TextStyle::Body, true);
    m_latestFeedback->layout()->addWidget(m_latestFeedbackText);
    layout->addWidget(m_latestFeedback);
}

// Needs data.run to be set, since it is dereferenced at once. The step and group pointers below
// point into `data`, and the maker lambdas capture by reference; both are fine because Remade::set
// calls a maker before it returns and does not keep it.
void RunDetailPane::showRun(const RunDetailData &data, const std::optional<QString> &selectedStep,
                            const QList<Activity> &history) {
    const TaskRun &run = *data.run;
    const bool ready = data.detailsReady;

    m_closing->setVisible(ready && run.closedAt.has_value());
    // Asks isVisibleTo rather than isVisible: while the sheet itself is still hidden isVisible is
    // false, and the record would be left unfilled.
    if (m_closing->isVisibleTo(this))
        m_closing->setRun(run);
    const bool checkpoint = ready && !run.checkpoint.isEmpty();
    run_parts::showText(m_checkpointHeading, checkpoint, checkpoint ? checkpointHeading(run) : QString());
    run_parts::showText(m_checkpoint, checkpoint, run.checkpoint);
    const std::optional<QString> nextHeading = ready ? nextActionHeading(run) : std::nullopt;
    run_parts::showText(m_nextHeading, nextHeading.has_value(), nextHeading.value_or(QString()));
    run_parts::showText(m_next, nextHeading.has_value(), run.nextAction);
    // m_model is a QPointer and turns null once the AppModel is destroyed, so it is tested before
    // a reference is taken from it.
    m_links.host->setVisible(ready && m_model);
    if (ready && m_model) {
        QList<TaskOutput> outputs = TaskOutput::make(data.steps);
        AppModel &model = *m_model;
        // The key gets its own copy of `outputs` before the maker runs, which lets the maker move
        // the list into TaskLinks. With an equal key the maker is not called and the existing
        // links stay.
        m_links.set({run.sessionUrl, outputs}, [&](QWidget *host) {
            return new TaskLinks(model, run.sessionUrl, std::move(outputs), false, host);
        });
    }

    // A group is looked up only when no step has the id. An id that matches neither, for instance
    // after its step vanished from the run, hides both sections.
    const RunStep *step = ready && selectedStep ? data.step(*selectedStep) : nullptr;
    const StepGroupSummary *group = ready && !step && selectedStep ? data.summary(*selectedStep) : nullptr;
    m_stepSection->setVisible(step != nullptr);
    if (step) {
        m_stepTitle->setText(step->title);
        // The work item judges the step in the context of its run, so it is preferred to the bare
        // status. RunDetailData::make fills it whenever the run was found.
        if (data.workItem) {
            const WorkIndicatorState state = data.workItem->indicator(*step);
            m_stepState->set(state.symbol(), state.label(), run_parts::toneColor(indicatorTone(state), this));
        } else {
            m_stepState->set(runStatusSymbol(step->status), capitalizedValue(step->status),
                             run_parts::toneColor(runStatusTone(step->status), this));
        }
        run_parts::showText(m_stepOutcome, !step->outcome.isEmpty(), step->outcome);
        // The whole step is the key, so a change in any part that its comparison covers remakes
        // the outputs.
        m_stepOutputs.set(*step, [&](QWidget *host) { return new StepOutputs({*step}, true, host); });
        // The approval being decided has its own card above this pane, so that step gets no
        // second, read-only one. In a finished run pendingApprovalStep is empty, and an approval
        // left pending is then shown here read only.
        const bool isPending = data.pendingApprovalStep && data.pendingApprovalStep->id == step->id;
        const bool readOnlyCard = step->approval && !isPending && m_model;
        m_stepApproval.host->setVisible(readOnlyCard);
        if (readOnlyCard) {
            AppModel &model = *m_model;
            m_stepApproval.set(
                *step, [&](QWidget *host) { return new StepApprovalReview(model, *step, false, host); });
        }
        // The note is for a step that will need approval but has no approval record yet; once
        // there is one, a card takes its place.
        const bool needed = !step->approval && step->requiresApproval();
        m_approvalNeeded->setVisible(needed);
        if (needed)
            m_approvalNeeded->set(QStringLiteral("info.circle"),
                                  QStringLiteral("Owner approval required before completing this step"),
                                  ui::secondaryTextColor(this));
        m_instructionsText->setText(step->instructions);
    }
    m_groupSection->setVisible(group != nullptr);
    if (group) {
        // Uses the run-aware status, so an open group of a cancelled run is drawn as cancelled.
        const QString status = data.groupStatus(*group);
        m_groupTitle->set(runStatusSymbol(status), group->title,
                          run_parts::toneColor(runStatusTone(status), this));
        m_groupOutputs.set(group->steps,
                           [&](QWidget *host) { return new StepOutputs(group->steps, false, host); });
    }
    // The list of outputs is built just to learn whether there is one; StepOutputs itself is given
    // the steps.
    const bool outputs = ready && !TaskOutput::make(data.steps).isEmpty();
    m_allOutputs->setVisible(outputs);
    if (outputs)
        m_allOutputsList.set(data.steps,
                             [&](QWidget *host) { return new StepOutputs(data.steps, false, host); });

    // Not tied to detailsReady, because the history is loaded separately from the steps.
    const Activity *latest = latestFeedback(history);
    m_latestFeedback->setVisible(latest != nullptr);
    if (latest)
        m_latestFeedbackText->setText(latest->text);
}

} // namespace kelm
