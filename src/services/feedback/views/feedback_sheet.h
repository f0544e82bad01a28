// The form in which the owner writes to the maker: a category, a message with a live counter, an optional
// reply address, and a send button that follows the model's waits. Every value lives in FeedbackModel;
// closing keeps the draft there.
#pragma once

#include "ui/text/announced_label.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace kelm {

class FeedbackModel;

class FeedbackSheet : public QDialog {
    Q_OBJECT
public:
    FeedbackSheet(FeedbackModel &model, QWidget *parent = nullptr);

    // "N / 4,000", N the scalars as typed, without grouping.
    static QString counterText(qsizetype length);
    // What the send button says when not sending.
    static QString sendTitle(qint64 remainingSeconds);

    bool confirmingDiscard() const { return m_confirm != nullptr; }

public slots:
    void reject() override; // refused while a send runs
    void confirmDiscard();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildForm();
    QWidget *buildSubmitted();
    void sync();
    void syncButtons();
    void send();
    void copyMessage();

    QPointer<FeedbackModel> m_model;
    QWidget *m_form = nullptr;
    QWidget *m_submitted = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_thanks = nullptr;
    QComboBox *m_category = nullptr;
    QWidget *m_securityNote = nullptr;
    QPlainTextEdit *m_message = nullptr;
    QLabel *m_counter = nullptr;
    QLineEdit *m_email = nullptr;
    QLabel *m_disclosure = nullptr;
    ui::AnnouncedLabel *m_status = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_discard = nullptr;
    QPushButton *m_close = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_done = nullptr;
    QTimer *m_tick = nullptr;
    QPointer<QDialog> m_confirm;
};

} // namespace kelm
