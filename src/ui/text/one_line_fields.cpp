#include "ui/text/one_line_fields.h"

#include "ui/application/application_filter.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace kelm::ui {

namespace {

constexpr const char *kTakesLines = "kelmTakesPastedLines";

bool holdsLineBreak(const QString &text) {
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    return false;
}

void foldField(QLineEdit &field) {
    const QString text = field.text();
    if (!holdsLineBreak(text))
        return;
    // The cursor stays after what it was after: what follows it keeps a break before it a space.
    const QString folded = foldedOntoOneLine(text);
    const int cursor =
        std::min(int(foldedOntoOneLine(text.left(field.cursorPosition()) + QLatin1Char('x')).size()) - 1,
                 int(folded.size()));
    const bool modified = field.isModified();
    field.setText(folded);
    field.setCursorPosition(cursor);
    field.setModified(modified);
}

// What the clipboard holds in `mode`, when it would bring a line break.
std::optional<QString> clipboardLines(QClipboard::Mode mode) {
    const QString text = QGuiApplication::clipboard()->text(mode);
    return holdsLineBreak(text) ? std::optional(text) : std::nullopt;
}

// Ends the field's current step of undo, as its own paste does around what it pastes: a move of the cursor
// ends it, and the cursor comes back. A selection ended it when it was made.
void endUndoStep(QLineEdit &field) {
    if (field.hasSelectedText())
        return;
    if (field.cursorPosition() > 0) {
        field.cursorBackward(false);
        field.cursorForward(false);
    } else if (!field.text().isEmpty()) {
        field.cursorForward(false);
        field.cursorBackward(false);
    }
}

// A paste as the field makes it, of the text folded: a step of its undo of its own, and an edit like any
// typed.
void insertFolded(QLineEdit &field, const QString &text) {
    if (field.isReadOnly())
        return;
    endUndoStep(field);
    field.insert(foldedOntoOneLine(text));
    endUndoStep(field);
}

class OneLineFields : public QObject {
public:
    using QObject::QObject;

protected:
    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        // Every widget is polished once, before it first shows and before anyone types into it.
        if (type == QEvent::Polish && watched->isWidgetType()) {
            auto *field = qobject_cast<QLineEdit *>(watched);
            if (field && !field->property(kWatched).toBool()) {
                field->setProperty(kWatched, true);
                // What the program sets is folded once it is set; what a person brings is folded below,
                // before the field takes it.
                connect(field, &QLineEdit::textChanged, field, [field] { foldField(*field); });
                foldField(*field);
            }
            return false;
        }
        if (type != QEvent::KeyPress && type != QEvent::MouseButtonRelease && type != QEvent::Drop &&
            type != QEvent::ContextMenu)
            return false;
        auto *field = qobject_cast<QLineEdit *>(watched);
        if (!field || !field->property(kWatched).toBool() || field->isReadOnly() ||
            field->property(kTakesLines).toBool())
            return false;
        switch (type) {
        case QEvent::KeyPress:
            return static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste) && paste(*field);
        case QEvent::MouseButtonRelease:
            return static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton && pasteSelection(*field);
        case QEvent::Drop:
            return drop(*field, *static_cast<QDropEvent *>(event));
        default:
            return menu(*field, *static_cast<QContextMenuEvent *>(event));
        }
    }

private:
    static bool paste(QLineEdit &field) {
        const std::optional<QString> lines = clipboardLines(QClipboard::Clipboard);
        if (!lines)
            return false;
        insertFolded(field, *lines);
        return true;
    }

    // The X11 selection, which a middle click pastes where the press put the cursor.
    static bool pasteSelection(QLineEdit &field) {
        if (!QGuiApplication::clipboard()->supportsSelection())
            return false;
        const std::optional<QString> lines = clipboardLines(QClipboard::Selection);
        if (!lines)
            return false;
        field.deselect();
        insertFolded(field, *lines);
        return true;
    }

    // The field drops the folded text itself, so that a move out of the same field still works.
    bool drop(QLineEdit &field, QDropEvent &event) {
        if (m_dropping || !event.mimeData() || !event.mimeData()->hasText() ||
            !holdsLineBreak(event.mimeData()->text()))
            return false;
        QMimeData folded;
        folded.setText(foldedOntoOneLine(event.mimeData()->text()));
        QDropEvent again(event.position(), event.possibleActions(), &folded, event.buttons(),
                         event.modifiers());
        again.setDropAction(event.dropAction());
        m_dropping = true;
        QCoreApplication::sendEvent(&field, &again);
        m_dropping = false;
        event.setDropAction(again.dropAction());
        event.setAccepted(again.isAccepted());
        return true;
    }

    // The field's own menu, whose Paste folds what it pastes.
    static bool menu(QLineEdit &field, QContextMenuEvent &event) {
        // A spin box makes a menu of its own around its field's; a field that asked for its own has one.
        if (!clipboardLines(QClipboard::Clipboard) || qobject_cast<QAbstractSpinBox *>(field.parent()) ||
            field.contextMenuPolicy() != Qt::DefaultContextMenu)
            return false;
        QMenu *menu = field.createStandardContextMenu();
        for (QAction *action : menu->actions()) {
            // The field's Paste is the action that pastes into it (connected by name in older Qt): it comes
            // to this one instead.
            const bool byName = disconnect(action, SIGNAL(triggered()), &field, SLOT(paste()));
            if (!byName && !disconnect(action, &QAction::triggered, &field, &QLineEdit::paste))
                continue;
            connect(action, &QAction::triggered, &field, [guarded = QPointer<QLineEdit>(&field)] {
                if (guarded)
                    paste(*guarded);
            });
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event.globalPos());
        event.accept();
        return true;
    }

    static constexpr const char *kWatched = "kelmOneLine";
    bool m_dropping = false;
};

} // namespace

QString foldedOntoOneLine(const QString &text) {
    // A break that ends or starts what was pasted (a copied token's last line break) goes; one between
    // words is a space.
    static const QRegularExpression outer(
        QStringLiteral("^[ \\t]*[\\r\\n\\x{2028}\\x{2029}][\\s]*|[\\s]*[\\r\\n\\x{2028}\\x{2029}][ \\t]*$"));
    static const QRegularExpression inner(QStringLiteral("[ \\t]*[\\r\\n\\x{2028}\\x{2029}]+[ \\t]*"));
    QString folded = text;
    folded.remove(outer);
    folded.replace(inner, QStringLiteral(" "));
    return folded;
}

void keepFieldsOnOneLine() {
    installApplicationFilter<OneLineFields>();
}

void takePastedLinesItself(QLineEdit &field) {
    field.setProperty(kTakesLines, true);
}

} // namespace kelm::ui
