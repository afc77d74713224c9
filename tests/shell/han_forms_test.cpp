// Han characters take the forms of the interface language in the application font: a Chinese
// interface on an English system draws them as on a Chinese system, and not as Japanese. Each
// drawing is a program of its own, since Qt reads the system locale once per process.
#include "support.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage drawn(const std::string& locale, const std::string& chosen = {}) {
    testsupport::TempDir dir;
    const std::string out = dir.file("han.png");
    std::vector<std::string> argv{KEYGLIDE_DRAW_HAN, out, dir.file("Keyglide.conf")};
    if (!chosen.empty()) argv.push_back(chosen);
    const int status = testsupport::run(
        argv, nullptr, {"LC_ALL=" + locale, "LANG=" + locale, "LC_MESSAGES=" + locale, "LANGUAGE="});
    EXPECT_EQ(status, 0) << locale << " " << chosen;
    return QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(HanForms, FollowTheInterfaceLanguageNotTheSystemLocale) {
    const QImage chineseSystem = drawn("zh_CN.UTF-8");
    const QImage japaneseSystem = drawn("ja_JP.UTF-8");
    ASSERT_FALSE(chineseSystem.isNull());
    ASSERT_NE(chineseSystem, japaneseSystem) << "the two languages' forms differ";

    EXPECT_EQ(drawn("en_US.UTF-8", "zh"), chineseSystem);
    EXPECT_EQ(drawn("en_US.UTF-8", "ja"), japaneseSystem);
    EXPECT_EQ(drawn("ja_JP.UTF-8", "zh"), chineseSystem);
    EXPECT_EQ(drawn("zh_CN.UTF-8", "ja"), japaneseSystem);
    EXPECT_NE(drawn("en_US.UTF-8", "zh"), drawn("en_US.UTF-8", "ja"));
}
