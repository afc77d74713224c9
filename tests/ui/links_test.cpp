// The addresses the share editor opens.
#include "ui/links.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace keyglide;

TEST(ShareLinks, XComposeAddressCarriesTheCaptionUnchanged) {
    struct Row {
        const char* name;
        QString caption;
        const char* encoded; // the query as sent
    };
    const Row rows[] = {
        {"plus goes as %2B", QStringLiteral("C++ +12 WPM"), "text=C%2B%2B%20%2B12%20WPM"},
        {"query separators are encoded", QStringLiteral("a&b=c#d?e"), "text=a%26b%3Dc%23d%3Fe"},
        {"line feeds are kept", QStringLiteral("Keyglide · Mar 5\n1,234 words"),
         "text=Keyglide%20%C2%B7%20Mar%205%0A1%2C234%20words"},
        {"emoji and other scripts in UTF-8", QStringLiteral("速い 🚀"),
         "text=%E9%80%9F%E3%81%84%20%F0%9F%9A%80"},
        {"percent itself", QStringLiteral("4% 100%25"), "text=4%25%20100%2525"},
        {"empty caption", QString(), "text="},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QUrl url = xPostUrl(row.caption);
        ASSERT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_EQ(url.host(), QStringLiteral(KEYGLIDE_X_HOST));
        EXPECT_EQ(url.path(), QStringLiteral("/intent/post"));
        EXPECT_EQ(url.query(QUrl::FullyEncoded), QString::fromLatin1(row.encoded));
        // What the browser hands the page: the address as text, read back by a query parser.
        const QUrl received(QString::fromLatin1(url.toEncoded()), QUrl::StrictMode);
        const QUrlQuery query(received);
        ASSERT_TRUE(query.hasQueryItem(QStringLiteral("text")));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), row.caption);
        EXPECT_EQ(query.queryItems().size(), 1);
    }
}

TEST(ShareLinks, FixedPagesAreHttpsAtTheirPaths) {
    EXPECT_EQ(instagramUrl().toString(), QStringLiteral("https://" KEYGLIDE_INSTAGRAM_HOST "/"));
    EXPECT_EQ(tiktokUrl().toString(), QStringLiteral("https://" KEYGLIDE_TIKTOK_HOST "/tiktokstudio/upload"));
    EXPECT_EQ(paperUrl().toString(),
              QStringLiteral("https://" KEYGLIDE_PAPER_HOST "/136Mkeystrokes/resources/chi-18-analysis.pdf"));
    EXPECT_EQ(siteHost(), QStringLiteral(KEYGLIDE_SITE));
}
