// Strict decoding of the core's JSON records over simdjson's DOM.
//
// Every record type gets one free overload, found by argument-dependent lookup:
//
//     void decode(const JsonValue &value, Entry &out) {
//         const JsonObject object(value);        // throws unless value is an object
//         object.read("id", out.id);             // required: present, not null, of its type
//         object.read("parentId", out.parentId); // std::optional<T>: missing or null is absent
//     }
//
// Fields declared as std::optional<T> are optional, every other field is required; nothing is
// defaulted, unknown keys are ignored, and the first bad value anywhere throws DecodeError naming its
// path ("entries[12].revision"), so a reply decodes completely or not at all.
//
// Entry points: decodeRecord<T>(bytes) parses and decodes a whole reply; decodeRecord<T>(bytes, parser)
// does so with the caller's parser; decodeRecord<T>(element) decodes one already parsed element. Bytes
// are PaddedBytes, as the core client hands them on, or a QByteArray.
// Primitive overloads cover QString, qint64, double, bool, QList<T>, std::optional<T> and
// QMap<QString, T> (a JSON object used as a dictionary). Decoding may run on any thread; the only
// state shared between calls is one spare parser behind a lock (JsonParserLease). A long array (the
// entries of a large project) is decoded by idle threads of the background pool beside the caller's.
#pragma once

#include "core/core_error.h"
#include "core/huge_pages.h"
#include "core/json_parser_lease.h"
#include "core/padded_bytes.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVarLengthArray>

#include <simdjson.h>

#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kelm {

// One step of the path from the root to the value being decoded; lives on the decoder's stack.
struct JsonPath {
    const JsonPath *parent = nullptr;
    std::string_view key; // member name, or empty for an array element
    qsizetype index = -1; // array index, or -1 for a member

    QString toString() const; // "entries[12].revision"; empty at the root
};

// A failed decoding: the path of the bad value and what is wrong with it. It is a CoreError so that the
// reply's failure reaches the owner like any other; message() reads "<path>: <reason>".
class DecodeError : public CoreError {
public:
    DecodeError(QString path, QString reason);

    const QString &path() const { return m_path; }
    const QString &reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// A JSON value together with where it sits in the reply.
class JsonValue {
public:
    JsonValue(simdjson::dom::element element, const JsonPath *path)
        : m_element(element)
        , m_path(path) {}

    simdjson::dom::element element() const { return m_element; }
    const JsonPath *path() const { return m_path; }
    bool isNull() const { return m_element.is_null(); }

    [[noreturn]] void fail(const QString &reason) const;
    [[noreturn]] void failType(const char *expected) const; // "expected a string, found a number"

private:
    simdjson::dom::element m_element;
    const JsonPath *m_path;
};

// The members of one JSON object, read by name. Keys are matched exactly; when the core sends them in
// the order they are read, each lookup costs one comparison.
class JsonObject {
public:
    explicit JsonObject(const JsonValue &value); // throws DecodeError unless value is an object

    // Required member: present, not null, decodable as T.
    template <class T> void read(std::string_view key, T &out) const;
    // Optional member: missing or null leaves `out` empty.
    template <class T> void read(std::string_view key, std::optional<T> &out) const;

private:
    struct Member {
        std::string_view key;
        simdjson::dom::element value;
    };
    const Member *find(std::string_view key) const {
        if (m_next < m_members.size()) { // the member after the last one read, most of the time
            const Member &member = m_members[m_next];
            if (member.key.size() == key.size() &&
                std::memcmp(member.key.data(), key.data(), key.size()) == 0) {
                ++m_next;
                return &member;
            }
        }
        return search(key);
    }
    const Member *search(std::string_view key) const;

    JsonValue m_value;
    QVarLengthArray<Member, 32> m_members;
    quint64 m_keyBits = 0;        // a bit per member name, so most absent members need no search
    mutable qsizetype m_next = 0; // where the next lookup looks first
};

// Primitive decoders.
void decode(const JsonValue &value, QString &out);
void decode(const JsonValue &value, qint64 &out); // whole number fitting 64 bits; 7.5 fails
void decode(const JsonValue &value, double &out); // any number
void decode(const JsonValue &value, bool &out);   // only true or false

namespace detail {
// Arrays at least this long decode in parallel.
inline constexpr qsizetype parallelDecodeWorthy = 4096;

// Calls fill(begin, end) over consecutive ranges covering [0, count), on idle threads of the background pool
// and the calling thread together, and returns when all are done. Every range is filled, even after
// another threw; then the exception of the range nearest the start is rethrown, so the error names the
// first bad element as a walk in order would. A thread that had a string pool gives its helpers pools
// of their own.
void fillInParallel(qsizetype count, const std::function<void(qsizetype, qsizetype)> &fill);

// About `bytes` of heap made present ahead of a large decode (PrefaultedHeap), shared between the
// threads that may decode it: the calling thread makes its share present now, each helper of a
// parallel fill its own as it starts.
class ReplyHeap {
public:
    explicit ReplyHeap(qsizetype bytes);
    ~ReplyHeap();
    ReplyHeap(const ReplyHeap &) = delete;
    ReplyHeap &operator=(const ReplyHeap &) = delete;

private:
    qsizetype m_previous;
    std::optional<PrefaultedHeap> m_room;
};

// Decodes the elements of a long array into `out` on several threads.
template <class T> void decodeInParallel(const JsonValue &value, simdjson::dom::array array, QList<T> &out) {
    const qsizetype count = qsizetype(array.size());
    // The elements of a DOM are reached in order only; their handles are gathered once so that each
    // range can start where it lies.
    std::vector<simdjson::dom::element> elements;
    elements.reserve(size_t(count));
    for (simdjson::dom::element element : array)
        elements.push_back(element);
    // Each range constructs its own records, so that the first touch of a list of several megabytes is
    // shared out too; the list takes them over once all ranges are done.
    QArrayDataPointer<T> storage(QTypedArrayData<T>::allocate(count));
    prepareForFilling(storage.data(), count * qsizetype(sizeof(T)));
    T *records = storage.data();
    std::exception_ptr failure;
    try {
        fillInParallel(count, [&](qsizetype begin, qsizetype end) {
            for (qsizetype index = begin; index < end; ++index)
                new (records + index) T();
            for (qsizetype index = begin; index < end; ++index) {
                const JsonPath path{value.path(), {}, index};
                decode(JsonValue(elements[size_t(index)], &path), records[index]);
            }
        });
    } catch (...) {
        failure = std::current_exception();
    }
    storage.size = count;
    out = QList<T>(std::move(storage));
    if (failure)
        std::rethrow_exception(failure);
}
} // namespace detail

template <class T> void decode(const JsonValue &value, QList<T> &out) {
    simdjson::dom::array array;
    if (value.element().get_array().get(array) != simdjson::SUCCESS)
        value.failType("an array");
    out.clear();
    const qsizetype count = qsizetype(array.size());
    if constexpr (std::is_nothrow_default_constructible_v<T>) {
        if (count >= detail::parallelDecodeWorthy) {
            detail::decodeInParallel(value, array, out);
            return;
        }
    }
    out.reserve(count);
    prepareForFilling(out.data(), out.capacity() * qsizetype(sizeof(T)));
    qsizetype index = 0;
    for (simdjson::dom::element element : array) {
        const JsonPath path{value.path(), {}, index++};
        decode(JsonValue(element, &path), out.emplace_back());
    }
}

// A JSON object whose members are all values of one type, keyed by member name.
template <class T> void decode(const JsonValue &value, QMap<QString, T> &out) {
    simdjson::dom::object object;
    if (value.element().get_object().get(object) != simdjson::SUCCESS)
        value.failType("an object");
    out.clear();
    for (auto [key, element] : object) {
        const JsonPath path{value.path(), key, -1};
        T item;
        decode(JsonValue(element, &path), item);
        out.insert(QString::fromUtf8(key.data(), qsizetype(key.size())), std::move(item));
    }
}

template <class T> void decode(const JsonValue &value, std::optional<T> &out) {
    if (value.isNull()) {
        out.reset();
        return;
    }
    decode(value, out.emplace());
}

template <class T> void JsonObject::read(std::string_view key, T &out) const {
    const JsonPath path{m_value.path(), key, -1};
    const Member *member = find(key);
    if (!member)
        throw DecodeError(path.toString(), QStringLiteral("required value is missing"));
    const JsonValue value(member->value, &path);
    if (value.isNull())
        throw DecodeError(path.toString(), QStringLiteral("required value is null"));
    decode(value, out);
}

template <class T> void JsonObject::read(std::string_view key, std::optional<T> &out) const {
    const Member *member = find(key);
    if (!member || member->value.is_null()) {
        out.reset();
        return;
    }
    const JsonPath path{m_value.path(), key, -1};
    decode(JsonValue(member->value, &path), out.emplace());
}

// Parses padded bytes into a DOM where they lie, with the given parser (reuse one for repeated decoding
// on one thread). Throws DecodeError when the bytes are not JSON. A plain array is copied into padded
// storage first, once, unless its allocation already has the room.
simdjson::dom::element parseJson(simdjson::dom::parser &parser, const PaddedBytes &json);
simdjson::dom::element parseJson(simdjson::dom::parser &parser, const QByteArray &json);

namespace detail {
// While one lives on a thread, short strings that repeat in a reply (states, kinds, ids of parents and
// collections) decode to one shared QString instead of one allocation each.
class StringPoolScope {
public:
    StringPoolScope();
    ~StringPoolScope();
    StringPoolScope(const StringPoolScope &) = delete;
    StringPoolScope &operator=(const StringPoolScope &) = delete;

private:
    void *m_pool;
    void *m_previous;
};
} // namespace detail

template <class T> T decodeRecord(simdjson::dom::element element) {
    const detail::StringPoolScope pool;
    T out;
    decode(JsonValue(element, nullptr), out);
    return out;
}

template <class T> T decodeRecord(const PaddedBytes &json, simdjson::dom::parser &parser) {
    return decodeRecord<T>(parseJson(parser, json));
}

template <class T> T decodeRecord(const QByteArray &json, simdjson::dom::parser &parser) {
    return decodeRecord<T>(parseJson(parser, json));
}

// With the spare parser, which already holds the parse of a large result the client has just read and
// validated: such a result is not parsed again.
template <class T> T decodeRecord(const PaddedBytes &json) {
    // The records of a large reply take about half as much heap again as its text in small allocations,
    // mostly strings; more would be made present only to be given back.
    const detail::ReplyHeap room(json.size() + json.size() / 2);
    JsonParserLease lease;
    if (const std::optional<simdjson::dom::element> root = lease.parsed(json))
        return decodeRecord<T>(*root);
    return decodeRecord<T>(json, lease.parser(size_t(json.size())));
}

template <class T> T decodeRecord(const QByteArray &json) {
    return decodeRecord<T>(PaddedBytes(json));
}

} // namespace kelm
