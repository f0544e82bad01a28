#include "model/json_decoder.h"

#include "platform/background_pool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelm {

namespace {

quint32 load4(const char *bytes) {
    quint32 word;
    std::memcpy(&word, bytes, 4);
    return word;
}

quint64 load8(const char *bytes) {
    quint64 word;
    std::memcpy(&word, bytes, 8);
    return word;
}

// Short texts compare faster inline than through memcmp.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    const char *x = a.data();
    const char *y = b.data();
    size_t n = a.size();
    for (; n >= 8; n -= 8, x += 8, y += 8) {
        if (load8(x) != load8(y))
            return false;
    }
    for (; n; --n) {
        if (*x++ != *y++)
            return false;
    }
    return true;
}

size_t keyBitIndex(std::string_view key) {
    const size_t mix =
        key.empty() ? 0 : key.size() * 7 + size_t(uchar(key.front())) + size_t(uchar(key.back())) * 3;
    return mix & 63;
}

quint64 keyBit(std::string_view key) {
    return quint64(1) << keyBitIndex(key);
}

bool isIdentifier(std::string_view key) {
    if (key.empty())
        return false;
    for (char c : key) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

const char *typeName(simdjson::dom::element_type type) {
    using T = simdjson::dom::element_type;
    switch (type) {
    case T::ARRAY:
        return "an array";
    case T::OBJECT:
        return "an object";
    case T::INT64:
    case T::UINT64:
    case T::DOUBLE:
        return "a number";
    case T::STRING:
        return "a string";
    case T::BOOL:
        return "a Boolean";
    case T::NULL_VALUE:
        return "null";
    }
    return "a value";
}

} // namespace

QString JsonPath::toString() const {
    std::vector<const JsonPath *> steps;
    for (const JsonPath *step = this; step; step = step->parent)
        steps.push_back(step);
    QString text;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const JsonPath *step = *it;
        if (step->index >= 0) {
            text += QLatin1Char('[') + QString::number(step->index) + QLatin1Char(']');
        } else if (isIdentifier(step->key)) {
            if (!text.isEmpty())
                text += QLatin1Char('.');
            text += QString::fromUtf8(step->key.data(), qsizetype(step->key.size()));
        } else {
            QString key = QString::fromUtf8(step->key.data(), qsizetype(step->key.size()));
            key.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                .replace(QLatin1Char('"'), QLatin1String("\\\""));
            text += QLatin1String("[\"") + key + QLatin1String("\"]");
        }
    }
    return text;
}

DecodeError::DecodeError(QString path, QString reason)
    : CoreError(QStringLiteral("The core sent data that could not be read (%1: %2).")
                    .arg(path.isEmpty() ? QStringLiteral("reply") : path, reason))
    , m_path(std::move(path))
    , m_reason(std::move(reason)) {}

void JsonValue::fail(const QString &reason) const {
    throw DecodeError(m_path ? m_path->toString() : QString(), reason);
}

void JsonValue::failType(const char *expected) const {
    fail(QStringLiteral("expected %1, found %2")
             .arg(QLatin1String(expected), QLatin1String(typeName(m_element.type()))));
}

JsonObject::JsonObject(const JsonValue &value)
    : m_value(value) {
    simdjson::dom::object object;
    if (value.element().get_object().get(object) != simdjson::SUCCESS)
        value.failType("an object");
    for (auto [key, element] : object) {
        m_members.append(Member{key, element});
        m_keyBits |= keyBit(key);
    }
}

const JsonObject::Member *JsonObject::search(std::string_view key) const {
    if (!(m_keyBits & keyBit(key)))
        return nullptr;
    const qsizetype count = m_members.size();
    // The core writes members in a fixed order, usually the order they are read in.
    for (qsizetype i = m_next; i < count; ++i) {
        if (sameText(m_members[i].key, key)) {
            m_next = i + 1;
            return &m_members[i];
        }
    }
    for (qsizetype i = 0; i < m_next && i < count; ++i) {
        if (sameText(m_members[i].key, key)) {
            m_next = i + 1;
            return &m_members[i];
        }
    }
    return nullptr;
}

namespace {

// Most texts the core sends are ASCII: those widen straight into the string, without the general
// decoder's bookkeeping; anything else goes through it unchanged.
QString toQString(std::string_view text) {
    const qsizetype size = qsizetype(text.size());
    if (size == 0)
        return QString::fromUtf8(text.data(), 0);
    const auto *in = reinterpret_cast<const uchar *>(text.data());
    QString out(size, Qt::Uninitialized);
    auto *dst = reinterpret_cast<char16_t *>(out.data());
    qsizetype i = 0;
    uint highBits = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        highBits |= uint(_mm_movemask_epi8(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; i < size; ++i) {
        highBits |= in[i] & 0x80u;
        dst[i] = char16_t(in[i]);
    }
    if (highBits)
        return QString::fromUtf8(text.data(), size);
    return out;
}

// A cache, not a set. Each bucket remembers two texts, with a copy of their bytes so a lookup touches
// nothing but the bucket. A text seen a third time gets a shared string and moves to the first way,
// where texts seen once or twice (ids, titles, parent ids) cannot push it out.
class StringPool {
public:
    static constexpr size_t maxLength = 40;
    static constexpr size_t recentSlots = 64;

    // `slot` stands for the member the text is the value of: a member that repeats its text from one
    // record to the next (the turn of consecutive messages) finds it without hashing.
    void get(std::string_view text, QString &out, size_t slot) {
        const Way *recent = m_recent[slot];
        // A way's shared string, when it has one, is always the text of its bytes.
        if (recent && recent->size == text.size() && !recent->value.isNull() &&
            sameText(std::string_view(recent->bytes, recent->size), text)) {
            out = QString(recent->value);
            return;
        }
        const quint64 h = hash(text);
        Way *ways = m_buckets[(h >> 7) & (bucketCount - 1)].ways;
        if (ways[0].matches(h, text)) {
            out = QString(ways[0].value); // inline copy, not the out-of-line assignment
            m_recent[slot] = &ways[0];
            return;
        }
        Way &way = ways[1];
        if (way.matches(h, text)) {
            if (++way.sightings < 3) {
                out = toQString(text);
                return;
            }
            way.value = toQString(text);
            out = way.value;
            std::swap(ways[0], ways[1]);
            return;
        }
        way.hash = h;
        way.size = quint32(text.size());
        way.sightings = 1;
        std::memcpy(way.bytes, text.data(), text.size());
        if (!way.value.isNull())
            way.value = QString();
        out = toQString(text);
    }

private:
    static constexpr size_t bucketCount = 256;
    struct Way {
        quint64 hash = 0;
        quint32 size = 0;
        quint32 sightings = 0;
        char bytes[maxLength];
        QString value;

        bool matches(quint64 h, std::string_view text) const {
            return hash == h && size == text.size() && sameText(std::string_view(bytes, size), text);
        }
    };
    struct Bucket {
        Way ways[2];
    };

    // Three words, not all of them: the first, middle and last cover a text of up to 24 bytes whole and
    // tell apart the ids and times that repeat in longer ones. A collision costs a comparison, never a
    // wrong string.
    static quint64 hash(std::string_view text) {
        const char *bytes = text.data();
        const size_t n = text.size();
        quint64 a = 0;
        quint64 b = 0;
        quint64 c = 0;
        if (n >= 8) {
            a = load8(bytes);
            b = load8(bytes + (n - 8) / 2);
            c = load8(bytes + n - 8);
        } else if (n >= 4) {
            a = load4(bytes);
            c = load4(bytes + n - 4);
        } else {
            for (size_t i = 0; i < n; ++i)
                a = (a << 8) | uchar(bytes[i]);
        }
        quint64 h = (a * 0x9E3779B97F4A7C15ull) ^ std::rotl(b * 0xBF58476D1CE4E5B9ull, 21) ^
                    std::rotl(c * 0x94D049BB133111EBull, 42) ^ n;
        h = (h ^ (h >> 32)) * 0xD6E8FEB86659FD93ull;
        return h ^ (h >> 29);
    }

    Bucket m_buckets[bucketCount];
    const Way *m_recent[recentSlots] = {};
};

thread_local StringPool *currentPool = nullptr;

} // namespace

detail::StringPoolScope::StringPoolScope()
    : m_pool(new StringPool)
    , m_previous(currentPool) {
    currentPool = static_cast<StringPool *>(m_pool);
}

detail::StringPoolScope::~StringPoolScope() {
    currentPool = static_cast<StringPool *>(m_previous);
    delete static_cast<StringPool *>(m_pool);
}

namespace {

thread_local bool fillingInParallel = false;
thread_local qsizetype replyHeapBytes = 0;

int decodingThreads() {
    return std::max(1, QThread::idealThreadCount());
}

// What the threads filling one array share. Helpers hold it too, so it outlives a helper that is
// still on its way out when the caller returns.
struct ParallelFill {
    qsizetype count = 0;
    qsizetype grain = 0;
    qsizetype ranges = 0;
    std::function<void(qsizetype, qsizetype)> fill;
    bool pooled = false;
    qsizetype heapShare = 0;
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> done{0};
    std::mutex failureLock;
    qsizetype failedRange = std::numeric_limits<qsizetype>::max();
    std::exception_ptr failure;

    // Takes ranges until none is left.
    void work() {
        const bool wasFilling = std::exchange(fillingInParallel, true);
        for (qsizetype range; (range = next.fetch_add(1, std::memory_order_relaxed)) < ranges;) {
            try {
                const qsizetype begin = range * grain;
                fill(begin, std::min(count, begin + grain));
            } catch (...) {
                const std::lock_guard lock(failureLock);
                if (range < failedRange) {
                    failedRange = range;
                    failure = std::current_exception();
                }
            }
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == ranges)
                done.notify_all();
        }
        fillingInParallel = wasFilling;
    }
};

} // namespace

detail::ReplyHeap::ReplyHeap(qsizetype bytes)
    : m_previous(std::exchange(replyHeapBytes, bytes)) {
    m_room.emplace(bytes / decodingThreads());
}

detail::ReplyHeap::~ReplyHeap() {
    replyHeapBytes = m_previous;
}

void detail::fillInParallel(qsizetype count, const std::function<void(qsizetype, qsizetype)> &fill) {
    // Ranges small enough to even out threads that start late or get preempted, large enough that
    // taking one costs nothing beside filling it.
    constexpr qsizetype smallestRange = 256;
    const int threads = decodingThreads();
    if (fillingInParallel || threads == 1 || count < 2 * smallestRange) {
        fill(0, count);
        return;
    }
    auto shared = std::make_shared<ParallelFill>();
    shared->count = count;
    shared->grain = std::max(smallestRange, count / (qsizetype(threads) * 8));
    shared->ranges = (count + shared->grain - 1) / shared->grain;
    shared->fill = fill;
    shared->pooled = currentPool != nullptr;
    shared->heapShare = replyHeapBytes / threads;
    // Only threads idle now are asked: waiting for a busy pool could wait on the very task that called.
    const qsizetype helpers = std::min<qsizetype>(threads - 1, shared->ranges - 1);
    QThreadPool &pool = backgroundPool();
    for (qsizetype i = 0; i < helpers; ++i) {
        const bool started = pool.tryStart([shared] {
            const PrefaultedHeap room(shared->heapShare);
            std::optional<StringPoolScope> scope;
            if (shared->pooled)
                scope.emplace();
            shared->work();
        });
        if (!started)
            break;
    }
    shared->work();
    for (qsizetype done; (done = shared->done.load(std::memory_order_acquire)) < shared->ranges;)
        shared->done.wait(done, std::memory_order_acquire);
    if (shared->failure)
        std::rethrow_exception(shared->failure);
}

void decode(const JsonValue &value, QString &out) {
    std::string_view text;
    if (value.element().get_string().get(text) != simdjson::SUCCESS)
        value.failType("a string");
    if (currentPool && !text.empty() && text.size() <= StringPool::maxLength)
        currentPool->get(text, out, value.path() ? keyBitIndex(value.path()->key) : 0);
    else
        out = toQString(text);
}

void decode(const JsonValue &value, qint64 &out) {
    const simdjson::dom::element element = value.element();
    switch (element.type()) {
    case simdjson::dom::element_type::INT64:
        out = element.get_int64().value_unsafe();
        return;
    case simdjson::dom::element_type::UINT64:
        value.fail(QStringLiteral("integer out of range"));
    case simdjson::dom::element_type::DOUBLE: {
        // A whole value written with a fraction or exponent (7.0, 1e3) is still an integer.
        const double number = element.get_double().value_unsafe();
        if (std::trunc(number) != number)
            value.fail(QStringLiteral("expected an integer, found %1").arg(number));
        if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
            value.fail(QStringLiteral("integer out of range"));
        out = qint64(number);
        return;
    }
    default:
        value.failType("an integer");
    }
}

void decode(const JsonValue &value, double &out) {
    const simdjson::dom::element element = value.element();
    switch (element.type()) {
    case simdjson::dom::element_type::INT64:
        out = double(element.get_int64().value_unsafe());
        return;
    case simdjson::dom::element_type::UINT64:
        out = double(element.get_uint64().value_unsafe());
        return;
    case simdjson::dom::element_type::DOUBLE:
        out = element.get_double().value_unsafe();
        return;
    default:
        value.failType("a number");
    }
}

void decode(const JsonValue &value, bool &out) {
    if (value.element().get_bool().get(out) != simdjson::SUCCESS)
        value.failType("a Boolean");
}

simdjson::dom::element parseJson(simdjson::dom::parser &parser, const PaddedBytes &json) {
    simdjson::dom::element root;
    const auto error = parser.parse(json.data(), size_t(json.size()), false).get(root);
    if (error != simdjson::SUCCESS)
        throw DecodeError(
            QString(),
            QStringLiteral("not valid JSON (%1)").arg(QLatin1String(simdjson::error_message(error))));
    return root;
}

simdjson::dom::element parseJson(simdjson::dom::parser &parser, const QByteArray &json) {
    // The document keeps nothing of the bytes it was parsed from, so a copy may go at once.
    return parseJson(parser, PaddedBytes(json));
}

} // namespace kelm
