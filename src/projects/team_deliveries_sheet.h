// The Chief of Staff's hand-overs of one member: each delivered message with its outcome, a way to the
// conversation it went to, and sending a failed, stopped or unconfirmed one again after a warning.
#pragma once

#include "model/team_delivery.h"
#include "model/team_records.h"
#include "platform/load_order.h"
#include "ui/text/announced_label.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace kelm {

class AppModel;
class KeyedWidgets;
class TeamDeliveriesSheet;
class TeamModel;

// One delivery's row, built once and shown again for each listing: its buttons act on the delivery as
// listed last.
class TeamDeliveryRow : public QWidget {
public:
    TeamDeliveryRow(TeamDeliveriesSheet &sheet, QWidget *parent);
    void display(const TeamDelivery &delivery);

private:
    TeamDeliveriesSheet &m_sheet;
    TeamDelivery m_delivery;
    QLabel *m_status;
    QPushButton *m_retry;
    QLabel *m_text;
    QLabel *m_detail;
};

class TeamDeliveriesSheet : public QDialog {
    Q_OBJECT
public:
    TeamDeliveriesSheet(AppModel &model, TeamModel &team, TeamMember member, QWidget *parent = nullptr);
    ~TeamDeliveriesSheet() override;

    const TeamMember &member() const { return m_member; }
    const QList<TeamDelivery> &deliveries() const { return m_deliveries; }
    std::optional<QString> error() const { return m_error; }
    QLabel *emptyLabel() const { return m_empty; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QPushButton *refreshButton() const { return m_refresh; }
    // The confirmation of a retry while it is asked.
    QMessageBox *retryAlert() const { return m_alert; }

    QCoro::Task<void> refresh();
    // What "Open conversation" and "Retry…" of a row do.
    void openConversation(const TeamDelivery &delivery);
    void askRetry(const TeamDelivery &delivery);
    // "Retry after review": hands the delivery awaiting confirmation over again.
    QCoro::Task<void> confirmRetry();

private:
    void showDeliveries();
    void showError();

    QPointer<AppModel> m_model;
    QPointer<TeamModel> m_team;
    TeamMember m_member;
    QList<TeamDelivery> m_deliveries;
    // The sheet loads on opening and on Refresh.
    LoadOrder m_loads;
    std::optional<QString> m_error;
    std::optional<TeamDelivery> m_retry;
    QLabel *m_empty;
    QVBoxLayout *m_list;
    std::unique_ptr<KeyedWidgets> m_rows;
    ui::AnnouncedLabel *m_errorLabel;
    QPushButton *m_refresh;
    QPointer<QMessageBox> m_alert;
};

} // namespace kelm
