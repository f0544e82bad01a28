/*
 * Keeps the unsaved text of open dialogs in a DraftStore and puts it back when a dialog with the
 * same target opens again. One application-wide event filter drives it: opened() adopts the fields
 * and restores or offers a kept draft, each text change queues edited(), which writes or drops the
 * draft, and ended() settles it when the dialog finishes. A sheet has to be declared before it
 * shows, because its target is read at that moment. m_open holds the state of each tracked dialog,
 * m_judging the dialogs whose latest change has not been looked at yet.
 */
#include "ui/sheets/sheet_drafts.h"

#include "platform/application_filters.h"
#include "platform/draft_store.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace kelm {

namespace {

// The declaration travels as dynamic properties on the dialog itself, so a sheet can be declared
// with no keeper installed, and the declaration goes when the dialog does.
constexpr const char *kKindProperty = "kelmDraftKind";
constexpr const char *kIDProperty = "kelmDraftID";
constexpr const char *kRevisionProperty = "kelmDraftRevision";
constexpr const char *kStartsEmptyProperty = "kelmDraftStartsEmpty";
constexpr const char *kKeepsNothingProperty = "kelmKeepsNothing";
constexpr const char *kNeverKeptProperty = "kelmNeverKept";
const QString offeredDraftName = QStringLiteral("offeredDraft");

// A restored text this long, or of more than one line, is not dropped by Escape without a question.
constexpr qsizetype kLongRestoredText = 80;

// Set by install() and cleared when the application destroys the keeper. It is null before and
// after that, so the functions that use it test it first.
SheetDrafts *theKeeper = nullptr;

// A rich text field gives its plain text: formatting is neither compared nor kept.
QString fieldText(const QWidget *field) {
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return line->text();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return plain->toPlainText();
    if (const auto *rich = qobject_cast<const QTextEdit *>(field))
        return rich->toPlainText();
    return QString();
}

// Whether the person changed the field's text since the program last set it: setText() and
// setPlainText() clear the flag, typing, pasting and dropping set it.
bool editedByThePerson(const QWidget *field) {
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return line->isModified();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return plain->document()->isModified();
    if (const auto *rich = qobject_cast<const QTextEdit *>(field))
        return rich->document()->isModified();
    return false;
}

void setEditedByThePerson(QWidget *field, bool edited) {
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->setModified(edited);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        plain->document()->setModified(edited);
    else if (auto *rich = qobject_cast<QTextEdit *>(field))
        rich->document()->setModified(edited);
}

// Fills a field as typing would, so that a sheet that listens for edits only hears it too; what is put
// back counts as the person's own text.
void setFieldText(QWidget *field, const QString &text) {
    // Replacing the selection emits textEdited, which setText() does not. The field's validator
    // still applies to the inserted text.
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        line->selectAll();
        line->insert(text);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
        plain->setPlainText(text);
    } else if (auto *rich = qobject_cast<QTextEdit *>(field)) {
        rich->setPlainText(text);
    }
    // setPlainText() has just cleared the flag. Left clear, edited() would take the restored text
    // for the program's own and leave it out of the draft.
    setEditedByThePerson(field, true);
}

// A line edit whose echo mode is not Normal, as for a password, does not count, so its text goes
// into no draft. Read-only fields and the inner line edits of spin boxes and combo boxes are left
// out too.
bool editableField(const QWidget *widget, const QDialog &dialog) {
    if (widget->window() != &dialog)
        return false; // a dialog opened over this one is kept as its own
    if (const auto *line = qobject_cast<const QLineEdit *>(widget)) {
        const QObject *owner = line->parent();
        return line->echoMode() == QLineEdit::Normal && !line->isReadOnly() &&
               !qobject_cast<const QAbstractSpinBox *>(owner) && !qobject_cast<const QComboBox *>(owner);
    }
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(widget))
        return !rich->isReadOnly();
    return false;
}

// Drafts written before fields were kept by name said "INDEX:NAME"; the name is what counts.
QString nameOfKept(const QString &key) {
    // "2:notes" gives "notes"; "a:b" stays whole because "a" is no number, and ":b" because
    // nothing stands before the colon.
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return key;
    bool number = false;
    key.left(colon).toInt(&number);
    return number ? key.mid(colon + 1) : key;
}

// The model a dialog keeps in place of its fields, owned by the dialog.
class KeptModel : public QObject {
public:
    KeptModel(QDialog *dialog, DraftModel model)
        : QObject(dialog)
        , model(std::move(model)) {}
    DraftModel model;
};

// KeptModel has no Q_OBJECT macro, so qobject_cast cannot find it. Looking at direct children is
// enough, since its constructor makes the dialog its parent.
KeptModel *keptModel(const QDialog &dialog) {
    for (QObject *child : dialog.children()) {
        if (auto *kept = dynamic_cast<KeptModel *>(child))
            return kept;
    }
    return nullptr;
}

QJsonObject fieldTexts(const QDialog &dialog) {
    QJsonObject texts;
    for (const QWidget *field : SheetDrafts::fields(dialog))
        texts.insert(SheetDrafts::fieldName(*field), fieldText(field));
    return texts;
}

// Set on a field once adopt() has connected it. A field that hides and shows again is then not
// connected twice, and edited() passes over fields that lack the mark.
constexpr const char *kAdoptedProperty = "kelmDraftAdopted";

// `widget` is `window` or opened over it, at any depth.
bool within(const QWidget *widget, const QWidget *window) {
    for (; widget; widget = widget->parentWidget()) {
        if (widget == window)
            return true;
    }
    return false;
}

} // namespace

SheetDrafts::SheetDrafts(QObject *parent)
    : QObject(parent) {}

// Does nothing when a keeper exists already, or when there is no application object yet to own
// one.
void SheetDrafts::install() {
    QCoreApplication *application = QCoreApplication::instance();
    if (theKeeper || !application)
        return;
    theKeeper = new SheetDrafts(application);
    connect(theKeeper, &QObject::destroyed, [] { theKeeper = nullptr; });
    addApplicationFilter(theKeeper);
    // A quit the platform forces past the application's own path closes the windows after this.
    connect(application, &QCoreApplication::aboutToQuit, theKeeper, &SheetDrafts::holdAll);
}

SheetDrafts *SheetDrafts::installed() {
    return theKeeper;
}

// Stores stack up: store() gives the one attached last, and detaching that one brings the one
// before it back into use. The shared pointer keeps a store alive here until detach().
void SheetDrafts::attach(std::shared_ptr<DraftStore> store) {
    if (!theKeeper || !store)
        return;
    theKeeper->m_stores.push_back(std::move(store));
    // A run that attaches its store starts afresh: a quit held before belonged to the run that ended.
    theKeeper->m_holding = false;
}

void SheetDrafts::detach(const DraftStore *store) {
    if (!theKeeper)
        return;
    std::erase_if(theKeeper->m_stores,
                  [store](const std::shared_ptr<DraftStore> &kept) { return kept.get() == store; });
}

DraftStore *SheetDrafts::store() {
    if (!theKeeper || theKeeper->m_stores.empty())
        return nullptr;
    return theKeeper->m_stores.back().get();
}

// A missing revision is stored as an invalid QVariant, so target() can tell it from revision 0.
// Declaring a sheet takes back an earlier keepsNothing().
void SheetDrafts::declare(QDialog &dialog, const DraftTarget &target) {
    dialog.setProperty(kKindProperty, target.kind);
    dialog.setProperty(kIDProperty, target.id);
    dialog.setProperty(kRevisionProperty, target.revision ? QVariant(*target.revision) : QVariant());
    dialog.setProperty(kStartsEmptyProperty, target.startsEmpty);
    dialog.setProperty(kKeepsNothingProperty, QVariant());
}

// Without a kind target() gives nothing, so opened() passes the sheet by, while declared() still
// reports that the sheet has said what it wants.
void SheetDrafts::keepsNothing(QDialog &dialog) {
    dialog.setProperty(kKindProperty, QVariant());
    dialog.setProperty(kKeepsNothingProperty, true);
}

// The old model is deleted first, because keptModel() returns the first one it meets. Deleting
// null when there was none does nothing.
void SheetDrafts::keepModel(QDialog &dialog, DraftModel model) {
    delete keptModel(dialog);
    new KeptModel(&dialog, std::move(model));
}

// A model has no text signal that adopt() could listen to, so the sheet has to report its changes
// here. The call is ignored for a dialog that is not tracked: not shown yet, not declared, or
// already ended.
void SheetDrafts::modelChanged(QDialog &dialog) {
    if (theKeeper && theKeeper->m_open.contains(&dialog))
        theKeeper->judgeLater(&dialog);
}

// Once held, a dialog leaves its draft in the store whatever result it ends with, because ended()
// returns before it drops anything.
void SheetDrafts::heldByTheApplication(QDialog &dialog) {
    if (!theKeeper)
        return;
    if (const auto found = theKeeper->m_open.find(&dialog); found != theKeeper->m_open.end()) {
        // What was typed last is written before the dialog goes.
        if (theKeeper->m_judging.remove(&dialog))
            theKeeper->edited(&dialog);
        found->held = true;
    }
}

// fields() leaves a marked field out, so it is neither written nor restored. savedInPlace() still
// clears its edited state, since that goes through editableFields().
void SheetDrafts::neverKeep(QWidget &field) {
    field.setProperty(kNeverKeptProperty, true);
}

// For a sheet that saves and stays open. The texts it holds now become the starting point that
// later edits are compared with, texts still waiting for their field are let go, and the draft is
// dropped because its content has been saved.
void SheetDrafts::savedInPlace(QDialog &dialog) {
    for (QWidget *field : editableFields(dialog))
        setEditedByThePerson(field, false);
    if (!theKeeper)
        return;
    const auto found = theKeeper->m_open.find(&dialog);
    if (found == theKeeper->m_open.end())
        return;
    theKeeper->m_judging.remove(&dialog);
    found->opened = fieldTexts(dialog);
    found->waiting = QJsonObject();
    // Read before the flags are cleared. A restored draft is in the store even if this opening has
    // written nothing itself.
    const bool hadDraft = found->wrote || found->restored;
    found->restored = false;
    found->restoredLength = 0;
    if (hadDraft) {
        if (DraftStore *drafts = store())
            drafts->drop(QString::fromLatin1(kind), draftID(found->target));
    }
    found->wrote = false;
}

// Built anew from the properties on each call, so edited() sees a revision declared after the
// sheet opened.
std::optional<DraftTarget> SheetDrafts::target(const QDialog &dialog) {
    const QVariant kindValue = dialog.property(kKindProperty);
    if (!kindValue.isValid() || kindValue.toString().isEmpty())
        return std::nullopt;
    DraftTarget target{kindValue.toString(), dialog.property(kIDProperty).toString()};
    const QVariant revision = dialog.property(kRevisionProperty);
    if (revision.isValid())
        target.revision = revision.toLongLong();
    target.startsEmpty = dialog.property(kStartsEmptyProperty).toBool();
    return target;
}

bool SheetDrafts::declared(const QDialog &dialog) {
    return target(dialog).has_value() || dialog.property(kKeepsNothingProperty).toBool();
}

QList<QWidget *> SheetDrafts::editableFields(const QDialog &dialog) {
    QList<QWidget *> fields;
    for (QWidget *widget : dialog.findChildren<QWidget *>()) {
        if (editableField(widget, dialog))
            fields.append(widget);
    }
    return fields;
}

// With a model the list is empty: the model answers for the sheet's content, and its fields are
// not adopted, written or restored one by one.
QList<QWidget *> SheetDrafts::fields(const QDialog &dialog) {
    if (keptModel(dialog))
        return {};
    QList<QWidget *> fields = editableFields(dialog);
    fields.removeIf([](const QWidget *field) { return field->property(kNeverKeptProperty).toBool(); });
    return fields;
}

// This name is the field's key in a draft. It has to be distinct within a sheet, since fields of
// one name share one entry, and stable between runs, or the kept text no longer finds its field.
QString SheetDrafts::fieldName(const QWidget &field) {
    return field.objectName().isEmpty() ? field.accessibleName() : field.objectName();
}

// The kind "note" with the id "7" gives "note/7".
QString SheetDrafts::draftID(const DraftTarget &target) {
    return target.kind + QLatin1Char('/') + target.id;
}

// A clicked offer is hidden at once but deleted later, so a hidden button counts as gone.
QPushButton *SheetDrafts::offeredDraft(const QDialog &dialog) {
    auto *button = dialog.findChild<QPushButton *>(offeredDraftName);
    return button && !button->isHidden() ? button : nullptr;
}

// Watches without consuming events, except for a plain Escape that would throw away a long
// restored text.
bool SheetDrafts::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Show: {
        auto *widget = watched->isWidgetType() ? static_cast<QWidget *>(watched) : nullptr;
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && dialog->isWindow()) {
            // A dialog hidden and shown again without having ended is still in m_open, so its
            // starting texts are not taken afresh.
            if (!m_open.contains(dialog))
                opened(dialog);
        } else if (widget && !widget->property(kAdoptedProperty).toBool()) {
            // A field that shows while its sheet is open (a card arriving with data, a selected step's) is
            // kept from now on.
            auto *sheet = qobject_cast<QDialog *>(widget->window());
            // A field whose Show event comes before its sheet's own finds no entry here; opened()
            // adopts it a moment later.
            const auto found = sheet ? m_open.find(sheet) : m_open.end();
            if (found != m_open.end() && found->dialog && fields(*sheet).contains(widget))
                adopt(*found, widget);
        }
        break;
    }
    // QDialog hides before it emits finished(), so the last typing reaches the store before
    // ended() decides about the draft. For a held dialog, this is what saves it.
    case QEvent::Hide:
        // A sheet going away is judged before its fields go.
        if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && m_judging.remove(dialog))
            edited(dialog);
        break;
    // A dialog's own close is left out: QDialog turns it into a reject, which counts as the
    // person's choice and lets the draft go.
    case QEvent::Close: {
        // A window that goes takes its dialogs along unended by the person: their drafts stay.
        auto *window = watched->isWidgetType() ? static_cast<QWidget *>(watched) : nullptr;
        if (window && window->isWindow() && !qobject_cast<QDialog *>(window)) {
            for (Open &open : m_open) {
                if (open.dialog && within(open.dialog, window))
                    open.held = true;
            }
        }
        break;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = watched->isWidgetType() ? static_cast<QWidget *>(watched) : nullptr;
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && widget &&
            widget->isVisible()) {
            auto *dialog = qobject_cast<QDialog *>(widget->window());
            if (event->type() == QEvent::ShortcutOverride) {
                // A button that takes Escape as its shortcut would close the sheet before the question:
                // the key goes on as a key press, which asks.
                if (dialog && wouldAsk(dialog)) {
                    event->accept();
                    return true;
                }
            } else if (dialog && askBeforeDropping(dialog)) {
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void SheetDrafts::judgeLater(const QDialog *dialog) {
    // Judged once the change is through: setPlainText() reports the new text before it clears the
    // document's modified flag, and a program's fill must not be taken for typing in between.
    if (m_judging.contains(dialog))
        return;
    m_judging.insert(dialog);
    // Several changes in one turn of the event loop lead to one judgement. If the dialog has left
    // m_judging by the time this runs, because it was hidden, saved in place or destroyed, nothing
    // happens; until then the pointer serves only as a key.
    QMetaObject::invokeMethod(
        this,
        [this, dialog] {
            if (m_judging.remove(dialog))
                edited(dialog);
        },
        Qt::QueuedConnection);
}

// Starts listening to a field, records the text it starts with, and gives it any restored text
// that was waiting for it.
void SheetDrafts::adopt(Open &open, QWidget *field) {
    field->setProperty(kAdoptedProperty, true);
    const QDialog *dialog = open.dialog;
    const auto changed = [this, dialog] { judgeLater(dialog); };
    if (auto *line = qobject_cast<QLineEdit *>(field))
        connect(line, &QLineEdit::textChanged, this, changed);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        connect(plain, &QPlainTextEdit::textChanged, this, changed);
    else if (auto *rich = qobject_cast<QTextEdit *>(field))
        connect(rich, &QTextEdit::textChanged, this, changed);
    const QString name = fieldName(*field);
    // Recorded before a waiting text goes in, so the starting point is the sheet's own text and
    // the restored one counts as a change.
    open.opened.insert(name, fieldText(field));
    const QJsonValue waiting = open.waiting.take(name);
    if (waiting.isString()) {
        const QString restored = waiting.toString();
        setFieldText(field, restored);
        // The longest restored text decides whether Escape asks. A single line of 30 characters
        // counts as 30, but "a" and "b" on two lines count as 80, the length from which the
        // question is put.
        open.restoredLength = std::max(
            open.restoredLength, restored.contains(QLatin1Char('\n')) ? kLongRestoredText : restored.size());
    }
}

void SheetDrafts::opened(QDialog *dialog) {
    const std::optional<DraftTarget> declaredTarget = target(*dialog);
    if (!declaredTarget)
        return; // keeps nothing, or never said what it edits (the dialog sweep fails such a sheet)
    Open open{dialog, *declaredTarget};
    // Adopted before the draft is applied, so the sheet's own texts are recorded as the starting
    // point and restoreInto() finds the fields marked.
    for (QWidget *field : fields(*dialog))
        adopt(open, field);
    const DraftStore *drafts = store();
    const std::optional<QJsonObject> kept =
        drafts ? drafts->draft(QString::fromLatin1(kind), draftID(open.target)) : std::nullopt;
    // From here on the entry in the map is the one that counts, so restoring and offering work on
    // it and not on the local copy.
    const auto inserted = m_open.insert(dialog, open);
    if (kept) {
        // A draft begun at revision 3 is only offered in a sheet now at revision 5, since putting
        // it in would cover what was saved in between. One begun at 5 goes straight in, as does
        // any draft when either side has no revision.
        const QJsonValue startedFrom = kept->value(QStringLiteral("revision"));
        if (inserted->target.revision && startedFrom.isDouble() &&
            qint64(startedFrom.toDouble()) < *inserted->target.revision)
            offerBeside(*inserted, *kept);
        else
            restoreInto(*inserted, *kept);
    }
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) { ended(dialog, result); });
    // A dialog destroyed without finishing only loses its entries here; its draft stays in the
    // store.
    connect(dialog, &QObject::destroyed, this, [this, dialog] {
        m_open.remove(dialog);
        m_judging.remove(dialog);
    });
}

void SheetDrafts::restoreInto(Open &open, const QJsonObject &draft) {
    const QJsonObject typed = draft.value(QStringLiteral("typed")).toObject();
    QHash<QString, QWidget *> shown;
    for (QWidget *field : fields(*open.dialog)) {
        // A field not adopted yet gets its text through the waiting list. Filled now, it would
        // later have the restored text recorded as its starting text.
        if (field->property(kAdoptedProperty).toBool())
            shown.insert(fieldName(*field), field);
    }
    for (auto it = typed.begin(); it != typed.end(); ++it) {
        if (!it.value().isString())
            continue;
        const QString name = nameOfKept(it.key());
        const QString restored = it.value().toString();
        if (QWidget *field = shown.value(name)) {
            setFieldText(field, restored);
            open.restoredLength =
                std::max(open.restoredLength,
                         restored.contains(QLatin1Char('\n')) ? kLongRestoredText : restored.size());
        } else {
            open.waiting.insert(name, restored); // its field shows later, or never
        }
    }
    if (KeptModel *model = keptModel(*open.dialog)) {
        const QJsonValue edits = draft.value(QStringLiteral("model"));
        if (edits.isObject() && model->model.restore) {
            model->model.restore(edits.toObject());
            open.restoredLength = kLongRestoredText; // a model's edits are never a line
        }
    }
    open.restored = true;
}

void SheetDrafts::offerBeside(Open &open, const QJsonObject &draft) {
    QDialog *dialog = open.dialog;
    auto *offer = new QPushButton(QStringLiteral("Your unsaved text from before"), dialog);
    offer->setObjectName(offeredDraftName);
    // As an auto-default button, the offer could become the one that Return presses in the dialog.
    offer->setAutoDefault(false);
    offer->setToolTip(QStringLiteral("This was changed and saved since you typed here. Put back what you "
                                     "typed before in place of the saved text."));
    // A box layout takes the button at its top. In a grid, rowCount() is one past the last row, so
    // the button gets a new row at the bottom across all columns.
    if (auto *box = qobject_cast<QBoxLayout *>(dialog->layout()))
        box->insertWidget(0, offer, 0, Qt::AlignLeft);
    else if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout()))
        grid->addWidget(offer, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()), Qt::AlignLeft);
    const QPointer<QPushButton> guarded(offer);
    connect(offer, &QPushButton::clicked, this, [this, dialog, draft, guarded] {
        // Looked up at the click, not captured, because the dialog may have ended and its entry be
        // gone.
        const auto found = m_open.find(dialog);
        if (found == m_open.end() || !found->dialog)
            return;
        restoreInto(*found, draft);
        edited(dialog); // now the draft of this revision
        if (guarded) {
            // Hidden now and deleted later, because this runs inside the button's own click.
            guarded->hide();
            guarded->deleteLater();
        }
    });
}

// Builds the draft anew from the present state of the sheet: edited fields, restored texts still
// waiting, and the model's edits. When none of these is left the draft is dropped, so undoing
// every change by hand also removes it.
void SheetDrafts::edited(const QDialog *dialog) {
    const auto found = m_open.find(dialog);
    DraftStore *drafts = store();
    if (found == m_open.end() || !found->dialog || !drafts)
        return;
    Open &open = *found;
    // Restored texts whose field has not shown yet stay kept until it does.
    QJsonObject typed = open.waiting;
    for (const QWidget *field : fields(*open.dialog)) {
        if (!field->property(kAdoptedProperty).toBool())
            continue;
        const QString name = fieldName(*field);
        const QString text = fieldText(field);
        // Both tests are needed. A text set by the program differs from the start but is not the
        // person's, and one typed and typed back is marked as edited but is no change: "abc" made
        // "abcd" is kept, and back at "abc" it is not.
        if (editedByThePerson(field) && open.opened.value(name).toString() != text)
            typed.insert(name, text);
    }
    std::optional<QJsonObject> model;
    if (const KeptModel *kept = keptModel(*open.dialog); kept && kept->model.edits)
        model = kept->model.edits();
    const QString id = draftID(open.target);
    if (typed.isEmpty() && !model) {
        // A draft that is only being offered has set neither flag, so it survives a judgement that
        // finds nothing typed.
        if (open.wrote || open.restored)
            drafts->drop(QString::fromLatin1(kind), id);
        open.wrote = false;
        open.restored = false;
        return;
    }
    QJsonObject draft{{QStringLiteral("typed"), typed}};
    if (model)
        draft.insert(QStringLiteral("model"), *model);
    // A sheet that saves in place declares the revision it saved to.
    if (const std::optional<DraftTarget> now = target(*open.dialog); now && now->revision)
        draft.insert(QStringLiteral("revision"), double(*now->revision));
    drafts->keep(QString::fromLatin1(kind), id, draft);
    open.wrote = true;
}

// Accepting drops the draft in any case, an offered one included. Any other result drops it only
// if this opening wrote or restored it.
void SheetDrafts::ended(const QDialog *dialog, int result) {
    const auto found = m_open.find(dialog);
    if (found == m_open.end())
        return;
    // Copied because the entry is erased before its flags and target are read.
    const Open open = *found;
    m_open.erase(found);
    if (m_holding || open.held)
        return;
    // A draft only offered beside newer text and left alone waits for the next opening.
    if (result == QDialog::Accepted || open.wrote || open.restored) {
        if (DraftStore *drafts = store())
            drafts->drop(QString::fromLatin1(kind), draftID(open.target));
    }
}

// Changes nothing, so the filter can ask it for the ShortcutOverride and again for the key press
// that follows, and the question still comes up once.
bool SheetDrafts::wouldAsk(const QDialog *dialog) const {
    const auto found = m_open.find(dialog);
    return found != m_open.end() && found->restored && found->restoredLength >= kLongRestoredText &&
           !m_holding && !dialog->property("kelmAsksBeforeDiscarding").toBool();
}

// The question opens without blocking. True tells the filter to swallow the Escape, and the sheet
// closes later, if at all, from the Discard button.
bool SheetDrafts::askBeforeDropping(QDialog *dialog) {
    if (!wouldAsk(dialog))
        return false; // a sheet that asks before any discard asks for this one too
    auto *confirm =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Discard the text you typed before?"),
                        QStringLiteral("Discard the text you typed before?"), QMessageBox::NoButton, dialog);
    confirm->setInformativeText(QStringLiteral("It was kept from an earlier session and is not saved."));
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *discard = confirm->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    QPushButton *keep = confirm->addButton(QStringLiteral("Keep Editing"), QMessageBox::RejectRole);
    // Return and Escape in the question both keep the text; discarding takes a deliberate press.
    confirm->setDefaultButton(keep);
    confirm->setEscapeButton(keep);
    const QPointer<QDialog> guarded(dialog);
    connect(confirm, &QMessageBox::buttonClicked, this, [this, guarded, discard](QAbstractButton *clicked) {
        if (clicked != discard || !guarded)
            return;
        if (const auto open = m_open.find(guarded.data()); open != m_open.end()) {
            open->restoredLength = 0; // asked once
            // Texts still waiting would otherwise be written into the draft again at the next
            // judgement.
            open->waiting = QJsonObject();
            // The fields go back to what they held before the draft, as typing would, so that a sheet
            // whose own model took the restored text hears it discarded too.
            for (QWidget *field : fields(*guarded)) {
                const QString before = open->opened.value(fieldName(*field)).toString();
                if (field->property(kAdoptedProperty).toBool() && fieldText(field) != before)
                    setFieldText(field, before);
            }
        }
        // Hiding the sheet judges the refilled fields, and ended() then drops whatever draft is
        // still kept, unless the sheet is held.
        guarded->reject();
    });
    confirm->open();
    return true;
}

// From here on ended() drops nothing, so dialogs closed by the quit leave their drafts for the
// next run. Changes still queued are written at once, because the event loop that would deliver
// them is about to stop.
void SheetDrafts::holdAll() {
    m_holding = true;
    judgeNow();
}

void SheetDrafts::judgeNow() {
    // The set is emptied before the loop, so a queued call that still arrives finds its dialog
    // gone from it and does not judge a second time.
    const QSet<const QDialog *> waiting = std::exchange(m_judging, {});
    for (const QDialog *dialog : waiting)
        edited(dialog);
}

} // namespace kelm
