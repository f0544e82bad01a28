/*
 * Builds the buttons for one occurrence and carries out the calls behind them. A new occurrence, a
 * change of members, a state change for the same id or a claim running out leads to rebuild, which
 * works out the offers afresh and fits the buttons to them. Requests to the core go through act,
 * which marks the id as acting in the shared state, and then run, which awaits the reply,
 * refreshes the model and clears the mark. The state's changed signal brings these steps back to
 * rebuild.
 */
#include "schedules/maintenance_run_controls.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "model/conversation_link.h"
#include "platform/detached_task.h"
#include "schedules/schedule_editor.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/inline_error.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kelm {

// Creates the entry on first use and leaves its error as it was. The signal goes out even when the
// value is the same, so listeners must bear a redundant call.
void MaintenanceRunState::setActing(const QString &occurrenceID, bool acting) {
    m_entries[occurrenceID].acting = acting;
    emit changed(occurrenceID);
}

void MaintenanceRunState::setError(const QString &occurrenceID, const QString &message) {
    m_entries[occurrenceID].error = message;
    emit changed(occurrenceID);
}

MaintenanceRunControls::MaintenanceRunControls(AppModel &model, MaintenanceRunState &state,
                                               Occurrence occurrence, std::function<void()> closeContainer,
                                               QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_state(&state)
    , m_occurrence(std::move(occurrence))
    , m_closeContainer(std::move(closeContainer))
    , m_claimTimer(new QTimer(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_buttons = new QHBoxLayout;
    layout->addLayout(m_buttons);
    m_error = new InlineError(this);
    layout->addWidget(m_error);
    m_claimTimer->setSingleShot(true);
    // The attention button comes back when the claim runs out, with no refresh to tell.
    connect(m_claimTimer, &QTimer::timeout, this, &MaintenanceRunControls::rebuild);
    // The state is shared between occurrences, so changes for other ids are passed over.
    connect(&state, &MaintenanceRunState::changed, this, [this](const QString &id) {
        if (id == m_occurrence.id)
            rebuild();
    });
    connect(&model.team(), &TeamModel::membersChanged, this, &MaintenanceRunControls::rebuild);
    rebuild();
}

void MaintenanceRunControls::setOccurrence(Occurrence occurrence) {
    m_occurrence = std::move(occurrence);
    rebuild();
}

QStringList MaintenanceRunControls::offeredButtons() const {
    QStringList labels;
    for (int i = 0; i < m_buttons->count(); ++i) {
        // The trailing stretch is a layout item without a widget, so the cast yields null and it
        // is skipped.
        if (auto *button = qobject_cast<QPushButton *>(m_buttons->itemAt(i)->widget()))
            labels.append(button->text());
    }
    return labels;
}

void MaintenanceRunControls::rebuild() {
    if (!m_model || !m_state)
        return;
    const Occurrence &o = m_occurrence;
    std::optional<ScheduledTask> schedule;
    for (const ScheduledTask &candidate : m_model->snapshot().schedules) {
        if (candidate.id == o.scheduleId) {
            schedule = candidate;
            break;
        }
    }
    bool memberLoaded = false;
    for (const TeamMember &member : m_model->team().members())
        memberLoaded = memberLoaded || (o.assignedMemberId && member.id == *o.assignedMemberId);
    const QDateTime now = currentTime();
    const RunControlOffers offers = runControlOffers(o, schedule.has_value(), memberLoaded, now);
    const MaintenanceRunState::Entry entry = m_state->entry(o.id);

    struct Offer {
        QString label;
        bool waits = false; // for the run's request while one runs
        QString toolTip;
        std::function<void()> action;
    };
    QList<Offer> shown;
    // The returned pointer leads into the list and holds only until the next add, which may move
    // the elements.
    const auto add = [&shown](const QString &label, bool waits, std::function<void()> action) {
        shown.append({label, waits, QString(), std::move(action)});
        return &shown.last();
    };
    if (offers.attention) {
        const bool dismiss = !offers.dismissed;
        Offer *offer =
            add(dismiss ? QStringLiteral("Dismiss attention") : QStringLiteral("Restore attention"), true,
                [this, dismiss] {
                    act(QStringLiteral("maintenance.attention"),
                        {{QStringLiteral("occurrenceId"), m_occurrence.id},
                         {QStringLiteral("expectedRevision"), m_occurrence.revision},
                         {QStringLiteral("dismissed"), dismiss}});
                });
        offer->toolTip = QStringLiteral("Keep the original result and history. This does not mark the run "
                                        "successful or answer session questions.");
    }
    if (offers.openSession) {
        const QString link =
            conversationLink(o.assignedMemberId.value_or(QString()), o.conversationId.value_or(QString()))
                .value_or(QString());
        add(QStringLiteral("Open session"), false, [this, link] {
            // Closing the container may destroy these controls, so the model is held in a local
            // pointer and m_model is not read afterwards.
            const QPointer<AppModel> model = m_model;
            if (m_closeContainer)
                m_closeContainer();
            if (model)
                model->openTeamSession(link, false);
        });
    }
    if (offers.changeAssignment) {
        const ScheduledTask picked = *schedule;
        add(QStringLiteral("Change assignment"), false, [this, picked] {
            auto *editor = new ScheduleEditor(*m_model, ScheduleRequest::make(picked), window());
            editor->open();
        });
    }
    if (offers.retry) {
        add(QStringLiteral("Retry / Resume"), true, [this] {
            act(QStringLiteral("team.maintenance.retry"),
                {{QStringLiteral("occurrenceId"), m_occurrence.id}});
        });
    }
    if (offers.stop) {
        add(QStringLiteral("Stop"), true, [this] {
            act(QStringLiteral("team.stop"), {{QStringLiteral("memberId"), *m_occurrence.assignedMemberId}});
        });
    }
    // The same buttons offered again stay, updated: one that has the keyboard keeps it through a refresh.
    QList<QPushButton *> buttons;
    for (int i = 0; i < m_buttons->count(); ++i) {
        if (auto *button = qobject_cast<QPushButton *>(m_buttons->itemAt(i)->widget()))
            buttons.append(button);
    }
    // Labels and their order alone decide: a lone "Stop" offered again keeps its button, while
    // "Dismiss attention" turning into "Restore attention" replaces the whole row.
    bool same = buttons.size() == shown.size();
    for (qsizetype i = 0; same && i < shown.size(); ++i)
        same = buttons[i]->text() == shown[i].label;
    if (!same) {
        // A button may be the sender of the click that led here: it goes later.
        while (QLayoutItem *item = m_buttons->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                // Hidden at once, because deletion waits for the event loop and the button would
                // otherwise stay visible outside the layout.
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        buttons.clear();
        for (const Offer &offer : shown) {
            auto *button = new QPushButton(offer.label, this);
            button->setAutoDefault(false);
            m_buttons->addWidget(button);
            buttons.append(button);
        }
        m_buttons->addStretch(1);
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QPushButton *button = buttons[i];
        // A control waits for the run's request with the keyboard where it is.
        ui::setBusy(*button, entry.acting && shown[i].waits, QStringLiteral("Updating the run\u2026"));
        button->setToolTip(shown[i].toolTip);
        // A kept button still has the previous rebuild's action; without this, one click would run
        // both.
        disconnect(button, &QPushButton::clicked, this, nullptr);
        connect(button, &QPushButton::clicked, this, shown[i].action);
    }
    m_error->setText(entry.error);

    m_claimTimer->stop();
    const auto expiry = claimExpiry(o);
    // Fires 50 ms after the expiry, so that the rebuild sees a time past it: a claim with 30 s
    // left gives 30,050 ms. The wait is capped at 24 hours, 86,400,000 ms, which fits an int; a
    // claim with 72 hours left wakes after 24, and that rebuild arms the timer again.
    if (expiry && *expiry > now)
        m_claimTimer->start(int(std::min<qint64>(now.msecsTo(*expiry) + 50, 24LL * 3600 * 1000)));
}

// The guard reads the shared state rather than this widget, so neither a second click nor other
// controls using that state for the same occurrence can start another call while one runs. The
// mark is set first, which shows the buttons as busy before the call begins.
void MaintenanceRunControls::act(const QString &method, QJsonObject params) {
    if (!m_state || m_state->entry(m_occurrence.id).acting)
        return;
    m_state->setActing(m_occurrence.id, true);
    detach(run(m_model, m_state, m_occurrence.id, method, std::move(params)), "a run control's core call");
}

// Static, with guarded pointers and its own copies of the arguments, so that the controls may be
// destroyed while the call is pending: the outcome still lands in the state under the occurrence's
// id.
QCoro::Task<void> MaintenanceRunControls::run(QPointer<AppModel> model, QPointer<MaintenanceRunState> state,
                                              QString occurrenceID, QString method, QJsonObject params) {
    if (!model)
        co_return;
    try {
        QCoro::Task<QByteArray> call = model->team().client().call(method, std::move(params));
        const QByteArray reply = co_await std::move(call);
        QJsonParseError parseError;
        // The reply's content is dropped; it is parsed only so that malformed JSON ends in the
        // catch below like a failed call.
        QJsonDocument::fromJson(reply, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw CoreError(parseError.errorString());
    } catch (const CoreError &failure) {
        if (state) {
            // The error goes in before the mark is cleared, so the message is already shown when
            // the buttons come free.
            state->setError(occurrenceID, failure.message());
            state->setActing(occurrenceID, false);
        }
        co_return;
    }
    // Acting stays set until the refresh ends, so a second request is not offered against the
    // snapshot from before the first.
    if (model) {
        QCoro::Task<void> refreshing = model->refresh();
        co_await std::move(refreshing);
    }
    if (state)
        state->setActing(occurrenceID, false);
}

} // namespace kelm
