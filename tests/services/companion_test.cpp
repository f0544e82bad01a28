// The companion's records and methods, its pairing link and QR code, and the set-up sheet over a scripted
// core.
#include "accessible_events.h"
#include "fake_core_fixture.h"
#include "services/companion_records.h"
#include "services/qr_code.h"
#include "services/views/companion_setup.h"
#include "team/model/team_model.h"
#include "test_support.h"
#include "ui/sheets/busy_area.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <QLabel>

#include <gtest/gtest.h>

#include <qrencode.h>

namespace {

using kelm::CompanionPairing;
using kelm::CompanionSettings;
using kelm::CompanionSetup;
using kelm::test::FakeCore;
using kelm::test::FakeReply;

// One flag fills both "enabled" and "running". The urls and devices go in as raw JSON text, so
// callers pass whole arrays. The "extra" key is one the records do not know, so each good state
// also shows that unknown keys are tolerated.
QByteArray stateJson(bool running, const QString &urls = R"(["https://a.local:9","https://100.1.2.3:9"])",
                     const QString &devices = "[]") {
    return QStringLiteral(R"({"enabled":%1,"running":%1,"port":37380,"urls":%2,"devices":%3,"extra":1})")
        .arg(running ? "true" : "false", urls, devices)
        .toUtf8();
}

// The fingerprint holds "+", "/" and "=" on purpose, since these are the characters whose
// treatment in the pairing link is checked. The offer's own urls list is empty, but the key has to
// be there.
QByteArray offerJson(const QString &expiresAt, const QString &code = QStringLiteral("AB12")) {
    return QStringLiteral(R"({"code":"%1","fingerprint":"SHA256:x+y/z=","expiresAt":"%2","urls":[]})")
        .arg(code, expiresAt)
        .toUtf8();
}

TEST(CompanionRecords, DecodeByTheirRules) {
    auto core = std::make_shared<FakeCore>();
    // A null revokedAt means the device is still paired, and any text means it is revoked. The
    // times are plain words such as "t", so decoding must not depend on their being real dates.
    core->reply("companion.state",
                FakeReply::ok(stateJson(true, "[]",
                                        R"([{"id":"d1","name":"Phone","createdAt":"t","revokedAt":null},
                                            {"id":"d2","name":"Old","createdAt":"t","revokedAt":"t2"}])")));
    const CompanionSettings state = kelm::test::await(kelm::companion::state(*core));
    EXPECT_TRUE(state.running);
    EXPECT_EQ(state.port, 37380);
    EXPECT_EQ(state.error, std::nullopt);
    ASSERT_EQ(state.devices.size(), 2);
    EXPECT_FALSE(state.devices[0].revoked());
    EXPECT_TRUE(state.devices[1].revoked());

    // Each entry breaks one rule: a port given as text, a missing "running", an array where an
    // object is expected, a bare value, and text that is not JSON.
    const QList<QByteArray> badStates{
        R"({"enabled":true,"running":true,"port":"37380","urls":[],"devices":[]})",
        R"({"enabled":true,"port":1,"urls":[],"devices":[]})",
        R"([])",
        "true",
        "not json",
    };
    for (const QByteArray &bad : badStates) {
        core->reply("companion.state", FakeReply::ok(bad));
        EXPECT_THROW(kelm::test::await(kelm::companion::state(*core)), kelm::CoreError) << bad.constData();
    }
    // The other three fields are present and are strings, so the missing urls is what has to cause
    // the failure.
    core->reply("companion.pairing", FakeReply::ok(R"({"code":"c","fingerprint":"f","expiresAt":"e"})"));
    EXPECT_THROW(kelm::test::await(kelm::companion::pairing(*core)), kelm::CoreError) << "urls is required";

    // Configure and revoke care only that the reply is an object or an array.
    for (const QByteArray &fine : {QByteArray("{}"), QByteArray(R"({"any":1})"), QByteArray("[]")}) {
        core->reply("companion.configure", FakeReply::ok(fine));
        EXPECT_NO_THROW(kelm::test::await(kelm::companion::configure(*core, true, 37380)));
    }
    // A bare true is valid JSON but neither an object nor an array, so it falls outside what these
    // calls accept.
    core->reply("companion.revoke", FakeReply::ok("true"));
    EXPECT_THROW(kelm::test::await(kelm::companion::revoke(*core, "d1")), kelm::CoreError);
    EXPECT_EQ(core->paramsOf("companion.configure").last(),
              (QJsonObject{{"enabled", true}, {"port", 37380}}));
    EXPECT_EQ(core->paramsOf("companion.revoke").last(), (QJsonObject{{"id", "d1"}}));
}

TEST(CompanionLink, EncodesEachValueAsAQueryComponent) {
    // Each value mixes characters that must be escaped with ones that may stay. "&" becomes %26,
    // the space %20 and "#" %23, because they would end a value or the query, while ":", "/", "+"
    // and "=" are left readable.
    const QString link = kelm::companion::pairingLink(
        QStringLiteral("https://100.1.2.3:9/a&b"), QStringLiteral("SHA256:x+y/z="), QStringLiteral("A&B C#"));
    EXPECT_EQ(link, QStringLiteral("kelm-pair://connect?url=https://100.1.2.3:9/a%26b&fingerprint=SHA256:x+y/"
                                   "z=&code=A%26B%20C%23"));
    // Reading the link back shows that the escaping loses nothing: an unescaped "&" in the address
    // would cut the url value short at "/a" and start a new item.
    const QUrl parsed(link);
    EXPECT_EQ(parsed.scheme(), QStringLiteral("kelm-pair"));
    EXPECT_EQ(parsed.host(), QStringLiteral("connect"));
    const QUrlQuery query(parsed);
    EXPECT_EQ(query.queryItemValue("url", QUrl::FullyDecoded), QStringLiteral("https://100.1.2.3:9/a&b"));
    EXPECT_EQ(query.queryItemValue("code", QUrl::FullyDecoded), QStringLiteral("A&B C#"));
}

TEST(CompanionQrCode, ItsModulesAreLibqrencodesSymbol) {
    const QByteArray text =
        kelm::companion::pairingLink("https://kelm-companion.local:37380", "SHA256:abc", "F00D").toUtf8();
    // Version 0 lets the library choose the smallest symbol that fits. The error correction level
    // must match the one the image uses, or the two symbols would differ in their modules and
    // perhaps in size. The deleter frees the C structure on each way out of the test.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> reference(
        QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char *>(text.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    ASSERT_TRUE(reference);
    const QImage image = kelm::qr::image(text, 5);
    // The width is exactly five pixels per module, so the image carries no quiet border of its
    // own: a symbol of 21 modules would give 105 pixels.
    ASSERT_EQ(image.width(), reference->width * 5);
    ASSERT_EQ(image.height(), reference->width * 5);
    for (int y = 0; y < reference->width; ++y) {
        for (int x = 0; x < reference->width; ++x) {
            // libqrencode keeps a module's colour in the lowest bit of its byte; the other bits
            // describe the module's role and are masked off.
            const bool dark = reference->data[y * reference->width + x] & 1;
            // Checks the first and last pixel of each module's square. For module 2 these are
            // pixels 10 and 14 along an axis, so an image shifted or scaled by one pixel would
            // fail.
            for (const QPoint corner : {QPoint(x * 5, y * 5), QPoint(x * 5 + 4, y * 5 + 4)})
                ASSERT_EQ(qGray(image.pixel(corner)) < 128, dark) << x << "," << y;
        }
    }
    EXPECT_TRUE(kelm::qr::image(QByteArray()).isNull());
    EXPECT_TRUE(kelm::qr::image(QByteArray(8000, 'x')).isNull()) << "too long for any symbol";
}

TEST(CompanionExpiry, OnlyTheFullFormExpires) {
    // A fixed time passed in by the test keeps the result independent of the clock.
    const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    const auto offer = [](const QString &at) { return CompanionPairing{"c", "f", at, {}}; };
    // One millisecond before now is already expired, so the fractional part is really compared.
    EXPECT_TRUE(CompanionSetup::expired(offer("2026-03-01T08:59:59.999Z"), now));
    EXPECT_FALSE(CompanionSetup::expired(offer("2026-03-01T09:02:00.000Z"), now));
    // This time is an hour in the past and still does not count as expired, because a time that
    // does not have the full form is treated as having no known end.
    EXPECT_FALSE(CompanionSetup::expired(offer("2026-03-01T08:00:00Z"), now)) << "no fractional seconds";
    EXPECT_FALSE(CompanionSetup::expired(offer("yesterday"), now));
}

class CompanionSheetTest : public ::testing::Test {
protected:
    // The members are initialised in the order they are declared, so core has to stay above team,
    // which is built from it.
    CompanionSheetTest()
        : core(std::make_shared<FakeCore>())
        , team(core) {}

    std::shared_ptr<FakeCore> core;
    kelm::TeamModel team;
};

TEST_F(CompanionSheetTest, PairsShowsTheLinkAndRevokes) {
    core->reply("companion.state",
                FakeReply::ok(stateJson(true, R"(["https://a.local:9","https://100.1.2.3:9"])",
                                        R"([{"id":"d1","name":"Ada's phone","createdAt":"t"},
                                            {"id":"d2","name":"Old","createdAt":"t","revokedAt":"t"}])")));
    CompanionSetup sheet(team);
    sheet.show();
    // No refresh is called here: the sheet asks for its state by itself, so the test waits for the
    // answer to arrive.
    ASSERT_TRUE(kelm::test::spinUntil([&] { return sheet.state().has_value(); }));
    EXPECT_EQ(sheet.selectedURL(), QStringLiteral("https://a.local:9"));
    EXPECT_TRUE(sheet.findChild<QWidget *>("device:d1"));
    EXPECT_FALSE(sheet.findChild<QWidget *>("device:d2")) << "revoked devices are not listed";
    auto *none = sheet.findChild<QLabel *>("noDevices");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->isVisible()) << "iPhone companion set-up says there are no paired devices above one";

    // The far-off expiry keeps the offer valid whenever the test runs.
    core->reply("companion.pairing", FakeReply::ok(offerJson("2999-01-01T00:00:00.000Z")));
    sheet.pair();
    // Waits for both: the offer has to be there and the action finished before the text is read or
    // another action starts.
    ASSERT_TRUE(kelm::test::spinUntil([&] { return sheet.pairing().has_value() && !sheet.busy(); }));
    // The offer lists no addresses, so the one in the link comes from the sheet's selection. This
    // is why choosing another address below changes the link.
    EXPECT_EQ(sheet.pairingText(),
              QStringLiteral("kelm-pair://connect?url=https://a.local:9&fingerprint=SHA256:x+y/"
                             "z=&code=AB12"));
    sheet.selectURL(QStringLiteral("https://100.1.2.3:9"));
    EXPECT_TRUE(sheet.pairingText()->contains(QStringLiteral("url=https://100.1.2.3:9&")));
    EXPECT_TRUE(sheet.findChild<QWidget *>("pairingOffer")->isVisible());

    // The chosen address disappears: the next refresh takes the first one.
    core->reply("companion.state", FakeReply::ok(stateJson(true, R"(["https://b.local:9"])")));
    kelm::test::await(sheet.refresh());
    EXPECT_EQ(sheet.selectedURL(), QStringLiteral("https://b.local:9"));
    // Only a revoked device, or none at all: the heading says so rather than standing over nothing.
    EXPECT_TRUE(none->isVisible())
        << "iPhone companion set-up shows \"Paired devices\" with nothing under it";
    EXPECT_EQ(none->text().toStdString(), "No paired devices yet.");

    core->reply("companion.revoke", FakeReply::ok("{}"));
    sheet.revoke(QStringLiteral("d1"));
    ASSERT_TRUE(kelm::test::spinUntil([&] { return !sheet.busy(); }));
    // Compares the whole list of calls, so a second revoke sent by the same action would fail as
    // well.
    EXPECT_EQ(core->paramsOf("companion.revoke"), (QList<QJsonObject>{{{"id", "d1"}}}));
}

TEST_F(CompanionSheetTest, ErrorsStayUntilTheNextActionAndTogglingDropsTheOffer) {
    core->reply("companion.state", FakeReply::ok(stateJson(false, "[]")));
    CompanionSetup sheet(team);
    kelm::test::await(sheet.refresh());
    // The sheet is never shown in this test, so isVisible() would be false in any case.
    // isVisibleTo() tells whether the button would appear once the sheet does.
    EXPECT_FALSE(sheet.findChild<QWidget *>("pairPhone")->isVisibleTo(&sheet)) << "not running: no pairing";

    core->reply("companion.pairing", FakeReply::failure("Allow paired iPhones before pairing a phone."));
    // Calls the action directly, since its button is hidden while the companion is not running.
    // The core's refusal has to end up in the sheet's error text.
    sheet.pair();
    ASSERT_TRUE(kelm::test::spinUntil([&] { return !sheet.busy(); }));
    EXPECT_EQ(sheet.error(), QStringLiteral("Allow paired iPhones before pairing a phone."));
    kelm::test::await(sheet.refresh());
    EXPECT_TRUE(sheet.error().has_value()) << "a good refresh leaves the action's error";
    core->reply("companion.state",
                FakeReply::failure("The local core did not respond. Refresh before retrying."));
    // A failed refresh ends normally for the caller and reports through error(), replacing the
    // earlier message, while the state read before is kept.
    kelm::test::await(sheet.refresh());
    EXPECT_EQ(sheet.error(), QStringLiteral("The local core did not respond. Refresh before retrying."));
    EXPECT_TRUE(sheet.state().has_value()) << "the last state stays";

    core->reply("companion.state", FakeReply::ok(stateJson(true)));
    core->reply("companion.pairing", FakeReply::ok(offerJson("2999-01-01T00:00:00.000Z")));
    kelm::test::await(sheet.refresh());
    sheet.pair();
    ASSERT_TRUE(kelm::test::spinUntil([&] { return sheet.pairing().has_value() && !sheet.busy(); }));
    // Starting a new action that succeeds is what clears the error left by the refresh.
    EXPECT_EQ(sheet.error(), std::nullopt);
    core->reply("companion.configure", FakeReply::ok("{}"));
    sheet.setAllowed(false);
    ASSERT_TRUE(kelm::test::spinUntil([&] { return !sheet.busy(); }));
    // The offer is far from expiring and the scripted state still says running, so it is the
    // toggle itself that drops it.
    EXPECT_FALSE(sheet.pairing().has_value());
    // The port was not given by the caller: it comes from the last state, so switching off keeps
    // the configured port.
    EXPECT_EQ(core->paramsOf("companion.configure").last(),
              (QJsonObject{{"enabled", false}, {"port", 37380}}));
}

} // namespace

// The sheet opens on its switch, which shows from the start; until the core's state comes it is neither
// on nor off and refuses a press, by key or by pointer, saying what it waits for; then it shows the state.
TEST_F(CompanionSheetTest, TheSwitchOpensTheSheetAndWaitsForItsStateBeforeTakingAPress) {
    core->reply("companion.state", FakeReply::ok(stateJson(true)));
    core->reply("companion.configure", FakeReply::ok("{}"));
    // The hold is set before the sheet exists, so even its first request for the state is caught.
    core->hold("companion.state");
    CompanionSetup sheet(team);
    sheet.open();
    // The application has a focus widget only while one of its windows is active, so the focus
    // check below needs this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    auto *allow = sheet.findChild<QCheckBox *>("allowPairedPhones");
    ASSERT_TRUE(allow);
    EXPECT_TRUE(allow->isVisible()) << "the switch waits hidden";
    EXPECT_EQ(QApplication::focusWidget(), allow)
        << "the sheet opened on " << kelm::test::accessibleReading(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(allow->checkState(), Qt::PartiallyChecked) << "a state nobody read shows as off or on";
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(allow);
    ASSERT_TRUE(read);
    // The mixed flag has to be set with the checked flag clear, or assistive tools would announce
    // a definite state that nobody has read yet.
    EXPECT_TRUE(read->state().checkStateMixed);
    EXPECT_FALSE(read->state().checked) << "a screen reader speaks a box told checked as checked";
    EXPECT_TRUE(kelm::ui::isBusy(allow));
    EXPECT_FALSE(kelm::ui::busyNotice(allow).isEmpty());

    QTest::keyClick(allow, Qt::Key_Space);
    QTest::mouseClick(allow, Qt::LeftButton);
    // A press might queue its work instead of running it at once. Letting posted events run first
    // makes the missing request below mean something.
    ASSERT_TRUE(kelm::test::spinPastPosted()) << "what the presses handed on never ran";
    EXPECT_EQ(allow->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(core->paramsOf("companion.configure").isEmpty()) << "a press went to the core unseen";

    ASSERT_TRUE(core->releaseNext());
    ASSERT_TRUE(kelm::test::spinUntil([&] { return sheet.state().has_value(); }));
    EXPECT_EQ(allow->checkState(), Qt::Checked);
    // Once the state is known the third position must go, or later presses could step back into
    // the undecided state.
    EXPECT_FALSE(allow->isTristate());
    EXPECT_FALSE(kelm::ui::isBusy(allow));
    EXPECT_EQ(QApplication::focusWidget(), allow);
    // Lifts the hold before the press, so that a state request following the change is answered
    // and the sheet can finish its work.
    core->hold("companion.state", false);
    QTest::keyClick(allow, Qt::Key_Space);
    ASSERT_TRUE(kelm::test::spinUntil([&] { return !core->paramsOf("companion.configure").isEmpty(); }));
    // The switch was on, so one press asks for off, and the port is taken from the state that has
    // just arrived.
    EXPECT_EQ(core->paramsOf("companion.configure").first(),
              (QJsonObject{{"enabled", false}, {"port", 37380}}));
    // Lets the change finish before closing, so that no request is left under way when the sheet
    // is destroyed.
    ASSERT_TRUE(kelm::test::spinUntil([&] { return !sheet.busy(); }));
    sheet.close();
}
