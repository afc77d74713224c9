#include "share_actions.h"

#include "score_card.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace keyglide {

qreal previewScale(bool tall) {
    return tall ? 0.42 : 0.62;
}

QSize previewFrame(bool tall) {
    return tall ? QSize(335, 404) : QSize(335, 335);
}

QString defaultFileName() {
    return QStringLiteral("Keyglide.png");
}

QString proposedSavePath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return QDir(folder).filePath(defaultFileName());
}

QString pngFilter() {
    return QStringLiteral("PNG (*.png)");
}

namespace {

QString failureReason(const QSaveFile& file, const QString& path) {
    if (file.error() == QFileDevice::ResourceError) return QStringLiteral("saveNoRoom");
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (file.error() == QFileDevice::PermissionsError || (folder.isDir() && !folder.isWritable()) ||
        (QFileInfo::exists(path) && !QFileInfo(path).isWritable()))
        return QStringLiteral("saveDenied");
    return QStringLiteral("saveElsewhere");
}

} // namespace

std::optional<QString> saveCard(const Snapshot& result, bool tall, const QString& path, QString* reason) {
    if (path.isEmpty()) return std::nullopt;
    const QString failed = QStringLiteral("saveFailed");
    if (reason) reason->clear();
    const std::optional<QByteArray> png = renderPNG(result, tall);
    if (!png) return failed;
    // Written beside the target and renamed over it, so that a failure leaves the old file whole.
    QSaveFile file(path);
    const auto fail = [&] {
        if (reason) *reason = failureReason(file, path);
        return failed;
    };
    if (!file.open(QIODevice::WriteOnly)) return fail();
    if (file.write(*png) != png->size()) {
        const QString why = failureReason(file, path);
        file.cancelWriting();
        file.commit();
        if (reason) *reason = why;
        return failed;
    }
    if (!file.commit()) return fail();
    return QStringLiteral("saved");
}

std::optional<QString> copyCaption(QClipboard* clipboard, const QString& caption) {
    if (!clipboard) return std::nullopt;
    clipboard->clear();
    clipboard->setText(caption);
    // The clipboard reports nothing; it took the text when it gives it back.
    if (clipboard->text() != caption) return std::nullopt;
    return QStringLiteral("copied");
}

bool showsCitation(const Snapshot& result) {
    return result.speed.has_value();
}

} // namespace keyglide
