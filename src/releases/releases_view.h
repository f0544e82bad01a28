// The Releases section of one project: its build records by version, searchable and filterable by
// collection, the selected build's details beside the list, and the editor sheet for recording,
// correcting or starting a build from a baseline.
#pragma once

#include "model/project.h"
#include "model/release_catalog.h"
#include "releases/release_editor.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace kelm {

class AppModel;
class EmptyState;
class InlineError;
class ReleaseDetails;
class ReleaseListModel;
class ReleaseTrackingToggle;

class ReleasesView : public QWidget {
    Q_OBJECT
public:
    ReleasesView(AppModel &model, QString projectID, QWidget *parent = nullptr);

    const QList<ReleaseBuild> &builds() const { return m_catalog.builds(); }
    // The builds that pass the collection and the search, in load order.
    QList<ReleaseBuild> visible() const;
    QStringList versions() const;
    QStringList collectionChoices() const { return m_catalog.collectionChoices(); }
    const std::optional<QString> &selected() const { return m_selected; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    ReleaseEditor *editor() const { return m_editor; }
    ReleaseListModel *listModel() const { return m_listModel; }

    void setSearch(const QString &text);
    void setCollection(const QString &name);
    void select(const std::optional<QString> &id);
    // Starts a load; only the newest load's reply is applied.
    void load();
    // Opens the editor on a fresh draft, the selected build, or its baseline draft.
    void recordBuild();
    void editSelected();
    void useSelectedAsBaseline();

signals:
    // A load ended, applied or not.
    void loadFinished();

private:
    QCoro::Task<void> runLoad(quint64 generation);
    void openEditor(ReleaseBuild build);
    void applyFilter();
    void showDetail();
    void showState();
    void updateProjectRecord();
    std::optional<ReleaseBuild> selectedVisibleBuild() const;

    QPointer<AppModel> m_model;
    QString m_projectID;
    ReleaseCatalog m_catalog;
    QList<qsizetype> m_visible;
    QString m_search;
    QString m_collection;
    std::optional<QString> m_selected;
    std::optional<QString> m_error;
    bool m_loading = false;
    quint64 m_loadGeneration = 0;
    QPointer<ReleaseEditor> m_editor;

    ReleaseTrackingToggle *m_toggle = nullptr;
    QHBoxLayout *m_header = nullptr;
    QPushButton *m_refresh = nullptr;
    QLineEdit *m_searchField;
    QComboBox *m_collectionPicker;
    QLabel *m_trackingNotice;
    InlineError *m_errorView;
    QWidget *m_loadingRow;
    QStackedWidget *m_body;
    EmptyState *m_empty;
    QListView *m_list;
    ReleaseListModel *m_listModel;
    QStackedWidget *m_detailPane;
    ReleaseDetails *m_details = nullptr;
    QLabel *m_detailNote;
};

} // namespace kelm
