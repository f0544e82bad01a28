// The knowledge library screen, "Company Docs": pick a space, search and page its documents or its
// Trash, read one as Markdown, and start every document and space action. All knowledge state lives in
// the KnowledgeModel; the screen holds only which sheet or confirmation is open.
#pragma once

#include "knowledge/knowledge_model.h"
#include "knowledge/views/knowledge_access_sheet.h"
#include "knowledge/views/knowledge_editor.h"
#include "knowledge/views/knowledge_history_sheet.h"
#include "model/knowledge_records.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QListView;
#include <QMessageBox>
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;

namespace kelm {

class EmptyState;
class InlineError;
class KnowledgeAccessSheet;
class KnowledgeDocumentList;
class KnowledgeEditor;
class KnowledgeHistorySheet;
class KnowledgeModel;
class TeamMarkdownView;
class TeamModel;

// One entry of the space picker: a section title (no id), or a space.
struct KnowledgeSpaceChoice {
    QString title;
    std::optional<QString> spaceID; // none on a section title and on "Choose a space"
    bool section = false;

    bool operator==(const KnowledgeSpaceChoice &) const = default;
};

// The picker's entries: "Choose a space", the organization libraries, each project's libraries (the
// project library first, then by name as a file browser sorts), then the organization's members.
QList<KnowledgeSpaceChoice> knowledgeSpaceChoices(const QList<KnowledgeSpace> &spaces,
                                                  const QList<Project> &projects,
                                                  const QList<ProjectGroup> &groups);

class KnowledgeLibraryView : public QWidget {
    Q_OBJECT
public:
    // Where a file is chosen: `done` receives the chosen path, or nothing when the owner cancels.
    using OpenChooser =
        std::function<void(QWidget *parent, std::function<void(std::optional<QString>)> done)>;
    using SaveChooser = std::function<void(QWidget *parent, QString proposed,
                                           std::function<void(std::optional<QString>)> done)>;

    // Over a model another object keeps (the main window's shared one).
    KnowledgeLibraryView(KnowledgeModel &model, std::optional<QString> initialMemberID, bool sheet,
                         QWidget *parent = nullptr);
    // Over a model of its own, built on the Team model, for the life of the screen.
    KnowledgeLibraryView(TeamModel &team, std::optional<QString> initialMemberID, bool sheet,
                         QWidget *parent = nullptr);

    // A member's knowledge as a sheet: a library of its own, so the main window's choice stays.
    static QDialog *memberSheet(TeamModel &team, const QString &memberID, QWidget *parent);

    KnowledgeModel &model() const { return *m_model; }

    void setOpenChooser(OpenChooser chooser) { m_openChooser = std::move(chooser); }
    void setSaveChooser(SaveChooser chooser) { m_saveChooser = std::move(chooser); }

    void newDocument();
    void importDocument();
    void exportDocument(const KnowledgeDocument &document);
    // The halves after the file is chosen.
    void importFrom(const QString &path);
    void exportTo(const KnowledgeDocument &document, const QString &path);
    void editDocument(const KnowledgeDocument &document);
    void confirmTrash(const KnowledgeDocument &document);
    void showAccess();
    void showHistory(const KnowledgeDocument &document);

    // The open sheets, for tests and the window.
    KnowledgeEditor *editor() const { return m_editor; }
    KnowledgeAccessSheet *accessSheet() const { return m_accessSheet; }
    KnowledgeHistorySheet *historySheet() const { return m_historySheet; }
    QMessageBox *trashConfirmation() const { return m_trashConfirmation; }

    QComboBox *spacePicker() const { return m_picker; }
    QListView *documentList() const { return m_list; }
    KnowledgeDocumentList *documentRows() const { return m_rows; }
    QLineEdit *searchField() const { return m_search; }
    QCheckBox *trashToggle() const { return m_trash; }
    QPushButton *addOrganizationButton() const { return m_addOrganization; }
    QPushButton *loadMoreButton() const { return m_loadMore; }
    QPushButton *newDocumentButton() const { return m_newDocument; }
    QPushButton *importButton() const { return m_import; }
    QLabel *emptyListLabel() const { return m_emptyList; }
    QWidget *detailPane() const { return m_detail; }

signals:
    // The sheet variant's "Close".
    void closeRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build(bool sheet);
    void connectModel();
    void rebuildPicker();
    void syncPicker();
    void syncSidebar();
    void syncDetail();
    void spaceChanged();
    void filterChanged();
    void startSearch(bool more);
    void presentSheet(QDialog *sheet);

    QPointer<KnowledgeModel> m_model;
    std::optional<QString> m_initialMemberID;
    OpenChooser m_openChooser;
    SaveChooser m_saveChooser;

    QStandardItemModel *m_choices = nullptr;
    QComboBox *m_picker = nullptr;
    QLabel *m_spaceKind = nullptr;
    QToolButton *m_accessButton = nullptr;
    QWidget *m_spaceRow = nullptr;
    QPushButton *m_addOrganization = nullptr;
    QLineEdit *m_search = nullptr;
    QCheckBox *m_trash = nullptr;
    QProgressBar *m_progress = nullptr;
    KnowledgeDocumentList *m_rows = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_emptyList = nullptr;
    QPushButton *m_loadMore = nullptr;
    QPushButton *m_newDocument = nullptr;
    QPushButton *m_import = nullptr;
    InlineError *m_error = nullptr;

    QStackedWidget *m_detailStack = nullptr;
    EmptyState *m_empty = nullptr;
    QWidget *m_detail = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_trashButton = nullptr;
    QPushButton *m_restore = nullptr;
    QLabel *m_meta = nullptr;
    QLabel *m_source = nullptr;
    TeamMarkdownView *m_body = nullptr;

    QPointer<KnowledgeEditor> m_editor;
    QPointer<KnowledgeAccessSheet> m_accessSheet;
    QPointer<KnowledgeHistorySheet> m_historySheet;
    QPointer<QMessageBox> m_trashConfirmation;
};

} // namespace kelm
