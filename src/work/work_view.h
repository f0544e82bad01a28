// The Work screen: the task runs of every project, of one project or of one collection, with the agent
// sessions still queued above them, as a list of project and collection sections or as a board of lanes.
// Everything shown is made afresh from the application's snapshot at the current time whenever the
// snapshot, the search or a filter changes; choosing a run opens its detail sheet.
#pragma once

#include "model/project.h"
#include "model/queued_work_item.h"
#include "model/work_catalog.h"
#include "work/run_detail.h"
#include "work/work_list_model.h"
#include "work/work_screen_rules.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace kelm {

class AppModel;
class CompactWorkEntry;
class EmptyState;
class WorkBoard;

class WorkView : public QWidget {
    Q_OBJECT
public:
    // How links of schemes other than "kelm" are opened; the desktop's handler by default.
    using URLOpener = std::function<void(const QUrl &)>;
    enum class Content { Loading, List, Board, Empty };

    static constexpr const char *needsAttentionKey = "work.needsAttention";
    static constexpr const char *includeCompletedKey = "work.includeCompleted";
    static constexpr const char *includeCancelledKey = "work.includeCancelled";
    static constexpr const char *layoutKey = "work.layout";

    // With a collection: that collection's runs; with a project: that project's; else every project's.
    // `compact` makes the section headers denser.
    WorkView(AppModel &model, std::optional<Collection> collection, std::optional<Project> project,
             bool compact, QWidget *parent = nullptr, URLOpener openURL = {});
    ~WorkView() override;

    // The queued sessions the screen shows: in scope, in "attention" when only attention is wanted, and
    // matching the search, in the summary's order.
    static QList<QueuedWorkItem> visibleQueued(const std::optional<QList<QueuedWorkItem>> &queued,
                                               const std::optional<QString> &collectionID,
                                               const std::optional<QString> &projectID, bool needsAttention,
                                               const QString &search);

    Content content() const { return m_content; }
    QString title() const;
    QString statusLabel() const;
    QLineEdit *searchField() const { return m_search; }
    QListView *listView() const { return m_list; }
    WorkListModel *listModel() const { return m_listModel; }
    WorkBoard *board() const { return m_board; }
    EmptyState *emptyState() const { return m_empty; }
    const std::optional<WorkDetailSelection> &selectedDetail() const { return m_selectedDetail; }
    RunDetail *runDetail() const { return m_detail; }

    bool needsAttention() const { return m_needsAttention; }
    bool showCompleted() const { return m_showCompleted; }
    bool showCancelled() const { return m_showCancelled; }
    QString workLayout() const { return m_layout; }

    // What the controls do.
    void setSearch(const QString &text);
    void setNeedsAttention(bool on);
    void setShowCompleted(bool on);
    void setShowCancelled(bool on);
    void setWorkLayout(const QString &layout);
    // Empties the search and turns "Needs attention" off; the include switches and the layout stay.
    void clearFilters();

    // An entry's main action: its conversation ("kelm" links inside the application, others by the
    // desktop), or its details when it has none.
    void openEntry(const WorkListRow &row);
    // A run's detail sheet; a queued session's entry when its id makes a link.
    void openDetails(const WorkListRow &row);
    // Opens the detail sheet of a run at a step.
    void open(const QString &runID, const std::optional<QString> &stepID);

public Q_SLOTS:
    void rebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildHeader(QWidget *header);
    QWidget *buildFilters(QWidget *parent);
    void snapshotChanged();
    void applyPreferences();
    void updateTitle();
    void showEmpty();
    void showMenu(const WorkListRow &row, const QPoint &globalPosition);
    void arrangeControls();
    QString scopeName() const;

    QPointer<AppModel> m_model;
    std::optional<Collection> m_collection;
    std::optional<Project> m_project;
    bool m_compact;
    URLOpener m_openURL;

    bool m_needsAttention = false;
    bool m_showCompleted = false;
    bool m_showCancelled = false;
    QString m_layout;
    std::optional<WorkDetailSelection> m_selectedDetail;
    QPointer<RunDetail> m_detail;

    std::optional<WorkCatalog> m_catalog; // of the current snapshot; made on first use
    Content m_content = Content::Loading;

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QBoxLayout *m_controls = nullptr;
    QWidget *m_searchBox = nullptr;
    QWidget *m_filters = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clearSearch = nullptr;
    QToolButton *m_listButton = nullptr;
    QToolButton *m_boardButton = nullptr;
    QCheckBox *m_attentionBox = nullptr;
    QPushButton *m_statusMenu = nullptr;
    QAction *m_completedAction = nullptr;
    QAction *m_cancelledAction = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QListView *m_list = nullptr;
    WorkListModel *m_listModel = nullptr;
    CompactWorkEntry *m_delegate = nullptr;
    WorkBoard *m_board = nullptr;
    QWidget *m_emptyHolder = nullptr;
    QWidget *m_footer = nullptr;
    EmptyState *m_empty = nullptr;
    std::optional<WorkEmptyStateContent> m_emptyShown;
};

} // namespace kelm
