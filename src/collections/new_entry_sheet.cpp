/*
 * Collects a title and notes for a new entry and creates it in a collection, either under a parent
 * entry or at the requested placement. The request given at construction decides the window title,
 * the line naming the parent, the draft's key and the parameters sent. After creation the handler
 * selects the new entry in the model.
 */
#include "collections/new_entry_sheet.h"

#include "state/app_model.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/ui_style.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kelm {

NewEntrySheet::NewEntrySheet(AppModel &model, Collection collection, NewEntryRequest request, QWidget *parent)
    : CreationSheet(model, parent)
    , m_collection(std::move(collection))
    , m_request(std::move(request))
    , m_title(new QLineEdit(this))
    , m_notes(new QPlainTextEdit(this)) {
    setWindowTitle(m_request.parent ? QStringLiteral("New child entry") : QStringLiteral("New entry"));
    // The key joins the collection with the place: collection "c1" and parent "e7" give "c1/e7",
    // while without a parent the placement takes the second part. Text typed for one place is thus
    // kept apart from another's.
    SheetDrafts::declare(
        *this, DraftTarget::fresh(QStringLiteral("new entry"),
                                  m_collection.id + QLatin1Char('/') +
                                      (m_request.parent ? m_request.parent->id : m_request.placement)));
    setFixedWidth(550);

    QVBoxLayout *layout = beginForm(16);

    if (m_request.parent) {
        auto *inside = new QLabel(QStringLiteral("Inside ") + m_request.parent->title, this);
        // Keeps markup typed in a title from being rendered as rich text.
        inside->setTextFormat(Qt::PlainText);
        inside->setWordWrap(true);
        inside->setObjectName(QStringLiteral("parentLine"));
        ui::makeSecondary(inside);
        layout->addWidget(inside);
    }

    m_title->setPlaceholderText(QStringLiteral("Title"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    layout->addWidget(m_title);

    auto *notesLabel = new QLabel(QStringLiteral("Notes"), this);
    notesLabel->setFont(ui::font(ui::TextStyle::Headline, notesLabel->font()));
    layout->addWidget(notesLabel);

    m_notes->setFixedHeight(220);
    m_notes->setAccessibleName(QStringLiteral("Entry notes"));
    // Tab moves on to the next control instead of putting a tab character into the notes.
    m_notes->setTabChangesFocus(true);
    layout->addWidget(m_notes);

    addCaption(layout, QStringLiteral("Paste a transcript, describe the idea, or leave this for later."));

    addActions(layout, m_title, QStringLiteral("Add entry"));
}

// Without a parent, parentId goes out as null; the placement is sent in both cases.
void NewEntrySheet::submit() {
    const QJsonObject params{
        {QStringLiteral("collectionId"), m_collection.id},
        {QStringLiteral("parentId"),
         m_request.parent ? QJsonValue(m_request.parent->id) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("placement"), m_request.placement},
        {QStringLiteral("title"), m_title->text()},
        {QStringLiteral("notes"), m_notes->toPlainText()},
    };
    // The handler touches only the model it is given, so unlike a handler that uses the sheet it
    // needs no guarded pointer.
    send(QStringLiteral("entry.create"), params, [](AppModel &model, const QJsonValue &id) {
        // An answer that is not a string clears the selection.
        model.setSelectedEntryID(id.isString() ? std::optional<QString>(id.toString()) : std::nullopt);
    });
}

} // namespace kelm
