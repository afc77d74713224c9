// The status item's label: what it shows for every status and "menu" value, over a real monitor
// across midnight, and the picture drawn for the tray.
#include "reports/menu_label.h"

#include "fixture.h"
#include "ui/format.h"
#include "ui/texts.h"

#include <QLocale>
#include <QPainter>

#include <cmath>

using namespace keyglide;

namespace {

struct Row {
    const char* name;
    const char* status;
    std::optional<int64_t> live;
    int64_t menu;
    MenuLabel label;
};

MenuLabel feather(const char* text, const char* figure) {
    return MenuLabel{true, QString(), QString::fromUtf8(text), QString::fromUtf8(figure), QString()};
}
MenuLabel alone(const char* symbol) {
    return MenuLabel{false, QString::fromLatin1(symbol), QString(), QString(), QString()};
}

class LabelTest : public test::MonitorTest {
public:
    LabelTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~LabelTest() override { QLocale::setDefault(m_locale); }

private:
    QLocale m_locale;
};

} // namespace

TEST_F(LabelTest, EveryStatusAndMenuValue) {
    const glide::Stats today(12345, 60000, 70000, 3'600'000);
    const Row rows[] = {
        {"live speed", "tracking", 57, 0, feather("57 WPM", "57")},
        {"no live speed yet", "idle", std::nullopt, 0, feather("— WPM", "—")},
        {"idle keeps the last speed", "idle", 42, 0, feather("42 WPM", "42")},
        {"a speed past a thousand", "tracking", 1200, 0, feather("1,200 WPM", "1.2k")},
        {"today's words, grouped", "tracking", 57, 1, feather("12,345", "12k")},
        {"words while idle", "idle", std::nullopt, 1, feather("12,345", "12k")},
        {"image only", "tracking", 57, 2, feather("", "")},
        {"any other value counts words", "tracking", 57, 7, feather("12,345", "12k")},
        {"negative counts words too", "idle", 57, -1, feather("12,345", "12k")},
        {"paused", "paused", 57, 0, alone("pause.circle")},
        {"paused whatever menu holds", "paused", 57, 1, alone("pause.circle")},
        {"paused, image only", "paused", 57, 2, alone("pause.circle")},
        {"before setup", "setup", std::nullopt, 0, alone("lock")},
        {"password prompt", "protected", std::nullopt, 1, alone("shield")},
        {"a desktop that hides the focus", "unseen", 57, 0, alone("exclamationmark.triangle")},
        {"storage failed", "error", 57, 0, alone("exclamationmark.triangle")},
        {"input lost", "interrupted", std::nullopt, 2, alone("exclamationmark.triangle")},
        {"an unknown word", "starting", std::nullopt, 0, alone("pencil")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const MenuLabel label = menuLabel(QString::fromLatin1(row.status), row.live, today, row.menu);
        EXPECT_EQ(label.feather, row.label.feather);
        EXPECT_EQ(label.symbol, row.label.symbol);
        EXPECT_EQ(label.text, row.label.text);
        EXPECT_EQ(label.figure, row.label.figure);
    }
}

TEST_F(LabelTest, TooltipNamesTheProductAndTheTextOrTheStatus) {
    EXPECT_EQ(menuToolTip("tracking", feather("57 WPM", "57")), "Keyglide · 57 WPM");
    EXPECT_EQ(menuToolTip("tracking", feather("", "")), "Keyglide · " + localized("tracking"));
    EXPECT_EQ(menuToolTip("paused", alone("pause.circle")), "Keyglide · " + localized("paused"));
}

TEST_F(LabelTest, CompactCountsFitFourCharacters) {
    const std::pair<int64_t, const char*> rows[] = {
        {0, "0"},          {999, "999"},        {1000, "1k"},        {1099, "1k"},
        {1250, "1.2k"},    {9999, "9.9k"},      {10'000, "10k"},     {999'999, "999k"},
        {1'000'000, "1M"}, {2'560'000, "2.5M"}, {42'000'000, "42M"},
    };
    for (const auto& [count, text] : rows) {
        SCOPED_TRACE(count);
        EXPECT_EQ(compactCount(count), QString::fromLatin1(text));
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(compactCount(1250), "1,2k");
}

TEST_F(LabelTest, TodaysWordsFromTheMonitorEndAtMidnight) {
    markStarted();
    m_fake.clock.setWall(test::local(2024, 3, 5, 23, 59, 0));
    Monitor& m = launch();
    type("one two three four five six ");
    m.refresh();
    EXPECT_EQ(menuLabel(m, 1).text, "6");

    // Past midnight the rows of the 5th stay in the history but no longer count as today.
    m_fake.clock.advance(70'000);
    m.refresh();
    ASSERT_EQ(test::sumOf(m.rows(), "2024-03-05").words, 6);
    EXPECT_EQ(menuLabel(m, 1).text, "0");
    type("seven eight ");
    m.refresh();
    EXPECT_EQ(menuLabel(m, 1).text, "2");
    EXPECT_EQ(menuLabel(m, 2), feather("", ""));
}

TEST_F(LabelTest, TheLiveSpeedFromTheMonitor) {
    markStarted();
    Monitor& m = launch();
    EXPECT_EQ(menuLabel(m, 0).text, "— WPM");
    // 60 characters over six seconds of typing: 120 words a minute.
    type(std::string(60, 'a'));
    m.refresh();
    ASSERT_TRUE(m.live().has_value());
    EXPECT_EQ(menuLabel(m, 0).text, speedText(m.live()) + " WPM");
    m.setPaused(true);
    EXPECT_EQ(menuLabel(m, 0), alone("pause.circle"));
}

TEST(TrayIcon, IsTheRequestedSizeAndShowsItsFigure) {
    const auto covered = [](const QImage& image) {
        int pixels = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) pixels += qAlpha(image.pixel(x, y)) > 0;
        return pixels;
    };
    for (const int size : {22, 32}) {
        for (const qreal dpr : {1.0, 2.0}) {
            SCOPED_TRACE(size * dpr);
            const QImage image = paintTrayIcon(feather("42 WPM", "42"), size, dpr, true);
            EXPECT_EQ(image.size(), QSize(size * dpr, size * dpr));
            EXPECT_EQ(image.devicePixelRatio(), dpr);
            EXPECT_GT(covered(image), image.width() * image.height() / 10);
            EXPECT_NE(image, paintTrayIcon(feather("57 WPM", "57"), size, dpr, true));
            EXPECT_NE(image, paintTrayIcon(feather("42 WPM", "42"), size, dpr, false));
            EXPECT_NE(image, paintTrayIcon(feather("", ""), size, dpr, true));
            const QImage paused = paintTrayIcon(alone("pause.circle"), size, dpr, true);
            EXPECT_GT(covered(paused), 0);
            EXPECT_NE(paused, paintTrayIcon(alone("lock"), size, dpr, true));
        }
    }
}

namespace {

// Relative luminance of an sRGB colour, and the contrast ratio of two luminances.
double luminance(QRgb rgb) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}
double contrast(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// How well the marks stand out on a panel: the icon laid on the panel's colour, then the contrast
// ratio between the mean luminance of the marks' pixels (those they cover at least half) and that
// of their rim (the pixels they leave bare next to a mark). At these
// sizes that is what the eye reads; a figure lost against the panel scores near 1.
double markContrast(const QImage& marks, const QImage& icon, const QColor& panel) {
    QImage shown(icon.size(), QImage::Format_ARGB32);
    shown.fill(panel);
    QPainter painter(&shown);
    QImage pixels = icon;
    pixels.setDevicePixelRatio(1); // pixel for pixel
    painter.drawImage(QPoint(0, 0), pixels);
    painter.end();
    const auto cover = [&](int x, int y) { return qAlpha(marks.pixel(x, y)) / 255.0; };
    double inside = 0, around = 0;
    int in = 0, out = 0;
    for (int y = 0; y < marks.height(); ++y)
        for (int x = 0; x < marks.width(); ++x) {
            const double c = cover(x, y);
            if (c >= 0.5) {
                inside += luminance(shown.pixel(x, y));
                ++in;
                continue;
            }
            if (c > 0.1) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = marks.rect().contains(x + dx, y + dy) && cover(x + dx, y + dy) >= 0.5;
            if (!near) continue;
            around += luminance(shown.pixel(x, y));
            ++out;
        }
    if (!in || !out) return 1.0;
    return contrast(inside / in, around / out);
}

} // namespace

TEST(TrayIcon, ReadsOnADarkAndOnALightPanelWhicheverThePanelWasTakenFor) {
    const QColor panels[] = {QColor(0x2b, 0x2b, 0x2b), QColor(0x16, 0x1a, 0x1d), QColor(0xf0, 0xf0, 0xf0),
                             QColor(0xd6, 0xd6, 0xd6)};
    const MenuLabel labels[] = {feather("223 WPM", "223"), feather("1,234", "1.2k"),
                                feather("", ""),           alone("lock"),
                                alone("pause.circle"),     alone("exclamationmark.triangle")};
    for (const MenuLabel& label : labels)
        for (const int size : {22, 24, 32})
            for (const qreal dpr : {1.0, 2.0})
                for (const bool guess : {true, false})
                    for (const QColor& panel : panels) {
                        SCOPED_TRACE(QStringLiteral("%1 at %2 px × %3, drawn for a %4 panel, on %5")
                                         .arg(label.figure.isEmpty() ? label.symbol : label.figure)
                                         .arg(size)
                                         .arg(dpr)
                                         .arg(guess ? "dark" : "light", panel.name())
                                         .toStdString());
                        const QImage marks = paintTrayMarks(label, size, dpr, guess);
                        const double ratio =
                            markContrast(marks, paintTrayIcon(label, size, dpr, guess), panel);
                        EXPECT_GE(ratio, 3.0);
                        // Without the rim, only the panel it was drawn for shows the marks.
                        const bool meant = guess == (panel.lightnessF() < 0.5);
                        if (!meant) {
                            EXPECT_LT(markContrast(marks, marks, panel), 3.0) << "the case is a real one";
                        }
                    }
}

TEST(TrayPanel, PlasmasPanelFollowsThePaletteOthersAreTakenForDark) {
    struct Row {
        const char* desktops;
        qreal lightness;
        bool dark;
    };
    const Row rows[] = {
        {"KDE", 0.94, false}, {"KDE", 0.2, true},         {"GNOME", 0.94, true}, {"ubuntu:GNOME", 0.94, true},
        {"XFCE", 0.94, true}, {"X-Cinnamon", 0.94, true}, {"", 0.94, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.desktops);
        EXPECT_EQ(panelLooksDark(QString::fromLatin1(row.desktops), row.lightness), row.dark);
    }
}
