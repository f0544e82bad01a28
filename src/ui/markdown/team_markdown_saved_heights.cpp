/*
 * Keeps measured row heights of long texts in one in-memory list, newest first, and mirrors that
 * list to a JSON file. Attaching reads the file on a worker and merges it behind whatever was
 * saved meanwhile; lookups and saves work on the list alone, and a change leads to a background
 * write of the whole list. The store's flags order this work: no write begins before the read has
 * ended, and one runs at a time, with later changes folded into the next. Workers get copies of
 * the path and texts, so the store has no lock and belongs to the main thread.
 */
#include "ui/markdown/team_markdown_saved_heights.h"

#include "platform/background_pool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace kelm {

namespace {

using Measure = TeamMarkdownSavedHeights::Measure;
using AtWidth = TeamMarkdownSavedHeights::AtWidth;

// Key and measure together identify an entry: the same text measured with another font is a second
// entry and counts separately towards textLimit.
struct Text {
    QString key;
    Measure measure;
    QList<AtWidth> widths; // the newest first
};

struct Store {
    QString path;
    // Raised by attach and detach, so a read begun for an earlier attachment can tell on finishing
    // that its result no longer counts.
    quint64 generation = 0;
    QList<Text> texts; // the newest first
    // While this is false the file may hold texts the list lacks, and writing the list would lose
    // them.
    bool loaded = false;
    // Stays true across attach and detach until the running write ends, so two writes do not
    // overlap.
    bool writing = false;
    bool dirty = false; // changed since the last write began
};

Store &store() {
    static Store theStore;
    return theStore;
}

std::optional<AtWidth> atWidthFromJson(const QJsonValue &value) {
    const QJsonObject object = value.toObject();
    const QJsonValue width = object.value(QStringLiteral("width"));
    const QJsonValue heights = object.value(QStringLiteral("heights"));
    // toInt gives 0 for a fraction, so a width of 400.5 is refused just as 0 and -5 are.
    if (!value.isObject() || !width.isDouble() || width.toInt() <= 0 || !heights.isArray())
        return std::nullopt;
    AtWidth result{width.toInt(), {}};
    const QJsonArray list = heights.toArray();
    result.heights.reserve(list.size());
    for (const QJsonValue &height : list) {
        // The default of -1 makes a fraction fail too, while a height of 0 passes. One bad height
        // refuses the whole width, because heights belong to rows by position.
        if (!height.isDouble() || height.toInt(-1) < 0)
            return std::nullopt;
        result.heights.append(height.toInt());
    }
    return result;
}

std::optional<Text> textFromJson(const QJsonValue &value) {
    const QJsonObject object = value.toObject();
    const QJsonValue key = object.value(QStringLiteral("key"));
    const QJsonValue font = object.value(QStringLiteral("font"));
    const QJsonValue codeBox = object.value(QStringLiteral("codeBox"));
    const QJsonValue divider = object.value(QStringLiteral("divider"));
    const QJsonValue diagrams = object.value(QStringLiteral("diagrams"));
    const QJsonValue pieces = object.value(QStringLiteral("pieceLength"));
    const QJsonValue widths = object.value(QStringLiteral("widths"));
    if (!value.isObject() || !key.isString() || !font.isString() || !codeBox.isDouble() ||
        !divider.isDouble() || !diagrams.isBool() || !pieces.isDouble() || !widths.isArray())
        return std::nullopt;
    Text text{key.toString(),
              Measure{font.toString(), codeBox.toInt(), divider.toInt(), diagrams.toBool(),
                      qsizetype(pieces.toInteger())},
              {}};
    for (const QJsonValue &width : widths.toArray()) {
        const std::optional<AtWidth> heights = atWidthFromJson(width);
        if (!heights)
            return std::nullopt;
        // Widths past the limit are dropped but must still parse: a malformed fourth one refuses
        // the text.
        if (text.widths.size() < TeamMarkdownSavedHeights::widthLimit)
            text.widths.append(*heights);
    }
    return text;
}

// Names and types must match what textFromJson demands, or the entry is skipped at the next read.
// The order of the arrays carries the newest-first order.
QJsonObject textToJson(const Text &text) {
    QJsonArray widths;
    for (const AtWidth &at : text.widths) {
        QJsonArray heights;
        for (const int height : at.heights)
            heights.append(height);
        widths.append(QJsonObject{{QStringLiteral("width"), at.width}, {QStringLiteral("heights"), heights}});
    }
    return QJsonObject{{QStringLiteral("key"), text.key},
                       {QStringLiteral("font"), text.measure.font},
                       {QStringLiteral("codeBox"), text.measure.codeBox},
                       {QStringLiteral("divider"), text.measure.divider},
                       {QStringLiteral("diagrams"), text.measure.drawsDiagrams},
                       {QStringLiteral("pieceLength"), qint64(text.measure.pieceLength)},
                       {QStringLiteral("widths"), widths}};
}

// A file that does not read as one is taken as empty: these are only measurements, made again when missing.
QList<Text> readTexts(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    QList<Text> texts;
    for (const QJsonValue &value : document.object().value(QStringLiteral("texts")).toArray()) {
        if (texts.size() >= TeamMarkdownSavedHeights::textLimit)
            break;
        if (std::optional<Text> text = textFromJson(value))
            texts.append(std::move(*text));
    }
    return texts;
}

bool writeTexts(const QString &path, const QList<Text> &texts) {
    QJsonArray list;
    for (const Text &text : texts)
        list.append(textToJson(text));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the old file only on commit, so a write cut short leaves the previous
    // heights readable.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("texts"), list}}).toJson(QJsonDocument::Compact));
    return file.commit();
}

void write() {
    Store &kept = store();
    // The change is only noted here; the end of the read or of the running write sees dirty and
    // calls this again. Ten saves during one write thus cost one more write, not ten.
    if (kept.path.isEmpty() || !kept.loaded || kept.writing) {
        kept.dirty = !kept.path.isEmpty();
        return;
    }
    kept.dirty = false;
    kept.writing = true;
    auto *watcher = new QFutureWatcher<bool>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher] {
        watcher->deleteLater();
        Store &kept = store();
        kept.writing = false;
        if (kept.dirty)
            write();
    });
    watcher->setFuture(
        runAheadOfNeed([path = kept.path, texts = kept.texts] { return writeTexts(path, texts); }));
}

} // namespace

void TeamMarkdownSavedHeights::attach(const QString &path) {
    Store &kept = store();
    if (kept.path == path)
        return;
    const quint64 generation = ++kept.generation;
    kept.path = path;
    kept.texts.clear();
    kept.loaded = false;
    kept.dirty = false;
    auto *watcher = new QFutureWatcher<QList<Text>>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, generation] {
        watcher->deleteLater();
        Store &kept = store();
        if (generation != kept.generation)
            return;
        // Heights saved while the file was read are newer than the file's.
        for (Text &text : watcher->future().takeResult()) {
            // An entry already in the list wins over the file's. The others go to the end, as
            // older ones, until the list is full.
            const bool known = std::any_of(kept.texts.cbegin(), kept.texts.cend(), [&](const Text &other) {
                return other.key == text.key && other.measure == text.measure;
            });
            if (!known && kept.texts.size() < textLimit)
                kept.texts.append(std::move(text));
        }
        kept.loaded = true;
        if (kept.dirty)
            write();
    });
    watcher->setFuture(runAheadOfNeed([path] { return readTexts(path); }));
}

// A write already running has its own copies and still finishes; a read still running is ignored
// through the generation.
void TeamMarkdownSavedHeights::detach(const QString &path) {
    Store &kept = store();
    if (kept.path != path)
        return;
    ++kept.generation;
    kept.path.clear();
    kept.texts.clear();
    kept.loaded = false;
    kept.dirty = false;
}

bool TeamMarkdownSavedHeights::attached() {
    return !store().path.isEmpty();
}

bool TeamMarkdownSavedHeights::loaded() {
    return store().loaded;
}

bool TeamMarkdownSavedHeights::idle() {
    const Store &kept = store();
    // A change noted during a read or write has no write of its own yet, hence the test of dirty.
    return kept.path.isEmpty() || (kept.loaded && !kept.writing && !kept.dirty);
}

QString TeamMarkdownSavedHeights::key(const QString &source) {
    // The fixed seed keeps the key independent of the random seed each process gives its hashes,
    // as a key read back in a later run needs.
    return QString::number(qHash(source, 0), 36) + QLatin1Char('-') + QString::number(source.size());
}

QList<AtWidth> TeamMarkdownSavedHeights::find(const QString &key, const Measure &measure) {
    for (const Text &text : std::as_const(store().texts))
        if (text.key == key && text.measure == measure)
            return text.widths;
    return {};
}

void TeamMarkdownSavedHeights::save(const QString &key, const Measure &measure, const AtWidth &heights) {
    Store &kept = store();
    if (kept.path.isEmpty() || heights.width <= 0)
        return;
    const auto found = std::find_if(kept.texts.begin(), kept.texts.end(), [&](const Text &text) {
        return text.key == key && text.measure == measure;
    });
    Text text{key, measure, {}};
    if (found != kept.texts.end()) {
        // Heights already kept cause neither a write nor a move to the front.
        if (found->widths.contains(heights))
            return;
        text = std::move(*found);
        kept.texts.erase(found);
    }
    // At most one list stays for each width. With widths 400, 300, 500 kept, new heights at 300
    // give 300, 400, 500; heights at 600 give 600, 400, 300.
    text.widths.removeIf([&](const AtWidth &at) { return at.width == heights.width; });
    text.widths.prepend(heights);
    if (text.widths.size() > widthLimit)
        text.widths.resize(widthLimit);
    kept.texts.prepend(std::move(text));
    if (kept.texts.size() > textLimit)
        kept.texts.resize(textLimit);
    write();
}

} // namespace kelm
