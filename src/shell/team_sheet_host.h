// Presents the Team member sheets over the main window while the sheets ask for them: the member sheet
// (add or edit) and a member action's sheet; and, while the Team model asks for them, Git set-up of a
// member's folder and a conversation's workspace changes. A new request replaces the open sheet; closing one
// clears its request.
#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QDialog;
class QWidget;

namespace kelm {

class AppModel;

class TeamSheetHost : public QObject {
    Q_OBJECT
public:
    TeamSheetHost(AppModel &model, QWidget *window, QObject *parent = nullptr);

    QDialog *memberSheet() const { return m_memberSheet; }
    QDialog *memberActionSheet() const { return m_actionSheet; }
    QDialog *deliveriesSheet() const { return m_deliveriesSheet; }
    QDialog *gitSetupSheet() const { return m_gitSetupSheet; }
    QDialog *workspaceChangesSheet() const { return m_changesSheet; }
    // Added to every sheet it opens, as the other sheets get it, so that quitting reaches past the sheet.
    void setQuitAction(QAction *quit);

private:
    void syncMemberSheet();
    void syncActionSheet();
    void syncDeliveriesSheet();
    void syncGitSetupSheet();
    void syncChangesSheet();
    void present(QPointer<QDialog> &slot, QDialog *sheet, void (TeamSheetHost::*cleared)());
    void clearMemberSheet();
    void clearActionSheet();
    void clearDeliveriesSheet();
    void clearGitSetupSheet();
    void clearChangesSheet();

    QPointer<AppModel> m_model;
    QPointer<QWidget> m_window;
    QPointer<QDialog> m_memberSheet;
    QPointer<QDialog> m_actionSheet;
    QPointer<QDialog> m_deliveriesSheet;
    QPointer<QDialog> m_gitSetupSheet;
    QPointer<QDialog> m_changesSheet;
    QPointer<QAction> m_quit;
};

} // namespace kelm
