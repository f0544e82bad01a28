// Presents the Team sheets over the main window while the sheets ask for them: the member sheet (add or
// edit), a member action's sheet, a member's deliveries, integrations and knowledge, and the notification
// settings; and, while the Team model asks for them, Git set-up of a member's folder and a conversation's
// workspace changes. A new request replaces the open sheet; closing one clears its request.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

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
    QDialog *integrationsSheet() const { return m_integrationsSheet; }
    QDialog *knowledgeSheet() const { return m_knowledgeSheet; }
    QDialog *notificationSettingsSheet() const { return m_notificationSheet; }
    // Added to every sheet it opens, as the other sheets get it, so that quitting reaches past the sheet.
    void setQuitAction(QAction *quit);

private:
    void syncMemberSheet();
    void syncActionSheet();
    void syncDeliveriesSheet();
    void syncGitSetupSheet();
    void syncChangesSheet();
    void syncIntegrationsSheet();
    void syncKnowledgeSheet();
    void syncNotificationSheet();
    // Closes the open sheet of `slot`, then opens what `make` makes over the sheet that is up, if any.
    void present(QPointer<QDialog> &slot, const std::function<QDialog *(QWidget *owner)> &make,
                 void (TeamSheetHost::*cleared)());
    void clearMemberSheet();
    void clearActionSheet();
    void clearDeliveriesSheet();
    void clearGitSetupSheet();
    void clearChangesSheet();
    void clearIntegrationsSheet();
    void clearKnowledgeSheet();
    void clearNotificationSheet();

    QPointer<AppModel> m_model;
    QPointer<QWidget> m_window;
    QPointer<QDialog> m_memberSheet;
    QPointer<QDialog> m_actionSheet;
    QPointer<QDialog> m_deliveriesSheet;
    QPointer<QDialog> m_gitSetupSheet;
    QPointer<QDialog> m_changesSheet;
    QPointer<QDialog> m_integrationsSheet;
    QPointer<QDialog> m_knowledgeSheet;
    QPointer<QDialog> m_notificationSheet;
    QPointer<QAction> m_quit;
};

} // namespace kelm
