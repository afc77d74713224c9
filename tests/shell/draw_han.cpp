// Draws Han characters in the application font that the interface language gives, for
// han_forms_test: draw_han OUT.png SETTINGS-FILE [LANGUAGE]. The language is stored as the user's
// choice when given; otherwise the interface follows the system locale of the environment.
#include "platform/settings.h"
#include "ui/texts.h"

#include <QApplication>
#include <QImage>
#include <QLabel>

using namespace keyglide;

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Settings settings(QString::fromLocal8Bit(argv[2]));
    if (argc > 3) settings.setValue(settings_keys::language, QString::fromLocal8Bit(argv[3]));
    setLanguageSettings(&settings);
    applyInterfaceLanguage();
    // Characters whose Chinese and Japanese forms differ.
    QLabel label(QStringLiteral("今 直 骨 角 写"));
    QFont font = label.font();
    font.setPixelSize(40);
    label.setFont(font);
    label.resize(320, 70);
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    label.render(&image);
    return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
