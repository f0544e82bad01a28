/*
 * Shows one member's delegated messages in a window-modal dialog and lets each be opened or sent
 * again. refresh() asks the core for the list, decodes it into m_deliveries and has
 * showDeliveries() match the rows to it; a failure goes into m_error and from there into the error
 * label. A retry first passes a warning box, then confirmRetry() sends it and reloads the list.
 * The calls are coroutines that can outlast the dialog, so their results stay in locals until a
 * QPointer shows that the dialog still exists.
 */
#include "projects/team_deliveries_sheet.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "model/decode_core_response.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "ui/focus/scroll_focus.h"
#include "ui/keys/return_key.h"
#include "ui/lists/keyed_widgets.h"
#include "ui/text/ui_style.h"
#include "ui/text/wrapping_label.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace kelm {

namespace {

// A CoreError carries a message of its own, which is preferred; for anything else the text of
// what() is read as UTF-8.
QString failureTextOfDeliveries(const std::exception &error) {
    if (const auto *core = dynamic_cast<const CoreError *>(&error))
        return core->message();
    return QString::fromUtf8(error.what());
}

QJsonObject deliveriesParamsOfDeliveries(const QString &memberID) {
    return QJsonObject{{QStringLiteral("memberId"), memberID}};
}

QJsonObject retryParamsOfDeliveries(const QString &requestID) {
    return QJsonObject{{QStringLiteral("requestId"), requestID}};
}

} // namespace

// The last lines need the rest built: showDeliveries() uses m_empty, m_list and m_rows, and
// refresh() starts running inside the constructor, with showError() needing m_errorLabel.
TeamDeliveriesSheet::TeamDeliveriesSheet(AppModel &model, TeamModel &team, TeamMember member, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_team(&team)
    , m_member(std::move(member)) {
    setObjectName(QStringLiteral("teamDeliveries"));
    setWindowTitle(QStringLiteral("Chief of Staff messages"));
    setWindowModality(Qt::WindowModal);
    resize(680, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    QLabel *title = ui::styledLabel(QStringLiteral("Chief of Staff messages"), ui::TextStyle::Title2, this);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    layout->addWidget(title);
    m_empty = ui::styledLabel(QStringLiteral("No delegated messages yet."), ui::TextStyle::Body, this, true);
    layout->addWidget(m_empty);
    auto *scroll = new QScrollArea(this);
    ui::leaveFocusToControls(*scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget(scroll);
    m_list = new QVBoxLayout(content);
    // Room before the scroll bar, which is always shown, so the rows' buttons end short of it; and above the
    // first row, so its button does not touch the top of the scroll area.
    m_list->setContentsMargins(0, 8, 12, 0);
    m_list->setSpacing(16);
    m_list->addStretch(1);
    m_rows = std::make_unique<KeyedWidgets>(*m_list);
    scroll->setWidget(content);
    // The stretch factor gives the list the height that is left, so enlarging the dialog enlarges
    // the list and not the texts around it.
    layout->addWidget(scroll, 1);
    m_errorLabel = ui::announcedPlainLabel(QString(), this);
    m_errorLabel->setObjectName(QStringLiteral("teamDeliveries.error"));
    QPalette red = m_errorLabel->palette();
    red.setColor(QPalette::WindowText, ui::errorColor(this));
    m_errorLabel->setPalette(red);
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);
    auto *buttons = new QHBoxLayout;
    m_refresh = new QPushButton(QStringLiteral("Refresh"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return could then
    // press one that nobody chose.
    m_refresh->setAutoDefault(false);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setAutoDefault(false);
    buttons->addWidget(m_refresh);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_refresh, &QPushButton::clicked, this,
            [this] { detach(refresh(), "loading delegated messages"); });
    ui::focusReturn(*this);
    // m_deliveries is still empty here, so the empty text stands until the first load brings rows.
    showDeliveries();
    detach(refresh(), "loading delegated messages");
}

// Defined here because the header only forward-declares KeyedWidgets, and destroying the
// unique_ptr needs the complete type.
TeamDeliveriesSheet::~TeamDeliveriesSheet() = default;

// Loads can overlap, for instance when Refresh is clicked while the opening load is still under
// way. Each takes a number from m_loads before its call and asks with that number afterwards
// whether its answer may still be shown; a refused answer changes neither the list nor the error.
QCoro::Task<void> TeamDeliveriesSheet::refresh() {
    QPointer<TeamDeliveriesSheet> self(this);
    QPointer<TeamModel> team = m_team;
    if (!team)
        co_return;
    const quint64 load = m_loads.start();
    const QJsonObject params = deliveriesParamsOfDeliveries(m_member.id);
    std::optional<QList<TeamDelivery>> loaded;
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> call = team->client().call(QStringLiteral("team.deliveries"), params);
        const QByteArray bytes = co_await std::move(call);
        // The bytes are a local of the coroutine, so they stay alive while the decoding is
        // awaited. An exception from the call or from the decoding ends in the same catch.
        QCoro::Task<TeamDeliveries> decoding = decodeCoreResponse<TeamDeliveries>(bytes);
        TeamDeliveries decoded = co_await std::move(decoding);
        loaded = std::move(decoded.deliveries);
    } catch (const std::exception &error) {
        failure = failureTextOfDeliveries(error);
    }
    // The order matters: m_loads is a member, so it may be asked only once self is known to be
    // alive.
    if (!self || !m_loads.show(load))
        co_return;
    if (failure) {
        // The last good list stays.
        m_error = failure;
        showError();
        co_return;
    }
    // The value is present here: the try block either reached its last line and filled it, or
    // threw and set the failure handled above.
    m_deliveries = std::move(*loaded);
    m_error.reset();
    showError();
    showDeliveries();
}

void TeamDeliveriesSheet::showDeliveries() {
    // After a first load that failed, the list is still empty, so this text and the error can show
    // together.
    m_empty->setVisible(m_deliveries.isEmpty());
    QWidget *content = m_list->parentWidget();
    QStringList ids;
    for (const TeamDelivery &delivery : m_deliveries)
        ids.append(delivery.requestId);
    // Rows are kept by request, so a refresh leaves the focus and the scroll where they were.
    m_rows->setIds(
        ids,
        [&](qsizetype i) {
            // The row keeps a reference to the sheet and is a child within it, so it is destroyed
            // along with the sheet.
            auto *row = new TeamDeliveryRow(*this, content);
            row->display(m_deliveries.at(i));
            return row;
        },
        [&](QWidget *row, qsizetype i) { static_cast<TeamDeliveryRow *>(row)->display(m_deliveries.at(i)); });
}

TeamDeliveryRow::TeamDeliveryRow(TeamDeliveriesSheet &sheet, QWidget *parent)
    : QWidget(parent)
    , m_sheet(sheet) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    m_status = ui::styledLabel(QString(), ui::TextStyle::Headline, this);
    row->addWidget(m_status);
    row->addStretch(1);
    auto *open = new QPushButton(QStringLiteral("Open conversation"), this);
    open->setObjectName(QStringLiteral("open"));
    open->setAutoDefault(false);
    // The slot reads m_delivery at the click and not at the connection, so display() can replace
    // it without connecting again.
    connect(open, &QPushButton::clicked, this, [this] { m_sheet.openConversation(m_delivery); });
    row->addWidget(open);
    m_retry = new QPushButton(QStringLiteral("Retry\u2026"), this);
    m_retry->setObjectName(QStringLiteral("retry"));
    m_retry->setAutoDefault(false);
    connect(m_retry, &QPushButton::clicked, this, [this] { m_sheet.askRetry(m_delivery); });
    row->addWidget(m_retry);
    column->addLayout(row);
    // At most four lines of the message, a longer one ending in "…" rather than cut through a line.
    auto *text = new ui::WrappingLabel(QString(), this);
    text->setMaximumLines(4);
    text->setObjectName(QStringLiteral("deliveryText"));
    // The member is a plain QLabel pointer; the concrete type is needed only for the line limit
    // above.
    m_text = text;
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_text);
    m_detail = ui::styledLabel(QString(), ui::TextStyle::Caption, this, true);
    column->addWidget(m_detail);
    column->addSpacing(10);
    column->addWidget(ui::divider(this));
}

// Serves new rows and kept ones alike, so it must set everything that depends on the delivery;
// whatever it left out would still show the previous listing.
void TeamDeliveryRow::display(const TeamDelivery &delivery) {
    m_delivery = delivery;
    setObjectName(QStringLiteral("teamDeliveries.") + delivery.requestId);
    m_status->setText(delivery.statusTitle());
    m_retry->setVisible(delivery.retryable());
    m_text->setText(delivery.text);
    m_detail->setText(delivery.detail);
    // Hiding an empty detail takes its line out of the layout instead of leaving a gap.
    m_detail->setVisible(!delivery.detail.isEmpty());
}

// Brings the label in line with m_error, so it has to follow each change of m_error; no error both
// clears and hides the label.
void TeamDeliveriesSheet::showError() {
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
}

void TeamDeliveriesSheet::openConversation(const TeamDelivery &delivery) {
    // Strict mode refuses a malformed address instead of repairing it. The scheme is checked apart
    // because a relative one such as "sessions/12" is valid to QUrl but names no scheme. When
    // refused, the sheet stays open and nothing happens.
    const QUrl url(delivery.sessionUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || !m_model)
        return;
    m_model->openTeamSession(delivery.sessionUrl);
    accept();
}

void TeamDeliveriesSheet::askRetry(const TeamDelivery &delivery) {
    m_retry = delivery;
    if (m_alert)
        m_alert->close();
    m_alert = new QMessageBox(this);
    m_alert->setObjectName(QStringLiteral("teamDeliveries.retryAlert"));
    m_alert->setWindowModality(Qt::WindowModal);
    // The box deletes itself on closing, and m_alert, being a QPointer, then turns null, so
    // retryAlert() returns a box only while one exists.
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert->setIcon(QMessageBox::Warning);
    m_alert->setTextFormat(Qt::PlainText);
    m_alert->setText(QStringLiteral("Retry this message?"));
    m_alert->setInformativeText(
        QStringLiteral("Review the target conversation first. An unconfirmed message may "
                       "already have been acted on; retrying can repeat its effects."));
    QPushButton *cancel = m_alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *retry = m_alert->addButton(QStringLiteral("Retry after review"), QMessageBox::AcceptRole);
    retry->setObjectName(QStringLiteral("retryAfterReview"));
    // Sending again can repeat what the message did: never the default.
    m_alert->setDefaultButton(cancel);
    // Escape and closing the box count as Cancel, so leaving it without a choice sends nothing.
    m_alert->setEscapeButton(cancel);
    connect(m_alert, &QMessageBox::buttonClicked, this, [this, retry](QAbstractButton *button) {
        if (button == retry)
            detach(confirmRetry(), "retrying a delegated message");
        else
            m_retry.reset();
    });
    connect(m_alert, &QDialog::rejected, this, [this] { m_retry.reset(); });
    // open() returns at once; the answer arrives later through the signals connected above.
    m_alert->open();
}

QCoro::Task<void> TeamDeliveriesSheet::confirmRetry() {
    QPointer<TeamDeliveriesSheet> self(this);
    QPointer<TeamModel> team = m_team;
    if (!m_retry || !team)
        co_return;
    // Copied before the first co_await, because m_retry can be reset while the call is under way.
    // The coroutine runs up to that point inside the click's slot, so it still finds the delivery
    // there.
    const TeamDelivery delivery = *m_retry;
    const QJsonObject params = retryParamsOfDeliveries(delivery.requestId);
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> call = team->client().call(QStringLiteral("team.delivery.retry"), params);
        const QByteArray bytes = co_await std::move(call);
        QJsonParseError parse;
        // Only whether the reply parses counts here; its content is not used, as the new state of
        // the delivery comes from the reload below.
        QJsonDocument::fromJson(bytes, &parse);
        if (parse.error != QJsonParseError::NoError)
            failure = QStringLiteral("The local core sent a reply that is not JSON.");
    } catch (const std::exception &error) {
        failure = failureTextOfDeliveries(error);
    }
    if (!self)
        co_return;
    // A failed retry returns without reloading: a refresh() that succeeded would clear m_error and
    // wipe the message at once.
    if (failure) {
        m_error = failure;
        showError();
        m_retry.reset();
        co_return;
    }
    co_await refresh();
    // The reload suspended a second time, so the dialog may have gone since the check above.
    if (!self)
        co_return;
    m_retry.reset();
}

} // namespace kelm
