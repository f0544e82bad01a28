/*
 * Asks what should become of a collection's entries, then requests the removal. The choice lives
 * in m_disposition and m_targetID, and the widgets only mirror it: a change of the choice, the
 * snapshot, the queued outline edits or the saving state runs update(), which gets fresh facts
 * from removal() and sets the widgets from them. Confirming leads through remove() into the
 * coroutine runRemove(), which waits for the outline writer, sends the request, refreshes the
 * model and closes the sheet. Queued edits or a failed request leave the sheet open with a message
 * and the choice intact.
 */
#include "collections/remove_collection_sheet.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "model/text_parts.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "state/app_model.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/fit_height.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

// These two values are what m_disposition holds, what update() compares and what the request's
// parameters are built from.
const QString moveValue = QStringLiteral("move");
const QString trashValue = QStringLiteral("trash");
const QString queuedRefusal = QStringLiteral("Save or discard the pending outline changes first.");

QLabel *secondaryLabel(const QString &text, ui::TextStyle style, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(ui::font(style, label->font()));
    ui::makeSecondary(label);
    return label;
}

} // namespace

RemoveCollectionSheet::RemoveCollectionSheet(AppModel &model, Collection collection, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_collection(std::move(collection))
    , m_count(nullptr)
    , m_move(new QRadioButton(QStringLiteral("Move entries to another collection"), this))
    , m_trash(new QRadioButton(QStringLiteral("Move the collection and its entries to Trash"), this))
    , m_movePart(new QWidget(this))
    , m_trashPart(new QWidget(this))
    , m_destination(new QComboBox(this))
    , m_unfinished(new InlineError(this))
    , m_intake(new InlineError(this))
    , m_errorView(new InlineError(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_confirm(new QPushButton(this)) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Remove collection"));
    setFixedWidth(540);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(18);

    auto *heading = new QHBoxLayout;
    auto *symbol = new QLabel(this);
    symbol->setPixmap(Icons::icon(QStringLiteral("square.stack")).pixmap(22, 22));
    QLabel *title = ui::plainLabel(QStringLiteral("Remove ") + m_collection.name + QLatin1Char('?'), this);
    QFont titleFont = ui::font(ui::TextStyle::Title2, title->font());
    titleFont.setBold(true);
    title->setFont(titleFont);
    ui::holdToLines(title);
    heading->addWidget(symbol);
    heading->addWidget(title, 1);
    layout->addLayout(heading);

    // Starts empty; update() writes the entry count into it before the constructor ends and after
    // each later change.
    m_count = secondaryLabel(QString(), ui::TextStyle::Body, this);
    layout->addWidget(m_count);

    auto *choice = new QFormLayout;
    auto *options = new QVBoxLayout;
    options->setSpacing(6);
    options->addWidget(m_move);
    options->addWidget(m_trash);
    auto *group = new QButtonGroup(this);
    group->addButton(m_move);
    group->addButton(m_trash);
    choice->addRow(QStringLiteral("Entries"), options);
    layout->addLayout(choice);
    // One switch toggles both buttons, one off and one on. Acting only on the one turned on makes
    // a switch a single change of disposition.
    connect(m_move, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setDisposition(moveValue);
    });
    connect(m_trash, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setDisposition(trashValue);
    });

    auto *moveLayout = new QVBoxLayout(m_movePart);
    moveLayout->setContentsMargins(0, 0, 0, 0);
    moveLayout->setSpacing(10);
    auto *destination = new QFormLayout;
    // A long collection name is elided in the picker rather than widening the sheet's layout past it.
    m_destination->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_destination->setMinimumContentsLength(20);
    destination->addRow(QStringLiteral("Destination"), m_destination);
    moveLayout->addLayout(destination);
    moveLayout->addWidget(secondaryLabel(
        QStringLiteral(
            "Nesting, notes, roadmap placement, and work history stay with the entries. New work uses "
            "the destination\u2019s steps and daily allowance. Existing work keeps its steps."),
        ui::TextStyle::Callout, m_movePart));
    moveLayout->addWidget(
        secondaryLabel(QStringLiteral("Intake links and previously trashed entries move too."),
                       ui::TextStyle::Caption, m_movePart));
    layout->addWidget(m_movePart);
    // QComboBox emits activated only for the user's own choice, so update() can refill the list
    // and move its index without changing the target. The id comes from the item's data, since two
    // collections could share a name.
    connect(m_destination, &QComboBox::activated, this,
            [this](int index) { setTargetID(m_destination->itemData(index).toString()); });

    auto *trashLayout = new QVBoxLayout(m_trashPart);
    trashLayout->setContentsMargins(0, 0, 0, 0);
    trashLayout->setSpacing(10);
    trashLayout->addWidget(secondaryLabel(
        QStringLiteral("You can restore the collection, its entries, and its workflow from Trash. "
                       "Intake tasks remain in Loops; tasks with no remaining destinations are "
                       "paused."),
        ui::TextStyle::Callout, m_trashPart));
    m_unfinished->setText(std::nullopt);
    trashLayout->addWidget(m_unfinished);
    layout->addWidget(m_trashPart);

    layout->addWidget(m_intake);
    layout->addWidget(m_errorView);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
    // With auto-default off, Cancel does not become the dialog's default button merely by taking
    // the focus.
    m_cancel->setAutoDefault(false);
    // QDialog::reject is virtual, so the click reaches this class's override and is held back
    // during a removal just as Escape is.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &RemoveCollectionSheet::remove);

    // With somewhere to go, moving is offered first.
    const CollectionRemoval initial = removal();
    if (!initial.destinations.isEmpty()) {
        // Written to the members directly, as each setter would run update(); the one call at the
        // end covers both. Without a destination the disposition keeps its declared "trash".
        m_targetID = initial.destinations.first().id;
        m_disposition = moveValue;
    }
    connect(&model, &AppModel::snapshotChanged, this, &RemoveCollectionSheet::update);
    connect(&model, &AppModel::outlineChangesChanged, this, &RemoveCollectionSheet::update);
    update();
}

// Looks the collection up by id among the model's current data and caches nothing, so two calls
// can differ when a snapshot arrives between them. Once the model is gone the result is a default
// one.
CollectionRemoval RemoveCollectionSheet::removal() const {
    if (!m_model)
        return {};
    const Snapshot &snapshot = m_model->snapshot();
    return CollectionRemoval::of(m_collection.id, snapshot.collections, m_model->outlineEntries(),
                                 snapshot.runs, snapshot.occurrences);
}

bool RemoveCollectionSheet::canRemove() const {
    return removal().canRemove(m_saving, m_disposition, m_targetID);
}

void RemoveCollectionSheet::setDisposition(const QString &disposition) {
    if (disposition == m_disposition)
        return;
    m_disposition = disposition;
    update();
}

// The id is stored without being looked up; update() shows it in the picker, and canRemove()
// passes it on to be judged.
void RemoveCollectionSheet::setTargetID(const QString &id) {
    if (id == m_targetID)
        return;
    m_targetID = id;
    update();
}

// Sets the widgets from the facts and the choice, and may run at any time and repeatedly. Within
// this class the name hides QWidget::update(), so a plain update() here is this method and not a
// repaint request.
void RemoveCollectionSheet::update() {
    const CollectionRemoval facts = removal();
    const bool moving = m_disposition == moveValue;
    m_count->setText(QStringLiteral("This collection contains ") +
                     countText(facts.liveEntryCount, QStringLiteral("entry"), QStringLiteral("entries")) +
                     QStringLiteral(". Choose what happens to them."));

    // The sheet waits for the removal with the keyboard where it is.
    ui::setBusy(*this, m_saving, QStringLiteral("Removing the collection\u2026"));
    m_move->setEnabled(!facts.destinations.isEmpty());
    {
        // Keeps the buttons' own change from coming back through toggled into setDisposition()
        // while this pass is still running.
        const QSignalBlocker moveBlocker(m_move);
        const QSignalBlocker trashBlocker(m_trash);
        // A checked button of an exclusive group ignores setChecked(false). Going from move to
        // trash, this line therefore does nothing, and the next one checks the trash option, upon
        // which the group clears the move option.
        m_move->setChecked(moving);
        m_trash->setChecked(!moving);
    }

    // The destinations follow the snapshot; the choice stays on the chosen id.
    bool same = m_destination->count() == facts.destinations.size();
    for (qsizetype i = 0; same && i < facts.destinations.size(); ++i) {
        same = m_destination->itemData(int(i)).toString() == facts.destinations.at(i).id &&
               m_destination->itemText(int(i)) == facts.destinations.at(i).name;
    }
    // Refilled only when a count, id, name or position differs, so an unrelated snapshot does not
    // disturb the picker. Destinations A and B coming back as B and A already differ at index 0
    // and are filled in anew.
    if (!same) {
        const QSignalBlocker blocker(m_destination);
        m_destination->clear();
        for (const Collection &destination : facts.destinations)
            m_destination->addItem(destination.name, destination.id);
    }
    {
        const QSignalBlocker blocker(m_destination);
        // findData() gives -1 when the chosen id is no longer a destination, which leaves the
        // picker without a selection. m_targetID keeps the id, so it is selected again if that
        // collection returns.
        m_destination->setCurrentIndex(m_destination->findData(m_targetID));
    }

    m_movePart->setVisible(moving);
    m_trashPart->setVisible(!moving);
    // This message sits in the trash part and can be seen only while trash is chosen. The intake
    // message below belongs to the sheet's own layout and can show for either choice.
    m_unfinished->setText(
        facts.unfinishedWork
            ? std::optional<QString>(QStringLiteral(
                  "This collection has unfinished work. Move its entries to another collection, "
                  "or finish that work first."))
            : std::nullopt);
    m_intake->setText(facts.activeIntake
                          ? std::optional<QString>(QStringLiteral(
                                "Finish or release the running Intake task before removing this collection."))
                          : std::nullopt);

    m_confirm->setText(moving ? QStringLiteral("Move Entries and Remove") : QStringLiteral("Move to Trash"));
    // A disabled button would lose the focus, so this one stays enabled while a removal runs,
    // whatever the facts say by then. The saving state is handled here, hence the false passed on;
    // remove() asks canRemove() with the real state.
    m_confirm->setEnabled(m_saving || facts.canRemove(false, m_disposition, m_targetID));
    QPalette palette = m_confirm->palette();
    // A default QPalette yields the application's colours, which takes the error colour off again
    // when the choice goes from trash back to move.
    palette.setColor(QPalette::ButtonText,
                     moving ? QPalette().color(QPalette::ButtonText) : ui::errorColor(this));
    m_confirm->setPalette(palette);
    // A long name wraps the title over more lines than the texts' own width hints at.
    ui::fitHeightToWidth(*this);
}

void RemoveCollectionSheet::setSaving(bool saving) {
    m_saving = saving;
    update();
}

// Does not refit the sheet to the message. Callers follow it with setSaving(false), whose update()
// adjusts the height.
void RemoveCollectionSheet::setError(std::optional<QString> error) {
    m_error = std::move(error);
    m_errorView->setText(m_error);
}

void RemoveCollectionSheet::reject() {
    if (!ui::refuseWhileBusy(*this) && !m_saving)
        QDialog::reject();
}

void RemoveCollectionSheet::remove() {
    if (!m_model || !canRemove())
        return;
    // Raised before the drafts are committed, so that whatever the commit sets off finds the sheet
    // already saving.
    setSaving(true);
    m_model->commitInlineDrafts();
    // Read before the request, because the refresh after the removal can change which collection
    // the model shows.
    const bool onScreen = m_model->collectionID() == m_collection.id;
    detach(runRemove(m_disposition, m_targetID, onScreen), "A collection removal");
}

// The choice arrives as copies taken at the press, so a setter called during a wait does not alter
// what is sent. m_collection keeps the revision the sheet was opened with.
QCoro::Task<void> RemoveCollectionSheet::runRemove(QString disposition, QString targetID, bool onScreen) {
    const QPointer<RemoveCollectionSheet> self(this);
    const QPointer<AppModel> model = m_model;
    const bool alive = co_await model->waitForOutlineWriter();
    if (!self || !model || !alive)
        co_return;
    // A removal never overtakes queued outline edits.
    if (!model->outlineChanges().isEmpty()) {
        setError(queuedRefusal);
        setSaving(false);
        co_return;
    }
    const QString method = QStringLiteral("collection.remove");
    const QJsonObject params = collectionRemoveParams(m_collection, disposition, targetID);
    try {
        co_await model->client().call(method, params);
    } catch (const std::exception &failure) {
        // The sheet can be gone by the time the request fails. The failure is shown on the sheet
        // alone, which stays open for another try.
        if (self) {
            setError(failureText(failure));
            setSaving(false);
        }
        co_return;
    }
    if (!model)
        co_return;
    // The model takes in the result of the removal before the navigation turns to the destination.
    // Neither step needs the sheet, so both happen even if it was destroyed meanwhile.
    co_await model->refresh();
    if (!model)
        co_return;
    // Moving the collection on screen follows its entries; otherwise the model repairs the navigation.
    if (onScreen && disposition == moveValue)
        model->setNavigation(QStringLiteral("collections:") + targetID);
    if (self) {
        setSaving(false);
        accept();
    }
}

} // namespace kelm
