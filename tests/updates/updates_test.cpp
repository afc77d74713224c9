#include "updates/updates.h"

#include "manifest_server.h"
#include "platform/settings.h"
#include "testing/manual_clock.h"

#include <qt_support.h>
#include <support.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTcpServer>

#include <chrono>

namespace keyglide {
namespace {

using glide::Release;
using testsupport::manifest;
using namespace std::chrono_literals;

const int64_t installed = Updates::installedBuild().value();

QJsonObject answer(int status, const QString& body = {}) {
    return {{"status", status}, {"body", body}};
}
QJsonObject newer() {
    return answer(200, manifest("1.2.3", installed + 1));
}
// The manifest with blanks after it, `size` bytes in all: still JSON, and still the manifest.
QString padded(const QString& json, int size) {
    return json + QString(size - json.size(), u' ');
}
QDateTime date(std::chrono::system_clock::time_point at) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count(), Qt::UTC);
}

class UpdatesTest : public testing::Test {
protected:
    std::unique_ptr<Updates> make(const QString& name, bool preview = false, bool trusted = true) {
        auto updates = std::make_unique<Updates>(&m_settings, m_clock, preview, m_server.base(name));
        if (trusted) updates->setExtraCaCertificates(testsupport::testCertificates().trusted());
        return updates;
    }
    // Waits for the check in flight to end.
    static bool settle(const Updates& updates, int ms = 10000) {
        return testsupport::waitFor([&] { return !updates.checking(); }, ms);
    }
    int received(const QString& name) const {
        return static_cast<int>(m_server.log("received", name).size());
    }

    testsupport::TempDir m_home;
    Settings m_settings{QString::fromStdString(m_home.file("Keyglide.conf"))};
    ManualClock m_clock{std::chrono::system_clock::time_point(1'750'000'000s)};
    testsupport::ManifestServer m_server;
};

TEST_F(UpdatesTest, OnlyAWholeManifestFromTheManifestsAddressIsBelieved) {
    const QString redirectTarget = m_server.base("target").toString() + "/release.json";
    struct Row {
        const char* name;
        QJsonObject answer;
        std::optional<Release> latest;
        QString status;
    };
    const Row rows[] = {
        {"newer build", newer(), Release{"1.2.3", installed + 1}, ""},
        {"same build", answer(200, manifest("1.2.3", installed)), std::nullopt, "currentVersion"},
        {"4095 bytes", answer(200, padded(manifest("1.2.3", installed + 1), 4095)),
         Release{"1.2.3", installed + 1}, ""},
        {"4096 bytes", answer(200, padded(manifest("1.2.3", installed + 1), 4096)), std::nullopt,
         "checkFailed"},
        {"malformed JSON", answer(200, R"({"version":"1.2.3","build":)"), std::nullopt, "checkFailed"},
        {"bad version", answer(200, manifest("1.2", installed + 1)), std::nullopt, "checkFailed"},
        {"not modified", answer(304), std::nullopt, "checkFailed"},
        {"not found, with a manifest", answer(404, manifest("1.2.3", installed + 1)), std::nullopt,
         "checkFailed"},
        {"redirect to a manifest",
         {{"status", 302}, {"headers", QJsonArray{QJsonArray{"Location", redirectTarget}}}},
         std::nullopt,
         "checkFailed"},
        {"answer cut short",
         {{"status", 200}, {"body", manifest("1.2.3", installed + 1)}, {"contentLength", 200}},
         std::nullopt,
         "checkFailed"},
    };
    m_server.serve("target", newer());
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QStringLiteral("case%1").arg(n++);
        m_server.serve(name, row.answer);
        auto updates = make(name);
        updates->check(true);
        EXPECT_TRUE(updates->checking());
        ASSERT_TRUE(settle(*updates));
        EXPECT_EQ(updates->latest(), row.latest);
        EXPECT_EQ(updates->status(), row.status);
        EXPECT_EQ(received(name), 1);
    }
    EXPECT_EQ(received("target"), 0) << "a redirect was followed";
}

TEST_F(UpdatesTest, RequestSaysNothingAboutTheUser) {
    QJsonObject withCookie = newer();
    withCookie["headers"] = QJsonArray{QJsonArray{"Set-Cookie", "visitor=4711; Path=/; Max-Age=3600"}};
    m_server.serve("site", withCookie);
    auto updates = make("site");
    for (int i = 0; i < 2; ++i) {
        updates->check(true);
        ASSERT_TRUE(settle(*updates));
    }
    const QList<QJsonObject> requests = m_server.log("received", "site");
    ASSERT_EQ(requests.size(), 2);
    for (const QJsonObject& request : requests) {
        const QJsonObject headers = request["headers"].toObject();
        EXPECT_EQ(headers["user-agent"].toString(), "Keyglide/" + Updates::installedVersion());
        EXPECT_EQ(headers["accept-language"].toString(), "*");
        for (const char* header : {"cookie", "authorization", "referer"})
            EXPECT_FALSE(headers.contains(header)) << header;
    }
}

TEST_F(UpdatesTest, ACertificateThatDoesNotVerifyFails) {
    m_server.serve("site", newer());
    auto updates = make("site", false, false);
    updates->check(true);
    ASSERT_TRUE(settle(*updates));
    EXPECT_EQ(updates->latest(), std::nullopt);
    EXPECT_EQ(updates->status(), "checkFailed");
    EXPECT_EQ(received("site"), 0) << "the request went out over an unverified connection";
}

TEST_F(UpdatesTest, ATooLargeBodyIsNotReadToTheEnd) {
    struct Row {
        const char* name;
        QJsonObject answer;
        int64_t sentBelow;
    };
    const Row rows[] = {
        // The server waits at 4096 bytes for the client to hang up; one that read on would get all.
        {"5000 bytes",
         {{"status", 200}, {"body", padded(manifest("1.2.3", installed + 1), 5000)}, {"holdAt", 4096}},
         4097},
        // No length announced, and far more than fits in any buffer on the way.
        {"endless body", {{"status", 200}, {"stream", 64 << 20}}, 16 << 20},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QStringLiteral("case%1").arg(n++);
        m_server.serve(name, row.answer);
        auto updates = make(name);
        updates->check(true);
        ASSERT_TRUE(settle(*updates, 20000));
        EXPECT_EQ(updates->latest(), std::nullopt);
        EXPECT_EQ(updates->status(), "checkFailed");
        ASSERT_TRUE(m_server.waitForLog("done", name, 1, 15000));
        const QJsonObject done = m_server.log("done", name).front();
        EXPECT_TRUE(done["closed"].toBool()) << "the client read the whole body";
        EXPECT_LT(done["sent"].toInteger(), row.sentBelow);
    }
}

TEST_F(UpdatesTest, ASilentServerTimesOut) {
    m_server.serve("site", {{"status", 200}, {"body", manifest("1.2.3", installed + 1)}, {"stallAt", 0}});
    auto updates = make("site");
    updates->check(true);
    // The transfer timeout is 12 seconds without a byte.
    ASSERT_TRUE(settle(*updates, 25000));
    EXPECT_EQ(updates->status(), "checkFailed");
    ASSERT_TRUE(m_server.waitForLog("done", "site", 1));
    EXPECT_TRUE(m_server.log("done", "site").front()["closed"].toBool());
}

TEST_F(UpdatesTest, AClosedPortFails) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    Updates updates(&m_settings, m_clock, false, QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port)));
    updates.check(true);
    ASSERT_TRUE(settle(updates));
    EXPECT_EQ(updates.status(), "checkFailed");
}

TEST_F(UpdatesTest, AutomaticChecksRunOnceADayWhenAllowed) {
    const QDateTime now = date(m_clock.now());
    struct Row {
        const char* name;
        bool daily;
        bool preview;
        bool manual;
        QVariant stamp; // invalid: none stored
        bool runs;
    };
    const Row rows[] = {
        {"daily checks off", false, false, false, {}, false},
        {"daily checks off, manual", false, false, true, {}, true},
        {"preview launch", true, true, false, {}, false},
        {"preview launch, manual", true, true, true, {}, true},
        {"never checked", true, false, false, {}, true},
        {"23 h 59 min ago", true, false, false, date(m_clock.now() - 23h - 59min), false},
        {"24 h ago", true, false, false, date(m_clock.now() - 24h), true},
        {"an hour ahead", true, false, false, date(m_clock.now() + 1h), true},
        {"a stamp of another type", true, false, false, QString("yesterday"), true},
        {"manual, a minute after the last", true, false, true, date(m_clock.now() - 1min), true},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QStringLiteral("case%1").arg(n++);
        m_server.serve(name, newer());
        m_settings.setValue(settings_keys::dailyUpdates, row.daily);
        if (row.stamp.isValid())
            m_settings.setValue(settings_keys::lastUpdateCheck, row.stamp);
        else
            m_settings.removeKey(settings_keys::lastUpdateCheck);

        auto updates = make(name, row.preview);
        updates->check(row.manual);
        EXPECT_EQ(updates->checking(), row.runs);
        EXPECT_EQ(m_settings.value(settings_keys::lastUpdateCheck), row.runs ? QVariant(now) : row.stamp);
        ASSERT_TRUE(settle(*updates));
        EXPECT_EQ(updates->latest().has_value(), row.runs);
        if (!row.runs) {
            // Nothing went out: the next request the server sees is this manual one.
            updates->check(true);
            ASSERT_TRUE(settle(*updates));
        }
        EXPECT_EQ(received(name), 1);
    }
}

TEST_F(UpdatesTest, AnAnswerArrivingAfterDailyChecksWereSwitchedOffIsDiscarded) {
    QJsonObject held = newer();
    held["gate"] = "go";
    m_server.serve("site", held);
    m_settings.setValue(settings_keys::dailyUpdates, true);
    auto updates = make("site");
    updates->check(false);
    ASSERT_TRUE(m_server.waitForLog("received", "site", 1));
    m_settings.setValue(settings_keys::dailyUpdates, false);
    m_server.open("go");
    ASSERT_TRUE(settle(*updates));
    ASSERT_TRUE(m_server.waitForLog("done", "site", 1));
    EXPECT_EQ(updates->latest(), std::nullopt);
    EXPECT_EQ(updates->status(), "");
}

TEST_F(UpdatesTest, AutomaticFailuresAreSilentAndManualOnesShowUntilTheNextAnswer) {
    m_settings.setValue(settings_keys::dailyUpdates, true);
    m_server.serve("site", newer());
    auto updates = make("site");
    updates->check(true);
    ASSERT_TRUE(settle(*updates));
    ASSERT_EQ(updates->latest(), (Release{"1.2.3", installed + 1}));
    // The package of that release, as the package build names it, beside the manifest.
    QUrl package = updates->manifestUrl();
    package.setPath(package.path().replace(QStringLiteral("release.json"),
                                           QStringLiteral("keyglide_1.2.3_" KEYGLIDE_PACKAGE_ARCH ".deb")));
    EXPECT_EQ(updates->downloadUrl(), package);

    m_server.serve("site", answer(404));
    m_clock.advance(24 * 3600 * 1000);
    updates->check(false);
    ASSERT_TRUE(updates->checking());
    ASSERT_TRUE(settle(*updates));
    EXPECT_EQ(updates->latest(), (Release{"1.2.3", installed + 1}));
    EXPECT_EQ(updates->status(), "");

    updates->check(true);
    ASSERT_TRUE(settle(*updates));
    EXPECT_EQ(updates->latest(), (Release{"1.2.3", installed + 1}));
    EXPECT_EQ(updates->status(), "checkFailed");

    m_server.serve("site", answer(200, manifest("1.2.3", installed)));
    updates->check(true);
    ASSERT_TRUE(settle(*updates));
    EXPECT_EQ(updates->latest(), std::nullopt);
    EXPECT_EQ(updates->status(), "currentVersion");
    EXPECT_EQ(received("site"), 4);
}

TEST_F(UpdatesTest, CallsWhileACheckRunsMakeNoSecondRequest) {
    QJsonObject held = newer();
    held["gate"] = "go";
    m_server.serve("site", held);
    m_settings.setValue(settings_keys::dailyUpdates, true);
    auto updates = make("site");
    QList<bool> seen;
    QObject::connect(updates.get(), &Updates::changed, [&] { seen << updates->checking(); });
    updates->check(true);
    const QVariant stamp = m_settings.value(settings_keys::lastUpdateCheck);
    m_clock.advance(60'000);
    updates->check(true);
    updates->check(false);
    EXPECT_EQ(m_settings.value(settings_keys::lastUpdateCheck), stamp);
    ASSERT_TRUE(m_server.waitForLog("received", "site", 1));
    m_server.open("go");
    ASSERT_TRUE(settle(*updates));
    EXPECT_EQ(received("site"), 1);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.front());
    EXPECT_FALSE(seen.back());
    EXPECT_TRUE(updates->latest().has_value());
}

TEST(UpdatesBuild, InstalledBuildIsASignedDecimalInteger) {
    struct Row {
        const char* text;
        std::optional<int64_t> build;
    };
    const Row rows[] = {
        {"120", 120},
        {"+7", 7},
        {"-3", -3},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"0x1F", std::nullopt},
        {"١٢", std::nullopt}, // Arabic-Indic digits
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Updates::parseBuild(QString::fromUtf8(row.text)), row.build);
    }
}

TEST(UpdatesBuild, EndpointsLieOnTheSite) {
    Settings settings(QStringLiteral("/nonexistent/Keyglide.conf"));
    const ManualClock clock;
    Updates shipped(&settings, clock, false);
    EXPECT_EQ(shipped.manifestUrl(), QUrl("https://" KEYGLIDE_SITE "/release.json"));
    // Before a check has found a newer release, the download is the site itself.
    EXPECT_EQ(shipped.downloadUrl(), QUrl("https://" KEYGLIDE_SITE));
    Updates local(&settings, clock, false, QUrl("https://127.0.0.1:8443/prefix/"));
    EXPECT_EQ(local.manifestUrl(), QUrl("https://127.0.0.1:8443/prefix/release.json"));
}

} // namespace
} // namespace keyglide
