// Renames a project, or deletes it once the owner has read what goes and typed its name.
#pragma once

#include "model/project_deletion_preview.h"
#include "ui/text/announced_label.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kelm {

class AppModel;

struct ProjectAction {
    Project project;
    bool deleting = false;
};

class ProjectActionSheet : public QDialog {
    Q_OBJECT
public:
    ProjectActionSheet(AppModel &model, ProjectAction action, QWidget *parent = nullptr);

    // The preview's project once one arrived, else the one chosen.
    const Project &project() const { return m_preview ? m_preview->project : m_action.project; }
    // False during a save. A rename depends on the typed name alone; a deletion weighs the
    // preview, the project's name and the typed text together.
    bool canSubmit() const;
    void submit();
    void loadPreview();
    const std::optional<ProjectDeletionPreview> &preview() const { return m_preview; }
    std::optional<QString> error() const { return m_errorText; }
    bool saving() const { return m_saving; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QCoro::Task<void> fetchPreview();
    QCoro::Task<void> run();
    void setError(std::optional<QString> message);
    void updateControls();
    void fitHeight();

    QPointer<AppModel> m_model;
    ProjectAction m_action;
    // Empty until a deletion preview arrives. A later check that fails leaves the old one in
    // place, so project() goes on answering from it.
    std::optional<ProjectDeletionPreview> m_preview;
    std::optional<QString> m_errorText;
    // While set, Escape and closing the window are refused.
    bool m_saving = false;
    // Raised by each fetch, which remembers its own number and drops its result if a newer one has
    // started. With fetches 2 and 3 running, the reply to 2 is ignored even when it comes last.
    quint64 m_previewGeneration = 0;

    QLabel *m_title;
    QLineEdit *m_field;
    QWidget *m_checking = nullptr;
    QPushButton *m_tryAgain = nullptr;
    QWidget *m_previewBox = nullptr;
    QLabel *m_counts = nullptr;
    QLabel *m_blocker = nullptr;
    QPushButton *m_checkAgain = nullptr;
    QLabel *m_typePrompt = nullptr;
    ui::AnnouncedLabel *m_error;
    QPushButton *m_cancel;
    QPushButton *m_submit;
};

} // namespace kelm
