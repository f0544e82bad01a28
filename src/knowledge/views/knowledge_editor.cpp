/*
 * Edits a copy of a knowledge draft in form fields and hands the result to the model on request.
 * draft() lays the fields' text over the copy received at construction, so identity, space and
 * expected revision travel unchanged from opening to saving. save() starts runSave(), which marks
 * the sheet busy, awaits the model and then either accepts the dialog or shows the failure and
 * leaves the fields alone. sync() derives the busy state, the Save button and the error line from
 * the members, so it has to run after they change. reject() guards against losing edits and does
 * nothing while a save runs.
 */
#include "knowledge/views/knowledge_editor.h"

#include "core/failure_text.h"
#include "knowledge/knowledge_model.h"
#include "platform/detached_task.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

KnowledgeEditor::KnowledgeEditor(KnowledgeModel &model, KnowledgeDraft draft, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_draft(std::move(draft)) {
    ui::focusReturn(*this);
    const QString heading =
        m_draft.documentID ? QStringLiteral("Edit document") : QStringLiteral("New document");
    setWindowTitle(heading);
    // What is typed and not saved at a quit comes back to this document's sheet, or a new one in its space.
    // Offered again to this document (beside its text when it was saved since), or to a new one in its space.
    SheetDrafts::declare(*this, m_draft.documentID
                                    ? DraftTarget::saved(QStringLiteral("document"), *m_draft.documentID,
                                                         m_draft.expectedRevision.value_or(0))
                                    : DraftTarget::fresh(QStringLiteral("new document"), m_draft.spaceID));
    setProperty("kelmAsksBeforeDiscarding", true);
    setFixedSize(700, 570);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    m_heading = ui::styledLabel(heading, ui::TextStyle::Title2, this);
    QFont headingFont = m_heading->font();
    headingFont.setWeight(QFont::DemiBold);
    m_heading->setFont(headingFont);
    layout->addWidget(m_heading);

    const auto field = [this, layout](const QString &text, const QString &placeholder) {
        auto *edit = new QLineEdit(text, this);
        edit->setPlaceholderText(placeholder);
        edit->setAccessibleName(placeholder);
        layout->addWidget(edit);
        return edit;
    };
    m_title = field(m_draft.title, QStringLiteral("Title"));
    m_folder = field(m_draft.folder, QStringLiteral("Folder, for example Taxes/2026"));
    m_source = field(m_draft.sourceUrl, QStringLiteral("Source reference (optional)"));
    layout->addWidget(ui::styledLabel(QStringLiteral("Markdown"), ui::TextStyle::Caption, this, true));
    m_body = new QPlainTextEdit(this);
    m_body->setPlainText(m_draft.body);
    m_body->setAccessibleName(QStringLiteral("Markdown"));
    m_body->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Tab moves on as in every form field; a Markdown indent is typed as spaces.
    m_body->setTabChangesFocus(true);
    // The stretch hands the body whatever height the other rows leave in the fixed sheet.
    layout->addWidget(m_body, 1);
    m_errorLine = new InlineError(this);
    layout->addWidget(m_errorLine);

    auto *row = new QHBoxLayout;
    QLabel *note = ui::styledLabel(QStringLiteral("Changes are saved as a new revision."),
                                   ui::TextStyle::Caption, this, true);
    // Beside a stretch a wrapping label is squeezed onto two lines.
    note->setWordWrap(false);
    row->addWidget(note);
    row->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("save"));
    row->addWidget(m_cancel);
    row->addWidget(m_save);
    layout->addLayout(row);
    // The body gets no such binding, because Return has to start a new line there.
    ui::bindReturn(*this, *m_title, *m_save);
    ui::bindReturn(*this, *m_folder, *m_save);
    ui::bindReturn(*this, *m_source, *m_save);

    // Any edit counts, even one undone by hand.
    const auto markChanged = [this] { m_changed = true; };
    // These connections come after the fields were filled, so the initial text does not count as
    // an edit and an untouched sheet closes without a question.
    connect(m_title, &QLineEdit::textChanged, this, markChanged);
    connect(m_folder, &QLineEdit::textChanged, this, markChanged);
    connect(m_source, &QLineEdit::textChanged, this, markChanged);
    connect(m_body, &QPlainTextEdit::textChanged, this, markChanged);
    // The title alone also decides whether Save is enabled, hence its second connection.
    connect(m_title, &QLineEdit::textChanged, this, &KnowledgeEditor::sync);
    connect(m_cancel, &QPushButton::clicked, this, &KnowledgeEditor::reject);
    connect(m_save, &QPushButton::clicked, this, &KnowledgeEditor::save);
    sync();
}

// Starts from m_draft so that values without a field, such as documentID, spaceID and
// expectedRevision, are carried along. The title is returned as typed; trimming elsewhere only
// tests whether it is blank.
KnowledgeDraft KnowledgeEditor::draft() const {
    KnowledgeDraft draft = m_draft;
    draft.title = m_title->text();
    draft.folder = m_folder->text();
    draft.sourceUrl = m_source->text();
    draft.body = m_body->toPlainText();
    return draft;
}

void KnowledgeEditor::sync() {
    // Refuses edits while the save runs, so what it sends is what the sheet shows, and keeps the keyboard.
    ui::setBusy(*this, m_saving, QStringLiteral("Saving the document\u2026"));
    // A title of spaces trims to nothing and disables the button. During a save the title is not
    // consulted, and save() itself ignores a further press.
    m_save->setEnabled(m_saving || !m_title->text().trimmed().isEmpty());
    m_errorLine->setText(m_error);
}

void KnowledgeEditor::reject() {
    // The sheet has to outlive a running save, since a refusal must find the text still here.
    if (ui::refuseWhileBusy(*this) || m_saving)
        return;
    if (!m_changed) {
        QDialog::reject();
        return;
    }
    // The box deletes itself on closing, which turns this QPointer null again. Until then a second
    // Escape opens no second question.
    if (m_discard)
        return;
    auto *confirm = new QMessageBox(QMessageBox::Warning, QStringLiteral("Discard unsaved changes?"),
                                    QStringLiteral("Discard unsaved changes?"), QMessageBox::NoButton, this);
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    confirm->setTextFormat(Qt::PlainText);
    QPushButton *discard = confirm->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    QPushButton *keep = confirm->addButton(QStringLiteral("Keep Editing"), QMessageBox::RejectRole);
    // Dropping the text cannot be undone: Return alone never does it.
    confirm->setDefaultButton(keep);
    confirm->setEscapeButton(keep);
    confirm->setWindowModality(Qt::WindowModal);
    const QPointer<KnowledgeEditor> self(this);
    // Calls the base class by name: the override would find m_changed still set and not close the
    // sheet.
    connect(discard, &QPushButton::clicked, this, [self] {
        if (self)
            self->QDialog::reject();
    });
    m_discard = confirm;
    confirm->open();
}

// Repeats the tests behind the button's state, because it is public and can be called directly.
// The fields are read here, before the coroutine starts, so a fixed copy is sent.
void KnowledgeEditor::save() {
    if (m_saving || m_title->text().trimmed().isEmpty())
        return;
    detach(runSave(draft()), "saving a knowledge document");
}

QCoro::Task<void> KnowledgeEditor::runSave(KnowledgeDraft draft) {
    // Both pointers live in the coroutine's frame and can be read after the await even if the
    // sheet, and m_model with it, is gone.
    const QPointer<KnowledgeEditor> self(this);
    const QPointer<KnowledgeModel> model = m_model;
    m_saving = true;
    m_error.reset();
    sync();
    // Stands as the failure if the model no longer exists; otherwise the call's result replaces
    // it, and an empty result means success.
    std::optional<QString> failure = KnowledgeModel::closedText();
    if (model) {
        QCoro::Task<std::optional<QString>> saving = failureOf(model->save(std::move(draft)));
        failure = co_await std::move(saving);
    }
    // No member may be touched before this test, as the sheet can be destroyed during the await.
    if (!self)
        co_return;
    m_saving = false;
    if (failure) {
        // m_changed stays set, so Cancel after a refused save still asks before dropping the text.
        m_error = *failure +
                  QStringLiteral(" Your draft is kept here. Copy it before closing if you need to reload "
                                 "the latest document.");
        sync();
        co_return;
    }
    sync();
    // Closing by accept() passes by the discard question in reject(), which m_changed would
    // otherwise raise.
    accept();
}

} // namespace kelm
