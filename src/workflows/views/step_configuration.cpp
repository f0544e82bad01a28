/*
 * Builds the settings pane of one workflow step and a card for each of its output fields, and
 * writes what the person changes back into the editor's draft. Neither class owns the step: both
 * keep a step id (the card also an index) and look the data up in the draft on each use, as
 * pointers into it do not outlast a change. Edits go through the editor's editStep or assignGroup,
 * and the editor's change signal comes back only to refresh the group picker. Adding or removing
 * an output rebuilds the whole row of cards, which keeps their indices in line with the draft.
 */
#include "workflows/views/step_configuration.h"

#include "ui/text/ui_style.h"
#include "ui/theme/tinted_box.h"
#include "workflows/output_fields.h"
#include "workflows/workflow_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

QLabel *headline(const QString &text, QWidget *parent) {
    return ui::styledLabel(text, ui::TextStyle::Headline, parent);
}

QLabel *caption(const QString &text, QWidget *parent) {
    return ui::styledLabel(text, ui::TextStyle::Caption, parent, true);
}

} // namespace

// ----- OutputFieldCard -----------------------------------------------------------------------------

OutputFieldCard::OutputFieldCard(WorkflowEditor &editor, QString stepID, qsizetype index, QWidget *parent)
    : QFrame(parent)
    , m_editor(editor)
    , m_stepID(std::move(stepID))
    , m_index(index)
    , m_label(new QLineEdit(this))
    , m_type(new QComboBox(this))
    , m_remove(new QToolButton(this))
    , m_choices(new QLineEdit(this))
    , m_required(new QCheckBox(this)) {
    // The field must exist when its card is built, because the lookup is dereferenced here
    // unchecked. The copy keeps the setup below independent of the draft.
    const WorkflowField current = *field();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_label->setPlaceholderText(QStringLiteral("Output name"));
    m_label->setText(current.label);
    m_label->setAccessibleName(QStringLiteral("Output name"));
    row->addWidget(m_label, 1);
    m_type->setAccessibleName(QStringLiteral("Type"));
    m_type->setFixedWidth(110);
    // The picker shows the title and carries the stored type as item data, so the lookups and the
    // change handler below work with the type and not the visible text.
    for (const OutputType &type : outputTypes())
        m_type->addItem(type.title, type.type);
    // A type from elsewhere still shows what it is.
    if (m_type->findData(current.type) < 0)
        m_type->addItem(current.type, current.type);
    m_type->setCurrentIndex(m_type->findData(current.type));
    row->addWidget(m_type);
    m_remove->setText(QStringLiteral("\u2212"));
    m_remove->setToolTip(QStringLiteral("Remove output"));
    m_remove->setAccessibleName(QStringLiteral("Remove output"));
    m_remove->setAutoRaise(true);
    row->addWidget(m_remove);
    layout->addLayout(row);

    m_choices->setPlaceholderText(QStringLiteral("Choices, separated by commas"));
    m_choices->setAccessibleName(QStringLiteral("Choices"));
    layout->addWidget(m_choices);
    m_required->setFont(ui::font(ui::TextStyle::Caption, m_required->font()));
    m_required->setChecked(current.required);
    layout->addWidget(m_required);
    // Runs before the connections are made, so that the first fill of the choices and the toggle
    // writes nothing back to the draft.
    showType();

    connect(m_label, &QLineEdit::textEdited, this,
            [this](const QString &text) { editField([&](WorkflowField &edited) { edited.label = text; }); });
    // activated comes only from a choice by the person, not from setCurrentIndex. The type is
    // written first and showType called second, because showType reads the field back from the
    // draft.
    connect(m_type, &QComboBox::activated, this, [this](int row) {
        const QString type = m_type->itemData(row).toString();
        editField([&](WorkflowField &edited) { setOutputType(edited, type); });
        showType();
    });
    // The text stays as typed while it is edited, so that spaces and empty choices can be typed; the
    // options follow every keystroke and the text is joined again when editing ends.
    connect(m_choices, &QLineEdit::textEdited, this, [this](const QString &text) {
        editField([&](WorkflowField &edited) { edited.options = parseChoices(text); });
    });
    // The text is rebuilt from the stored options, not from what was typed, so the line then shows
    // what the draft holds. A field that has gone leaves the text alone.
    connect(m_choices, &QLineEdit::editingFinished, this, [this] {
        if (const WorkflowField *now = field())
            m_choices->setText(joinChoices(now->options));
    });
    connect(m_required, &QCheckBox::toggled, this,
            [this](bool on) { editField([&](WorkflowField &edited) { edited.required = on; }); });
    connect(m_remove, &QToolButton::clicked, this, &OutputFieldCard::removeRequested);
}

// Finds the step by id and then the field by position. Null means the step has gone or the index
// is past the end: with 2 fields, index 1 is found and index 2 gives null. The pointer leads into
// the draft's own list, so fetch it again after an edit instead of keeping it.
const WorkflowField *OutputFieldCard::field() const {
    for (const StepDraft &step : m_editor.draft().steps) {
        if (step.id == m_stepID)
            return m_index < step.fields.size() ? &step.fields.at(m_index) : nullptr;
    }
    return nullptr;
}

// Passes the change on through editStep, so the editor learns of it. The index is checked again
// inside, against the step being edited, and a position past its end leaves the step as it was.
void OutputFieldCard::editField(const std::function<void(WorkflowField &)> &change) {
    const qsizetype index = m_index;
    m_editor.editStep(m_stepID, [&](StepDraft &step) {
        if (index < step.fields.size())
            change(step.fields[index]);
    });
}

// Reads the type from the draft and not from the picker. Only "select" shows the choices line; for
// other types it is hidden and its text left as it was, while the toggle's title is renewed for
// whichever type is set.
void OutputFieldCard::showType() {
    const WorkflowField *current = field();
    if (!current)
        return;
    const bool select = current->type == QLatin1String("select");
    m_choices->setVisible(select);
    if (select)
        m_choices->setText(joinChoices(current->options));
    m_required->setText(requiredToggleTitle(current->type));
}

void OutputFieldCard::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    ui::paintTintedBox(*this, palette().color(QPalette::Text), 0.05, 7);
}

// ----- StepConfiguration ---------------------------------------------------------------------------

StepConfiguration::StepConfiguration(WorkflowEditor &editor, QString stepID, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_stepID(std::move(stepID))
    , m_title(new QLineEdit(this))
    , m_group(new QComboBox(this))
    , m_instructions(new QPlainTextEdit(this))
    , m_approval(new QCheckBox(QStringLiteral("Require approval to complete this step"), this))
    , m_addOutput(new QToolButton(this))
    , m_cardsLayout(new QVBoxLayout) {
    // The step must be in the draft at this point, since the lookup is dereferenced unchecked.
    // Later lookups in this class do allow for a missing step.
    const StepDraft current = *step();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 0, 4, 0);
    layout->setSpacing(14);

    m_title->setPlaceholderText(QStringLiteral("Step title"));
    m_title->setAccessibleName(QStringLiteral("Step title"));
    m_title->setText(current.title);
    layout->addWidget(m_title);

    auto *groupRow = new QHBoxLayout;
    groupRow->addWidget(new QLabel(QStringLiteral("Group"), this));
    m_group->setAccessibleName(QStringLiteral("Group"));
    groupRow->addWidget(m_group, 1);
    layout->addLayout(groupRow);
    // The first fill happens by hand, because the connection to the editor's change signal is made
    // only at the end of the constructor.
    fillGroups();

    layout->addWidget(headline(QStringLiteral("Instructions"), this));
    m_instructions->setPlainText(current.instructions);
    m_instructions->setFixedHeight(105);
    m_instructions->setTabChangesFocus(true);
    m_instructions->setAccessibleName(QStringLiteral("Step instructions"));
    layout->addWidget(m_instructions);

    m_approval->setChecked(current.requireApproval);
    layout->addWidget(m_approval);
    layout->addWidget(
        caption(QStringLiteral("The agent submits its result for your decision. Approve permits "
                               "progression; Request changes asks for a revised result. Ordinary "
                               "feedback questions remain separate."),
                this));

    auto *outputsRow = new QHBoxLayout;
    outputsRow->addWidget(headline(QStringLiteral("Outputs"), this));
    outputsRow->addStretch(1);
    m_addOutput->setText(QStringLiteral("Add output"));
    m_addOutput->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_addOutput);
    for (const OutputPreset &preset : outputPresets()) {
        if (preset.dividerBefore)
            menu->addSeparator();
        // The preset is captured by copy, so the action does not depend on the loop variable.
        // Whether there is room is asked of the step being edited, at the moment of the click, and
        // the cards are rebuilt afterwards to show the new field.
        menu->addAction(preset.menuTitle, this, [this, preset] {
            m_editor.editStep(m_stepID, [&](StepDraft &edited) {
                if (canAddOutput(edited))
                    addOutput(edited, preset.label, preset.type, preset.options);
            });
            rebuildCards();
        });
    }
    m_addOutput->setMenu(menu);
    outputsRow->addWidget(m_addOutput);
    layout->addLayout(outputsRow);
    layout->addWidget(caption(
        QStringLiteral(
            "Define an output once. Its value stays visible in later steps and in the task overview."),
        this));
    m_cardsLayout->setSpacing(10);
    layout->addLayout(m_cardsLayout);
    layout->addStretch(1);
    rebuildCards();

    // The connections come after the initial values on purpose: setPlainText and setChecked emit
    // the same textChanged and toggled signals as the person's edits, and would otherwise write to
    // the draft while the pane is being built.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_editor.editStep(m_stepID, [&](StepDraft &edited) { edited.title = text; });
    });
    // The "No group" row carries an empty id, which becomes nullopt here. Unlike the other
    // handlers this one passes no step id to the editor.
    connect(m_group, &QComboBox::activated, this, [this](int row) {
        const QString value = m_group->itemData(row).toString();
        m_editor.assignGroup(value.isEmpty() ? std::nullopt : std::optional<QString>(value));
    });
    connect(m_instructions, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_instructions->toPlainText();
        m_editor.editStep(m_stepID, [&](StepDraft &edited) { edited.instructions = text; });
    });
    connect(m_approval, &QCheckBox::toggled, this, [this](bool on) {
        m_editor.editStep(m_stepID, [&](StepDraft &edited) { edited.requireApproval = on; });
    });
    // Groups come and go with other edits (a group emptied by a move is dropped).
    connect(&m_editor, &WorkflowEditor::changed, this, &StepConfiguration::fillGroups);
}

// Null when the step is no longer in the draft, which can happen while a replaced pane still waits
// for its deletion. The pointer is good only until the draft changes.
const StepDraft *StepConfiguration::step() const {
    for (const StepDraft &candidate : m_editor.draft().steps) {
        if (candidate.id == m_stepID)
            return &candidate;
    }
    return nullptr;
}

// Runs on every change of the editor, typing included, so it compares first and touches the picker
// only when the titles, ids or their order differ. An open or focused picker is thus left in peace
// by unrelated edits.
void StepConfiguration::fillGroups() {
    const StepDraft *current = step();
    if (!current)
        return;
    QList<QPair<QString, QString>> rows{{QStringLiteral("No group"), QString()}};
    for (const GroupDraft &group : m_editor.draft().groups)
        rows.append({group.title, group.id});
    QList<QPair<QString, QString>> shown;
    for (int i = 0; i < m_group->count(); ++i)
        shown.append({m_group->itemText(i), m_group->itemData(i).toString()});
    if (shown != rows) {
        // Clearing and refilling moves the current index. The blocker keeps listeners from taking
        // that for a change of group.
        const QSignalBlocker blocker(m_group);
        m_group->clear();
        for (const auto &[title, id] : rows)
            m_group->addItem(title, id);
    }
    // A step without a group looks up the empty id and so finds row 0, "No group". An id with no
    // row gives -1 and leaves the picker where it is.
    const int row = m_group->findData(current->groupId.value_or(QString()));
    if (row >= 0 && row != m_group->currentIndex()) {
        const QSignalBlocker blocker(m_group);
        m_group->setCurrentIndex(row);
    }
}

void StepConfiguration::rebuildCards() {
    // The call may come from a signal of one of these very cards, its remove button, so they are
    // deleted later from the event loop and not at once.
    for (OutputFieldCard *card : std::as_const(m_cards))
        card->deleteLater();
    m_cards.clear();
    const StepDraft *current = step();
    if (!current)
        return;
    for (qsizetype i = 0; i < current->fields.size(); ++i) {
        auto *card = new OutputFieldCard(m_editor, m_stepID, i, this);
        // Removal goes by the field's id, while the card itself is bound to a position. Once field
        // 0 of 3 is removed, the former fields 1 and 2 stand at 0 and 1, so the cards are made
        // anew with fresh indices.
        const QString fieldID = current->fields.at(i).id;
        connect(card, &OutputFieldCard::removeRequested, this, [this, fieldID] {
            m_editor.editStep(m_stepID, [&](StepDraft &edited) { removeOutput(edited, fieldID); });
            rebuildCards();
        });
        m_cardsLayout->addWidget(card);
        m_cards.append(card);
    }
    updateAddOutput();
}

// Applies the same canAddOutput test that the menu actions make. It runs at the end of
// rebuildCards, after the fields have been added or removed.
void StepConfiguration::updateAddOutput() {
    const StepDraft *current = step();
    m_addOutput->setEnabled(current && canAddOutput(*current));
}

} // namespace kelm
