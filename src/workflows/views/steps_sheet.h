// The steps editor of one collection: the shared workflow card, the list of steps and groups beside the
// settings of the selection, and Close and Save. A window-modal sheet that cannot be dismissed while a
// change runs; closing drops unsaved edits.
#pragma once

#include "model/project.h"
#include "ui/text/announced_label.h"
#include "workflows/views/shared_workflow_card.h"
#include "workflows/workflow_editor.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSplitter;
class QToolButton;
class QTreeWidget;

namespace kelm {

class AppModel;
class InlineError;

class StepsSheet : public QDialog {
    Q_OBJECT
public:
    StepsSheet(AppModel &model, Collection collection, QWidget *parent = nullptr);
    StepsSheet(std::shared_ptr<WorkflowHost> host, Collection collection, QWidget *parent = nullptr);
    ~StepsSheet() override;

    WorkflowEditor &editor() const { return *m_editor; }

    // The parts, for tests and the shell.
    QTreeWidget *stepList() const { return m_list; }
    QAction *addStepAction() const { return m_addStep; }
    QAction *addGroupAction() const { return m_addGroup; }
    QToolButton *removeButton() const { return m_remove; }
    QToolButton *moveUpButton() const { return m_up; }
    QToolButton *moveDownButton() const { return m_down; }
    QWidget *detail() const { return m_detailContent; }
    SharedWorkflowCard *card() const { return m_card; }
    QPushButton *reloadButton() const { return m_reload; }
    QLabel *savedLabel() const { return m_saved; }
    QProgressBar *progress() const { return m_progress; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *closeButton() const { return m_close; }
    InlineError *errorView() const { return m_error; }
    QMessageBox *confirmation() const { return m_confirmation; }
    SharedWorkflowNameSheet *nameSheet() const { return m_nameSheet; }

    // The Save button's action: saves at once, or asks first when the collection is linked.
    void pressSave();
    // The card's Link and Copy: asks before replacing the steps.
    void confirmApply(bool linked);
    void openNameSheet();

    // Refused while a change runs.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void build();
    void sync();
    void syncList();
    void syncDetail();
    // Opens a confirmation and returns its action button.
    QPushButton *confirm(const QString &title, const QString &message, const QString &action);

    WorkflowEditor *m_editor; // a child of the sheet

    SharedWorkflowCard *m_card = nullptr;
    QPushButton *m_reload = nullptr;
    QSplitter *m_split = nullptr;
    QTreeWidget *m_list = nullptr;
    QToolButton *m_add = nullptr;
    QAction *m_addStep = nullptr;
    QAction *m_addGroup = nullptr;
    QToolButton *m_remove = nullptr;
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
    QScrollArea *m_detailScroll = nullptr;
    QWidget *m_detailContent = nullptr;
    InlineError *m_error = nullptr;
    QPushButton *m_close = nullptr;
    QProgressBar *m_progress = nullptr;
    ui::AnnouncedLabel *m_saved = nullptr;
    QPushButton *m_save = nullptr;
    QPointer<QMessageBox> m_confirmation;
    QPointer<SharedWorkflowNameSheet> m_nameSheet;

    QStringList m_listSignature;
    std::optional<QString> m_detailID;
    int m_detailLoad = -1;
    // The next detail shown is a new step's or group's: its title takes the keys.
    bool m_nameNewDetail = false;
};

} // namespace kelm
