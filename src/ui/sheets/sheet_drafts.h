// What a person typed into an open sheet or dialog outlives the sheet going away unsaved: a quit, a logout
// or the window closing keeps the text of every open dialog's fields in the user defaults, and the same
// dialog opened again for the same thing is filled back in with it. A dialog that ends (saved, cancelled,
// discarded) drops what was kept for it.
//
// Every dialog of the application takes part without naming itself: a dialog is known by its class, its
// object name and its title, and, where one class edits many things (an entry, a document, a member), by
// the target it names with setTarget(). A draft returns to a dialog open for the same target, and to a
// dialog that names none only where its fields open as they did when it was kept, so that text typed for
// one thing never lands in a dialog open for another. Fields for secrets, read-only fields and the editors
// inside spin and combo boxes are never kept.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class QDialog;
class QWidget;

namespace kelm {

class Defaults;

class SheetDrafts : public QObject {
    Q_OBJECT
public:
    // Watches every dialog of the application; keeps drafts under "sheet.drafts." and the workspace.
    SheetDrafts(Defaults &defaults, const QString &workspace, QObject *parent = nullptr);
    ~SheetDrafts() override;

    // Names what `dialog` is open for, before it first shows.
    static void setTarget(QDialog &dialog, const QString &target);

    // The application is ending: keeps what every open dialog holds, and from now on a dialog closing
    // drops nothing.
    void holdAll();
    // Keeps what the open dialogs of `window` hold (the window is closing and takes them along).
    void keepDialogsOf(const QWidget *window);

    QString key() const { return m_key; }
    // The fields a dialog's draft is kept for, in order, with their names.
    static QList<QWidget *> fields(const QDialog &dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Open {
        QPointer<QDialog> dialog;
        QString id;         // class, name, title and target
        QJsonObject opened; // what the fields held when it showed
    };

    void opened(QDialog *dialog);
    void keep(const Open &open);
    void drop(const QString &id);
    void save();

    Defaults &m_defaults;
    QString m_key;
    QJsonObject m_saved;
    QHash<const QDialog *, Open> m_open;
    bool m_holding = false;
};

} // namespace kelm
