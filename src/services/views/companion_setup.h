// The sheet in which the owner lets the phone companion reach Kelm: allows or forbids paired phones,
// shows the addresses, hands a single-use pairing offer to the phone as a link and a QR code, and lists
// the paired phones with a way to revoke each. Everything comes from the core, read again every 3 s.
#pragma once

#include "platform/awaitable_event.h"
#include "services/companion_records.h"
#include "ui/text/announced_label.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace kelm {

class TeamModel;
class CoreCalling;

class CompanionSetup : public QDialog {
    Q_OBJECT
public:
    static constexpr int pollMs = 3000;
    static constexpr int qrPoints = 190;

    CompanionSetup(TeamModel &team, QWidget *parent = nullptr);

    const std::optional<CompanionSettings> &state() const { return m_state; }
    const std::optional<CompanionPairing> &pairing() const { return m_pairing; }
    QString selectedURL() const { return m_selectedURL; }
    std::optional<QString> error() const { return m_error; }
    bool busy() const { return m_busy; }
    // The link the phone is given; none without an offer or an address.
    std::optional<QString> pairingText() const;

    // One state read; never throws, reports into error().
    QCoro::Task<void> refresh();
    void setAllowed(bool allowed);
    void pair();
    void revoke(const QString &deviceID);
    void selectURL(const QString &url);
    void copyPairingLink();

    // An offer whose expiry has passed at `now`; an expiry that does not parse never passes.
    static bool expired(const CompanionPairing &pairing, const QDateTime &now);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void reject() override;

private:
    void perform(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> poll(quint64 generation);
    void render();
    void renderDevices();
    // What the switch waits for, as it is heard: its first state, or a change asked for.
    static QString allowWait(bool known);

    TeamModel *m_team;
    std::optional<CompanionSettings> m_state;
    std::optional<CompanionPairing> m_pairing;
    QString m_selectedURL;
    std::optional<QString> m_error;
    bool m_busy = false;
    quint64 m_polling = 0; // the running poll loop; another number stops it
    QStringList m_shownDevices;
    QString m_qrLink; // what the code on show encodes, at m_qrRatio
    qreal m_qrRatio = 0;
    QTimer *m_pause = nullptr;
    // Declared after the widgets' owner fields: its end resumes a waiting poll loop, which then stops.
    AwaitableEvent m_wake;

    QWidget *m_settings = nullptr;
    QCheckBox *m_allow = nullptr;
    ui::AnnouncedLabel *m_stateError = nullptr;
    QWidget *m_running = nullptr;
    QComboBox *m_address = nullptr;
    QPushButton *m_pair = nullptr;
    QWidget *m_offer = nullptr;
    QLabel *m_qr = nullptr;
    QPushButton *m_copy = nullptr;
    QVBoxLayout *m_devices = nullptr;
    QLabel *m_noDevices = nullptr;
    ui::AnnouncedLabel *m_error_label = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace kelm
