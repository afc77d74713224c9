// The snapshot's derived texts: the comparison with the reference speed and the default caption.
#include "ui/snapshot.h"

#include "ui/links.h"
#include "ui/texts.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <limits>

using namespace keyglide;

namespace {

class SnapshotTexts : public ::testing::Test {
protected:
    SnapshotTexts() { setSystemLanguagesForTesting(QStringList{QStringLiteral("en-US")}); }
    ~SnapshotTexts() override { setSystemLanguagesForTesting(std::nullopt); }
};

Snapshot day() {
    Snapshot s;
    s.title = QStringLiteral("Mar 5");
    s.headline = QStringLiteral("1,234");
    s.label = QStringLiteral("words");
    s.metrics = {{QStringLiteral("57"), QStringLiteral("WPM")},
                 {QStringLiteral("23.5"), QStringLiteral("min")},
                 {QStringLiteral("4%"), QStringLiteral("corrections")}};
    s.bars = {0, 3, 10};
    return s;
}

} // namespace

TEST_F(SnapshotTexts, ComparisonAgainstTheReferenceSpeed) {
    struct Row {
        const char* name;
        std::optional<int64_t> speed;
        const char* expected;
    };
    const Row rows[] = {
        {"no speed, no comparison", std::nullopt, ""},
        {"above carries a plus", 64, "+12 WPM · average typist 52 WPM"},
        {"equal is a bare zero", 52, "0 WPM · average typist 52 WPM"},
        {"below carries its minus", 40, "-12 WPM · average typist 52 WPM"},
        {"zero is the whole reference below", 0, "-52 WPM · average typist 52 WPM"},
        {"no grouping", 12052, "+12000 WPM · average typist 52 WPM"},
        {"largest speed", std::numeric_limits<int64_t>::max(),
         "+9223372036854775755 WPM · average typist 52 WPM"},
        {"smallest speed does not overflow", std::numeric_limits<int64_t>::min(),
         "-9223372036854775860 WPM · average typist 52 WPM"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Snapshot s = day();
        s.speed = row.speed;
        EXPECT_EQ(s.comparison(), QString::fromUtf8(row.expected));
    }
}

TEST_F(SnapshotTexts, ComparisonNamesTheReferenceInTheInterfaceLanguage) {
    setSystemLanguagesForTesting(QStringList{QStringLiteral("de-DE")});
    Snapshot s = day();
    s.speed = 60;
    EXPECT_EQ(s.comparison(), QStringLiteral("+8 WPM · Durchschnitt 52 WPM"));
}

TEST_F(SnapshotTexts, ShareTextHasFourLinesWithoutSpeedAndSixWithIt) {
    const QString host = siteHost();
    ASSERT_FALSE(host.isEmpty());
    Snapshot s = day();
    EXPECT_EQ(s.shareText(),
              QStringLiteral("Keyglide · Mar 5\n1,234 words\n57 WPM · 23.5 min · 4% corrections\n") + host +
                  QStringLiteral(" #Keyglide"));

    s.speed = 57;
    EXPECT_EQ(s.shareText(),
              QStringLiteral("Keyglide · Mar 5\n1,234 words\n57 WPM · 23.5 min · 4% corrections\n"
                             "+5 WPM · average typist 52 WPM\n"
                             "Measured during everyday work, in all apps.\n") +
                  host + QStringLiteral(" #Keyglide"));

    s.trainer = true;
    const QStringList lines = s.shareText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[4], QStringLiteral("Measured in a Keyglide typing test."));
}

TEST_F(SnapshotTexts, ShareTextKeepsAnEmptyMetricsLineAndTheTitleAsGiven) {
    Snapshot s = day();
    s.title = QStringLiteral("Demo · Last 7 days");
    s.metrics.clear();
    const QStringList lines = s.shareText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Keyglide · Demo · Last 7 days"));
    EXPECT_EQ(lines[2], QString());
    EXPECT_FALSE(s.shareText().endsWith(QLatin1Char('\n')));
}

TEST_F(SnapshotTexts, EverySnapshotBuiltHasItsOwnRandomIdAndCopiesKeepIt) {
    const Snapshot a = day();
    const Snapshot b = day();
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.id.version(), QUuid::Random);
    const Snapshot copy = a;
    EXPECT_EQ(copy.id, a.id);
}
