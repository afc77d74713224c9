#include "silent_messages.h"

#include <QRegularExpression>
#include <QtGlobal>

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace keyglide {

namespace {

// The last few messages: a platform failure is explained by the ones just before it.
constexpr qsizetype kept = 8;
std::mutex seenLock;
QStringList seen;
bool quiet = true;
QtMessageHandler previous = nullptr;

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        QStringList earlier;
        {
            std::lock_guard<std::mutex> lock(seenLock);
            earlier = seen;
        }
        const QString line =
            platformFailureLine(earlier, message, qEnvironmentVariableIsSet("WAYLAND_DISPLAY"));
        const QByteArray text =
            QStringLiteral("keyglide: %1\n").arg(line.isEmpty() ? message : line).toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        std::fflush(stderr);
        // Nothing to debug in a missing plugin: an ordinary failure, not a crash. Anything else
        // goes on to Qt's abort.
        if (!line.isEmpty()) ::_exit(1);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(seenLock);
        seen << message;
        if (seen.size() > kept) seen.removeFirst();
    }
    if (!quiet && previous) previous(type, context, message);
}

void install(bool silent) {
    quiet = silent;
    QtMessageHandler old = qInstallMessageHandler(handle);
    if (old != handle) previous = old;
}

// The Debian package that holds a platform plugin of Qt 6.
QString packageOf(const QString& platform) {
    if (platform.startsWith(QLatin1String("wayland"))) return QStringLiteral("qt6-wayland");
    return QStringLiteral("libqt6gui6");
}

} // namespace

void silenceQtMessages() {
    install(true);
}

void reportQtFailures() {
    install(false);
}

QString platformFailureLine(const QStringList& earlier, const QString& fatal, bool waylandSession) {
    if (!fatal.contains(QLatin1String("no Qt platform plugin could be initialized"))) return {};
    static const QRegularExpression missing(
        QStringLiteral("Could not find the Qt platform plugin \"([^\"]*)\""));
    static const QRegularExpression broken(
        QStringLiteral("Could not load the Qt platform plugin \"([^\"]*)\".*even though it was found"));
    static const QRegularExpression available(QStringLiteral("Available platform plugins are: ([^\\n]*)\\."));
    QStringList reasons;
    QString why; // what Qt said just before a plugin that was found failed
    for (const QString& message : earlier) {
        if (const auto m = missing.match(message); m.hasMatch()) {
            const QString name = m.captured(1);
            if (name.startsWith(QLatin1String("wayland")) || name == QLatin1String("xcb"))
                reasons << QStringLiteral(
                               "Qt's \"%1\" platform plugin is not installed (Debian: apt install %2)")
                               .arg(name, packageOf(name));
            else
                reasons << QStringLiteral("Qt has no platform plugin \"%1\"").arg(name);
            why.clear();
        } else if (const auto b = broken.match(message); b.hasMatch()) {
            const QString name = b.captured(1);
            reasons
                << (why.isEmpty()
                        ? QStringLiteral("Qt's \"%1\" platform plugin could not start").arg(name)
                        : QStringLiteral("Qt's \"%1\" platform plugin could not start: %2").arg(name, why));
            why.clear();
        } else {
            why = message.trimmed();
        }
    }
    const auto a = available.match(fatal);
    const QStringList installed = a.hasMatch() ? a.captured(1).split(QStringLiteral(", ")) : QStringList();
    // Without Xwayland the X11 plugin has no display to open: the Wayland one is what is missing.
    if (waylandSession && !installed.contains(QLatin1String("wayland")) &&
        !reasons.join(QString()).contains(QLatin1String("\"wayland")))
        reasons << QStringLiteral(
                       "Qt's \"wayland\" platform plugin is not installed (Debian: apt install %1)")
                       .arg(packageOf(QStringLiteral("wayland")));
    if (reasons.isEmpty()) reasons << QStringLiteral("Qt could not load a platform plugin");
    QString line =
        QStringLiteral("cannot open a window. ") + reasons.join(QLatin1String("; ")) + QLatin1Char('.');
    if (!installed.isEmpty())
        line += QStringLiteral(" Installed platforms: %1; QT_QPA_PLATFORM chooses one.")
                    .arg(installed.join(QStringLiteral(", ")));
    return line;
}

} // namespace keyglide
