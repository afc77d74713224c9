#include "updates.h"

#include "platform/platform.h"
#include "platform/settings.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>

#include <charconv>
#include <chrono>
#include <string>

namespace keyglide {
namespace {

// The manifest is a few dozen bytes; anything past this is not a manifest, and is not read.
constexpr qint64 maxManifestBytes = 4095;
constexpr int timeoutMs = 12000;
constexpr double dayInSeconds = 86400;

// Takes no cookie and offers none: a check says nothing about who asks.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

QUrl endpoint(const QUrl& base, const QString& name) {
    QUrl url = base;
    QString path = base.path();
    if (path.endsWith(u'/')) path.chop(1);
    url.setPath(path + u'/' + name);
    return url;
}

int64_t nowMs(const Clock& clock) {
    using namespace std::chrono;
    return duration_cast<milliseconds>(clock.now().time_since_epoch()).count();
}

} // namespace

Updates::Updates(Settings* settings, const Clock& clock, bool preview, QUrl base, QObject* parent)
    : QObject(parent), m_settings(settings), m_preview(preview), m_base(base),
      m_manifest(endpoint(base, QStringLiteral("release.json"))), m_clock(clock) {}

Updates::~Updates() {
    if (m_reply) m_reply->disconnect(this);
}

QUrl Updates::downloadUrl() const {
    // The version passed Release::latest's check (digits and dots only), so it is one path segment.
    if (m_latest) return endpoint(m_base, packageFileName(QString::fromStdString(m_latest->version)));
    return m_base;
}

QString Updates::packageFileName(const QString& version) {
    return QStringLiteral("keyglide_") + version + u'_' + QString::fromUtf8(KEYGLIDE_PACKAGE_ARCH) +
           QStringLiteral(".deb");
}

QUrl Updates::site() {
    return QUrl(QStringLiteral("https://") + QString::fromUtf8(KEYGLIDE_SITE));
}

std::optional<int64_t> Updates::installedBuild() {
    return parseBuild(QString::fromUtf8(KEYGLIDE_BUILD));
}

QString Updates::installedVersion() {
    static const QString version = QString::fromUtf8(KEYGLIDE_VERSION);
    return version;
}

std::optional<int64_t> Updates::parseBuild(const QString& text) {
    std::string digits = text.toStdString();
    size_t start = 0;
    if (!digits.empty() && digits.front() == '+')
        digits.erase(0, 1);
    else if (!digits.empty() && digits.front() == '-')
        start = 1;
    if (digits.size() == start) return std::nullopt;
    for (size_t i = start; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

void Updates::setExtraCaCertificates(QList<QSslCertificate> certificates) {
    m_extraCa = std::move(certificates);
}

bool Updates::due() const {
    const QVariant stamp = m_settings->value(settings_keys::lastUpdateCheck);
    if (stamp.typeId() != QMetaType::QDateTime || !stamp.toDateTime().isValid()) return true;
    const double elapsed =
        static_cast<double>(nowMs(m_clock) - stamp.toDateTime().toMSecsSinceEpoch()) / 1000;
    // A stamp in the future (the clock was set back) does not hold checks off.
    return elapsed < 0 || elapsed >= dayInSeconds;
}

void Updates::check(bool manual) {
    if (m_checking) return;
    if (!manual) {
        if (!m_settings->boolean(settings_keys::dailyUpdates) || m_preview) return;
        if (!due()) return;
    }

    m_manual = manual;
    m_body.clear();
    setChecking(true);
    m_settings->setValue(settings_keys::lastUpdateCheck,
                         QDateTime::fromMSecsSinceEpoch(nowMs(m_clock), Qt::UTC));

    // A manager of its own for each check, so that nothing (connections, cookies, credentials)
    // outlives it.
    m_network = new QNetworkAccessManager(this);
    m_network->setCookieJar(new NoCookies(m_network));
    m_network->setCache(nullptr);

    QNetworkRequest request(m_manifest);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Keyglide/") + installedVersion());
    // Qt would name the user's languages here otherwise.
    request.setRawHeader("Accept-Language", "*");
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_extraCa.isEmpty()) tls.addCaCertificates(m_extraCa);
    request.setSslConfiguration(tls);

    m_reply = m_network->get(request);
    // Qt reads ahead no further than this, so a huge body never comes into memory.
    m_reply->setReadBufferSize(maxManifestBytes + 1);
    connect(m_reply, &QNetworkReply::readyRead, this, &Updates::readBody);
    connect(m_reply, &QNetworkReply::finished, this, &Updates::finish);
}

void Updates::readBody() {
    // A reply that timed out or was aborted is closed, with nothing left to read.
    if (!m_reply || !m_reply->isOpen()) return;
    m_body += m_reply->read(maxManifestBytes + 1 - m_body.size());
    // One byte past the limit is enough to refuse the answer; the rest is never read.
    if (m_body.size() > maxManifestBytes) fail();
}

void Updates::finish() {
    if (!m_reply) return;
    readBody();
    if (!m_reply) return; // refused as too large

    const QVariant code = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No answer at all: refused, unreachable, timed out, or a certificate that does not verify.
    if (m_reply->error() != QNetworkReply::NoError && !code.isValid()) return fail();
    // An answer from anywhere but the manifest's address is not the manifest.
    if (m_reply->url() != m_reply->request().url()) return fail();
    // Only 200 with a body that arrived whole; a transfer broken off after the answer began
    // leaves an error beside the status.
    if (code.toInt() != 200 || m_reply->error() != QNetworkReply::NoError) return fail();
    const std::optional<int64_t> installed = installedBuild();
    if (!installed) return fail();
    if (m_body.size() > maxManifestBytes) return fail();

    std::optional<glide::Release> found;
    try {
        found = glide::Release::latest(
            std::string_view(m_body.constData(), static_cast<size_t>(m_body.size())), *installed);
    } catch (const std::exception&) {
        return fail();
    }

    // Daily checks switched off while the request ran: the answer is not wanted any more.
    if (m_manual || m_settings->boolean(settings_keys::dailyUpdates)) {
        const bool newer = found.has_value();
        setLatest(std::move(found));
        setStatus(newer ? QString() : QStringLiteral("currentVersion"));
    }
    end();
}

void Updates::fail() {
    const bool manual = m_manual;
    if (m_reply) {
        m_reply->disconnect(this);
        // Closes the connection at once, so a refused body stops arriving.
        m_reply->abort();
    }
    release();
    if (manual) setStatus(QStringLiteral("checkFailed"));
    setChecking(false);
}

void Updates::end() {
    release();
    setChecking(false);
}

void Updates::release() {
    if (m_reply) m_reply->disconnect(this);
    m_reply = nullptr;
    if (m_network) m_network->deleteLater(); // and the reply with it
    m_network = nullptr;
    m_body.clear();
}

void Updates::setChecking(bool checking) {
    m_checking = checking;
    emit changed();
}

void Updates::setLatest(std::optional<glide::Release> latest) {
    m_latest = std::move(latest);
    emit changed();
}

void Updates::setStatus(const QString& status) {
    m_status = status;
    emit changed();
}

} // namespace keyglide
