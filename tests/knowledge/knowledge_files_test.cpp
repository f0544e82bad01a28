// Import and export of knowledge documents on real files.
#include "knowledge/knowledge_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace kelm {
namespace {

class KnowledgeFilesTest : public ::testing::Test {
protected:
    // Opening with WriteOnly empties an existing file, so the same name can be used again for each
    // case. The QFile closes on return, which puts the bytes on disk before the caller imports
    // them.
    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

// Two limits are tried on both sides: file size in bytes, and text length in UTF-16 units. The
// astral case tells units from characters: 64,001 of them take 256,004 bytes, well under the size
// limit, but 128,002 units, just over the length limit. Counting characters would let it in.
TEST_F(KnowledgeFilesTest, ImportAcceptsUpToTheLimitsAndRefusesPastThem) {
    const QString astral = QString::fromUtf8("\xF0\x9F\x93\x9A"); // two UTF-16 units, four bytes
    struct Case {
        const char *what;
        QByteArray bytes;
        std::optional<QString> refusal;
    } cases[] = {
        // Past the size check, so refused only for its length: no UTF-8 text of 512,000 bytes is short
        // enough.
        {"512,000 bytes", QByteArray(512000, 'a'),
         QStringLiteral("Documents support up to 128,000 text characters.")},
        {"512,001 bytes", QByteArray(512001, 'a'), QStringLiteral("Choose a text document under 512 KB.")},
        {"128,000 units", QByteArray(128000, 'b'), std::nullopt},
        {"128,001 units", QByteArray(128001, 'b'),
         QStringLiteral("Documents support up to 128,000 text characters.")},
        {"64,001 astral characters", QString(astral).repeated(64001).toUtf8(),
         QStringLiteral("Documents support up to 128,000 text characters.")},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const Case &c : cases) {
        const auto read =
            importKnowledgeFile(write(QStringLiteral("file.md"), c.bytes), QStringLiteral("space"));
        if (c.refusal) {
            ASSERT_TRUE(std::holds_alternative<QString>(read)) << c.what;
            EXPECT_EQ(std::get<QString>(read), *c.refusal) << c.what;
        } else {
            // The refusal text is streamed only when the assertion fails, so std::get<QString>
            // does not run while the result holds a draft.
            ASSERT_TRUE(std::holds_alternative<KnowledgeDraft>(read))
                << c.what << ": " << std::get<QString>(read).toStdString();
            const KnowledgeDraft &draft = std::get<KnowledgeDraft>(read);
            // Comparing the bytes again shows that the import neither cut nor altered the text.
            EXPECT_EQ(draft.body.toUtf8(), c.bytes) << c.what;
            EXPECT_EQ(draft.spaceID, QStringLiteral("space"));
            EXPECT_FALSE(draft.documentID);
            EXPECT_TRUE(draft.folder.isEmpty());
            EXPECT_TRUE(draft.sourceUrl.isEmpty());
        }
    }
}

TEST_F(KnowledgeFilesTest, ImportRefusesTextThatIsNotUtf8NamingTheFile) {
    // Two ways to be invalid: Latin-1 bytes for accented letters, and a three-byte sequence cut
    // off after its second byte, at the very end of the file.
    for (const QByteArray &bytes : {QByteArray("Caf\xE9 cr\xE8me"), QByteArray("cut \xE2\x82")}) {
        const auto read = importKnowledgeFile(write(QStringLiteral("Latin.md"), bytes), QStringLiteral("s"));
        ASSERT_TRUE(std::holds_alternative<QString>(read));
        EXPECT_TRUE(std::get<QString>(read).contains(QString::fromUtf8("“Latin.md”")))
            << std::get<QString>(read).toStdString();
        EXPECT_TRUE(std::get<QString>(read).contains(QStringLiteral("UTF-8")));
    }
    // A file that cannot be opened is refused by name too, instead of giving an empty draft.
    const auto missing = importKnowledgeFile(m_dir.filePath(QStringLiteral("gone.md")), QStringLiteral("s"));
    ASSERT_TRUE(std::holds_alternative<QString>(missing));
    EXPECT_TRUE(std::get<QString>(missing).contains(QString::fromUtf8("“gone.md”")));
}

TEST_F(KnowledgeFilesTest, ImportRefusesAPipeAtOnce) {
    // Nobody writes to it: reading would wait for ever.
    const QString path = m_dir.filePath(QStringLiteral("pipe.md"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const auto read = importKnowledgeFile(path, QStringLiteral("s"));
    ASSERT_TRUE(std::holds_alternative<QString>(read));
    EXPECT_TRUE(std::get<QString>(read).contains(QStringLiteral("512 KB")));
    // A device that can be opened but never runs out of data: reading it to the end would not
    // finish either.
    const auto device = importKnowledgeFile(QStringLiteral("/dev/zero"), QStringLiteral("s"));
    ASSERT_TRUE(std::holds_alternative<QString>(device));
}

TEST_F(KnowledgeFilesTest, TitlesAndExportNames) {
    // Only the last suffix is dropped, so "archive.final.markdown" keeps ".final". A name that is
    // nothing but a suffix stays whole, since dropping it would leave an empty title.
    const std::pair<const char *, const char *> titles[] = {
        {"Meeting notes.md", "Meeting notes"},
        {"archive.final.markdown", "archive.final"},
        {"README", "README"},
        {".md", ".md"},
    };
    for (const auto &[name, title] : titles) {
        EXPECT_EQ(knowledgeImportTitle(QStringLiteral("/tmp/x/") + QString::fromUtf8(name)),
                  QString::fromUtf8(title));
        const auto read = importKnowledgeFile(write(QString::fromUtf8(name), "x"), QStringLiteral("s"));
        ASSERT_TRUE(std::holds_alternative<KnowledgeDraft>(read));
        EXPECT_EQ(std::get<KnowledgeDraft>(read).title, QString::fromUtf8(title));
    }
    // A slash in a title would split the suggested name into a folder and a file, so it becomes a
    // dash.
    EXPECT_EQ(knowledgeExportName(QStringLiteral("Taxes/2026 plan")), QStringLiteral("Taxes-2026 plan.md"));
}

TEST_F(KnowledgeFilesTest, ExportWritesUtf8WithoutAMarkAndAnEmptyFileForNoBody) {
    KnowledgeDocument document;
    document.title = QStringLiteral("Plan");
    document.body = QString::fromUtf8("# Plan\n\nCafé ✓\n");
    const QString path = m_dir.filePath(QStringLiteral("Plan.md"));
    // The old content is longer than the new, so an export that wrote over it without truncating
    // would leave a tail for the comparison to catch.
    write(QStringLiteral("Plan.md"), "old content that is longer than the new one, to be replaced whole");
    // The export returns an error text on failure and nothing on success, so false is the good
    // result here.
    EXPECT_FALSE(exportKnowledgeDocument(document, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("# Plan\n\nCaf\xC3\xA9 \xE2\x9C\x93\n"));
    file.close();
    // A document without a loaded body still exports, and the file from the step before must end
    // up empty instead of keeping its old text.
    document.body.reset();
    EXPECT_FALSE(exportKnowledgeDocument(document, path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    // Missing folders are not created. The message names only the file, not the whole path.
    const auto failure =
        exportKnowledgeDocument(document, m_dir.filePath(QStringLiteral("no/such/folder/x.md")));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains(QString::fromUtf8("“x.md”")));
}

} // namespace
} // namespace kelm
