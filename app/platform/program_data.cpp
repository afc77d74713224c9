#include "program_data.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace keyglide {

QString programDataPath(const QString& relative) {
    if (!QCoreApplication::instance()) return {};
    const QString program = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    QStringList candidates{program + QStringLiteral("/../share/keyglide/") + relative};
    const QString build = QFileInfo(QStringLiteral(KEYGLIDE_BUILD_DIR)).canonicalFilePath();
    if (!build.isEmpty() && (program == build || program.startsWith(build + QLatin1Char('/'))))
        // What the build makes (the GNOME Shell extension's forms), then the sources as they are.
        candidates << QStringLiteral(KEYGLIDE_BUILD_DIR "/share/keyglide/") + relative
                   << QStringLiteral(KEYGLIDE_RESOURCES_DIR "/") + relative;
    for (const QString& path : candidates) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (canonical.isEmpty()) continue;
        struct stat info {};
        if (::stat(QFile::encodeName(canonical).constData(), &info) == 0 &&
            (info.st_uid == 0 || info.st_uid == ::geteuid()))
            return canonical;
    }
    return {};
}

} // namespace keyglide
