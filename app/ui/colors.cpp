#include "colors.h"

namespace keyglide {

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor accent(const QPalette& palette) {
    return accent(isDark(palette));
}

QColor accent(bool dark) {
    return dark ? QColor::fromRgbF(0.36f, 0.85f, 0.78f) : QColor::fromRgbF(0.01f, 0.42f, 0.39f);
}

QColor textShade(const QPalette& palette, float share) {
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    return QColor::fromRgbF(text.redF() * share + window.redF() * (1 - share),
                            text.greenF() * share + window.greenF() * (1 - share),
                            text.blueF() * share + window.blueF() * (1 - share));
}

QColor secondaryText(const QPalette& palette) {
    return textShade(palette, 0.62f);
}

} // namespace keyglide
