// Symbols: every name the views use has a drawing, drawn in the colour asked for, and the icon
// follows the palette where the desktop theme has none.
#include "ui/colors.h"
#include "ui/format.h"
#include "ui/symbols.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

using namespace keyglide;

namespace {

// The names the windows ask for: status, popover, dashboard, preferences, report, trainer,
// welcome, sharing, and the brand image.
const char* const usedNames[] = {
    "pencil",
    "pause.circle",
    "shield",
    "lock",
    "exclamationmark.triangle",
    "gearshape",
    "power",
    "chart.bar",
    "keyboard",
    "timer",
    "arrow.down.circle.fill",
    "xmark",
    "chevron.left",
    "chevron.right",
    "checkmark.shield",
    "tray",
    "info.circle",
    "checkmark.seal.fill",
    "checkmark.circle.fill",
    "medal",
    "flame",
    "chart.bar.xaxis",
    "hand.raised.fill",
    "square.and.arrow.up",
    "arrow.down.doc",
    "feather",
};

// The colour of the image's most opaque pixel and how many pixels it covers.
std::pair<QColor, int> ink(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QRgb strongest = 0;
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) > 0) ++covered;
            if (qAlpha(pixel) > qAlpha(strongest)) strongest = pixel;
        }
    return {QColor::fromRgb(qRed(strongest), qGreen(strongest), qBlue(strongest)), covered};
}

class PaletteScope {
public:
    explicit PaletteScope(const QPalette& palette) : m_old(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~PaletteScope() { QApplication::setPalette(m_old); }

private:
    QPalette m_old;
};

} // namespace

TEST(Symbols, EveryNameTheViewsUseHasADrawingInTheColourAskedFor) {
    const QStringList known = symbolNames();
    for (const char* name : usedNames) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(known.contains(QString::fromLatin1(name)));
        for (const QColor color : {QColor(245, 245, 245), QColor(30, 30, 30), accent(true)}) {
            const QPixmap pixmap = symbolPixmap(QString::fromLatin1(name), 24, color, 2.0);
            ASSERT_FALSE(pixmap.isNull());
            EXPECT_EQ(pixmap.size(), QSize(48, 48));
            EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
            const auto [shade, covered] = ink(pixmap.toImage());
            EXPECT_GT(covered, 48 * 48 / 20);
            EXPECT_LT(covered, 48 * 48);
            EXPECT_EQ(shade.rgb(), color.rgb());
        }
    }
    for (const char* status : {"error", "paused", "protected", "setup", "tracking"})
        EXPECT_TRUE(known.contains(statusIcon(QString::fromLatin1(status)))) << status;
}

TEST(Symbols, ThemeNamesAreFreedesktopNames) {
    EXPECT_EQ(themeIconName("exclamationmark.triangle"), "dialog-warning");
    EXPECT_EQ(themeIconName("chevron.left"), "go-previous");
    EXPECT_EQ(themeIconName("feather"), ""); // the brand is always ours
    for (const QString& name : symbolNames()) {
        const QString theme = themeIconName(name);
        EXPECT_FALSE(theme.contains('.') || theme.contains(' ')) << theme.toStdString();
    }
}

TEST(Symbols, TheBundledIconTakesThePalettesTextColour) {
    for (const QColor text : {QColor(Qt::white), QColor(20, 20, 20)}) {
        QPalette palette;
        palette.setColor(QPalette::Window,
                         text.lightness() > 128 ? QColor(40, 40, 40) : QColor(240, 240, 240));
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
        PaletteScope scope(palette);
        // "medal" has no theme stand-in, so this is always the bundled drawing.
        const QIcon icon = symbol("medal");
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(ink(icon.pixmap(22).toImage()).first, text);
        EXPECT_EQ(ink(icon.pixmap(QSize(22, 22), QIcon::Disabled).toImage()).first, QColor(128, 128, 128));

        // Painted into a painter, too (as buttons do).
        QImage canvas(32, 32, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        icon.paint(&painter, QRect(4, 4, 24, 24));
        painter.end();
        EXPECT_EQ(ink(canvas).first, text);
    }
}

TEST(Symbols, UnknownNamesGiveNothing) {
    EXPECT_TRUE(symbol("no.such.symbol").isNull());
    EXPECT_TRUE(symbolPixmap("no.such.symbol", 16, Qt::black).isNull());
    EXPECT_TRUE(symbolPixmap("pencil", 0, Qt::black).isNull());
}

TEST(Symbols, TurnedDrawingsStayInsideTheirSquare) {
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    paintSymbol(painter, "feather", QRectF(10, 10, 20, 20), Qt::black, 45);
    painter.end();
    int outside = 0, inside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool in = x >= 10 && x < 30 && y >= 10 && y < 30;
            (in ? inside : outside) += qAlpha(canvas.pixel(x, y)) > 0;
        }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}
