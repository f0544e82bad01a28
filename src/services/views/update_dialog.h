// "Check for Updates…": checks the feed at once, offers a newer build, downloads and verifies it with
// progress, and ends in "Install and Relaunch", which quits through the application's one quit path.
#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kelm {

class UpdateController;

class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpdateDialog(UpdateController &updates, QWidget *parent = nullptr);

    // Starts a check unless one runs or an update waits to be installed.
    void check();

private:
    void sync();

    QPointer<UpdateController> m_updates;
    QLabel *m_message = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_download = nullptr;
    QPushButton *m_install = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace kelm
