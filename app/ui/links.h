#pragma once

// The addresses the sharing views show or open. Their hosts are settings of the build.

#include <QString>
#include <QUrl>

namespace keyglide {

// The product web site's host name, as the card and the caption show it.
QString siteHost();

// X's compose page with `caption` as its text: the caption percent-encoded as a query value
// (UTF-8; blanks, line feeds, non-ASCII and the query separators encoded) and every "+" sent as
// "%2B", so that a plus sign arrives as a plus sign.
QUrl xPostUrl(const QString& caption);
QUrl instagramUrl();
QUrl tiktokUrl();
// The published analysis of typing speeds that the comparison's reference comes from.
QUrl paperUrl();
// How the citation link reads, as written.
QString paperCitation();

} // namespace keyglide
