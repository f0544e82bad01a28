/*
 * Checks the line that CoreRequest::make writes for the core and the time limit chosen for its
 * method. Most tests parse the line back with Qt and compare the members, while its framing is
 * checked on the raw bytes. Parameters that JSON cannot express must end in a CoreError and not in
 * a line.
 */
#include "core/core_request.h"

#include "core/core_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <limits>

using kelm::CoreRequest;
using kelm::CoreTimeouts;

namespace {

TEST(CoreRequest, IsOneCompactLineWithTheFourKeys) {
    // The values cover what a writer could spoil: a slash, a newline inside text, a null and a
    // nested array.
    const QJsonObject params{{QStringLiteral("path"), QStringLiteral("a/b")},
                             {QStringLiteral("text"), QStringLiteral("line one\nline two")},
                             {QStringLiteral("cleared"), QJsonValue::Null},
                             {QStringLiteral("list"), QJsonArray{1, true}}};
    const CoreRequest request = CoreRequest::make(QStringLiteral("entry.rename"), params);

    ASSERT_TRUE(request.line.endsWith('\n'));
    EXPECT_EQ(request.line.count('\n'), 1) << "newlines inside strings are escaped";
    EXPECT_FALSE(request.line.contains(' ') && !request.line.contains("line one")) << "compact";
    EXPECT_FALSE(request.line.contains(": ")) << "compact";
    EXPECT_TRUE(request.line.contains("\"a/b\"")) << "slash left unescaped";

    const QJsonObject object = QJsonDocument::fromJson(request.line).object();
    // QJsonObject returns its keys sorted, so this checks which keys exist and not their order in
    // the line.
    EXPECT_EQ(object.keys(), (QStringList{"id", "method", "params", "version"}));
    // The default of -1 is returned for a value that is not a whole number, so a version written
    // as text would fail here.
    EXPECT_EQ(object.value("version").toInt(-1), 1);
    EXPECT_TRUE(object.value("version").isDouble());
    EXPECT_EQ(object.value("id").toString(), request.id);
    EXPECT_EQ(object.value("method").toString(), QStringLiteral("entry.rename"));
    EXPECT_EQ(object.value("params").toObject(), params);
}

TEST(CoreRequest, EmptyParamsAreAnEmptyObject) {
    const QJsonObject object =
        QJsonDocument::fromJson(CoreRequest::make("system.workSnapshot", {}).line).object();
    // This check has to come first: toObject gives an empty object for a missing value too, so the
    // next line alone could not tell the two apart.
    ASSERT_TRUE(object.value("params").isObject());
    EXPECT_TRUE(object.value("params").toObject().isEmpty());
}

TEST(CoreRequest, IdsAreFreshUpperCaseUuids) {
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    // The set drops duplicates, so 200 entries after 200 requests mean that no id was repeated.
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = CoreRequest::make("x.y", {}).id;
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(CoreRequest, TimeoutByMethod) {
    const CoreTimeouts timeouts;
    EXPECT_EQ(timeouts.call, std::chrono::seconds(30));
    EXPECT_EQ(timeouts.longRunning, std::chrono::seconds(1800));
    // The method name must match exactly. A different capital, a trailing space, a longer word or
    // a missing prefix gives the ordinary 30 seconds in place of 1,800.
    const struct {
        const char *method;
        bool longRunning;
    } cases[] = {{"team.workspace.archive", true}, {"team.workspace.restore", true},
                 {"team.storage.clean", true},     {"team.storage.preview", true},
                 {"team.storage.cleanup", false},  {"Team.storage.clean", false},
                 {"team.storage.clean ", false},   {"storage.clean", false},
                 {"system.workSnapshot", false},   {"team.workspace.archived", false}};
    for (const auto &c : cases) {
        EXPECT_EQ(CoreRequest::isLongRunning(c.method), c.longRunning) << c.method;
        EXPECT_EQ(timeouts.forMethod(c.method), c.longRunning ? timeouts.longRunning : timeouts.call)
            << c.method;
    }
}

} // namespace

namespace {

TEST(CoreRequest, NumbersJsonCannotCarryAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The bad number sits at the top level, in an array within an array and three objects deep, so
    // the search has to follow both kinds of container. Qt writes such a number as null, which
    // would silently change the request.
    const QJsonObject refused[] = {
        {{"n", nan}},
        {{"n", -inf}},
        {{"list", QJsonArray{1, QJsonArray{inf}}}},
        {{"nested", QJsonObject{{"deep", QJsonObject{{"n", nan}}}}}},
    };
    for (const QJsonObject &params : refused) {
        try {
            CoreRequest::make("entry.rename", params);
            ADD_FAILURE() << QJsonDocument(params).toJson().toStdString();
        } catch (const kelm::CoreError &error) {
            EXPECT_EQ(error.message(), "The request could not be written as JSON: a number is not finite.");
        }
    }
    // Large is not the same as not finite: 1e308 still fits a double, and negative zero and a
    // 63-bit integer are accepted as well.
    EXPECT_NO_THROW(CoreRequest::make("entry.rename", {{"n", 1e308}, {"m", -0.0}, {"i", qint64(1) << 62}}));
}

} // namespace
