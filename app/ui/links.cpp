#include "links.h"

#include <QUrlQuery>

namespace keyglide {

namespace {

QUrl https(const char* host, const QString& path) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromUtf8(host));
    url.setPath(path);
    return url;
}

} // namespace

QString siteHost() {
    return QString::fromUtf8(KEYGLIDE_SITE);
}

QUrl xPostUrl(const QString& caption) {
    QUrl url = https(KEYGLIDE_X_HOST, QStringLiteral("/intent/post"));
    // Everything but the unreserved characters is encoded, so "&", "#" and "=" stay part of the
    // value and "+" goes as "%2B" (a bare "+" would arrive as a blank).
    url.setQuery(QStringLiteral("text=") + QString::fromLatin1(QUrl::toPercentEncoding(caption)),
                 QUrl::StrictMode);
    return url;
}

QUrl instagramUrl() {
    return https(KEYGLIDE_INSTAGRAM_HOST, QStringLiteral("/"));
}

QUrl tiktokUrl() {
    return https(KEYGLIDE_TIKTOK_HOST, QStringLiteral("/tiktokstudio/upload"));
}

QUrl paperUrl() {
    return https(KEYGLIDE_PAPER_HOST, QStringLiteral("/136Mkeystrokes/resources/chi-18-analysis.pdf"));
}

QString paperCitation() {
    return QStringLiteral("Aalto University \u00B7 University of Cambridge \u00B7 CHI 2018");
}

} // namespace keyglide
