/*
 * Builds the companion dialog and keeps it in step with the state the core reports. While the
 * sheet is shown, one polling loop reads that state, drops an expired pairing offer and sleeps
 * until a timer or the hiding of the sheet wakes it. Clicks that send a request go through
 * perform(), which marks the sheet busy, runs the request as a coroutine and keeps the text of a
 * failure. Both paths change members and then call render(), which derives the visible controls
 * from them. The dialog can be destroyed while a coroutine is suspended, so a QPointer is tested
 * before members are touched again.
 */
#include "services/views/companion_setup.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "platform/detached_task.h"
#include "services/qr_code.h"
#include "team/model/team_model.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/ui_style.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace kelm {

namespace {

// Rethrows the stored exception so that the handlers can choose the text by its type. The pointer
// must not be null, which callers ensure by testing it first.
QString describe(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CoreError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("The local core did not answer as expected.");
    }
}

// Plain text matters because these labels show messages from the core and from exceptions, which
// must not be read as markup.
void redText(QLabel *label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ui::errorColor(label));
    label->setPalette(palette);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
}

QLabel *small(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(ui::font(ui::TextStyle::Caption, label->font()));
    ui::makeSecondary(label);
    return label;
}

} // namespace

CompanionSetup::CompanionSetup(TeamModel &team, QWidget *parent)
    : QDialog(parent)
    , m_team(&team) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("iPhone companion"));
    setFixedWidth(600);
    m_pause = new QTimer(this);
    m_pause->setSingleShot(true);
    // The timer does nothing but wake poll(), which sleeps on m_wake and not on the timer itself.
    connect(m_pause, &QTimer::timeout, this, [this] { m_wake.notify(); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto *title = new QLabel(QStringLiteral("iPhone companion"), this);
    title->setFont(ui::font(ui::TextStyle::Title2, font()));
    column->addWidget(title);
    auto *about = new QLabel(
        QStringLiteral(
            "Answer pending input while your computer is awake and Kelm is running. Connect over the "
            "same network or Tailscale. Pairing grants owner access to conversations and workflow "
            "decisions."),
        this);
    about->setWordWrap(true);
    ui::makeSecondary(about);
    column->addWidget(about);

    m_settings = new QWidget(this);
    auto *settings = new QVBoxLayout(m_settings);
    settings->setContentsMargins(0, 0, 0, 0);
    settings->setSpacing(12);
    // The switch shows from the start, the control the sheet opens on, its state not yet known until the
    // core's comes (see render()).
    m_allow = new QCheckBox(QStringLiteral("Allow paired iPhones"), this);
    m_allow->setObjectName(QStringLiteral("allowPairedPhones"));
    // The switch sits in the outer column and not in m_settings, because render() hides m_settings
    // until a state has been read.
    column->addWidget(m_allow);
    // clicked comes only from a person's press, so the check states that render() sets do not send
    // a request to the core.
    connect(m_allow, &QCheckBox::clicked, this, &CompanionSetup::setAllowed);
    m_stateError = new ui::AnnouncedLabel(m_settings);
    m_stateError->setObjectName(QStringLiteral("endpointError"));
    redText(m_stateError);
    settings->addWidget(m_stateError);

    m_running = new QWidget(m_settings);
    auto *running = new QVBoxLayout(m_running);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(6);
    auto *addressRow = new QHBoxLayout;
    auto *addressLabel = new QLabel(QStringLiteral("Computer address"), m_running);
    m_address = new QComboBox(m_running);
    m_address->setObjectName(QStringLiteral("companionAddress"));
    m_address->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    addressLabel->setBuddy(m_address);
    addressRow->addWidget(addressLabel);
    addressRow->addWidget(m_address);
    addressRow->addStretch(1);
    running->addLayout(addressRow);
    // activated is likewise emitted only for a person's choice; refilling the list in render()
    // does not reach selectURL().
    connect(m_address, &QComboBox::activated, this,
            [this](int index) { selectURL(m_address->itemText(index)); });
    running->addWidget(
        small(QStringLiteral("Choose the address reachable from your phone. Tailscale addresses "
                             "usually begin with 100."),
              m_running));
    auto *pairRow = new QHBoxLayout;
    m_pair = new QPushButton(QStringLiteral("Pair an iPhone\u2026"), m_running);
    m_pair->setObjectName(QStringLiteral("pairPhone"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Return could then start
    // a pairing.
    m_pair->setAutoDefault(false);
    pairRow->addWidget(m_pair);
    pairRow->addStretch(1);
    running->addLayout(pairRow);
    connect(m_pair, &QPushButton::clicked, this, &CompanionSetup::pair);
    settings->addWidget(m_running);

    m_offer = new QWidget(m_settings);
    m_offer->setObjectName(QStringLiteral("pairingOffer"));
    auto *offer = new QHBoxLayout(m_offer);
    offer->setContentsMargins(0, 0, 0, 0);
    offer->setSpacing(18);
    m_qr = new QLabel(m_offer);
    m_qr->setObjectName(QStringLiteral("pairingCode"));
    // The extra 16 leave 8 on each side of the centred code. With the white background this gives
    // scanners a light margin in dark themes too.
    m_qr->setFixedSize(qrPoints + 16, qrPoints + 16);
    m_qr->setAlignment(Qt::AlignCenter);
    m_qr->setStyleSheet(QStringLiteral("background: white;"));
    offer->addWidget(m_qr, 0, Qt::AlignTop);
    auto *offerText = new QVBoxLayout;
    offerText->setSpacing(10);
    auto *scan = new QLabel(
        QStringLiteral("Scan in Corvanta Kelm on your iPhone, or copy the pairing link to it."), m_offer);
    scan->setWordWrap(true);
    offerText->addWidget(scan);
    offerText->addWidget(
        small(QStringLiteral("This single-use link expires after two minutes. Only share it with "
                             "your own phone."),
              m_offer));
    m_copy = new QPushButton(QStringLiteral("Copy pairing link"), m_offer);
    m_copy->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, this, &CompanionSetup::copyPairingLink);
    offerText->addWidget(m_copy, 0, Qt::AlignLeft);
    offerText->addStretch(1);
    offer->addLayout(offerText, 1);
    settings->addWidget(m_offer);

    auto *heading = new QLabel(QStringLiteral("Paired devices"), m_settings);
    heading->setFont(ui::font(ui::TextStyle::Headline, heading->font()));
    settings->addWidget(heading);
    m_devices = new QVBoxLayout;
    m_devices->setSpacing(6);
    settings->addLayout(m_devices);
    m_noDevices =
        ui::styledLabel(QStringLiteral("No paired devices yet."), ui::TextStyle::Body, m_settings, true);
    m_noDevices->setObjectName(QStringLiteral("noDevices"));
    settings->addWidget(m_noDevices);
    column->addWidget(m_settings);

    m_error_label = new ui::AnnouncedLabel(this);
    m_error_label->setObjectName(QStringLiteral("companionError"));
    redText(m_error_label);
    column->addWidget(m_error_label);

    auto *footer = new QHBoxLayout;
    m_progress = new QProgressBar(this);
    // An empty range makes the bar a moving busy indicator, as the length of a request is not
    // known.
    m_progress->setRange(0, 0);
    m_progress->setFixedWidth(80);
    m_progress->setTextVisible(false);
    footer->addWidget(m_progress);
    footer->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setAutoDefault(false);
    // Close takes the same way as Escape, so the busy test in reject() covers both.
    connect(m_close, &QPushButton::clicked, this, &CompanionSetup::reject);
    footer->addWidget(m_close);
    column->addLayout(footer);
    // No state has been read yet, so this first pass hides the settings and leaves the switch
    // undecided.
    render();
}

// The link is put together on each call and not stored, so choosing another address gives a new
// link with the same fingerprint and code. Without an offer or an address there is none.
std::optional<QString> CompanionSetup::pairingText() const {
    if (!m_pairing || m_selectedURL.isEmpty())
        return std::nullopt;
    return companion::pairingLink(m_selectedURL, m_pairing->fingerprint, m_pairing->code);
}

bool CompanionSetup::expired(const CompanionPairing &pairing, const QDateTime &now) {
    // Only the full form with fractional seconds and a zone is read; anything else never expires here.
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d+(Z|[+-]\d{2}:\d{2})$)"));
    if (!form.match(pairing.expiresAt).hasMatch())
        return false;
    const QDateTime at = QDateTime::fromString(pairing.expiresAt, Qt::ISODateWithMs);
    // The comparison is strict and between instants, whatever the zone of the text: an offer
    // ending at 12:02:00.000 still stands at that very millisecond and has expired one later.
    return at.isValid() && at < now;
}

// Reads the core's state once and shows it. A failure does not leave this coroutine: it becomes
// m_error, and the last state read stays on screen. The shared pointer in the coroutine's frame
// keeps the client alive while the call is suspended.
QCoro::Task<void> CompanionSetup::refresh() {
    const QPointer<CompanionSetup> self(this);
    const std::shared_ptr<CoreCalling> client = m_team->sharedClient();
    std::optional<CompanionSettings> read;
    std::exception_ptr failure;
    try {
        QCoro::Task<CompanionSettings> reading = companion::state(*client);
        read = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // Both outcomes below write to members, so this test has to come before either of them.
    if (!self)
        co_return;
    if (failure) {
        m_error = describe(failure);
        render();
        co_return;
    }
    m_state = std::move(read);
    // A chosen address is kept as long as the core still lists it; otherwise the first one takes
    // its place. An empty list clears the choice, and with it the pairing link.
    if (!m_state->urls.contains(m_selectedURL))
        m_selectedURL = m_state->urls.isEmpty() ? QString() : m_state->urls.first();
    render();
}

// Runs for one showing of the sheet, named by its generation. If showing makes the number 1,
// hiding 2 and showing again 3, the loop started with 1 ends when it next compares, so a quick
// hide and show does not leave two loops reading.
QCoro::Task<void> CompanionSetup::poll(quint64 generation) {
    const QPointer<CompanionSetup> self(this);
    // The pointer is tested first because m_polling is itself a member of the dialog.
    while (self && m_polling == generation) {
        QCoro::Task<void> reading = refresh();
        co_await std::move(reading);
        if (!self || m_polling != generation)
            co_return;
        // Expiry is looked at only after a read, against this computer's clock, so an old offer
        // disappears with the next poll and not at the exact moment.
        if (m_pairing && expired(*m_pairing, QDateTime::currentDateTimeUtc())) {
            m_pairing.reset();
            render();
        }
        m_pause->start(pollMs);
        const bool woken = co_await m_wake.wait();
        if (!woken)
            co_return; // the sheet is gone
    }
}

// Shows the sheet as busy, runs the action and shows its outcome. The busy flag is not tested
// here: callers must do so first, or two requests could overlap and the first to end would clear
// the flag for both.
void CompanionSetup::perform(std::function<QCoro::Task<void>()> action) {
    m_busy = true;
    m_error.reset();
    render();
    const QPointer<CompanionSetup> self(this);
    // The lambda captures nothing on purpose: parameters are moved into the coroutine's frame,
    // whereas captures would live in the temporary lambda, which is gone once this statement ends.
    detach(
        [](QPointer<CompanionSetup> self, std::function<QCoro::Task<void>()> action) -> QCoro::Task<void> {
            std::exception_ptr failure;
            try {
                // The actions are themselves lambdas that read their captures after suspending, so
                // the function object in this frame must outlive the running task.
                QCoro::Task<void> running = action();
                co_await std::move(running);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            if (failure)
                self->m_error = describe(failure);
            // Reached after success and failure alike; a flag left set would keep the controls
            // waiting and make reject() refuse to close the sheet.
            self->m_busy = false;
            self->render();
        }(self, std::move(action)),
        "a companion action");
}

void CompanionSetup::setAllowed(bool allowed) {
    // Without a state there is no port to send, and render() puts the pressed switch back to
    // undecided.
    if (!m_state || m_busy) {
        render();
        return;
    }
    // The request carries the port along with the switch, so the port last read is sent back. It
    // is copied now because a poll may replace m_state while the request waits.
    const qint64 port = m_state->port;
    const QPointer<CompanionSetup> self(this);
    const std::shared_ptr<CoreCalling> client = m_team->sharedClient();
    perform([self, client, allowed, port]() -> QCoro::Task<void> {
        QCoro::Task<void> sending = companion::configure(*client, allowed, port);
        co_await std::move(sending);
        if (!self)
            co_return;
        // Changing the setting drops the offer, and the read that follows shows what the core has
        // stored. If the request throws, both steps are skipped: the offer stays and perform()
        // shows the failure.
        self->m_pairing.reset();
        QCoro::Task<void> reading = self->refresh();
        co_await std::move(reading);
    });
}

// Asks the core for a new offer, which replaces an earlier one only when the answer has come. No
// state is read afterwards; the render at the end of perform() shows the code.
void CompanionSetup::pair() {
    if (m_busy)
        return;
    const QPointer<CompanionSetup> self(this);
    const std::shared_ptr<CoreCalling> client = m_team->sharedClient();
    perform([self, client]() -> QCoro::Task<void> {
        QCoro::Task<CompanionPairing> asking = companion::pairing(*client);
        CompanionPairing offer = co_await std::move(asking);
        if (self)
            self->m_pairing = std::move(offer);
    });
}

void CompanionSetup::revoke(const QString &deviceID) {
    if (m_busy)
        return;
    const QPointer<CompanionSetup> self(this);
    const std::shared_ptr<CoreCalling> client = m_team->sharedClient();
    // The id is captured by value because the request outlasts this call, and the string it refers
    // to belongs to the click handler of a row that a refresh may remove.
    perform([self, client, deviceID]() -> QCoro::Task<void> {
        QCoro::Task<void> sending = companion::revoke(*client, deviceID);
        co_await std::move(sending);
        if (!self)
            co_return;
        QCoro::Task<void> reading = self->refresh();
        co_await std::move(reading);
    });
}

void CompanionSetup::selectURL(const QString &url) {
    // The address is part of the link, so the render that follows also draws a new code if an
    // offer is showing.
    m_selectedURL = url;
    render();
}

void CompanionSetup::copyPairingLink() {
    const std::optional<QString> link = pairingText();
    if (!link)
        return;
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(*link);
}

// Brings the controls in line with the members. It may run at any time, also in the middle of a
// request, and it runs on every poll, so the costly or disturbing parts below are guarded by
// comparisons with what is already shown.
void CompanionSetup::render() {
    const bool hasState = m_state.has_value();
    // Until the core's state first comes the switch is neither on nor off, and refuses a press: one would
    // turn on or off what nobody has seen. Then it keeps the state the person chose until the stored one
    // comes.
    ui::setBusy(*m_allow, m_busy || !hasState, allowWait(hasState));
    m_settings->setVisible(hasState);
    if (!hasState) {
        m_allow->setTristate(true);
        const QSignalBlocker blocker(m_allow);
        m_allow->setCheckState(Qt::PartiallyChecked);
    } else if (m_allow->isTristate()) {
        // The tristate flag doubles as the mark that no state has been shown yet. The first render
        // with a state clears it and sets the stored value; later ones skip this branch and leave
        // the switch to showStored().
        m_allow->setTristate(false);
        const QSignalBlocker blocker(m_allow);
        m_allow->setCheckState(m_state->enabled ? Qt::Checked : Qt::Unchecked);
    }
    if (hasState) {
        ui::showStored(*m_allow, m_state->enabled);
        m_stateError->setText(m_state->error.value_or(QString()));
        m_stateError->setVisible(m_state->error.has_value());
        m_running->setVisible(m_state->running);
        QStringList shown;
        for (int i = 0; i < m_address->count(); ++i)
            shown.append(m_address->itemText(i));
        // The list is refilled only when the addresses differ, so a poll does not empty it under
        // someone who is choosing.
        if (shown != m_state->urls) {
            m_address->clear();
            m_address->addItems(m_state->urls);
        }
        // findText() gives -1 for an address not in the list, which leaves the box without a
        // selection.
        m_address->setCurrentIndex(m_address->findText(m_selectedURL));
        renderDevices();
    }
    const std::optional<QString> link = pairingText();
    m_offer->setVisible(hasState && link.has_value());
    // Every poll renders: the code is drawn again only for another link or screen density.
    if (const qreal ratio = devicePixelRatioF(); link && (*link != m_qrLink || ratio != m_qrRatio)) {
        // Remembered before the drawing is tried, so a link that yields no image is not tried
        // again on every poll; the code is then hidden while the copy button remains.
        m_qrLink = *link;
        m_qrRatio = ratio;
        const QImage code = qr::image(link->toUtf8());
        if (code.isNull()) {
            m_qr->hide();
        } else {
            // The code is scaled to device pixels without smoothing, which keeps its squares
            // sharp. At a ratio of 2 the pixmap is twice qrPoints wide, and the ratio set on it
            // brings it back to qrPoints on screen.
            QPixmap pixmap = QPixmap::fromImage(code.scaled(QSize(qrPoints, qrPoints) * ratio,
                                                            Qt::IgnoreAspectRatio, Qt::FastTransformation));
            pixmap.setDevicePixelRatio(ratio);
            m_qr->setPixmap(pixmap);
            m_qr->setToolTip(*link);
            m_qr->show();
        }
    }
    m_error_label->setText(m_error.value_or(QString()));
    m_error_label->setVisible(m_error.has_value());
    // Grows and shrinks with what is shown; the width stays fixed.
    if (isVisible())
        QTimer::singleShot(0, this, [this] { adjustSize(); });
    m_progress->setVisible(m_busy);
    const auto waits = [](const QWidget *control) {
        return qobject_cast<const QPushButton *>(control) || qobject_cast<const QCheckBox *>(control) ||
               qobject_cast<const QComboBox *>(control);
    };
    // The buttons, switches and lists wait for a request, the keyboard staying where it is.
    for (QWidget *control : findChildren<QWidget *>()) {
        // The switch is left out because it was set above with a condition of its own; setting it
        // here from m_busy alone would release it before the first state has come. Revoke buttons
        // are included, as renderDevices() has already run in this pass.
        if (waits(control) && control != m_allow)
            ui::setBusy(*control, m_busy, QStringLiteral("Waiting for the phone companion\u2026"));
    }
}

QString CompanionSetup::allowWait(bool known) {
    return known ? QStringLiteral("Waiting for the phone companion\u2026")
                 : QStringLiteral("Reading whether paired iPhones are allowed\u2026");
}

// Lists the devices that are not revoked. Needs m_state to hold a value, so render() calls it only
// then.
void CompanionSetup::renderDevices() {
    QStringList active;
    for (const CompanionDevice &device : m_state->devices) {
        if (!device.revoked())
            active.append(device.id + QLatin1Char('\n') + device.name);
    }
    // A heading with nothing under it reads as a list still loading.
    m_noDevices->setVisible(active.isEmpty());
    // Id and name together stand for a row, so a new name rebuilds the list as well as a new or
    // revoked device. An unchanged list keeps its widgets, and with them the keyboard focus, from
    // poll to poll.
    if (active == m_shownDevices)
        return;
    m_shownDevices = active;
    while (QLayoutItem *item = m_devices->takeAt(0)) {
        // takeAt() hands over only the layout item, and deleting that does not delete its widget.
        // The widget goes later, from the event loop, so a button is not destroyed inside its own
        // signal.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const CompanionDevice &device : m_state->devices) {
        if (device.revoked())
            continue;
        auto *row = new QWidget(m_settings);
        row->setObjectName(QStringLiteral("device:") + device.id);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *symbol = new QLabel(row);
        const int size = QFontMetrics(font()).height();
        // The icon is as high as a line of text; a theme without "phone" is asked for
        // "smartphone".
        symbol->setPixmap(
            QIcon::fromTheme(QStringLiteral("phone"), QIcon::fromTheme(QStringLiteral("smartphone")))
                .pixmap(size, size));
        layout->addWidget(symbol);
        auto *name = new QLabel(device.name, row);
        // The name is outside text and must not be read as markup.
        name->setTextFormat(Qt::PlainText);
        layout->addWidget(name);
        layout->addStretch(1);
        auto *revokeButton = new QPushButton(QStringLiteral("Revoke access"), row);
        revokeButton->setObjectName(QStringLiteral("revoke"));
        revokeButton->setAutoDefault(false);
        // A copy is needed because device refers into m_state, which the next refresh replaces
        // while the button lives on.
        const QString id = device.id;
        connect(revokeButton, &QPushButton::clicked, this, [this, id] { revoke(id); });
        layout->addWidget(revokeButton);
        m_devices->addWidget(row);
    }
}

void CompanionSetup::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A new number for each showing retires a loop that may still be waiting for the core from an
    // earlier one.
    const quint64 generation = ++m_polling;
    detach(poll(generation), "reading the companion's state");
}

void CompanionSetup::hideEvent(QHideEvent *event) {
    ++m_polling; // the loop ends at its next turn
    m_pause->stop();
    // The stopped timer can no longer wake the loop, so it is woken here. The number was changed
    // first, so the woken loop finds itself out of date and ends.
    m_wake.notify();
    QDialog::hideEvent(event);
}

// Escape, the Close button and the window's own close all arrive here, so the sheet stays open
// until a running request has ended.
void CompanionSetup::reject() {
    if (m_busy) {
        ui::refuseWhileBusy(*m_allow);
        return;
    }
    QDialog::reject();
}

} // namespace kelm
