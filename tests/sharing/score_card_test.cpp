// The share card, read back from its PNG: size and chunks, the gradient, the bar chart's rules,
// texts that never leave the margins, the same pixels whatever the desktop, and whole cards
// against reference images in tests/data/sharing.
//
// After a deliberate change of the card, rewrite the references with
//   KEYGLIDE_UPDATE_REFERENCES=1 build/test/tests/sharing/sharing_score_card_test
// and look at the new files before committing them.
#include "sharing/score_card.h"

#include "card_fixtures.h"
#include "support.h"
#include "ui/texts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QLocale>
#include <QPalette>
#include <QStyle>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace keyglide;

namespace {

class Card : public ::testing::Test {
protected:
    Card() { setSystemLanguagesForTesting(QStringList{QStringLiteral("en-US")}); }
    ~Card() override { setSystemLanguagesForTesting(std::nullopt); }
};

QImage decoded(const Snapshot& snapshot, bool tall) {
    const std::optional<QByteArray> png = renderPNG(snapshot, tall);
    if (!png) return {};
    return QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32);
}

// The pixel under a point of the card.
QColor at(const QImage& image, QPointF point) {
    return image.pixelColor(static_cast<int>(point.x() * 2), static_cast<int>(point.y() * 2));
}

int distance(const QColor& a, const QColor& b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

QColor over(const QColor& top, double opacity, const QColor& below) {
    auto mix = [&](int t, int b) { return static_cast<int>(std::lround(t * opacity + b * (1 - opacity))); };
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()),
                  mix(top.blue(), below.blue()));
}

// A snapshot that draws only the brand and the host.
Snapshot bare() {
    Snapshot s;
    s.metrics.clear();
    return s;
}

Snapshot withBars(QList<int64_t> bars) {
    Snapshot s = bare();
    s.bars = std::move(bars);
    return s;
}

// How much of each device pixel of a row the bars cover, 0 to 1, from the green channel between
// the background (`empty`) and the mint.
std::vector<double> coverage(const QImage& image, const QImage& empty, const QRectF& chart, qreal y) {
    std::vector<double> row;
    const int py = static_cast<int>(y * 2);
    for (int px = static_cast<int>(chart.left() * 2) - 4; px < static_cast<int>(chart.right() * 2) + 4;
         ++px) {
        const double background = empty.pixelColor(px, py).green();
        const double value = image.pixelColor(px, py).green();
        row.push_back(std::clamp((value - background) / (cardMint().green() - background), 0.0, 1.0));
    }
    return row;
}

struct Runs {
    int count = 0;
    double meanGap = 0; // uncovered share between the runs, in device pixels per gap
};

Runs runsOf(const std::vector<double>& row) {
    Runs runs;
    size_t first = row.size(), last = 0;
    bool inside = false;
    for (size_t i = 0; i < row.size(); ++i) {
        const bool covered = row[i] > 0.5;
        if (covered && !inside) ++runs.count;
        if (covered) first = std::min(first, i), last = i;
        inside = covered;
    }
    if (runs.count < 2) return runs;
    double open = 0;
    for (size_t i = first; i <= last; ++i) open += 1 - row[i];
    runs.meanGap = open / (runs.count - 1);
    return runs;
}

std::vector<QByteArray> chunkTypes(const QByteArray& png) {
    std::vector<QByteArray> types;
    for (qsizetype i = 8; i + 8 <= png.size();) {
        const auto length = qFromBigEndian<quint32>(png.constData() + i);
        types.push_back(png.mid(i + 4, 4));
        i += 12 + static_cast<qsizetype>(length);
    }
    return types;
}

} // namespace

TEST_F(Card, PngIsTheCardAtTwoPixelsPerPointWithNothingButItsPixels) {
    for (bool tall : {false, true}) {
        SCOPED_TRACE(tall ? "portrait" : "square");
        const std::optional<QByteArray> png = renderPNG(cardfixtures::week(), tall);
        ASSERT_TRUE(png);
        ASSERT_TRUE(png->startsWith("\x89PNG\r\n\x1a\n"));
        const std::vector<QByteArray> types = chunkTypes(*png);
        ASSERT_GE(types.size(), 3u);
        EXPECT_EQ(types.front(), QByteArray("IHDR"));
        EXPECT_EQ(types.back(), QByteArray("IEND"));
        for (size_t i = 1; i + 1 < types.size(); ++i) EXPECT_EQ(types[i], QByteArray("IDAT"));
        EXPECT_EQ(qFromBigEndian<quint32>(png->constData() + 16), 1080u);
        EXPECT_EQ(qFromBigEndian<quint32>(png->constData() + 20), tall ? 1920u : 1080u);
        EXPECT_EQ(png->at(24), 8) << "8 bits a sample";
        EXPECT_EQ(png->at(25), 2) << "RGB, no alpha";

        // Every pixel as painted: the encoding loses nothing.
        QImage read;
        ASSERT_TRUE(read.loadFromData(*png, "PNG"));
        const QImage painted = renderImage(cardfixtures::week(), tall);
        ASSERT_EQ(read.size(), painted.size());
        EXPECT_TRUE(read.convertToFormat(QImage::Format_RGB32) ==
                    painted.convertToFormat(QImage::Format_RGB32));

        // The gradient runs from the top-left corner to the bottom-right one over the whole card.
        const QImage image = decoded(bare(), tall);
        EXPECT_LE(distance(image.pixelColor(0, 0), QColor::fromRgbF(0.06f, 0.1f, 0.14f)), 2);
        EXPECT_LE(distance(image.pixelColor(image.width() - 1, image.height() - 1),
                           QColor::fromRgbF(0.02f, 0.22f, 0.24f)),
                  2);
        EXPECT_LE(distance(image.pixelColor(image.width() / 2, image.height() / 2),
                           QColor::fromRgbF(0.04f, 0.16f, 0.19f)),
                  2);
    }
}

TEST_F(Card, BarsStandOnTheChartByTheirShareOfTheLargest) {
    const QRectF area(38, 100, 464, 78);
    struct Row {
        const char* name;
        QList<int64_t> values;
        std::vector<qreal> heights;
        std::vector<bool> full;
        qreal width;
        qreal gap;
    };
    const Row rows[] = {
        {"empty: no bars", {}, {}, {}, 0, 0},
        {"all zero: stubs, none at full opacity",
         {0, 0, 0, 0},
         {2, 2, 2, 2},
         {false, false, false, false},
         (464 - 12) / 4.0,
         4},
        {"one: full height, capped width", {1}, {78}, {true}, 36, 0},
        {"shared largest: all at full opacity", {5, 10, 10}, {39, 78, 78}, {false, true, true}, 36, 4},
        {"negative: a stub", {-3, 6}, {2, 78}, {false, true}, 36, 4},
        {"four bars are not capped",
         {1, 1, 1, 1},
         {78, 78, 78, 78},
         {true, true, true, true},
         (464 - 12) / 4.0,
         4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QList<CardBar> bars = chartBars(row.values, area);
        ASSERT_EQ(static_cast<size_t>(bars.size()), row.heights.size());
        for (qsizetype i = 0; i < bars.size(); ++i) {
            const auto at = static_cast<size_t>(i);
            EXPECT_DOUBLE_EQ(bars[i].rect.height(), row.heights[at]);
            EXPECT_DOUBLE_EQ(bars[i].rect.bottom(), area.bottom());
            EXPECT_DOUBLE_EQ(bars[i].rect.width(), row.width);
            EXPECT_EQ(bars[i].full, row.full[at]);
            if (i > 0) {
                EXPECT_DOUBLE_EQ(bars[i].rect.left() - bars[i - 1].rect.right(), row.gap);
            }
        }
        if (!bars.isEmpty()) {
            EXPECT_DOUBLE_EQ(bars.front().rect.left(), area.left());
        }
    }

    // Gaps of 4 points below 41 bars, 1 point from there on; the bars fill the row.
    for (int count : {24, 40, 41, 200}) {
        SCOPED_TRACE(count);
        const QList<CardBar> bars = chartBars(QList<int64_t>(count, 7), area);
        const qreal gap = count < 41 ? 4 : 1;
        EXPECT_NEAR(bars[1].rect.left() - bars[0].rect.right(), gap, 1e-9);
        EXPECT_NEAR(bars.back().rect.right(), area.right(), 1e-9);
    }
}

TEST_F(Card, ATrainerHourOfSamplesStillFillsTheChart) {
    // 3600 bars cannot have 1-point gaps in 464 points: they share the width without gaps.
    const QRectF area(38, 100, 464, 78);
    const QList<CardBar> bars = chartBars(QList<int64_t>(3600, 50), area);
    ASSERT_EQ(bars.size(), 3600);
    EXPECT_GT(bars.front().rect.width(), 0);
    EXPECT_NEAR(bars.back().rect.right(), area.right(), 1e-6);

    const Snapshot s = withBars(QList<int64_t>(3600, 50));
    const QImage image = decoded(s, false);
    const QImage empty = decoded(bare(), false);
    const QRectF chart = ScoreCard(s, false).chartArea();
    const std::vector<double> row = coverage(image, empty, chart, chart.center().y());
    const auto covered = std::count_if(row.begin(), row.end(), [](double c) { return c > 0.5; });
    EXPECT_GE(covered, 2 * 464 - 2);
}

TEST_F(Card, BarsArePaintedInMintFullOrAt52Percent) {
    for (bool tall : {false, true}) {
        SCOPED_TRACE(tall ? "portrait" : "square");
        const Snapshot s = withBars({5, 10, 10});
        const QImage image = decoded(s, tall);
        const QImage empty = decoded(bare(), tall);
        const QRectF chart = ScoreCard(s, tall).chartArea();
        EXPECT_DOUBLE_EQ(chart.height(), tall ? 165 : 78);
        EXPECT_DOUBLE_EQ(chart.left(), 38);
        EXPECT_DOUBLE_EQ(chart.width(), 464);
        const QList<CardBar> bars = chartBars(s.bars, chart);
        ASSERT_EQ(bars.size(), 3);
        const QPointF half(bars[0].rect.center().x(), chart.bottom() - chart.height() / 4);
        EXPECT_LE(distance(at(image, half), over(cardMint(), 0.52, at(empty, half))), 3);
        const QPointF aboveHalf(bars[0].rect.center().x(), chart.top() + chart.height() / 4);
        EXPECT_LE(distance(at(image, aboveHalf), at(empty, aboveHalf)), 1) << "the half bar is half as tall";
        for (int i : {1, 2}) {
            const QPointF top(bars[i].rect.center().x(), chart.top() + 6);
            EXPECT_LE(distance(at(image, top), cardMint()), 3) << "bar " << i;
        }
        const QPointF right(bars[2].rect.right() + 4, chart.center().y());
        EXPECT_LE(distance(at(image, right), at(empty, right)), 1) << "three bars leave the row's rest empty";
    }
}

TEST_F(Card, ZerosShowTwoPointStubs) {
    const Snapshot s = withBars({0, 0, 0, 0, 0});
    const QImage image = decoded(s, false);
    const QImage empty = decoded(bare(), false);
    const QRectF chart = ScoreCard(s, false).chartArea();
    for (const CardBar& bar : chartBars(s.bars, chart)) {
        const qreal x = bar.rect.center().x();
        const QPointF inside(x, chart.bottom() - 1);
        const QPointF above(x, chart.bottom() - 3);
        EXPECT_LE(distance(at(image, inside), over(cardMint(), 0.52, at(empty, inside))), 6);
        EXPECT_LE(distance(at(image, above), at(empty, above)), 1);
    }
}

TEST_F(Card, FewBarsAreAtMost36PointsWideAndManyHaveNarrowGaps) {
    const QImage empty = decoded(bare(), false);
    struct Row {
        const char* name;
        int count;
        int runs;
        double gapPixels;
    };
    const Row rows[] = {
        {"one bar, 36 points", 1, 1, 0},
        {"24 hours, 4-point gaps", 24, 24, 8},
        {"41 bars, 1-point gaps", 41, 41, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Snapshot s = withBars(QList<int64_t>(row.count, 3));
        const QImage image = decoded(s, false);
        const QRectF chart = ScoreCard(s, false).chartArea();
        const std::vector<double> line = coverage(image, empty, chart, chart.center().y());
        const Runs runs = runsOf(line);
        EXPECT_EQ(runs.count, row.runs);
        if (row.count == 1) {
            double covered = 0;
            for (double c : line) covered += c;
            EXPECT_NEAR(covered, 72, 1.5);
        } else {
            EXPECT_NEAR(runs.meanGap, row.gapPixels, 0.5);
        }
    }
}

TEST_F(Card, OverLongTextsShrinkThenEndInAnEllipsis) {
    const QFont font = cardFont(86, QFont::Bold, true);
    const qreal full = QFontMetricsF(font).horizontalAdvance(QStringLiteral("12,345"));
    struct Row {
        const char* name;
        QString text;
        qreal width;
        qreal minimum;
        bool shrunk;
        bool cut;
    };
    const Row rows[] = {
        {"fits", QStringLiteral("12,345"), full + 1, 0.48, false, false},
        {"a little too long: shrinks", QStringLiteral("12,345"), full * 0.8, 0.48, true, false},
        {"at the least factor: still whole", QStringLiteral("12,345"), full * 0.481, 0.48, true, false},
        {"below it: shrunk and cut", QStringLiteral("12,345"), full * 0.4, 0.48, true, true},
        {"no shrinking allowed: cut at full size", QStringLiteral("12,345"), full * 0.8, 1.0, false, true},
        {"forty digits", QString(40, QLatin1Char('9')), 464, 0.48, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FittedLine line = fitLine(row.text, font, row.width, row.minimum);
        EXPECT_LE(line.width, row.width + 1e-6);
        EXPECT_GE(line.factor, row.minimum);
        EXPECT_EQ(line.factor < 1.0, row.shrunk);
        EXPECT_EQ(line.text.endsWith(QChar(0x2026)), row.cut);
        EXPECT_EQ(line.text == row.text, !row.cut);
        if (row.shrunk && !row.cut) {
            EXPECT_NEAR(line.width, row.width, 0.5);
        }
    }
    EXPECT_EQ(fitLine(QStringLiteral("two\nlines"), font, 2000).text, QStringLiteral("two lines"));
}

TEST_F(Card, NothingIsDrawnOutsideTheMarginsOrOverTheBrand) {
    Snapshot s;
    s.title = QString(200, QLatin1Char('W'));
    s.headline = QString(40, QLatin1Char('8'));
    s.label = QString(80, QLatin1Char('M'));
    s.metrics = {{QString(30, QLatin1Char('0')), QString(60, QLatin1Char('m'))},
                 {QString(30, QLatin1Char('1')), QString(60, QLatin1Char('n'))},
                 {QString(30, QLatin1Char('2')), QString(60, QLatin1Char('o'))}};
    s.bars = QList<int64_t>(30, 9);
    s.speed = std::numeric_limits<int64_t>::max();
    const qreal brandRight =
        38 + 24 + 6 + fitLine(QStringLiteral("Keyglide"), cardFont(21, QFont::Bold), 464).width;
    for (bool tall : {false, true}) {
        SCOPED_TRACE(tall ? "portrait" : "square");
        const QImage image = decoded(s, tall);
        const QImage empty = decoded(bare(), tall);
        ASSERT_EQ(image.size(), empty.size());
        const int top = tall ? 2 * 132 : 2 * 32;
        const int bottom = image.height() - top;
        int outside = 0, overBrand = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool margin = x < 76 || x >= 1004 || y < top || y >= bottom;
                const bool brandRow =
                    y >= top && y < top + 2 * 30 && x < static_cast<int>(brandRight * 2) + 8;
                if (!margin && !brandRow) continue;
                if (distance(image.pixelColor(x, y), empty.pixelColor(x, y)) <= 1) continue;
                ++(margin ? outside : overBrand);
            }
        }
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(overBrand, 0);
    }
}

TEST_F(Card, SamePixelsWhateverTheDesktopsPaletteFontOrLocale) {
    const QImage plain = decoded(cardfixtures::week(), false);
    ASSERT_FALSE(plain.isNull());
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x22));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Text, Qt::yellow);
    for (const QPalette& p : {dark, QApplication::style()->standardPalette()}) {
        QApplication::setPalette(p);
        EXPECT_EQ(decoded(cardfixtures::week(), false), plain);
    }
    QApplication::setFont(QFont(QStringLiteral("DejaVu Serif"), 19));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(decoded(cardfixtures::week(), false), plain);

    QLocale::setDefault(QLocale::c());
    QApplication::setFont(font);
    QApplication::setPalette(palette);
}

TEST_F(Card, WholeCardsMatchTheirReferences) {
    struct Row {
        const char* name;
        Snapshot snapshot;
        bool tall;
    };
    const Row rows[] = {
        {"week-square", cardfixtures::week(), false},  {"week-portrait", cardfixtures::week(), true},
        {"day-square", cardfixtures::day(), false},    {"test-square", cardfixtures::test(), false},
        {"test-portrait", cardfixtures::test(), true},
    };
    const bool update = qEnvironmentVariableIntValue("KEYGLIDE_UPDATE_REFERENCES") == 1;
    const QString folder = QString::fromStdString(testsupport::dataPath("sharing"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<QByteArray> png = renderPNG(row.snapshot, row.tall);
        ASSERT_TRUE(png);
        const QString path = folder + QStringLiteral("/card-%1.png").arg(QString::fromLatin1(row.name));
        if (update) {
            QDir().mkpath(folder);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*png);
            continue;
        }
        const QImage expected = QImage(path).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(expected.isNull())
            << "no reference at " << path.toStdString() << " (KEYGLIDE_UPDATE_REFERENCES=1 writes it)";
        const QImage actual = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(actual.size(), expected.size());
        // Font rasterisers may differ by a shade at edges; a moved or missing item differs by far more.
        qint64 far = 0, total = 0;
        for (int y = 0; y < actual.height(); ++y) {
            for (int x = 0; x < actual.width(); ++x) {
                const int d = distance(actual.pixelColor(x, y), expected.pixelColor(x, y));
                total += d;
                if (d > 24) ++far;
            }
        }
        const double pixels = static_cast<double>(actual.width()) * actual.height();
        if (far > pixels * 0.001 || static_cast<double>(total) / pixels > 0.5) {
            const QString written = QDir::temp().filePath(QStringLiteral("card-%1-actual.png").arg(row.name));
            actual.save(written);
            ADD_FAILURE() << far << " pixels differ by more than 24, mean difference "
                          << static_cast<double>(total) / pixels
                          << "; this render: " << written.toStdString();
        }
    }
}
