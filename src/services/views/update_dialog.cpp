/*
 * Shows one update controller's state and passes the user's requests on to it. The dialog keeps no
 * phase of its own: each changed signal runs sync(), which rebuilds message, notes, progress and
 * buttons from what the controller reports. Buttons only ask; their effect becomes visible when
 * the controller signals again. Because the controller lives outside the dialog, a closed and
 * reopened dialog picks up at the current phase.
 */
#include "services/views/update_dialog.h"

#include "model/text_parts.h"
#include "platform/detached_task.h"
#include "services/update_controller.h"
#include "ui/keys/return_key.h"
#include "ui/text/ui_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

UpdateDialog::UpdateDialog(UpdateController &updates, QWidget *parent)
    : QDialog(parent)
    , m_updates(&updates) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Software Update"));
    setMinimumWidth(480);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Software Update"), this);
    title->setFont(ui::font(ui::TextStyle::Title2, font()));
    column->addWidget(title);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("updateMessage"));
    m_message->setWordWrap(true);
    // Plain text keeps Qt from guessing that a message containing markup is rich text.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_message);
    m_notes = new QPlainTextEdit(this);
    m_notes->setReadOnly(true);
    m_notes->setMaximumHeight(160);
    column->addWidget(m_notes);
    m_progress = new QProgressBar(this);
    column->addWidget(m_progress);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_download = new QPushButton(QStringLiteral("Download Update"), this);
    m_download->setObjectName(QStringLiteral("downloadUpdate"));
    m_install = new QPushButton(QStringLiteral("Install and Relaunch"), this);
    m_install->setObjectName(QStringLiteral("installUpdate"));
    for (QPushButton *button : {m_close, m_download, m_install}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, so Return could press
        // one of them.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_download, &QPushButton::clicked, this, [this] {
        if (m_updates)
            detach(m_updates->download(), "downloading an update");
    });
    // Nothing is installed here. The application installs a pending update only once a quit is
    // approved, so a refused quit leaves it waiting.
    connect(m_install, &QPushButton::clicked, this, [this] {
        if (m_updates)
            m_updates->requestInstall();
    });
    connect(&updates, &UpdateController::changed, this, &UpdateDialog::sync);
    // Both the progress bar and the action buttons would be visible at first without this call,
    // whatever the phase.
    sync();
}

void UpdateDialog::check() {
    // The controller itself refuses a check while one runs or an update is staged.
    if (m_updates)
        detach(m_updates->check(), "checking for updates");
}

void UpdateDialog::sync() {
    if (!m_updates)
        return;
    using Phase = UpdateController::Phase;
    const UpdateController &updates = *m_updates;
    const Phase phase = updates.phase();
    m_message->setText(updates.message());
    // A label's name is all a screen reader has of it: the heading with the words.
    m_message->setAccessibleName(
        joinedParts({QStringLiteral("Update status"), updates.message()}, QStringLiteral(": ")));
    // The colour is set on every pass, not only on failure, so that a message following a failed
    // attempt returns to the dialog's normal text colour.
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, phase == Phase::Failed
                                               ? ui::errorColor(this)
                                               : this->palette().color(QPalette::WindowText));
    m_message->setPalette(palette);
    // Both the feed and its notes may be absent; either case gives nullopt and hides the notes.
    const std::optional<QString> notes = updates.feed() ? updates.feed()->notes : std::nullopt;
    const bool showNotes =
        notes && (phase == Phase::Available || phase == Phase::Staged || phase == Phase::Downloading);
    m_notes->setVisible(showNotes);
    // Setting the text again would reset the scroll position and selection, so a sync during a
    // download leaves unchanged notes alone.
    if (showNotes && m_notes->toPlainText() != *notes)
        m_notes->setPlainText(*notes);
    const bool working = phase == Phase::Checking || phase == Phase::Downloading;
    m_progress->setVisible(working);
    // A length of zero or less gives no fraction and would risk dividing by zero, so such a
    // download gets the busy bar below.
    if (phase == Phase::Downloading && updates.feed() && updates.feed()->length > 0) {
        m_progress->setRange(0, 1000);
        // Progress is scaled to thousandths because the bar takes int values, which large byte
        // counts can exceed: 30,000,000 of 120,000,000 bytes gives 250, a quarter of the bar.
        m_progress->setValue(int(updates.received() * 1000 / updates.feed()->length));
    } else {
        // An equal minimum and maximum of 0 makes Qt show a busy indicator without a percentage,
        // as while checking.
        m_progress->setRange(0, 0);
    }
    // Download and install exclude each other, since each belongs to a single phase; in the other
    // phases only Close remains.
    m_download->setVisible(phase == Phase::Available);
    m_install->setVisible(phase == Phase::Staged);
}

} // namespace kelm
