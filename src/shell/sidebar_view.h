// The main window's sidebar column: the project switcher, the list of sections, the collection bar and
// the footer with agent access, connections, integrations and the core's status.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QMenu;
class QToolButton;

namespace kelm {

class AppModel;
class SidebarListView;
class SidebarModel;
class SwitchButton;

class SidebarView : public QWidget {
    Q_OBJECT
public:
    explicit SidebarView(AppModel &model, QWidget *parent = nullptr);
    ~SidebarView() override;

    SidebarListView *list() const { return m_list; }
    SidebarModel *rows() const { return m_rows; }
    QToolButton *projectSwitcher() const { return m_switcher; }
    // Filled each time it opens; public so that it can be checked without opening it.
    void fillProjectMenu(QMenu &menu);
    QWidget *collectionBar() const { return m_collectionBar; }
    QToolButton *newCollectionButton() const { return m_newCollection; }
    SwitchButton *agentAccessSwitch() const { return m_agentAccess; }
    QWidget *statusLine() const { return m_status; }
    QLabel *statusText() const { return m_statusText; }

    // The label of the project switcher.
    QString switcherTitle() const;

    // Puts the keyboard on the list, on the row of the place the window shows once that row is listed, as a
    // sheet that created something closes: in project `projectID`, when given, once its snapshot shows.
    // `announcement` is said there, once the keyboard is on the row (nothing when empty). The person's
    // moving elsewhere first, or another project, ends the wait.
    void takeKeyboardToPlace(const std::optional<QString> &projectID, const QString &announcement);

    // Brings the list's rows up to date now (normally deferred to the next turn of the event loop, so
    // that the several changes of one refresh make one update).
    void refreshRowsNow();

    static constexpr int kMinimumWidth = 220;
    static constexpr int kIdealWidth = 235;
    static constexpr int kMaximumWidth = 300;

private:
    struct Arrival {
        std::optional<QString> projectID;
        QString announcement;
    };

    void scheduleRefresh();
    void settleArrival();
    void updateChrome();

    QPointer<AppModel> m_model;
    QToolButton *m_switcher;
    SidebarModel *m_rows;
    SidebarListView *m_list;
    QWidget *m_collectionBar;
    QToolButton *m_newCollection;
    SwitchButton *m_agentAccess = nullptr;
    QWidget *m_status;
    QWidget *m_statusDot;
    QLabel *m_statusText;
    QTimer m_refreshTimer;
    std::optional<Arrival> m_arrival;
    QMetaObject::Connection m_focusWatch;
    bool m_development = false;
    bool m_saidUnavailable = false; // "Core unavailable" was said and still holds
};

} // namespace kelm
