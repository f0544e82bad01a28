/*
 * Opens a folder chooser without blocking and reports its result through a callback. Two paths
 * lead there: the dialog's fileSelected signal, and a key filter on the name field that resolves
 * the typed text with typedFolder() and ends the dialog itself. Both pass through one shared
 * function that lets the first folder through and drops later ones.
 */
#include "ui/sheets/folder_dialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include <memory>

namespace kelm::ui {

namespace {

// Return in the name field with a folder typed: taken before the dialog decides what the path means.
class TypedFolderReturn : public QObject {
public:
    TypedFolderReturn(QFileDialog &dialog, QLineEdit &field, std::function<void()> take)
        : QObject(&field)
        , m_dialog(&dialog)
        , m_field(&field)
        , m_take(std::move(take)) {
        field.installEventFilter(this);
        // A completion list that is up hears the keys first, and hands them to the field past its filters.
        if (QCompleter *completer = field.completer()) {
            m_popup = completer->popup();
            m_popup->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if ((watched != m_field && watched != m_popup) || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's Enter carries KeypadModifier, so that one is masked out; Return with Shift,
        // Ctrl or Alt is left to the dialog.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (typedFolder(m_field->text(), m_dialog->directory().absolutePath()).isEmpty())
            return false;
        if (m_popup)
            m_popup->hide();
        m_take();
        return true;
    }

private:
    QPointer<QFileDialog> m_dialog;
    QPointer<QLineEdit> m_field;
    QPointer<QWidget> m_popup;
    std::function<void()> m_take;
};

} // namespace

QString typedFolder(const QString &typed, const QString &base) {
    QString path = typed.trimmed();
    if (path.isEmpty() || path.contains(QLatin1Char('"')))
        return {};
    // mid(1) keeps the slash: with /home/u as home, "~/src" becomes "/home/u/src". A "~name" is
    // not expanded and is read as a relative path.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    const QFileInfo info(QDir(base).absoluteFilePath(path));
    return info.isDir() ? QDir::cleanPath(info.absoluteFilePath()) : QString();
}

QFileDialog *openFolderDialog(QWidget &opener, const QString &title, const QString &start,
                              std::function<void(const QString &folder)> chosen) {
    auto *dialog = new QFileDialog(opener.window(), title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!start.isEmpty() && QFileInfo(start).isDir())
        dialog->setDirectory(start);
    // Taken once, whichever way the dialog ends.
    auto taken = std::make_shared<bool>(false);
    // The flag is shared because this function is copied into both connections. It is set before
    // the callback runs, so a second report arriving meanwhile is dropped.
    const auto take = [taken, chosen = std::move(chosen)](const QString &folder) {
        if (*taken || folder.isEmpty())
            return;
        *taken = true;
        chosen(folder);
    };
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [take](const QString &path) { take(path); });
    if (auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
        new TypedFolderReturn(*dialog, *field, [dialog, field, take] {
            take(typedFolder(field->text(), dialog->directory().absolutePath()));
            // done() is protected in QFileDialog and public in QDialog, hence the cast.
            static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
        });
    }
    // Read before open() moves the focus. The guarded pointer covers a control deleted while the
    // dialog is up.
    const QPointer<QWidget> back = opener.window()->focusWidget() ? opener.window()->focusWidget() : &opener;
    QObject::connect(dialog, &QDialog::finished, dialog, [back] {
        if (!back)
            return;
        back->window()->activateWindow();
        back->setFocus(Qt::OtherFocusReason);
    });
    dialog->open();
    return dialog;
}

} // namespace kelm::ui
