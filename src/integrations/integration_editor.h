// The sheet that adds an integration connection by hand or edits one: a name, the way to reach the tool
// server (Access on this computer, or an HTTP endpoint), a token kept in the keyring, and the largest
// tool-call argument.
#pragma once

#include "integrations/model/integration_editing.h"
#include "model/integration_connection.h"

#include <QDialog>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kelm {

class AccessAppSelection;
class CoreCalling;
class InlineError;
class IntegrationCredentialJournal;

class IntegrationEditor : public QDialog {
    Q_OBJECT
public:
    // `saveToken` stores a new token; the application's token store when empty.
    IntegrationEditor(CoreCalling &client, std::optional<IntegrationConnection> connection,
                      std::function<void()> saved, IntegrationCredentialJournal &journal,
                      IntegrationTokenSaver saveToken = {}, QWidget *parent = nullptr);

    void save();
    void reject() override; // refused while saving

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    IntegrationDraft draft() const;
    void update();
    void fillLimits(qint64 current);
    QCoro::Task<void> runSave(IntegrationSavePlan plan);

    CoreCalling *m_client;
    std::optional<IntegrationConnection> m_connection;
    std::function<void()> m_saved;
    IntegrationCredentialJournal *m_journal;
    IntegrationTokenSaver m_saveToken;
    QString m_newID;
    bool m_busy = false;
    std::optional<QString> m_error;

    QWidget *m_form;
    QLineEdit *m_name;
    QRadioButton *m_stdio;
    QRadioButton *m_http;
    AccessAppSelection *m_app;
    QWidget *m_endpointRow;
    QLineEdit *m_endpoint;
    QLineEdit *m_token;
    QWidget *m_insecureBlock;
    QCheckBox *m_allowInsecure;
    QLabel *m_transportNote;
    QComboBox *m_limit;
    InlineError *m_errorView;
    QPushButton *m_cancel;
    QProgressBar *m_progress;
    QPushButton *m_save;
};

} // namespace kelm
