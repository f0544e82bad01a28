/*
 * Turns Qt values and project objects into text for GoogleTest failure messages, written straight
 * to the stream the caller passes and with no state kept between calls. Overloads for related
 * types share a helper: texts go through quoted, JSON of every kind through json, and
 * floating-point geometry through number. The global PrintTo overloads serve Qt types, while
 * printObject, printNode and debugText are the compiled halves of templates in printers.h. The
 * instantiations near the end produce no output of their own; they make the compiler check
 * printFields against each listed record.
 */
#include "printers.h"

#include "core/core_message.h"
#include "dictation/team_dictation.h"
#include "markdown/team_markdown_block.h"
#include "model/agent_connection.h"
#include "model/knowledge_records.h"
#include "model/project.h"
#include "model/task_run.h"
#include "model/team_conversation_key.h"
#include "model/team_conversation_target.h"
#include "model/team_note_target.h"
#include "model/team_overview_member.h"
#include "model/team_records.h"
#include "model/team_state_parts.h"
#include "model/team_transcript_rows.h"
#include "model/workflow_template.h"
#include "outline/dates_roadmap_plan.h"
#include "outline/outline_change.h"
#include "outline/views/outline_node.h"
#include "projects/organization_team_rows.h"
#include "schedules/maintenance_list_model.h"
#include "services/feedback/feedback_submission.h"
#include "services/licenses/open_source_notice.h"
#include "team/dock/team_dock_chip.h"
#include "team/members/team_model_section.h"
#include "team/model/team_tabs.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QByteArray>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

#include <cstdio>
#include <string>

namespace {

// Quoted, with what cannot be told apart on a terminal (line breaks, tabs, other control characters)
// written as escapes.
void quoted(QStringView text, std::ostream *out) {
    // Escaping builds a QString unit by unit and converts to UTF-8 once at the end. A character
    // outside the basic plane is two QChars, and converting each half separately would destroy it.
    QString escaped;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            escaped += QLatin1String("\\\"");
            break;
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        default:
            // The remaining control characters get two hex digits, so escape (0x1b) prints as \x1b
            // and bell as \x07, while accented letters and other scripts pass through unchanged.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                escaped += QString::asprintf("\\x%02x", c.unicode());
            else
                escaped += c;
        }
    }
    *out << '"' << escaped.toStdString() << '"';
}

// Twelve significant digits, where a stream's default is six: 1234567.5 prints in full instead of
// as 1.23457e+06. Values that differ only beyond the twelfth digit print alike, so 0.1 + 0.2 shows
// as 0.3.
std::string number(double value) {
    return QString::number(value, 'g', 12).toStdString();
}

// QJsonDocument takes only an object or an array at its top level, so those two are wrapped
// directly and scalars need the detour in the default case.
std::string json(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Object:
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString();
    case QJsonValue::Array:
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
    // Undefined has no JSON spelling. A word of its own keeps a missing value distinguishable from
    // null, which the default case prints.
    case QJsonValue::Undefined:
        return "undefined";
    default: {
        // A scalar is written as JSON writes it inside an array.
        const QByteArray inArray = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Drops the enclosing brackets: true becomes [true], six bytes, and mid(1, 4) leaves true.
        // A string keeps its quotes and JSON escapes.
        return inArray.mid(1, inArray.size() - 2).toStdString();
    }
    }
}

} // namespace

void PrintTo(const QString &text, std::ostream *out) {
    quoted(text, out);
}

void PrintTo(QStringView text, std::ostream *out) {
    quoted(text, out);
}

// The code point is printed as well as the character, so lookalikes and invisible characters can
// be told apart: A gives 'A' (U+0041), and a line feed gives '' (U+000A) with nothing between the
// quotes.
void PrintTo(QChar character, std::ostream *out) {
    *out << '\'';
    const QString text(character);
    if (character.isPrint())
        *out << text.toStdString();
    *out << "' (U+" << QString::number(character.unicode(), 16).toUpper().rightJustified(4, '0').toStdString()
         << ')';
}

// Bytes are not decoded as text: whatever lies outside printable ASCII is shown as hex, so data
// that is not valid UTF-8 still prints exactly. The b prefix tells the result from a QString with
// the same content. A tab prints as \x09 here, not as \t.
void PrintTo(const QByteArray &bytes, std::ostream *out) {
    std::string printed = "b\"";
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xe9 is negative and would be widened to ffffffe9
        // by the format below; the cast keeps it at 233.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            printed += '\\';
            printed += c;
        } else if (c == '\n') {
            printed += "\\n";
        } else if (byte >= 0x20 && byte < 0x7f) {
            printed += c;
        } else {
            // An escape takes four characters and the terminating zero, so eight bytes leave room
            // to spare.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            printed += escape;
        }
    }
    *out << printed << '"';
}

void PrintTo(const QPoint &point, std::ostream *out) {
    *out << "QPoint(" << point.x() << ", " << point.y() << ')';
}

void PrintTo(const QPointF &point, std::ostream *out) {
    *out << "QPointF(" << number(point.x()) << ", " << number(point.y()) << ')';
}

void PrintTo(const QSize &size, std::ostream *out) {
    *out << "QSize(" << size.width() << " x " << size.height() << ')';
}

void PrintTo(const QSizeF &size, std::ostream *out) {
    *out << "QSizeF(" << number(size.width()) << " x " << number(size.height()) << ')';
}

// Shows the size instead of the far corner, because QRect's right() is x + width - 1: a rectangle
// at x 10 and 30 wide has right() 39.
void PrintTo(const QRect &rect, std::ostream *out) {
    *out << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height() << ')';
}

void PrintTo(const QRectF &rect, std::ostream *out) {
    *out << "QRectF(" << number(rect.x()) << ", " << number(rect.y()) << ", " << number(rect.width()) << " x "
         << number(rect.height()) << ')';
}

void PrintTo(const QVariant &value, std::ostream *out) {
    // An invalid variant has a null typeName(), which must not reach the stream below.
    if (!value.isValid()) {
        *out << "QVariant(invalid)";
        return;
    }
    *out << "QVariant(" << value.typeName() << ", ";
    // Strings take the quoted path so that line breaks and tabs inside a variant are as visible as
    // in a plain QString.
    if (value.metaType() == QMetaType::fromType<QString>()) {
        quoted(value.toString(), out);
    } else {
        QString text;
        // The temporary QDebug is destroyed at the end of this statement, which flushes its output
        // into text before it is read. Without nospace, extra blanks could keep the prefix and
        // suffix below from matching.
        QDebug(&text).noquote().nospace() << value;
        // QDebug writes "QVariant(type, value)"; the value alone is what is new here.
        const QString prefix = QStringLiteral("QVariant(") + QString::fromLatin1(value.typeName()) + ", ";
        // For an int 5 the text is "QVariant(int, 5)", 16 characters with a prefix of 14, so
        // mid(14, 1) leaves "5". Output of another shape is kept whole.
        if (text.startsWith(prefix) && text.endsWith(')'))
            text = text.mid(prefix.size(), text.size() - prefix.size() - 1);
        *out << text.toStdString();
    }
    *out << ')';
}

void PrintTo(const QJsonValue &value, std::ostream *out) {
    *out << json(value);
}

void PrintTo(const QJsonValueConstRef &value, std::ostream *out) {
    *out << json(value);
}

void PrintTo(const QJsonValueRef &value, std::ostream *out) {
    *out << json(value);
}

// The object converts to a QJsonValue on the call and lands in the Object case of json; arrays do
// likewise.
void PrintTo(const QJsonObject &object, std::ostream *out) {
    *out << json(object);
}

void PrintTo(const QJsonArray &array, std::ostream *out) {
    *out << json(array);
}

void PrintTo(const QModelIndex &index, std::ostream *out) {
    if (!index.isValid()) {
        *out << "QModelIndex(invalid)";
        return;
    }
    *out << "QModelIndex(row " << index.row() << ", column " << index.column();
    // Walks from the nearest parent outwards and stops at the invalid index that stands for the
    // root: row 2 inside row 0 of top-level row 5 prints "row 2, column 0 of row 0 of row 5".
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        *out << " of row " << parent.row();
    const QVariant display = index.data(Qt::DisplayRole);
    if (display.isValid()) {
        *out << ", ";
        // Numbers convert to QString too, so a display value of 7 appears as "7" in quotes. Only
        // what has no string form goes to the QVariant overload with its type name.
        if (display.canConvert<QString>())
            quoted(display.toString(), out);
        else
            PrintTo(display, out);
    }
    *out << ')';
}

// A persistent index whose row has been removed converts to an invalid QModelIndex and prints as
// such.
void PrintTo(const QPersistentModelIndex &index, std::ostream *out) {
    PrintTo(QModelIndex(index), out);
}

namespace kelm::test::printing {

std::string debugText(const std::function<void(QDebug &)> &write) {
    QString text;
    {
        // QDebug buffers what it is given and flushes on destruction, so the inner block must
        // close before text is returned.
        QDebug debug(&text);
        debug.nospace();
        write(debug);
    }
    return text.toStdString();
}

// Gives, for example, QPushButton "Save" named saveButton read as "Save draft" at its address. The
// class is the object's runtime one, as far as Q_OBJECT declares it, and the address separates
// objects that otherwise look alike.
void printObject(const QObject *object, std::ostream *out) {
    if (!object) {
        *out << "NULL";
        return;
    }
    *out << object->metaObject()->className();
    // QAbstractButton and QLabel share no base that offers text(), hence a cast for each.
    if (const auto *button = qobject_cast<const QAbstractButton *>(object)) {
        *out << ' ';
        quoted(button->text(), out);
    } else if (const auto *label = qobject_cast<const QLabel *>(object)) {
        *out << ' ';
        quoted(label->text(), out);
    }
    if (!object->objectName().isEmpty())
        *out << " named " << object->objectName().toStdString();
    // The cast gives null for an object that is not a widget, and the accessible name is then
    // skipped.
    const auto *widget = qobject_cast<const QWidget *>(object);
    if (widget && !widget->accessibleName().isEmpty()) {
        *out << " read as ";
        quoted(widget->accessibleName(), out);
    }
    *out << " at " << static_cast<const void *>(object);
}

} // namespace kelm::test::printing

// Each record printed by its fields is bound here once, so that a record whose fields cannot be counted or
// bound fails the build of this file rather than of whichever test first compares it.
template void kelm::test::printing::printFields(const kelm::CoreChangeEvent &, std::ostream *);
// Instantiating needs complete types, whereas printers.h only forward-declares the records; that
// is why their headers are included above. The list matches PrintedByFields there, and a record
// added to one belongs in the other.
template void kelm::test::printing::printFields(const kelm::CoreCredentialRequest &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::CoreReply &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::CoreTeamChangeEvent &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::Entry &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::EntryDraft &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::FeedbackSubmission &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::KnowledgeDocument &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::MCPSettings &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::MaintenanceRow &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::OpenSourceNotice &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::OutputValue &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::TeamAttentionItem &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::TeamConversationKey &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::TeamConversationTarget &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::TeamDictationResult &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::TeamDockChipState &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::TeamDraft &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::TeamImageAttachment &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::TeamMarkdownBlock &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::TeamMarkdownColumn &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::TeamMarkdownIntent &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::TeamMarkdownSpan &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::TeamNoteTarget &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::TeamOverviewMember &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::TeamPickerRow &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::TeamSavedPrompt &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::TeamTab &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::TranscriptRowKey &, std::ostream *);
template void kelm::test::printing::printFields(const kelm::WorkflowField &, std::ostream *);

namespace kelm {

// Names only the node and its direct parent, by entry id, and follows no other links, so the
// output stays one short phrase however large the tree is.
void test::printing::printNode(const OutlineNode *node, std::ostream *out) {
    if (!node) {
        *out << "NULL";
        return;
    }
    *out << "node of entry " << node->entry.id.toStdString() << ' ';
    quoted(node->entry.title, out);
    *out << ", row " << node->row;
    if (node->parent)
        *out << " under entry " << node->parent->entry.id.toStdString();
    if (node->context)
        *out << ", context";
}

void PrintTo(const DatesRoadmapRowKey &key, std::ostream *out) {
    quoted(key.toString(), out);
}

void PrintTo(const OrganizationTeamRow &row, std::ostream *out) {
    // The kind goes to whichever PrintTo overload fits its type.
    PrintTo(row.kind, out);
    *out << ' ' << row.key.toStdString() << ' ';
    quoted(row.title, out);
    // Tests whether a count is present, not its value: a count of zero still prints as ", count
    // 0".
    if (row.count)
        *out << ", count " << *row.count;
    if (!row.countText.isEmpty())
        *out << ", " << row.countText.toStdString();
    if (row.collapsed)
        *out << ", collapsed";
    if (row.statusUnavailable)
        *out << ", status unavailable";
}

} // namespace kelm
