// Every integration connection: which members may use it, a check of each, editing, removing, and adding
// new ones by pairing with Corvanta Access or by hand. For the whole Team each connection offers a menu of
// the organization's members; for one member, an "Assigned" box for that member.
#pragma once

#include "integrations/model/integration_editing.h"
#include "model/integration_connection.h"
#include "model/team_records.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kelm {

namespace ui {
class AnnouncedLabel;
}

class AppModel;
class InlineError;
class IntegrationCredentialJournal;
class TeamModel;

class IntegrationsSheet;
class KeyedWidgets;

// One entry of a connection's "Assign to member" menu.
struct IntegrationsSheetChoice {
    QString memberID;
    QString memberName;
    QString projectName;
    bool assigned = false;

    bool operator==(const IntegrationsSheetChoice &) const = default;
};

// One connection's row, built once and shown again for each listing: its buttons act on the connection as
// listed last.
class IntegrationsSheetRow : public QWidget {
public:
    IntegrationsSheetRow(IntegrationsSheet &sheet, bool forMember, bool withMenu, QWidget *parent);
    void display(const IntegrationConnection &connection, const QString &memberID,
                 const QList<IntegrationsSheetChoice> &choices);

private:
    IntegrationsSheet &m_sheet;
    IntegrationConnection m_connection;
    QString m_memberID;
    QList<IntegrationsSheetChoice> m_choices;
    QLabel *m_name;
    QLabel *m_endpoint;
    QLabel *m_members;
    QCheckBox *m_assigned = nullptr;
    QMenu *m_menu = nullptr;
};

class IntegrationsSheet : public QDialog {
    Q_OBJECT
public:
    // `journal` is the shared one when null.
    IntegrationsSheet(AppModel &model, TeamModel &team, std::optional<TeamMember> member = std::nullopt,
                      QWidget *parent = nullptr, IntegrationCredentialJournal *journal = nullptr);
    ~IntegrationsSheet() override;

    // How the editors this sheet opens store a new token; the application's store by default.
    void setTokenSaver(IntegrationTokenSaver saveToken) { m_saveToken = std::move(saveToken); }

    const QList<IntegrationConnection> &connections() const { return m_connections; }
    bool busy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> notice() const { return m_notice; }

    QCoro::Task<void> refresh();
    void test(const IntegrationConnection &connection);
    void assign(const IntegrationConnection &connection, const QString &memberID, bool assigned);
    void confirmRemoval(const IntegrationConnection &connection);
    void remove(const IntegrationConnection &connection);
    void openEditor(const std::optional<IntegrationConnection> &connection);
    void openPairing();

    void reject() override; // refused while busy

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    using Operation = std::function<QCoro::Task<void>()>;
    void run(Operation operation);
    QCoro::Task<void> runOperation(Operation operation);
    void update();
    void rebuildRows();
    QString projectName(const std::optional<QString> &projectID) const;
    void presentChild(QDialog *dialog);
    std::function<void()> reloader();

    QPointer<AppModel> m_model;
    QPointer<TeamModel> m_team;
    std::optional<TeamMember> m_member;
    IntegrationCredentialJournal *m_journal;
    IntegrationTokenSaver m_saveToken;
    QList<IntegrationConnection> m_connections;
    bool m_loading = true;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;

    QWidget *m_content;
    InlineError *m_errorView;
    ui::AnnouncedLabel *m_noticeView; // what a test of a connection found
    QProgressBar *m_progress;
    QLabel *m_empty;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    std::unique_ptr<KeyedWidgets> m_rowWidgets;
    QPushButton *m_done;
    QPointer<QDialog> m_child;
};

} // namespace kelm
