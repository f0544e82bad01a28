// Draft images over a scripted core, and the checks that prepare an image for upload.
#include "fake_core_fixture.h"
#include "team_json.h"
#include "test_support.h"

#include "team/model/team_model.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// The format argument picks the encoder, so the bytes are independent of any file name given
// later. A write failure marks the test as failed but still returns what was written. TIFF needs
// Qt's image format plugin to be installed.
QByteArray encoded(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

QByteArray pngBytes(int width = 4, int height = 3) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return encoded(image, "png");
}

// The core's form of an image; attachment below builds the model's form with the same values, so
// an id such as "old1" means the same image in a reply and in a call. The path is just text, and
// no file is made for it.
QJsonObject attachmentJson(const QString &id, const QString &name = "a.png") {
    return {
        {"id", id},   {"name", name}, {"mimeType", "image/png"}, {"path", "/tmp/" + id}, {"byteCount", 10},
        {"width", 4}, {"height", 3}};
}

TeamImageAttachment attachment(const QString &id) {
    return TeamImageAttachment{id, "a.png", "image/png", "/tmp/" + id, 10, 4, 3};
}

class TeamImagesTest : public ::testing::Test {
protected:
    // Imports succeed by default and echo the name they were sent. The counter is copied into the
    // handler and kept there, so the ids run new1, new2 and so on within one test.
    void SetUp() override {
        target.key = key;
        int next = 0;
        core->on("team.attachment.import", [next](const QJsonObject &params) mutable {
            return FakeReply::ok(
                compact(attachmentJson(QString("new%1").arg(++next), params.value("name").toString())));
        });
        core->reply("team.attachment.remove", FakeReply::ok("{}"));
        serveCoreImages({});
    }

    // What the core lists as the draft's images when the model asks after a failure.
    void serveCoreImages(const QJsonArray &images) {
        // The list is what the draft is reset to, so a test that expects a failure has to call
        // this first with the images that should remain.
        QJsonObject state = teamStateJson("m1", "c1");
        state.insert("draftAttachments", images);
        core->reply("team.state", FakeReply::ok(compact(state)));
    }

    // Text is typed after the load, so the draft holds both the core's images and "Look". A count
    // of zero still loads the conversation, which makes its empty image list a known one.
    void seedDraft(int images) {
        TeamDraft draft;
        draft.text = "Look";
        for (int i = 0; i < images; ++i)
            draft.images.append(attachment(QString("old%1").arg(i)));
        // The draft's images come from a loaded record, as they do in use.
        QJsonArray listed;
        for (const TeamImageAttachment &image : draft.images)
            listed.append(attachmentJson(image.id));
        serveCoreImages(listed);
        await(team.load("m1", "c1"));
        team.editDraft(key, draft.text);
        // A failed ASSERT leaves this helper and not the calling test, which goes on with a draft
        // of the wrong size.
        ASSERT_EQ(team.draft(key).images.size(), images);
    }

    QStringList draftImageIDs() const {
        QStringList ids;
        for (const TeamImageAttachment &image : team.draft(key).images)
            ids.append(image.id);
        return ids;
    }

    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    TeamModel team{core};
    const TeamConversationKey key{"m1", "c1"};
    TeamConversationTarget target;
};

// Six held and three new make nine, one over the limit of eight. The whole batch is refused; it is
// not cut to the two that would fit.
TEST_F(TeamImagesTest, SixAndThreeAreRefusedBeforeAnyUploadAndTheDraftIsResetFromTheCore) {
    seedDraft(6);
    serveCoreImages({attachmentJson("old0"), attachmentJson("old1")}); // the core knows better now
    const QList<TeamImageSource> three(3, TeamImageSource::fromData(pngBytes(), "p.png"));
    await(team.importImages(three, target));
    EXPECT_EQ(core->count("team.attachment.import"), 0);
    ASSERT_TRUE(team.composerNotice());
    EXPECT_EQ(team.composerNotice()->message, "Attach up to 8 images per message.");
    EXPECT_TRUE(team.composerNotice()->isError);
    // Neither the six old images nor the new ones are expected, but the two the core lists now.
    // The typed text must survive that reset.
    EXPECT_EQ(draftImageIDs(), QStringList({"old0", "old1"}));
    EXPECT_EQ(team.draft(key).text, "Look");
    EXPECT_FALSE(team.importingImages().contains(key));
}

TEST_F(TeamImagesTest, DropsAreCheckedBeforeAnyFileIsRead) {
    QTemporaryDir folder;
    const QString file = folder.filePath("shot.png");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(pngBytes());
    out.close();
    const QUrl local = QUrl::fromLocalFile(file);

    // Nine entries naming one file still count as nine, and eight of them make eight uploads, so
    // repeats are not merged. One web address refuses the whole drop, even with a good local file
    // beside it.
    struct Case {
        const char *name;
        QList<QUrl> dropped;
        std::optional<QString> notice; // absent: imported
        int uploads;
    } cases[] = {
        {"nine files", QList<QUrl>(9, local), "Attach up to 8 images per message.", 0},
        {"an image dragged from a web page",
         {local, QUrl("https://example.com/a.png")},
         "Drop PNG or JPEG files from this computer.",
         0},
        {"an item that delivered nothing", {QUrl()}, "The dropped file could not be read.", 0},
        {"eight files onto an empty draft", QList<QUrl>(8, local), std::nullopt, 8},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TeamConversationTarget drop;
        // A new conversation each time keeps the images of one case from counting towards the
        // limit of the next.
        drop.key = {"m1", QString("drop%1").arg(++index)}; // a fresh, empty draft for each case
        const int before = core->count("team.attachment.import");
        await(team.importImageProviders(c.dropped, drop));
        EXPECT_EQ(core->count("team.attachment.import") - before, c.uploads);
        if (c.notice) {
            ASSERT_TRUE(team.composerNotice());
            EXPECT_EQ(team.composerNotice()->message, *c.notice);
            EXPECT_TRUE(team.draft(drop.key).images.isEmpty());
        } else {
            // The case before this one left an error notice, so the successful import must have
            // removed it.
            EXPECT_FALSE(team.composerNotice());
            ASSERT_EQ(team.draft(drop.key).images.size(), 8);
            EXPECT_EQ(team.draft(drop.key).images.first().name, "shot.png");
        }
        EXPECT_FALSE(team.importingImages().contains(drop.key));
    }
}

TEST_F(TeamImagesTest, AFailureMidwayKeepsWhatTheCoreHasAndStopsTheRest) {
    seedDraft(0);
    int calls = 0;
    // The second request fails, so of three images one is stored, one is refused and one is never
    // tried.
    core->on("team.attachment.import", [&](const QJsonObject &) {
        ++calls;
        if (calls == 2)
            return FakeReply::failure("The image store is full.");
        return FakeReply::ok(compact(attachmentJson(QString("new%1").arg(calls))));
    });
    // This is the core's answer when the draft is read again after the failure. It lists the one
    // image that did arrive, so the draft shows new1 and neither loses it nor shows it twice.
    serveCoreImages({attachmentJson("new1")});
    const QList<TeamImageSource> sources(3, TeamImageSource::fromData(pngBytes(), "p.png"));
    await(team.importImages(sources, target));
    EXPECT_EQ(calls, 2) << "the third image is never uploaded";
    EXPECT_EQ(draftImageIDs(), QStringList({"new1"}));
    ASSERT_TRUE(team.composerNotice());
    EXPECT_EQ(team.composerNotice()->message, "The image store is full.");

    // A preparation refusal ends the same way, with the check's own sentence.
    await(team.importImages({TeamImageSource::fromData("not an image", "n.png")}, target));
    ASSERT_TRUE(team.composerNotice());
    EXPECT_EQ(team.composerNotice()->message,
              "Choose a valid PNG or JPEG image up to 10 MB and 40 million pixels.");
    EXPECT_EQ(calls, 2);
}

TEST_F(TeamImagesTest, ImportsSendNameAndBytesAndAppendInOrder) {
    seedDraft(0);
    // An old notice is put up first so that its absence at the end shows the import cleared it.
    team.setComposerNotice(TeamComposerNotice{QUuid::createUuid(), target, "Old", true});
    QSignalSpy edited(&team, &TeamModel::draftEdited);
    const QByteArray bytes = pngBytes();
    // The name is 250 units long and must arrive cut to 200.
    const QString longName = QString(250, QLatin1Char('n'));
    await(team.importImages(
        {TeamImageSource::fromData(bytes, longName), TeamImageSource::fromData(bytes, "b.png")}, target));
    const QList<QJsonObject> params = core->paramsOf("team.attachment.import");
    ASSERT_EQ(params.size(), 2);
    EXPECT_EQ(params.first().value("name").toString(), QString(200, QLatin1Char('n')));
    // A valid PNG is uploaded byte for byte, not decoded and encoded again.
    EXPECT_EQ(params.first().value("dataBase64").toString(), QString::fromLatin1(bytes.toBase64()));
    EXPECT_EQ(params.first().value("memberId").toString(), "m1");
    EXPECT_EQ(params.first().value("conversationId").toString(), "c1");
    EXPECT_EQ(draftImageIDs(), QStringList({"new1", "new2"}));
    EXPECT_EQ(team.draft(key).text, "Look");
    // Each stored image is announced on its own, so two images give two signals and not one for
    // the batch.
    EXPECT_EQ(edited.size(), 2);
    EXPECT_FALSE(team.composerNotice()) << "a finished import clears the notice";
    EXPECT_TRUE(team.loadedImageDrafts().contains(key));

    // An empty list clears a notice of any conversation and leaves the draft alone.
    TeamConversationTarget other;
    // The notice names a conversation other than the one imported into, and an import of nothing
    // still clears it.
    other.key = {"m2", "c9"};
    team.setComposerNotice(TeamComposerNotice{QUuid::createUuid(), other, "Other", true});
    await(team.importImages({}, target));
    EXPECT_FALSE(team.composerNotice());
    EXPECT_EQ(draftImageIDs(), QStringList({"new1", "new2"}));
}

TEST_F(TeamImagesTest, ALongNameIsCutBetweenCharacters) {
    seedDraft(0);
    // Each character takes more than one UTF-16 unit and starts at unit 199 of the name.
    const struct {
        const char *what;
        QString wide;
    } cases[] = {
        {"an emoji", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"a flag", QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7")},
        {"a skin tone", QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")},
    };
    // With 199 units before it, the wide character lies across the limit of 200. A plain cut would
    // keep one unit of it: half a surrogate pair for the emoji. The flag and the skin tone are two
    // code points of two units each, so stopping between code points is not enough either.
    const QString prefix(199, QLatin1Char('n'));
    for (const auto &c : cases) {
        const int before = core->count("team.attachment.import");
        await(
            team.importImages({TeamImageSource::fromData(pngBytes(), prefix + c.wide + "tail.png")}, target));
        const QList<QJsonObject> params = core->paramsOf("team.attachment.import");
        // The count is checked first because last() on an empty list is not allowed, and an
        // earlier case's name would otherwise be taken for this one's.
        ASSERT_EQ(params.size(), before + 1) << c.what;
        const QString sent = params.last().value("name").toString();
        // Two results are right: the character dropped whole, giving 199 units, or kept whole,
        // giving 201 for the emoji and 203 for the others. Anything of "tail.png" or a part of the
        // character fails.
        EXPECT_TRUE(sent == prefix || sent == prefix + c.wide) << c.what << ": " << sent.size() << " units";
    }
}

TEST_F(TeamImagesTest, RemovingDropsEveryCopyAndAFailureResyncs) {
    seedDraft(3);
    await(team.removeImage(attachment("old1"), target));
    EXPECT_EQ(core->paramsOf("team.attachment.remove").last().value("attachmentId").toString(), "old1");
    EXPECT_EQ(draftImageIDs(), QStringList({"old0", "old2"}));

    // Removing an unknown image must reach the core and leave the two shown images alone.
    await(team.removeImage(attachment("gone"), target));
    EXPECT_EQ(core->count("team.attachment.remove"), 2) << "the core is asked even for an image not shown";
    EXPECT_EQ(draftImageIDs(), QStringList({"old0", "old2"}));

    core->reply("team.attachment.remove", FakeReply::failure("Try again."));
    // The removal fails, yet old0 disappears: after a failure the draft follows the core's list
    // and not the outcome of the request.
    serveCoreImages({attachmentJson("old2")});
    await(team.removeImage(attachment("old0"), target));
    EXPECT_EQ(draftImageIDs(), QStringList({"old2"}));
    ASSERT_TRUE(team.composerNotice());
    EXPECT_EQ(team.composerNotice()->message, "Try again.");
}

TEST_F(TeamImagesTest, OneOperationAConversationAndNoneWhileSending) {
    seedDraft(1);
    core->hold("team.attachment.import");
    QCoro::Task<void> first = team.importImages({TeamImageSource::fromData(pngBytes(), "a.png")}, target);
    // The first upload has to be waiting in the core before the next calls, or there would be no
    // running operation for them to meet.
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    // Both calls finish at once without a request, which is why they can be awaited while the
    // first upload is still held. They are dropped and not queued, as the image count further down
    // shows.
    await(team.removeImage(attachment("old0"), target));
    await(team.importImages({TeamImageSource::fromData(pngBytes(), "b.png")}, target));
    EXPECT_EQ(core->count("team.attachment.remove"), 0);
    EXPECT_EQ(core->count("team.attachment.import"), 1);

    // Another conversation is not blocked.
    TeamConversationTarget other;
    other.key = {"m1", "c2"};
    QCoro::Task<void> second = team.importImages({TeamImageSource::fromData(pngBytes(), "c.png")}, other);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 2; }));
    // Holding ends before the two waiting uploads are released, so later imports in this test
    // would not be held by it.
    core->hold("team.attachment.import", false);
    core->releaseNext();
    core->releaseNext();
    await(std::move(first));
    await(std::move(second));
    // One seeded image and one upload make two; the refused b.png never turns up.
    EXPECT_EQ(team.draft(key).images.size(), 2);
    EXPECT_EQ(team.draft(other.key).images.size(), 1);

    core->hold("team.send");
    core->reply("team.send", FakeReply::ok("{}"));
    QCoro::Task<bool> sending = team.sendMessage(team.draft(key), target, true);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    await(team.importImages({TeamImageSource::fromData(pngBytes(), "d.png")}, target));
    // The two counted requests are the earlier uploads for the two conversations, so the import
    // tried during the send added none.
    EXPECT_EQ(core->count("team.attachment.import"), 2) << "nothing is uploaded while the message is sent";
    core->hold("team.send", false);
    core->releaseNext();
    EXPECT_TRUE(await(std::move(sending)));
}

TEST_F(TeamImagesTest, RemovingTheMemberDuringAnUploadEndsItSilently) {
    seedDraft(0);
    core->reply("team.list", FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "p1")}))));
    // The member has to be known to the model first, since the removal below takes it from the
    // loaded list.
    await(team.refreshMembers());
    core->hold("team.attachment.import");
    QCoro::Task<void> importing = team.importImages({TeamImageSource::fromData(pngBytes(), "a.png")}, target);
    ASSERT_TRUE(spinUntil([&] { return core->heldCount() == 1; }));
    core->reply("team.remove", FakeReply::ok("{}"));
    core->reply("team.list", FakeReply::ok(compact(teamMembersJson({}))));
    // The member goes while the upload is still held, so its successful reply comes back to a
    // conversation that no longer exists.
    await(team.removeMember(team.members().first()));
    core->hold("team.attachment.import", false);
    core->releaseNext();
    await(std::move(importing));
    // A late success must not bring the draft back, and there is no one left to tell, so neither
    // notice, draft nor import mark may remain.
    EXPECT_FALSE(team.composerNotice());
    EXPECT_TRUE(team.draft(key).images.isEmpty());
    EXPECT_FALSE(team.drafts().contains(key));
    EXPECT_FALSE(team.importingImages().contains(key));
}

// The checks of one image, each a sentence the owner can act on.
TEST(TeamImageImportTest, PreparesOnlySingleCompletePngAndJpegWithinLimits) {
    QTemporaryDir folder;
    // EXPECT is used because ASSERT cannot stand in a lambda that returns a value. The file is
    // closed when the lambda returns, so its bytes are on disk before they are read.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return folder.filePath(name);
    };
    // 8000 times 5000 is exactly 40,000,000 pixels, and one more row gives 40,008,000. One bit a
    // pixel keeps each at about 5 MB in memory and its PNG small, so the pixel limit is tested and
    // not the byte limit.
    QImage mono(8000, 5000, QImage::Format_Mono);
    mono.fill(0);
    QImage tooMany(8000, 5001, QImage::Format_Mono);
    tooMany.fill(0);
    QImage small(5, 5, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QByteArray png = pngBytes();
    const QString valid = write("valid.png", png);
    QFile::link(valid, folder.filePath("link.png"));
    QDir(folder.path()).mkdir("folder.png");
    QByteArray oversized = png;
    // Zeros after the image bring the file to one byte over the limit while the PNG at its start
    // stays whole, so size alone is the reason for refusal.
    oversized.append(QByteArray(TeamImageImport::largestImage + 1 - png.size(), '\0'));

    // Two sentences for two stages: a folder or an oversized file is refused as a file, while an
    // empty file passes that stage and is refused as an image.
    const QString fileMessage = "Choose a PNG or JPEG file up to 10 MB.";
    const QString imageMessage = "Choose a valid PNG or JPEG image up to 10 MB and 40 million pixels.";
    // The cut-off PNG loses its last 12 bytes, which are exactly the closing IEND chunk: four of
    // length, four of type and four of checksum. Its pixels are all there, so a check that merely
    // decodes the image could miss it.
    struct Case {
        const char *name;
        TeamImageSource source;
        std::optional<QString> refusal;
        QString preparedName;
    } cases[] = {
        {"a PNG file", TeamImageSource::file(QUrl::fromLocalFile(valid)), std::nullopt, "valid.png"},
        {"a link to a PNG, named after the link",
         TeamImageSource::file(QUrl::fromLocalFile(folder.filePath("link.png"))), std::nullopt, "link.png"},
        {"a JPEG", TeamImageSource::fromData(encoded(small, "jpeg"), "j.jpg"), std::nullopt, "j.jpg"},
        {"exactly forty million pixels", TeamImageSource::fromData(encoded(mono, "png"), "m.png"),
         std::nullopt, "m.png"},
        {"one row more", TeamImageSource::fromData(encoded(tooMany, "png"), "m.png"), imageMessage, ""},
        {"a folder", TeamImageSource::file(QUrl::fromLocalFile(folder.filePath("folder.png"))), fileMessage,
         ""},
        {"a file one byte too large", TeamImageSource::file(QUrl::fromLocalFile(write("big.png", oversized))),
         fileMessage, ""},
        {"an empty file", TeamImageSource::file(QUrl::fromLocalFile(write("empty.png", {}))), imageMessage,
         ""},
        {"a GIF",
         TeamImageSource::fromData(
             QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"), "g.gif"),
         imageMessage, ""},
        {"a TIFF file", TeamImageSource::fromData(encoded(small, "tiff"), "t.tiff"), imageMessage, ""},
        {"a cut-off PNG", TeamImageSource::fromData(png.left(png.size() - 12), "c.png"), imageMessage, ""},
        {"pasted TIFF becomes PNG", TeamImageSource::clipboardTIFF(encoded(small, "tiff")), std::nullopt,
         "Pasted image.png"},
        {"pasted bytes that are not TIFF", TeamImageSource::clipboardTIFF(png),
         "The clipboard image is invalid or exceeds 40 million pixels.", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const TeamPreparedImage prepared = TeamImageImport::prepare(c.source);
            // Both ways out are checked: a prepared image must have no refusal expected, and a
            // thrown message must equal the expected one. An absent refusal never equals a
            // message, so an unexpected throw fails as well.
            EXPECT_FALSE(c.refusal) << "prepared " << prepared.name.toStdString();
            EXPECT_EQ(prepared.name, c.preparedName);
            // Whatever came in, what goes out begins as a PNG or a JPEG, including the pasted
            // TIFF.
            EXPECT_TRUE(prepared.data.startsWith("\x89PNG") || prepared.data.startsWith("\xFF\xD8"));
        } catch (const CoreError &error) {
            EXPECT_EQ(std::optional<QString>(error.message()), c.refusal);
        }
    }
    EXPECT_THROW(
        TeamImageImport::prepare(TeamImageSource::file(QUrl::fromLocalFile(folder.filePath("none.png")))),
        CoreError);
}

TEST(TeamImageImportTest, SourcesNeverMixKinds) {
    QMimeData files;
    // Local files win over image data offered with them, and the web address is left out, so one
    // source remains of three candidates.
    files.setUrls({QUrl::fromLocalFile("/tmp/a.png"), QUrl("https://example.com/b.png")});
    files.setData("image/png", "png");
    const QList<TeamImageSource> fromFiles = TeamImageImport::sources(files);
    ASSERT_EQ(fromFiles.size(), 1);
    EXPECT_EQ(fromFiles.first(), TeamImageSource::file(QUrl::fromLocalFile("/tmp/a.png")));

    QMimeData images;
    images.setData("image/png", "png");
    // Two forms of one copied picture must give one source, and PNG is taken before TIFF.
    images.setData("image/tiff", "tiff");
    EXPECT_EQ(TeamImageImport::sources(images),
              QList<TeamImageSource>({TeamImageSource::fromData("png", "Pasted image.png")}));

    QMimeData text;
    text.setText("hello");
    // A copied link is text to paste and not an image, so it yields no source.
    text.setUrls({QUrl("https://example.com")});
    EXPECT_TRUE(TeamImageImport::sources(text).isEmpty());
}

// The CRC-32 that PNG uses, worked out bit by bit. Subtracting the low bit from zero gives a mask
// of all ones or all zeros, so the polynomial is applied just when that bit was set.
quint32 crc32Of(const QByteArray &bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast keeps a byte such as 0x89 from being widened as a negative number, which would
        // flip the upper 24 bits too.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores numbers with the highest byte first, so 2 becomes 00 00 00 02. The shift is signed so
// that the loop can end at -8.
QByteArray bigEndianBytes(quint32 value) {
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

// The PNG with an animation control chunk after its header: an animated PNG whose first frame Qt reads
// as if it were the only one.
QByteArray animatedPng() {
    const QByteArray png = pngBytes();
    // The chunk type is followed by two numbers: 2 frames, and 0 plays, which means endless
    // looping. The length written below is 8 because it counts those numbers alone, while the
    // checksum covers the type as well.
    const QByteArray body = QByteArray("acTL") + bigEndianBytes(2) + bigEndianBytes(0);
    const QByteArray chunk = bigEndianBytes(8) + body + bigEndianBytes(crc32Of(body));
    // The signature takes 8 bytes and IHDR 25 (4 length, 4 type, 13 data, 4 checksum), so the
    // chunk goes in at byte 33. The checksum has to be right, or the image could be refused as
    // damaged and not as animated.
    return png.left(8 + 25) + chunk + png.mid(8 + 25); // after the signature and IHDR
}

// A little-endian TIFF of `pages` one-pixel grey pages, uncompressed.
QByteArray tiffPages(int pages) {
    // The length is given because the header ends in a zero byte, at which a plain string would
    // stop.
    QByteArray bytes("II*\0", 4);
    const auto u16 = [&](quint16 v) { bytes.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((v >> (8 * i)) & 0xFF));
    };
    u32(8);
    // An entry count of 2 bytes, eight entries of 12 and a 4-byte link to the next page make 102.
    // The first page starts at 8, so its pixel is at 110 and the second page starts at 112.
    const quint32 ifdSize = 2 + 8 * 12 + 4;
    for (int page = 0; page < pages; ++page) {
        const quint32 ifd = quint32(bytes.size());
        const quint32 pixel = ifd + ifdSize;
        u16(8);
        const auto entry = [&](quint16 tag, quint16 type, quint32 value) {
            u16(tag);
            u16(type);
            u32(1);
            // Type 3 is a 16-bit value. It fills the first half of the four-byte field and zeros
            // fill the rest, so the entry keeps its 12 bytes.
            if (type == 3) {
                u16(quint16(value));
                u16(0);
            } else {
                u32(value);
            }
        };
        // TIFF wants the entries in rising order of tag, so a new one has to go in its place, and
        // the count of 8 and ifdSize have to change with it.
        entry(256, 3, 1);     // width
        entry(257, 3, 1);     // height
        entry(258, 3, 8);     // bits per sample
        entry(259, 3, 1);     // no compression
        entry(262, 3, 1);     // black is zero
        entry(273, 4, pixel); // strip offset
        entry(278, 3, 1);     // rows per strip
        entry(279, 4, 1);     // strip byte count
        // The link skips the pixel and its padding byte, 110 + 2 = 112 for the first of two pages.
        // Zero ends the chain on the last page.
        u32(page + 1 < pages ? pixel + 2 : 0);
        // One byte of pixel and one of padding, so the next page starts at an even offset as TIFF
        // requires.
        bytes.append(char(0x80)).append('\0');
    }
    return bytes;
}

TEST(TeamImageImportTest, RefusesAnimatedCutOffAndMultiPageImages) {
    QImage small(6, 4, QImage::Format_RGB32);
    small.fill(Qt::green);
    const QByteArray jpeg = encoded(small, "jpeg");
    // TIFF finds its parts by offset, so zeros at the end leave the page readable. This one is a
    // byte over the limit and the next exactly on it, so the two cases differ in size alone.
    QByteArray hugeTiff = tiffPages(1);
    hugeTiff.append(QByteArray(TeamImageImport::largestClipboardTIFF + 1 - hugeTiff.size(), '\0'));
    QByteArray largestTiff = tiffPages(1);
    largestTiff.append(QByteArray(TeamImageImport::largestClipboardTIFF - largestTiff.size(), '\0'));
    const QString imageMessage = "Choose a valid PNG or JPEG image up to 10 MB and 40 million pixels.";
    const QString clipboardMessage = "The clipboard image is invalid or exceeds 40 million pixels.";
    // The JPEG loses 20 bytes and with them its end marker. The two-page TIFF comes from the same
    // builder as the accepted one-page file, so the second page is what gets it refused.
    struct Case {
        const char *name;
        TeamImageSource source;
        std::optional<QString> refusal;
    } cases[] = {
        {"an animated PNG", TeamImageSource::fromData(animatedPng(), "a.png"), imageMessage},
        {"a whole JPEG", TeamImageSource::fromData(jpeg, "j.jpg"), std::nullopt},
        {"a cut-off JPEG", TeamImageSource::fromData(jpeg.left(jpeg.size() - 20), "j.jpg"), imageMessage},
        {"a one-page clipboard TIFF", TeamImageSource::clipboardTIFF(tiffPages(1)), std::nullopt},
        {"a two-page clipboard TIFF", TeamImageSource::clipboardTIFF(tiffPages(2)), clipboardMessage},
        {"a clipboard TIFF of the largest size", TeamImageSource::clipboardTIFF(largestTiff), std::nullopt},
        {"a clipboard TIFF one byte larger", TeamImageSource::clipboardTIFF(hugeTiff), clipboardMessage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TeamImageImport::prepare(c.source);
            EXPECT_FALSE(c.refusal);
        } catch (const CoreError &error) {
            EXPECT_EQ(std::optional<QString>(error.message()), c.refusal);
        }
    }
}

TEST_F(TeamImagesTest, AnImportReplyMissingAFieldNamesItAndAddsNothing) {
    seedDraft(1);
    QJsonObject reply = attachmentJson("new1");
    // The reply is a success in form, but one field the model needs is gone, so it must be treated
    // as a failure and not as an image of unknown width.
    reply.remove("width");
    core->reply("team.attachment.import", FakeReply::ok(compact(reply)));
    // After the failure the draft is read again, and this list leaves it with the image it had
    // before.
    serveCoreImages({attachmentJson("old0")});
    await(team.importImages({TeamImageSource::fromData(pngBytes(), "p.png")}, target));
    EXPECT_EQ(draftImageIDs(), QStringList({"old0"}));
    ASSERT_TRUE(team.composerNotice());
    EXPECT_TRUE(team.composerNotice()->isError);
    // The field's name is what matters here, so the rest of the sentence may change without
    // breaking the test.
    EXPECT_TRUE(team.composerNotice()->message.contains("width"))
        << team.composerNotice()->message.toStdString();
}

} // namespace
