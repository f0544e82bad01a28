/*
 * Shows a collection's workflow as a dialog with a shared workflow card, a list of steps and
 * groups, and a pane for the selected one. The editor holds the state: widgets call into it, its
 * change signal runs sync, and sync copies the state back into the widgets. List and pane are
 * rebuilt only when what they show has changed, so typing does not destroy the field being typed
 * in. Unsaved edits are handed to SheetDrafts under the collection's id and the draft's revision.
 * Saving to a linked workflow and replacing the workflow ask for confirmation first, and the sheet
 * refuses to close while a save runs.
 */
#include "workflows/views/steps_sheet.h"

#include "model/text_parts.h"
#include "platform/icons.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/sheets/sheet_size.h"
#include "ui/text/elided_label.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"
#include "workflows/shared_workflows.h"
#include "workflows/views/app_workflow_host.h"
#include "workflows/views/shared_workflow_card.h"
#include "workflows/views/step_configuration.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <utility>

namespace kelm {

namespace {

// Holds the id of the step or group a row stands for. Both kinds of row use the same role, so
// selecting and finding a row need not tell them apart.
constexpr int IdRole = Qt::UserRole;

// The step rows' mark: a small ring in the secondary colour.
QIcon ringIcon(const QWidget *widget) {
    // The pixmap is sized in device pixels but drawn in logical ones: at a ratio of 2 it has 24 by
    // 24 pixels, and the painter still works in 12 by 12. The ring spans 2.5 to 9.5, centred on 6.
    QPixmap pixmap(QSize(12, 12) * widget->devicePixelRatioF());
    pixmap.setDevicePixelRatio(widget->devicePixelRatioF());
    // A new pixmap has undefined content, so it must be cleared before the ring is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ui::secondaryTextColor(widget), 1.2));
    painter.drawEllipse(QRectF(2.5, 2.5, 7, 7));
    return QIcon(pixmap);
}

// The help text doubles as the accessible name, because the buttons show only a symbol or an icon.
QToolButton *listButton(const QString &text, const QString &help, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setAutoRaise(true);
    return button;
}

// The settings of a selected group.
QWidget *groupSettings(WorkflowEditor &editor, const GroupDraft &group) {
    // The pane is made without a parent; syncDetail hands it to the scroll area, which then owns
    // it.
    auto *pane = new QWidget;
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(18, 0, 4, 0);
    layout->setSpacing(14);
    auto *name = new QLineEdit(group.title, pane);
    name->setPlaceholderText(QStringLiteral("Group name"));
    name->setAccessibleName(QStringLiteral("Group name"));
    name->setObjectName(QStringLiteral("groupName"));
    layout->addWidget(name);
    auto *about =
        new QLabel(QStringLiteral("This group summarizes its steps automatically. Outputs from those "
                                  "steps are available throughout the task."),
                   pane);
    about->setWordWrap(true);
    ui::makeSecondary(about);
    layout->addWidget(about);
    auto *ungroup = new QPushButton(QStringLiteral("Ungroup steps"), pane);
    ungroup->setAutoDefault(false);
    layout->addWidget(ungroup, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // The id is copied because the group reference leads into the draft, which the handlers below
    // change.
    const QString id = group.id;
    QObject::connect(name, &QLineEdit::textEdited, pane, [&editor, id](const QString &text) {
        editor.editGroup(id, [&](GroupDraft &edited) { edited.title = text; });
    });
    // removeSelection takes no id and acts on what is selected. That is this group, because the
    // pane is shown for the selected group.
    QObject::connect(ungroup, &QPushButton::clicked, pane, [&editor] { editor.removeSelection(); });
    return pane;
}

} // namespace

StepsSheet::StepsSheet(AppModel &model, Collection collection, QWidget *parent)
    : StepsSheet(std::make_shared<AppWorkflowHost>(model), std::move(collection), parent) {}

// The order matters: the widgets are built before the change signal is connected, as sync uses
// them, and the editor is opened before the draft is declared, as the declaration reads the loaded
// draft's revision.
StepsSheet::StepsSheet(std::shared_ptr<WorkflowHost> host, Collection collection, QWidget *parent)
    : QDialog(parent)
    , m_editor(new WorkflowEditor(std::move(host), std::move(collection), this)) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Steps"));
    setWindowModality(Qt::WindowModal);
    build();
    connect(m_editor, &WorkflowEditor::changed, this, &StepsSheet::sync);
    m_editor->open();
    // What is kept is the workflow the person edits, not the fields of the step that happens to show.
    SheetDrafts::declare(*this, DraftTarget::saved(QStringLiteral("steps"), m_editor->collection().id,
                                                   m_editor->draft().revision));
    // The functions given to SheetDrafts may be called after the editor has been destroyed. The
    // guarded pointer is then null: no edits are reported and nothing is restored.
    const QPointer<WorkflowEditor> editor(m_editor);
    SheetDrafts::keepModel(*this, {[editor] { return editor ? editor->edits() : std::nullopt; },
                                   [editor](const QJsonObject &kept) {
                                       if (editor)
                                           editor->restoreEdits(kept);
                                   }});
    // A load can bring another revision, so the kept edits are declared again under the one now in
    // the draft.
    connect(m_editor, &WorkflowEditor::draftLoaded, this, [this] {
        SheetDrafts::declare(*this, DraftTarget::saved(QStringLiteral("steps"), m_editor->collection().id,
                                                       m_editor->draft().revision));
    });
    connect(m_editor, &WorkflowEditor::changed, this, [this] { SheetDrafts::modelChanged(*this); });
    // Fills the widgets once even if opening the editor signalled no change.
    sync();
}

StepsSheet::~StepsSheet() {
    // The children go after the editor; nothing they signal on the way out may reach it.
    m_list->blockSignals(true);
    m_editor->disconnect(this);
}

void StepsSheet::build() {
    setFixedWidth(840);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(16);

    // A long collection name ends in "…" rather than running past the sheet's edge.
    auto *title =
        new ui::ElidedLabel(joinedParts({QStringLiteral("Steps"), m_editor->collection().name}), this);
    QFont titleFont = ui::font(ui::TextStyle::Title2, title->font());
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
    auto *about =
        new QLabel(QStringLiteral("Group related steps and choose the outputs you want to see. Changes "
                                  "apply to future tasks."),
                   this);
    about->setWordWrap(true);
    ui::makeSecondary(about);
    layout->addWidget(about);

    m_card = new SharedWorkflowCard(this);
    layout->addWidget(m_card);
    connect(m_card, &SharedWorkflowCard::selectedTemplateChanged, m_editor,
            &WorkflowEditor::setSelectedTemplate);
    // Link and Copy share one path; the flag alone tells them apart, true keeping the tie to the
    // shared workflow in the request and false asking for a copy.
    connect(m_card, &SharedWorkflowCard::linkRequested, this, [this] { confirmApply(true); });
    connect(m_card, &SharedWorkflowCard::copyRequested, this, [this] { confirmApply(false); });
    connect(m_card, &SharedWorkflowCard::unlinkRequested, this, [this] { m_editor->unlink(); });
    connect(m_card, &SharedWorkflowCard::publishRequested, this, &StepsSheet::openNameSheet);

    m_reload = new QPushButton(this);
    // A focused push button in a dialog otherwise becomes its default button. This is off here and
    // on Close, so that Return stays with Save.
    m_reload->setAutoDefault(false);
    layout->addWidget(m_reload, 0, Qt::AlignLeft);
    // One button serves more than one kind of reload. The kind is asked for at the click, from the
    // same source that sync uses for its title and visibility; for None the button is hidden.
    connect(m_reload, &QPushButton::clicked, this, [this] {
        if (m_editor->reloadButton() == WorkflowEditor::ReloadButton::ReloadWorkflows)
            m_editor->reloadLibrary();
        else
            m_editor->retrySavedReload();
    });

    // The list of steps and its buttons.
    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(8);
    m_list = new QTreeWidget(left);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    // Groups cannot be folded by the person, so syncList has to expand them after each rebuild.
    m_list->setItemsExpandable(false);
    m_list->setIndentation(18);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAccessibleName(QStringLiteral("Steps"));
    leftLayout->addWidget(m_list, 1);
    // Only moves made by the person arrive here, since syncList blocks the list's signals while it
    // changes rows. A null current item is ignored and leaves the editor's selection as it is.
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        if (current)
            m_editor->select(current->data(0, IdRole).toString());
    });

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 8);
    m_add = listButton(QString(), QStringLiteral("Add step or group"), left);
    m_add->setIcon(Icons::icon(QStringLiteral("plus")));
    m_add->setPopupMode(QToolButton::InstantPopup);
    auto *addMenu = new QMenu(m_add);
    // A new step or group is named first: the keyboard goes to its title, all selected.
    m_addStep = addMenu->addAction(QStringLiteral("Add step"), this, [this] {
        // Must be set before the editor is called: a change signalled during the call runs sync at
        // once, and syncDetail is where the flag is used up.
        m_nameNewDetail = true;
        m_editor->addStep();
    });
    m_addGroup = addMenu->addAction(QStringLiteral("Add group"), this, [this] {
        m_nameNewDetail = true;
        m_editor->addGroup();
    });
    m_add->setMenu(addMenu);
    m_remove = listButton(QStringLiteral("\u2212"), QStringLiteral("Remove step"), left);
    m_up = listButton(QStringLiteral("\u2191"), QStringLiteral("Move up"), left);
    m_down = listButton(QStringLiteral("\u2193"), QStringLiteral("Move down"), left);
    // This button, like the two arrows, acts on the editor's selection. sync enables each of them
    // only when the draft allows the action.
    connect(m_remove, &QToolButton::clicked, m_editor, &WorkflowEditor::removeSelection);
    connect(m_up, &QToolButton::clicked, this, [this] { m_editor->reorder(-1); });
    connect(m_down, &QToolButton::clicked, this, [this] { m_editor->reorder(1); });
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    buttons->addWidget(m_up);
    buttons->addWidget(m_down);
    leftLayout->addLayout(buttons);
    left->setMinimumWidth(220);

    m_detailScroll = new QScrollArea(this);
    m_detailScroll->setWidgetResizable(true);
    m_detailScroll->setAccessibleName(QStringLiteral("Step details"));
    m_detailScroll->setFrameShape(QFrame::NoFrame);
    m_detailScroll->setMinimumWidth(430);

    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(left);
    m_split->addWidget(m_detailScroll);
    // Extra width goes to the details, not to the list.
    m_split->setStretchFactor(1, 1);
    // The 52 is the layout's left and right margin of 26 each, so the list starts at 245 and the
    // details at 840 - 52 - 245 = 543.
    m_split->setSizes({245, 840 - 52 - 245});
    // Low enough that the sheet fits a screen of the smallest window's height under a title bar.
    m_split->setMinimumHeight(160);
    m_split->setMaximumHeight(455);
    m_split->resize(m_split->width(), 385);
    layout->addWidget(m_split, 1);

    m_error = new InlineError(this);
    layout->addWidget(m_error);

    auto *footer = new QHBoxLayout;
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &StepsSheet::reject);
    footer->addWidget(m_close);
    footer->addStretch(1);
    m_progress = new QProgressBar(this);
    // An empty range turns the bar into a busy indicator with no percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(60, 6);
    footer->addWidget(m_progress, 0, Qt::AlignVCenter);
    m_saved = new ui::AnnouncedLabel(QStringLiteral("\u2713 Saved"), this);
    ui::makeSecondary(m_saved);
    footer->addWidget(m_saved);
    m_save = new QPushButton(this);
    ui::returnPresses(*this, *m_save);
    connect(m_save, &QPushButton::clicked, this, &StepsSheet::pressSave);
    footer->addWidget(m_save);
    layout->addLayout(footer);

    ui::holdToSmallestWindow(*this);
    resize(840, 760);
}

// Copies the editor's state into the widgets, in one direction only. It runs on every change, so
// it has to be cheap to repeat and must not set off edits itself.
void StepsSheet::sync() {
    const WorkflowEditor &editor = *m_editor;
    const WorkflowDraft &draft = editor.draft();
    // Refuses edits while the save runs, so what it sends is what the sheet shows, and keeps the keyboard:
    // what the save locks stays enabled through it.
    const bool saving = editor.saving();
    ui::setBusy(*this, saving, QStringLiteral("Updating the workflow\u2026"));

    m_card->show(editor.library(), editor.selectedTemplate(), draft.valid());
    m_card->setEnabled(saving || editor.cardEnabled());

    const WorkflowEditor::ReloadButton reload = editor.reloadButton();
    m_reload->setVisible(reload != WorkflowEditor::ReloadButton::None);
    m_reload->setText(WorkflowEditor::reloadTitle(reload));
    m_reload->setEnabled(saving || editor.reloadEnabled());

    m_split->setEnabled(saving || editor.listsEnabled());
    syncList();
    m_addStep->setEnabled(draft.canAddStep());
    m_addGroup->setEnabled(draft.canAddGroup());
    m_remove->setEnabled(draft.canRemoveSelection());
    // The same button removes a step or dissolves a group, so its help and accessible name follow
    // the selection.
    const QString removeHelp =
        draft.selectedGroup() ? QStringLiteral("Ungroup steps") : QStringLiteral("Remove step");
    m_remove->setToolTip(removeHelp);
    m_remove->setAccessibleName(removeHelp);
    m_up->setEnabled(draft.canReorder(-1));
    m_down->setEnabled(draft.canReorder(1));
    syncDetail();

    m_error->setText(editor.error());

    m_close->setEnabled(saving || editor.canClose());
    m_progress->setVisible(editor.saving());
    // The mark is hidden during a save even if an earlier one succeeded, so it never stands beside
    // the progress bar.
    m_saved->setVisible(!editor.saving() && editor.saved());
    m_save->setText(editor.saveTitle());
    m_save->setEnabled(saving || editor.canSave());
}

// Brings the rows in line with the draft in two stages: a rebuild if the signature differs, then
// the selection, which is set on each call because it can move without any row changing.
void StepsSheet::syncList() {
    const WorkflowDraft &draft = m_editor->draft();
    // What the rows show; the list is rebuilt only when that changes, not for every edit of a step.
    QStringList signature;
    for (qsizetype i = 0; i < draft.steps.size(); ++i) {
        const StepDraft &step = draft.steps.at(i);
        // A group's row is placed where a run of its steps begins. With groups A, A, none, B the
        // runs start at steps 0 and 3. The same test is repeated in the rebuild below, and the two
        // must stay alike or the signature no longer describes the rows.
        const bool runStart = step.groupId && (i == 0 || draft.steps.at(i - 1).groupId != step.groupId);
        if (runStart) {
            if (const GroupDraft *group = draft.group(*step.groupId))
                signature.append(QStringLiteral("g\t%1\t%2").arg(group->id, group->title));
        }
        // The arguments are filled in by one call, so a title that itself contains "%1" is not
        // replaced a second time.
        signature.append(
            QStringLiteral("s\t%1\t%2\t%3").arg(step.id, step.title, step.groupId.value_or(QString())));
    }
    if (signature != m_listSignature) {
        m_listSignature = signature;
        // Clearing and refilling changes the current item. Unblocked, that would call the editor's
        // select in the middle of the rebuild and come back into sync.
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        const QIcon ring = ringIcon(this);
        const QIcon folder = Icons::icon(QStringLiteral("folder"));
        QTreeWidgetItem *groupItem = nullptr;
        for (qsizetype i = 0; i < draft.steps.size(); ++i) {
            const StepDraft &step = draft.steps.at(i);
            const bool runStart = step.groupId && (i == 0 || draft.steps.at(i - 1).groupId != step.groupId);
            if (!step.groupId) {
                groupItem = nullptr;
            } else if (runStart) {
                // Reset before the lookup, so that steps whose group is not in the draft become
                // top-level rows instead of landing under the group before them.
                groupItem = nullptr;
                if (const GroupDraft *group = draft.group(*step.groupId)) {
                    groupItem = new QTreeWidgetItem(m_list);
                    // The placeholder exists only in the row; the draft keeps its empty title.
                    // Steps are treated the same way below.
                    groupItem->setText(0, group->title.isEmpty() ? QStringLiteral("Untitled group")
                                                                 : group->title);
                    groupItem->setIcon(0, folder);
                    QFont medium = groupItem->font(0);
                    medium.setWeight(QFont::Medium);
                    groupItem->setFont(0, medium);
                    groupItem->setData(0, IdRole, group->id);
                }
            }
            // Later steps of a run reuse the group row made at its start, which is why that
            // pointer lives outside the loop.
            auto *item = groupItem ? new QTreeWidgetItem(groupItem) : new QTreeWidgetItem(m_list);
            item->setText(0, step.title.isEmpty() ? QStringLiteral("Untitled step") : step.title);
            item->setIcon(0, ring);
            item->setData(0, IdRole, step.id);
        }
        m_list->expandAll();
    }
    // This blocker covers the selection as well, which would otherwise be reported back to the
    // editor as a choice by the person.
    const QSignalBlocker blocker(m_list);
    QTreeWidgetItem *selected = nullptr;
    if (draft.selectedID) {
        // The iterator visits nested rows too, so steps inside groups are found as well as groups
        // and top-level steps.
        for (QTreeWidgetItemIterator it(m_list); *it && !selected; ++it) {
            if ((*it)->data(0, IdRole).toString() == *draft.selectedID)
                selected = *it;
        }
    }
    if (selected) {
        m_list->setCurrentItem(selected);
        m_list->scrollToItem(selected);
    } else {
        // Reached when nothing is selected or the selected id has no row.
        m_list->clearSelection();
    }
}

// Replaces the pane when another item is selected or the draft was loaded anew. Typing in a title
// also signals a change, but the id and load count are then the same, so the pane stays and keeps
// its focus and cursor. The load count is needed because a reload can bring new values under the
// same id.
void StepsSheet::syncDetail() {
    const WorkflowDraft &draft = m_editor->draft();
    if (m_detailContent && draft.selectedID == m_detailID && m_editor->loadCount() == m_detailLoad)
        return;
    m_detailID = draft.selectedID;
    m_detailLoad = m_editor->loadCount();
    QWidget *content = nullptr;
    // A selected step comes first, then a selected group; with neither, an empty widget takes the
    // place so that the scroll area still has content.
    if (const std::optional<qsizetype> index = draft.selectedIndex())
        content = new StepConfiguration(*m_editor, draft.steps.at(*index).id);
    else if (const std::optional<qsizetype> group = draft.selectedGroup())
        content = groupSettings(*m_editor, draft.groups.at(*group));
    else
        content = new QWidget;
    // The old pane may be the sender of the edit that brought us here.
    if (QWidget *old = m_detailScroll->takeWidget())
        old->deleteLater();
    // setWidget deletes a widget that is still installed straight away, which is why the old pane
    // was taken out beforehand.
    m_detailScroll->setWidget(content);
    m_detailContent = content;
    // Reading the flag also clears it, so only the pane that follows an add takes the keyboard,
    // not the next one selected.
    if (std::exchange(m_nameNewDetail, false)) {
        // The field is recognised by its accessible name, which must match the names set in
        // StepConfiguration and groupSettings. Other line edits, such as "Output name" on a card,
        // are passed over.
        for (QLineEdit *title : content->findChildren<QLineEdit *>()) {
            const QString name = title->accessibleName();
            if (name != QLatin1String("Step title") && name != QLatin1String("Group name"))
                continue;
            title->setFocus(Qt::OtherFocusReason);
            title->selectAll();
            break;
        }
    }
}

void StepsSheet::pressSave() {
    // The button stays enabled while a save runs, so a press can arrive when saving is not
    // possible and is dropped here.
    if (!m_editor->canSave())
        return;
    // Without a link the save concerns this collection alone and starts at once. With one, it
    // reaches the other linked collections, so it waits for the confirmation.
    const std::optional<SharedWorkflow> linked = m_editor->linked();
    if (!linked) {
        m_editor->save();
        return;
    }
    QPushButton *action = confirm(QStringLiteral("Save changes to all linked collections?"),
                                  sharedSaveMessage(*linked), QStringLiteral("Save shared changes"));
    connect(action, &QPushButton::clicked, m_editor, [editor = m_editor] { editor->save(); });
}

void StepsSheet::confirmApply(bool linked) {
    // No shared workflow is chosen, so there is nothing to apply and no question to ask.
    if (m_editor->selectedTemplate().isEmpty())
        return;
    QPushButton *action = confirm(QStringLiteral("Replace this collection's workflow?"),
                                  replaceMessage(linked), replaceActionTitle(linked));
    connect(action, &QPushButton::clicked, m_editor,
            [editor = m_editor, linked] { editor->applyTemplate(linked); });
}

void StepsSheet::openNameSheet() {
    // The same condition enables the card's publish button in sync; it is checked again here
    // before a name is asked for.
    if (!m_editor->draft().valid())
        return;
    auto *sheet = new SharedWorkflowNameSheet(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // Saving with a name is how a new shared workflow is requested; pressSave calls save without
    // one.
    connect(sheet, &SharedWorkflowNameSheet::created, m_editor,
            [editor = m_editor](const QString &name) { editor->save(name); });
    m_nameSheet = sheet;
    sheet->open();
}

// Opens the question without blocking and returns its accept button, to whose click the caller
// connects the action. Cancel therefore needs no handler. The box deletes itself on closing and
// the button goes with it, so the pointer must not be kept.
QPushButton *StepsSheet::confirm(const QString &title, const QString &message, const QString &action) {
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    box->setTextFormat(Qt::PlainText);
    QPushButton *accept = box->addButton(action, QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(accept);
    ui::focusReturn(*box);
    m_confirmation = box;
    box->open();
    return accept;
}

// The Close button and Escape both end up here, so one check covers them. The sheet stays open
// while it is busy or the editor is saving.
void StepsSheet::reject() {
    if (ui::refuseWhileBusy(*this) || m_editor->saving())
        return;
    QDialog::reject();
}

// The window's own close request arrives here and is ignored during a save. Otherwise QDialog
// handles it, which for a visible dialog leads through reject.
void StepsSheet::closeEvent(QCloseEvent *event) {
    if (m_editor->saving()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace kelm
