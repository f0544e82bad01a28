// "Usage & delivery": observed tokens and completed work across the organization for 7, 30 or 90 days,
// by day and by project. It loads its own figures; a new period clears them at once, a refresh keeps
// them on screen, dimmed, until the new reply replaces them.
#pragma once

#include "model/usage_dashboard.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QGraphicsOpacityEffect;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kelm {

class AppModel;
class CoreCalling;
class InlineError;

class UsageDashboardView : public QWidget {
    Q_OBJECT
public:
    UsageDashboardView(AppModel &model, QWidget *parent = nullptr);
    // With the core alone, for tests and hosts without the application state.
    UsageDashboardView(CoreCalling &client, QWidget *parent = nullptr);

    qint64 days() const { return m_days; }
    void setDays(qint64 days);
    bool childSessions() const { return m_childSessions; }
    void setChildSessions(bool child);
    // A new load of the same period.
    void refresh();
    void setExpanded(const QString &projectRowID, bool open);
    const QSet<QString> &expanded() const { return m_expanded; }

    const std::optional<UsageDashboard> &dashboard() const { return m_dashboard; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }

    // A figure tile: the title, the compact value or "—", and a detail line.
    static QWidget *metric(const QString &title, std::optional<qint64> value, const QString &detail,
                           QWidget *parent = nullptr);

signals:
    void loadFinished();

private:
    void setUp();
    void reload();
    QCoro::Task<void> runLoad(quint64 generation);
    void render();
    void showState();
    QWidget *buildContent();
    QWidget *projectRow(const UsageProject &project, QWidget *parent);

    CoreCalling &m_client;
    qint64 m_days = 30;
    bool m_childSessions = false;
    std::optional<UsageDashboard> m_dashboard;
    std::optional<QString> m_error;
    bool m_loading = false;
    quint64 m_generation = 0;
    QSet<QString> m_expanded;

    QButtonGroup *m_periods = nullptr;
    QToolButton *m_refresh = nullptr;
    QWidget *m_errorRow = nullptr;
    InlineError *m_errorView = nullptr;
    QStackedWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QGraphicsOpacityEffect *m_dim = nullptr;
};

} // namespace kelm
