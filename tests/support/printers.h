// How failure messages print Qt's and the project's own values: texts as text, geometry and JSON as
// written, indexes by row and text, and the project's enums and records by name, rather than as raw bytes,
// containers of characters or addresses. Every test program has it through its precompiled header, so
// that GoogleTest finds these by argument-dependent lookup wherever a value is compared.
#pragma once

#include <QDebug>
#include <QtGlobal>

#include <gtest/gtest-printers.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

class QByteArray;
class QChar;
class QJsonArray;
class QJsonObject;
class QJsonValue;
class QJsonValueConstRef;
class QJsonValueRef;
class QModelIndex;
class QPersistentModelIndex;
class QPoint;
class QPointF;
class QRect;
class QRectF;
class QSize;
class QSizeF;
class QString;
class QStringView;
class QVariant;

void PrintTo(const QString &text, std::ostream *out);
void PrintTo(QStringView text, std::ostream *out);
void PrintTo(QChar character, std::ostream *out);
void PrintTo(const QByteArray &bytes, std::ostream *out);
void PrintTo(const QPoint &point, std::ostream *out);
void PrintTo(const QPointF &point, std::ostream *out);
void PrintTo(const QSize &size, std::ostream *out);
void PrintTo(const QSizeF &size, std::ostream *out);
void PrintTo(const QRect &rect, std::ostream *out);
void PrintTo(const QRectF &rect, std::ostream *out);
void PrintTo(const QVariant &value, std::ostream *out);
void PrintTo(const QJsonValue &value, std::ostream *out);
void PrintTo(const QJsonValueConstRef &value, std::ostream *out);
void PrintTo(const QJsonValueRef &value, std::ostream *out);
void PrintTo(const QJsonObject &object, std::ostream *out);
void PrintTo(const QJsonArray &array, std::ostream *out);
void PrintTo(const QModelIndex &index, std::ostream *out);
void PrintTo(const QPersistentModelIndex &index, std::ostream *out);

// A literal compared with a text prints as text too. GoogleTest prints a C string compared with anything but
// a standard string as its address, not knowing it ends: `EXPECT_EQ(title, "Draft")` failed with the title
// and a number.
#define KELM_PRINT_LITERAL_AS_TEXT(CharType, Text)                                                           \
    template <> class FormatForComparison<CharType *, Text> {                                                \
    public:                                                                                                  \
        static ::std::string Format(CharType *value) { return ::testing::PrintToString(value); }             \
    }
namespace testing::internal {
KELM_PRINT_LITERAL_AS_TEXT(char, QString);
KELM_PRINT_LITERAL_AS_TEXT(const char, QString);
KELM_PRINT_LITERAL_AS_TEXT(char, QStringView);
KELM_PRINT_LITERAL_AS_TEXT(const char, QStringView);
KELM_PRINT_LITERAL_AS_TEXT(char, QByteArray);
KELM_PRINT_LITERAL_AS_TEXT(const char, QByteArray);
KELM_PRINT_LITERAL_AS_TEXT(char16_t, QString);
KELM_PRINT_LITERAL_AS_TEXT(const char16_t, QString);
KELM_PRINT_LITERAL_AS_TEXT(char16_t, QStringView);
KELM_PRINT_LITERAL_AS_TEXT(const char16_t, QStringView);
} // namespace testing::internal
#undef KELM_PRINT_LITERAL_AS_TEXT

class QObject;

namespace kelm::test::printing {

// The enumerator of `Value` as the compiler spells it ("kelm::Tone::green"), or "(kelm::Tone)9" for a
// number no enumerator has.
// What follows "marker = " in a function's signature as the compiler spells it.
constexpr std::string_view argument(std::string_view signature, std::string_view marker) {
    const std::size_t start = signature.find(marker) + marker.size();
    return signature.substr(start, signature.find_first_of(";]", start) - start);
}

// The enumerator of `Value` as the compiler spells it ("kelm::Tone::green"), or "(kelm::Tone)9" for a
// number no enumerator has.
template <auto Value> constexpr std::string_view spelled() {
    return argument(__PRETTY_FUNCTION__, "Value = ");
}
template <class Type> constexpr std::string_view typeSpelled() {
    return argument(__PRETTY_FUNCTION__, "Type = ");
}

template <class Enum, int... Numbers>
constexpr std::array<std::string_view, sizeof...(Numbers)>
spelledAll(std::integer_sequence<int, Numbers...>) {
    return {spelled<static_cast<Enum>(Numbers)>()...};
}

// The project's enums number their enumerators from 0, a few dozen at most.
inline constexpr int kNamedNumbers = 64;

template <class Enum> std::string enumText(Enum value) {
    static constexpr auto names = spelledAll<Enum>(std::make_integer_sequence<int, kNamedNumbers>());
    const auto number = static_cast<std::underlying_type_t<Enum>>(value);
    if (number >= 0 && number < kNamedNumbers && !names[std::size_t(number)].starts_with('('))
        return std::string(names[std::size_t(number)]);
    const std::string type(typeSpelled<Enum>());
    return '(' + type + ')' + std::to_string(static_cast<long long>(number));
}

template <class T>
concept Iterable = requires(const T &value) {
    value.begin();
    value.end();
};
template <class T>
concept Streamable = requires(std::ostream &out, const T &value) {
    out << value;
};
template <class T>
concept DebugWritable = requires(QDebug debug, const T &value) {
    debug << value;
};

// The most fields a record printed by its fields may have.
inline constexpr std::size_t kMostFields = 24;

// Stands for any one field in counting a record's fields.
struct AnyField {
    template <class T> operator T() const;
};

template <class T, std::size_t... Fields> constexpr bool bracedFrom(std::index_sequence<Fields...>) {
    return requires {
        T{(void(Fields), AnyField{})...};
    };
}

// How many fields the aggregate T has: the most values it can be braced from.
template <class T, std::size_t Tried = 0> constexpr std::size_t fieldCount() {
    if constexpr (Tried <= kMostFields && bracedFrom<T>(std::make_index_sequence<Tried + 1>()))
        return fieldCount<T, Tried + 1>();
    else
        return Tried;
}

template <class... Fields> void printAll(std::ostream *out, const Fields &...fields) {
    const char *separator = "{ ";
    ((*out << separator << ::testing::PrintToString(fields), separator = ", "), ...);
    *out << " }";
}

// A record as its fields, in order.
template <class T> void printFields(const T &value, std::ostream *out) {
    constexpr std::size_t count = fieldCount<T>();
    static_assert(count <= kMostFields, "a record with more fields than printFields binds");
    *out << typeSpelled<T>() << ' ';
    if constexpr (count == 0) {
        *out << "{}";
    } else if constexpr (count == 1) {
        const auto &[f0] = value;
        printAll(out, f0);
    } else if constexpr (count == 2) {
        const auto &[f0, f1] = value;
        printAll(out, f0, f1);
    } else if constexpr (count == 3) {
        const auto &[f0, f1, f2] = value;
        printAll(out, f0, f1, f2);
    } else if constexpr (count == 4) {
        const auto &[f0, f1, f2, f3] = value;
        printAll(out, f0, f1, f2, f3);
    } else if constexpr (count == 5) {
        const auto &[f0, f1, f2, f3, f4] = value;
        printAll(out, f0, f1, f2, f3, f4);
    } else if constexpr (count == 6) {
        const auto &[f0, f1, f2, f3, f4, f5] = value;
        printAll(out, f0, f1, f2, f3, f4, f5);
    } else if constexpr (count == 7) {
        const auto &[f0, f1, f2, f3, f4, f5, f6] = value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6);
    } else if constexpr (count == 8) {
        const auto &[f0, f1, f2, f3, f4, f5, f6, f7] = value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6, f7);
    } else if constexpr (count == 9) {
        const auto &[f0, f1, f2, f3, f4, f5, f6, f7, f8] = value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6, f7, f8);
    } else if constexpr (count == 10) {
        const auto &[f0, f1, f2, f3, f4, f5, f6, f7, f8, f9] = value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9);
    } else if constexpr (count == 11) {
        const auto &[f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10] = value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10);
    } else if constexpr (count == 12) {
        const auto &[f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11] = value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11);
    } else if constexpr (count == 13) {
        const auto &[f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12] = value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12);
    } else if constexpr (count == 14) {
        const auto &[f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13] = value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13);
    } else if constexpr (count == 15) {
        const auto &[f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14] = value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14);
    } else if constexpr (count == 16) {
        const auto &[f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15] = value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15);
    } else if constexpr (count == 17) {
        const auto &[f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16] = value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16);
    } else if constexpr (count == 18) {
        const auto &[f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17] = value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17);
    } else if constexpr (count == 19) {
        const auto &[f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18] =
            value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18);
    } else if constexpr (count == 20) {
        const auto &[f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18,
                     f19] = value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18,
                 f19);
    } else if constexpr (count == 21) {
        const auto &[f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19,
                     f20] = value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18,
                 f19, f20);
    } else if constexpr (count == 22) {
        const auto &[f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19,
                     f20, f21] = value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18,
                 f19, f20, f21);
    } else if constexpr (count == 23) {
        const auto &[f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19,
                     f20, f21, f22] = value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18,
                 f19, f20, f21, f22);
    } else if constexpr (count == 24) {
        const auto &[f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19,
                     f20, f21, f22, f23] = value;
        printAll(out, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18,
                 f19, f20, f21, f22, f23);
    }
}

std::string debugText(const std::function<void(QDebug &)> &write);
void printObject(const QObject *object, std::ostream *out);

} // namespace kelm::test::printing

// Any other value of Qt's that QDebug writes, as it writes it; containers stay GoogleTest's, which print
// their elements with the printers here.
template <class T>
requires(std::is_class_v<T> && !kelm::test::printing::Iterable<T> && !kelm::test::printing::Streamable<T> &&
         kelm::test::printing::DebugWritable<T>) void PrintTo(const T &value, std::ostream *out) {
    *out << kelm::test::printing::debugText([&](QDebug &debug) { debug << value; });
}

// A widget or other object by its class, name and text rather than by its address alone. Found also for
// the project's widgets, as a Qt class is among their bases.
template <class T>
requires std::is_base_of_v<QObject, T>
void PrintTo(T *object, std::ostream *out) {
    kelm::test::printing::printObject(object, out);
}

namespace kelm {

struct CoreChangeEvent;
struct CoreCredentialRequest;
struct CoreReply;
struct CoreTeamChangeEvent;
struct Entry;
struct EntryDraft;
struct FeedbackSubmission;
struct KnowledgeDocument;
struct MCPSettings;
struct MaintenanceRow;
struct OpenSourceNotice;
struct OutputValue;
struct TeamAttentionItem;
struct TeamConversationKey;
struct TeamConversationTarget;
struct TeamDictationResult;
struct TeamDockChipState;
struct TeamDraft;
struct TeamImageAttachment;
struct TeamMarkdownBlock;
struct TeamMarkdownColumn;
struct TeamMarkdownIntent;
struct TeamMarkdownSpan;
struct TeamNoteTarget;
struct TeamOverviewMember;
struct TeamPickerRow;
struct TeamSavedPrompt;
struct TeamTab;
struct TranscriptRowKey;
struct WorkflowField;
class DatesRoadmapRowKey;
struct OrganizationTeamRow;
struct OutlineNode;

namespace test::printing {
template <class T, class... Records> inline constexpr bool oneOf = (std::is_same_v<T, Records> || ...);
} // namespace test::printing

// The records that tests compare, printed by their fields.
template <class T>
concept PrintedByFields =
    test::printing::oneOf<T, CoreChangeEvent, CoreCredentialRequest, CoreReply, CoreTeamChangeEvent, Entry,
                          EntryDraft, FeedbackSubmission, KnowledgeDocument, MCPSettings, MaintenanceRow,
                          OpenSourceNotice, OutputValue, TeamAttentionItem, TeamConversationKey,
                          TeamConversationTarget, TeamDictationResult, TeamDockChipState, TeamDraft,
                          TeamImageAttachment, TeamMarkdownBlock, TeamMarkdownColumn, TeamMarkdownIntent,
                          TeamMarkdownSpan, TeamNoteTarget, TeamOverviewMember, TeamPickerRow,
                          TeamSavedPrompt, TeamTab, TranscriptRowKey, WorkflowField>;

template <class T>
requires PrintedByFields<T>
void PrintTo(const T &value, std::ostream *out) {
    test::printing::printFields(value, out);
}

// A record compared by where it is: what it points at too.
template <class T>
requires PrintedByFields<std::remove_const_t<T>>
void PrintTo(T *value, std::ostream *out) {
    if (!value) {
        *out << "NULL";
        return;
    }
    *out << "pointer to ";
    PrintTo(*value, out);
}

namespace test::printing {
void printNode(const OutlineNode *node, std::ostream *out);
} // namespace test::printing

// An outline's node by its entry and place, rather than its fields, which point all over the tree.
template <class T>
requires std::is_same_v<std::remove_const_t<T>, OutlineNode>
void PrintTo(T *node, std::ostream *out) {
    test::printing::printNode(node, out);
}

void PrintTo(const DatesRoadmapRowKey &key, std::ostream *out);
void PrintTo(const OrganizationTeamRow &row, std::ostream *out);

// Every enum of the project prints as its enumerator.
template <class Enum>
requires std::is_enum_v<Enum>
void PrintTo(const Enum &value, std::ostream *out) {
    *out << test::printing::enumText(value);
}

// Argument-dependent lookup looks in an enum's own namespace alone.
namespace ui {
using kelm::PrintTo;
} // namespace ui

} // namespace kelm
