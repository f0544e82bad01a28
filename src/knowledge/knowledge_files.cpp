#include "knowledge/knowledge_files.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelm {

namespace {

const QString &knowledgeTooLarge() {
    static const QString message = QStringLiteral("Choose a text document under 512 KB.");
    return message;
}

QString knowledgeQuoted(const QString &path) {
    return QString::fromUtf8("“") + QFileInfo(path).fileName() + QString::fromUtf8("”");
}

QString knowledgeReadFailure(const QString &path, int error) {
    return QStringLiteral("Could not read %1: %2.")
        .arg(knowledgeQuoted(path), QString::fromLocal8Bit(std::strerror(error)));
}

// Closes the descriptor whatever way the read ends.
struct KnowledgeFileHandle {
    int fd = -1;
    ~KnowledgeFileHandle() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QString knowledgeImportTitle(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString knowledgeExportName(const QString &title) {
    QString name = title;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name + QStringLiteral(".md");
}

std::variant<KnowledgeDraft, QString> importKnowledgeFile(const QString &path, const QString &spaceID) {
    // Opened without waiting, so a pipe with no writer cannot hold the main thread; anything but a
    // regular file is refused before a byte is read, since pipes and devices report no true size.
    KnowledgeFileHandle file;
    file.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0)
        return knowledgeReadFailure(path, errno);
    struct stat status {};
    if (::fstat(file.fd, &status) != 0)
        return knowledgeReadFailure(path, errno);
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("%1 is not a text document. %2")
            .arg(knowledgeQuoted(path), knowledgeTooLarge());
    if (status.st_size > KnowledgeImportLimits::kMaxBytes)
        return knowledgeTooLarge();
    // The file may grow after the check: one byte past the limit is enough to refuse it.
    QByteArray bytes(KnowledgeImportLimits::kMaxBytes + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count = ::read(file.fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return knowledgeReadFailure(path, errno);
        }
        if (count == 0)
            break;
        filled += count;
    }
    if (filled > KnowledgeImportLimits::kMaxBytes)
        return knowledgeTooLarge();
    bytes.truncate(filled);
    // fromUtf8 would put replacement characters in place of bad bytes without a word.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return QStringLiteral(
                   "%1 could not be imported because it is not UTF-8 text. Save it as UTF-8 and try again.")
            .arg(knowledgeQuoted(path));
    }
    if (text.size() > KnowledgeImportLimits::kMaxUnits)
        return QStringLiteral("Documents support up to 128,000 text characters.");
    return KnowledgeDraft::newDocument(spaceID, knowledgeImportTitle(path), text);
}

std::optional<QString> exportKnowledgeDocument(const KnowledgeDocument &document, const QString &path) {
    QSaveFile file(path);
    const QByteArray bytes = document.body.value_or(QString()).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return QStringLiteral("Could not save %1: %2.").arg(knowledgeQuoted(path), file.errorString());
    }
    return std::nullopt;
}

} // namespace kelm
