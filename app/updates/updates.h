#pragma once

#include <glide/release.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace keyglide {

class Clock;
class Settings;

// Looks for a newer build in the release manifest on the product web site: once a day when the
// user allows it ("dailyUpdates"), or at once when asked. Publishes what it found in `latest`,
// `checking` and `status`, and emits changed() on every assignment of one of them.
class Updates : public QObject {
    Q_OBJECT
public:
    // The manifest is read from `base` + "/release.json"; the program passes the product web site
    // of the build settings, tests their own server. `preview` is the "-previewOnly" launch, in
    // which only manual checks run. `clock` is the wall clock of the daily rule. `settings` and
    // `clock` must outlive this object.
    Updates(Settings* settings, const Clock& clock, bool preview, QUrl base = site(),
            QObject* parent = nullptr);
    ~Updates() override;

    // "https://" + the site host of the build settings.
    static QUrl site();
    // The build number and the version compiled in from the build settings. The build is read
    // from its text on every call; nothing when that text is not a 64-bit decimal integer.
    static std::optional<int64_t> installedBuild();
    static QString installedVersion();
    // Optional sign, then decimal digits only; nothing on anything else or on overflow.
    static std::optional<int64_t> parseBuild(const QString& text);

    QUrl manifestUrl() const { return m_manifest; }
    // The package of the newer release found, beside the manifest: the file name the package build
    // gives it ("keyglide_1.4.2_amd64.deb"); the site itself while none is known.
    QUrl downloadUrl() const;
    // "keyglide_" + version + "_" + the Debian architecture of this build + ".deb".
    static QString packageFileName(const QString& version);

    const std::optional<glide::Release>& latest() const { return m_latest; }
    bool checking() const { return m_checking; }
    // A text key: "", "currentVersion" or "checkFailed".
    const QString& status() const { return m_status; }

    // Starts a check unless one is running; `manual` for the user's "check now", false for the
    // automatic ones, which run only when daily checks are on and the last one started at least
    // a day ago. Returns before the answer arrives; the outcome is published.
    void check(bool manual);

    // For tests: authorities trusted beside the system's when the site's certificate is verified.
    void setExtraCaCertificates(QList<QSslCertificate> certificates);

signals:
    void changed();

private:
    bool due() const;
    void readBody();
    void finish();
    void fail();
    void end();
    void release();
    void setChecking(bool checking);
    void setLatest(std::optional<glide::Release> latest);
    void setStatus(const QString& status);

    Settings* m_settings;
    bool m_preview;
    QUrl m_base;
    QUrl m_manifest;
    const Clock& m_clock;
    QList<QSslCertificate> m_extraCa;

    std::optional<glide::Release> m_latest;
    bool m_checking = false;
    QString m_status;

    // The one check in flight.
    bool m_manual = false;
    QByteArray m_body;
    QPointer<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
};

} // namespace keyglide
