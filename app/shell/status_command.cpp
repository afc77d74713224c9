#include "status_command.h"

#include "bus_object.h"
#include "menu_label.h"
#include "platform/settings.h"
#include "texts.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

#include <cstdio>

namespace keyglide {

int statusCommand(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Settings settings;
    setLanguageSettings(&settings);
    QDBusInterface object(QString::fromLatin1(BusObject::service), QString::fromLatin1(BusObject::path),
                          QString::fromLatin1(BusObject::interface), QDBusConnection::sessionBus());
    const QVariant status = object.isValid() ? object.property("Status") : QVariant();
    if (!status.isValid()) {
        std::fputs("Keyglide is not running.\n", stderr);
        return 1;
    }
    const QString word = status.toString();
    const qlonglong live = object.property("Live").toLongLong();
    glide::Stats today;
    today.words = object.property("TodayWords").toLongLong();
    today.ms = object.property("TodayActiveMs").toLongLong();
    const MenuLabel label = menuLabel(word, live >= 0 ? std::optional<int64_t>(live) : std::nullopt, today,
                                      settings.integer(QStringLiteral("menu"), 0));
    QString line = panelText(word, label);
    // The switch itself, as it was given: software typing counts in this process.
    if (object.property("SyntheticInput").toBool()) line += QStringLiteral(" (-allowSynthetic)");
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    setLanguageSettings(nullptr);
    return 0;
}

} // namespace keyglide
