// The sheet that pairs the application with Corvanta Access: a name and the program, the verification
// text to compare, the progress, and the result.
#pragma once

#include "ui/text/announced_label.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace kelm {

class AccessAppSelection;
class AccessPairingModel;
class CoreCalling;
class InlineError;

class AccessPairingSheet : public QDialog {
    Q_OBJECT
public:
    // `pairing` is the sheet's own model when null (all defaults); `client` must outlive the sheet.
    AccessPairingSheet(CoreCalling &client, std::function<void()> saved,
                       AccessPairingModel *pairing = nullptr, QWidget *parent = nullptr);
    ~AccessPairingSheet() override;

    AccessPairingModel &pairing() { return *m_pairing; }

    void reject() override; // refused while saving; cancels a running pairing

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void update();
    void start();

    CoreCalling *m_client;
    std::function<void()> m_saved;
    AccessPairingModel *m_pairing;
    QLabel *m_intro;
    QWidget *m_result;
    ui::AnnouncedLabel *m_resultTitle;
    QWidget *m_nameRow;
    QLineEdit *m_name;
    AccessAppSelection *m_app;
    QWidget *m_verificationBox;
    QLabel *m_verification;
    QWidget *m_progressRow;
    QLabel *m_progressText;
    QLabel *m_profile;
    InlineError *m_error;
    QPushButton *m_cancel;
    QPushButton *m_start;
};

} // namespace kelm
