// The sheet in which a knowledge document is written or edited. Nothing reaches the core until "Save";
// a refused save keeps the sheet open with the text as typed.
#pragma once

#include "knowledge/knowledge_model.h"
#include "model/knowledge_records.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class QLabel;
class QLineEdit;
#include <QMessageBox>
class QPlainTextEdit;
class QPushButton;

namespace kelm {

class InlineError;
class KnowledgeModel;

class KnowledgeEditor : public QDialog {
    Q_OBJECT
public:
    KnowledgeEditor(KnowledgeModel &model, KnowledgeDraft draft, QWidget *parent = nullptr);

    // The draft as the fields hold it now.
    KnowledgeDraft draft() const;
    bool changed() const { return m_changed; }
    bool saving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }

    QLineEdit *titleField() const { return m_title; }
    QLineEdit *folderField() const { return m_folder; }
    QLineEdit *sourceField() const { return m_source; }
    QPlainTextEdit *bodyField() const { return m_body; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QMessageBox *discardConfirmation() const { return m_discard; }

    // Cancel, and Escape: asks before dropping changes.
    void reject() override;
    void save();

private:
    QCoro::Task<void> runSave(KnowledgeDraft draft);
    void sync();

    QPointer<KnowledgeModel> m_model;
    KnowledgeDraft m_draft;
    QLabel *m_heading;
    QLineEdit *m_title;
    QLineEdit *m_folder;
    QLineEdit *m_source;
    QPlainTextEdit *m_body;
    InlineError *m_errorLine;
    QPushButton *m_cancel;
    QPushButton *m_save;
    QPointer<QMessageBox> m_discard;
    std::optional<QString> m_error;
    bool m_saving = false;
    bool m_changed = false;
};

} // namespace kelm
