// The updater against a local HTTPS feed, with a key pair made here: a good update is staged beside the
// bundle and installed by swapping the folders; every kind of bad update is refused with its reason and
// leaves nothing behind.
#include "https_server_fixture.h"
#include "services/update_controller.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sodium.h>

namespace {

using kelm::UpdateController;
using kelm::test::HttpRequest;
using kelm::test::HttpResponse;
using Phase = UpdateController::Phase;

// A throwaway Ed25519 pair. The buffers get their full size from the member initialisers, which
// run before the constructor body lets libsodium write into them.
struct KeyPair {
    QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, 0};
    QByteArray secretKey{crypto_sign_SECRETKEYBYTES, 0};

    KeyPair() {
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
    }

    // Makes a detached signature in the prehashed form, Ed25519ph, which takes the message through
    // init, update and final. It is not interchangeable with a plain Ed25519 signature over the
    // same bytes, so the verifying side has to use the same form.
    QByteArray sign(const QByteArray &bytes) const {
        crypto_sign_ed25519ph_state state;
        crypto_sign_ed25519ph_init(&state);
        crypto_sign_ed25519ph_update(&state, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                     quint64(bytes.size()));
        QByteArray signature(crypto_sign_BYTES, 0);
        // The null argument declines the signature length, which is fixed at crypto_sign_BYTES,
        // the size of the buffer.
        crypto_sign_ed25519ph_final_create(&state, reinterpret_cast<unsigned char *>(signature.data()),
                                           nullptr,
                                           reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return signature;
    }
};

// Writes the least a bundle needs here: an Info.json with version and build, and a program file
// whose content is the marker. Tests read the marker back to tell the old bundle from the new one.
// A failed assertion leaves this function but not the caller.
void writeBundle(const QString &bundle, const QString &version, const QString &build,
                 const QByteArray &marker) {
    QDir().mkpath(bundle + "/Contents/MacOS");
    QFile info(bundle + "/Contents/Info.json");
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(QJsonDocument(QJsonObject{{"CFBundleShortVersionString", version}, {"CFBundleVersion", build}})
                   .toJson());
    QFile program(bundle + "/Contents/MacOS/kelm");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write(marker);
}

class UpdateControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // sodium_init returns 1 when the library was already set up, as happens from the second
        // test on, and a negative number on failure.
        ASSERT_GE(sodium_init(), 0);
        // Without a local server there is nothing to test against, so the test is skipped and not
        // counted as failed.
        if (!server.start())
            GTEST_SKIP() << server.error().toStdString();
        ASSERT_TRUE(root.isValid());
        // The bundle gets a folder of its own, so anything staged or left over beside it shows up
        // in a listing of that folder.
        bundle = root.filePath("install/Corvanta Kelm.app");
        writeBundle(bundle, "1.2.0", "7", "old program");
        // The handler reads feedResponse and archiveBody at the time of the request, so a test can
        // change what is served without restarting the server.
        server.setHandler([this](const HttpRequest &request) {
            if (request.path == "/feed.json")
                return feedResponse;
            if (request.path == "/kelm.tar.gz")
                return HttpResponse{200, {}, archiveBody};
            return HttpResponse{404, {}, {}};
        });
    }

    // A bundle of the given version packed as the release step packs it.
    QByteArray archive(const QString &version, const QString &build) {
        QTemporaryDir work;
        writeBundle(work.filePath("Corvanta Kelm.app"), version, build, "new program");
        QProcess tar;
        tar.setWorkingDirectory(work.path());
        tar.start("tar", {"-czf", "-", "Corvanta Kelm.app"});
        tar.waitForFinished(30000);
        return tar.readAllStandardOutput();
    }

    // Publishes a feed entry and the archive behind it. The signature is passed separately from
    // the body, and the address and length can be overridden, so a test can make one detail wrong
    // and leave the rest right. By default the address is the local archive and the length is the
    // body's size.
    void offer(const QString &version, const QString &build, const QByteArray &body,
               const QByteArray &signature, const QString &url = QString(),
               std::optional<qint64> length = std::nullopt) {
        archiveBody = body;
        const QJsonObject feed{{"version", version},
                               {"build", build},
                               {"url", url.isEmpty() ? server.url("/kelm.tar.gz") : url},
                               {"length", double(length.value_or(body.size()))},
                               {"signature", QString::fromLatin1(signature.toBase64())},
                               {"notes", "Faster outlines."}};
        feedResponse = HttpResponse{200, {}, QJsonDocument(feed).toJson()};
    }

    // Makes a controller that believes it is version 1.2.0 build 7, matching the bundle written in
    // SetUp. It is given the local server's certificate authority so that HTTPS to it can succeed,
    // and relaunching records the path instead of starting a program.
    std::unique_ptr<UpdateController> make(const QByteArray &publicKey) {
        kelm::UpdateSettings settings;
        settings.feedURL = server.url("/feed.json");
        settings.publicKey = publicKey;
        settings.version = "1.2.0";
        settings.build = "7";
        settings.bundlePath = bundle;
        settings.caCertificates = {server.authority()};
        settings.relaunch = [this](const QString &program) {
            relaunched.append(program);
            return true;
        };
        return std::make_unique<UpdateController>(settings, true);
    }

    // Runs a check and, when offered, the download.
    void run(UpdateController &updates) {
        kelm::test::await(updates.check());
        if (updates.phase() == Phase::Available)
            kelm::test::await(updates.download());
    }

    // Nothing but the bundle is left beside it, and the bundle is the old one.
    void expectNothingStaged() {
        // Hidden entries are listed too, so a leftover staging folder whose name starts with a dot
        // would also be found.
        EXPECT_EQ(
            QDir(root.filePath("install")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"Corvanta Kelm.app"});
        QFile program(bundle + "/Contents/MacOS/kelm");
        ASSERT_TRUE(program.open(QIODevice::ReadOnly));
        EXPECT_EQ(program.readAll(), "old program");
    }

    kelm::test::HttpsServer server;
    QTemporaryDir root;
    QString bundle;
    HttpResponse feedResponse;
    QByteArray archiveBody;
    KeyPair keys;
    QStringList relaunched;
};

TEST_F(UpdateControllerTest, AGoodUpdateIsStagedAndInstalledBySwappingTheFolders) {
    // The same bytes are signed and served, and the version packed inside equals the one in the
    // feed; the download has to find all of this in agreement.
    const QByteArray body = archive("1.3.0", "8");
    offer("1.3.0", "8", body, keys.sign(body));
    auto updates = make(keys.publicKey);
    kelm::test::await(updates->check());
    ASSERT_EQ(updates->phase(), Phase::Available) << updates->message().toStdString();
    EXPECT_EQ(updates->feed()->notes, QStringLiteral("Faster outlines."));
    kelm::test::await(updates->download());
    ASSERT_EQ(updates->phase(), Phase::Staged) << updates->message().toStdString();
    EXPECT_EQ(updates->received(), body.size());
    EXPECT_TRUE(QFileInfo(updates->stagedBundle() + "/Contents/Info.json").isFile());
    // Staging happens in the bundle's own parent folder, where the swap will take place.
    EXPECT_TRUE(updates->stagedBundle().startsWith(root.filePath("install/")));

    QStringList asked;
    QObject::connect(updates.get(), &UpdateController::installRequested, [&] { asked.append("quit"); });
    // Asking for the install changes no files. It marks the install as pending and emits a signal
    // for the application to quit; the swap happens in the later call to install().
    updates->requestInstall();
    EXPECT_EQ(asked, QStringList{"quit"});
    EXPECT_TRUE(updates->installPending());
    ASSERT_TRUE(updates->install());
    QFile program(bundle + "/Contents/MacOS/kelm");
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), "new program");
    EXPECT_EQ(relaunched, QStringList{bundle + "/Contents/MacOS/kelm"});
    // After the swap neither the old bundle nor the staging folder remains beside the new one.
    EXPECT_EQ(
        QDir(root.filePath("install")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"Corvanta Kelm.app"});
}

TEST_F(UpdateControllerTest, BadUpdatesAreRefusedWithTheirReasonAndNothingStaged) {
    const QByteArray good = archive("1.3.0", "8");
    QByteArray flipped = good;
    // Changing one bit in the middle keeps the length the same, so the length checks pass and the
    // signature has to catch it.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x01);
    const KeyPair other;
    // Packed as 1.3.1 build 9 but offered as 1.3.0 build 8. Its signature is good, so the
    // difference shows once the archive is unpacked.
    const QByteArray mismatched = archive("1.3.1", "9");
    struct Case {
        const char *name;
        std::function<void()> arrange;
        const char *says;
    };
    // Each entry sets up one bad offer and names a piece of the expected message. The version
    // cases compare with 1.2.0 build 7: 1.1.9 is refused despite build 99, and at equal versions
    // builds 7 and 6 are both refused, so the build must be strictly higher.
    const QList<Case> cases{
        {"a flipped byte", [&] { offer("1.3.0", "8", flipped, keys.sign(good)); },
         "signature does not match"},
        {"another key", [&] { offer("1.3.0", "8", good, other.sign(good)); }, "signature does not match"},
        {"an older version", [&] { offer("1.1.9", "99", good, keys.sign(good)); }, "is not newer"},
        {"the same version and build", [&] { offer("1.2.0", "7", good, keys.sign(good)); }, "is not newer"},
        {"an older build", [&] { offer("1.2.0", "6", good, keys.sign(good)); }, "is not newer"},
        {"a mismatched unpacked version", [&] { offer("1.3.0", "8", mismatched, keys.sign(mismatched)); },
         "is version 1.3.1 (9), not the 1.3.0 (8)"},
        {"an http archive address",
         [&] {
             // The archive and signature are good and the port is the real one; the scheme alone
             // is wrong.
             offer("1.3.0", "8", good, keys.sign(good),
                   QStringLiteral("http://127.0.0.1:%1/kelm.tar.gz").arg(server.port()));
         },
         "not HTTPS"},
        {"a body larger than announced",
         [&] { offer("1.3.0", "8", good, keys.sign(good), QString(), good.size() - 10); },
         "larger than the update feed announced"},
        {"a body smaller than announced",
         [&] { offer("1.3.0", "8", good, keys.sign(good), QString(), good.size() + 10); },
         "smaller than the update feed announced"},
        {"an archive that is not one",
         [&] { offer("1.3.0", "8", "not a tarball", keys.sign("not a tarball")); }, "could not be unpacked"},
    };
    for (const Case &c : cases) {
        c.arrange();
        // A new controller for each case, so no phase or message carries over from the one before.
        auto updates = make(keys.publicKey);
        run(*updates);
        EXPECT_NE(updates->phase(), Phase::Staged) << c.name;
        EXPECT_TRUE(updates->message().contains(QLatin1String(c.says)))
            << c.name << ": " << updates->message().toStdString();
        EXPECT_TRUE(updates->message().endsWith("Nothing was installed.")) << c.name;
        // With nothing staged, install() must return false and leave the bundle as it was, which
        // the next line checks.
        EXPECT_FALSE(updates->install()) << c.name;
        expectNothingStaged();
    }
}

TEST_F(UpdateControllerTest, AFeedThatIsNotJsonCannotBeRead) {
    // Four ways to be unreadable: not JSON, JSON without the fields, fields with unusable values
    // ("AAAA" decodes to 3 bytes where a signature has 64), and 300 KiB of blanks. They share one
    // message.
    for (const QByteArray &body :
         {QByteArray("<html>maintenance</html>"), QByteArray("{}"),
          QByteArray(R"({"version":"2","build":"1","url":"x","length":1,"signature":"AAAA"})"),
          QByteArray(300 * 1024, ' ')}) {
        feedResponse = HttpResponse{200, {}, body};
        auto updates = make(keys.publicKey);
        kelm::test::await(updates->check());
        EXPECT_EQ(updates->phase(), Phase::Failed);
        EXPECT_EQ(updates->message(), QStringLiteral("The update feed could not be read. Try again later."));
        expectNothingStaged();
    }
    // An error status is reported as a feed that could not be reached, apart from one that arrived
    // but made no sense.
    feedResponse = HttpResponse{503, {}, "busy"};
    auto updates = make(keys.publicKey);
    kelm::test::await(updates->check());
    EXPECT_EQ(updates->phase(), Phase::Failed);
    EXPECT_TRUE(updates->message().contains("could not be reached"));
}

TEST(UpdateVersions, CompareNumberByNumber) {
    using kelm::updates::compareVersions;
    // Parts compare as numbers, so 10 is above 9 although it sorts lower as text. In the next line
    // a missing part counts as zero, making 1.2 equal to 1.2.0.
    EXPECT_EQ(compareVersions("1.10", "1.9"), 1);
    EXPECT_EQ(compareVersions("1.2", "1.2.0"), 0);
    EXPECT_EQ(compareVersions("2.0", "10.0"), -1);
    // The build decides when the versions are equal, again as a number: 10 is above 9. With
    // different versions it has no say, so 1.1.0 build 99 is still older than 1.2.0 build 1.
    EXPECT_TRUE(kelm::updates::isNewer("1.2.0", "10", "1.2.0", "9"));
    EXPECT_FALSE(kelm::updates::isNewer("1.1.0", "99", "1.2.0", "1"));
}

TEST(UpdateConfiguration, TheKeyMustBePaddedBase64) {
    // 32 bytes encode to 44 characters, the last of them one '=' sign. The assertion below makes
    // sure that chopping one character removes padding and no key data.
    const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    ASSERT_TRUE(key.endsWith('='));
    const QJsonObject good{{"KelmUpdateFeedURL", "https://updates.example.com/feed.json"},
                           {"KelmUpdatePublicKey", key}};
    EXPECT_TRUE(UpdateController::configured(good));
    // Missing padding, a trailing newline, a leading space and a space in the middle. Qt's default
    // base64 decoding skips over such things, so refusing them takes a stricter check.
    for (const QString &bad : {key.chopped(1), key + "\n", " " + key, key.left(20) + " " + key.mid(20)}) {
        QJsonObject info = good;
        info.insert("KelmUpdatePublicKey", bad);
        EXPECT_FALSE(UpdateController::configured(info)) << bad.toStdString();
    }
    QJsonObject capital = good;
    // The key is still good here, so the refusal comes from the address: the scheme must be in
    // lower case. The case after it has a number where text is expected.
    capital.insert("KelmUpdateFeedURL", "HTTPS://updates.example.com/feed.json");
    EXPECT_FALSE(UpdateController::configured(capital));
    QJsonObject number = good;
    number.insert("KelmUpdateFeedURL", 7);
    EXPECT_FALSE(UpdateController::configured(number));
}

} // namespace
