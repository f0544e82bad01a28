// Presents the window-wide sheets over the main window while their AppModel fields ask for them, and
// clears a field when its sheet closes.
#pragma once

#include <QAction>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace kelm {

class AppModel;
class Sheets;
class TeamSheetHost;

class SheetHost : public QObject {
    Q_OBJECT
public:
    SheetHost(AppModel &model, QWidget *window);

    // The open sheet of a field ("showingNewProject", ..., "collectionForRemoval"), or null.
    QDialog *sheet(const QString &field) const;
    QStringList fields() const;
    // Added to every sheet it opens, so that its shortcut reaches past the sheet's modality.
    void setQuitAction(QAction *quit);

private:
    struct Slot {
        QString field;
        std::function<bool()> wanted;
        std::function<void()> clear;
        std::function<QDialog *(QWidget *parent)> make;
        std::function<QString()> key; // a change of key replaces the open sheet
        QPointer<QDialog> dialog;
        QString openKey;
    };

    void add(Slot slot, void (AppModel::*changed)());
    // A request of the sheets that carries more than a flag.
    void add(Slot slot, Sheets *sheets, void (Sheets::*changed)());
    void sync(qsizetype index);
    void closeQuietly(Slot &slot);

    QPointer<AppModel> m_model;
    QPointer<QWidget> m_window;
    QList<Slot> m_slots;
    QPointer<QAction> m_quit;
    TeamSheetHost *m_team = nullptr; // the member sheets, presented apart: their requests replace them
};

} // namespace kelm
