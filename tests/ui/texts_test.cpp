// The text table (the file as written and as the program carries it), the choice of language and
// the language picker.
#include "ui/texts.h"

#include "platform/input_backend.h"
#include "platform/settings.h"
#include "support.h"

#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace keyglide;

namespace {

const QString sourceDir = QStringLiteral(KEYGLIDE_SOURCE_DIR);

QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QByteArray sourceTable() {
    return readBytes(sourceDir + QStringLiteral("/resources/Languages.txt"));
}

struct Line {
    int number;
    QStringList fields;
};

// The non-empty lines of the source file with their line numbers.
std::vector<Line> sourceLines() {
    std::vector<Line> lines;
    const QStringList all = QString::fromUtf8(sourceTable()).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (!all[i].isEmpty()) lines.push_back({static_cast<int>(i + 1), all[i].split(QLatin1Char('|'))});
    }
    return lines;
}

// Keys in code: direct lookups with a literal (plain, QStringLiteral or u"") and keys marked with
// textKey() in tables of keys. Lookups of a variable are not keys here.
QStringList keysIn(const QString& source) {
    static const QRegularExpression call(QStringLiteral(
        R"re(\b(?:localized|textKey|counted)\s*\(\s*(?:QStringLiteral\s*\(\s*|u)?"((?:[^"\\\n]|\\.)*)")re"));
    QStringList keys;
    for (auto it = call.globalMatch(source); it.hasNext();) keys << it.next().captured(1);
    return keys;
}

std::string str(const QString& text) {
    return text.toStdString();
}

} // namespace

TEST(TextTableFile, FollowsTheFormat) {
    const QByteArray bytes = sourceTable();
    ASSERT_FALSE(bytes.isEmpty()) << "resources/Languages.txt is missing or empty";
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "the file starts with a byte-order mark";
    EXPECT_FALSE(bytes.contains('\r')) << "the file holds a carriage return";
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    (void)decoder.decode(bytes);
    EXPECT_FALSE(decoder.hasError()) << "the file is not UTF-8";

    QSet<QString> keys;
    for (const Line& line : sourceLines()) {
        const std::string where =
            "line " + std::to_string(line.number) + " (" + str(line.fields.first()) + ")";
        EXPECT_EQ(line.fields.size(), 14) << where << " does not have 14 fields";
        for (qsizetype i = 0; i < line.fields.size(); ++i) {
            const QString& text = line.fields[i];
            EXPECT_FALSE(text.isEmpty()) << where << ": field " << i + 1 << " is empty";
            EXPECT_EQ(text, text.trimmed()) << where << ": field " << i + 1 << " has blanks at an end";
            // The texts are for Linux desktops.
            EXPECT_FALSE(text.contains(QStringLiteral("macOS")) || text.contains(QStringLiteral("Mac ")))
                << where << ": field " << i + 1 << " names another system";
        }
        EXPECT_FALSE(keys.contains(line.fields.first())) << where << ": the key is on two lines";
        keys.insert(line.fields.first());
    }
    EXPECT_GT(keys.size(), 0);
}

TEST(TextTableFile, IsTheTableTheProgramCarries) {
    EXPECT_EQ(readBytes(QStringLiteral(":/Languages.txt")), sourceTable());
}

TEST(TextTableFile, FindsKeysInCode) {
    const QString code = QStringLiteral(R"code(
        label->setText(localized("alpha"));
        button->setText(localized( QStringLiteral("beta") ));
        const Row rows[] = {{textKey("gamma"), &Stats::keys}};
        tip = localized(u"delta"_s);
        status = localized(m.status);
        unrelated = notlocalized("epsilon");
    )code");
    EXPECT_EQ(keysIn(code), (QStringList{"alpha", "beta", "gamma", "delta"}));
}

TEST(TextTableFile, HasALineForEveryKeyTheApplicationLooksUp) {
    QSet<QString> keys;
    for (const Line& line : sourceLines()) keys.insert(line.fields.first());

    int files = 0;
    QDirIterator it(sourceDir + QStringLiteral("/app"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        for (const QString& key : keysIn(QString::fromUtf8(readBytes(path)))) {
            EXPECT_TRUE(keys.contains(key))
                << "\"" << str(key) << "\" (" << str(path.mid(sourceDir.size() + 1))
                << ") has no line in resources/Languages.txt";
        }
    }
    EXPECT_GT(files, 0);
}

// The plural categories that the rules of `language` tell apart and `message` gives no form for;
// every category when the text is no plural message at all.
static QStringList missingForms(const QString& message, const QString& language) {
    const QStringList forms = pluralForms(message);
    QStringList missing;
    for (const QString& category : pluralCategories(interfaceLocale(language)))
        if (!forms.contains(category)) missing << category;
    if (!forms.contains(QStringLiteral("other"))) missing << QStringLiteral("other");
    missing.removeDuplicates();
    return missing;
}

TEST(TextTableFile, CountedFormsFollowEachLanguagesPluralRules) {
    setSystemLanguagesForTesting(QStringList{});
    // The check itself: Polish needs one, few and many beside other; Japanese only other.
    const QString polishWithoutMany =
        QStringLiteral("{n, plural, one {{count} słowo} few {{count} słowa} other {{count} słowa}}");
    EXPECT_EQ(missingForms(polishWithoutMany, QStringLiteral("pl")), QStringList{QStringLiteral("many")});
    EXPECT_EQ(missingForms(QStringLiteral("{n, plural, other {{count}語}}"), QStringLiteral("ja")),
              QStringList{});
    EXPECT_FALSE(missingForms(QStringLiteral("words"), QStringLiteral("en")).isEmpty());
    EXPECT_TRUE(pluralForms(QStringLiteral("{n, plural, one {word} other {{count} words}}")).isEmpty())
        << "a form without the number";

    // Which keys the code counts with, and which it shows as they are.
    static const QRegularExpression countedCall(
        QStringLiteral(R"re(\bcounted\s*\(\s*(?:QStringLiteral\s*\(\s*|u)?"([^"]*)")re"));
    QSet<QString> countedKeys, plainKeys;
    QDirIterator it(sourceDir + QStringLiteral("/app"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = QString::fromUtf8(readBytes(it.next()));
        for (auto match = countedCall.globalMatch(source); match.hasNext();)
            countedKeys.insert(match.next().captured(1));
        for (const QString& key : keysIn(source)) plainKeys.insert(key);
    }
    plainKeys.subtract(countedKeys);
    ASSERT_FALSE(countedKeys.isEmpty());

    for (const Line& line : sourceLines()) {
        const QString& key = line.fields.first();
        const bool isCounted = line.fields.size() > 1 && !pluralForms(line.fields[1]).isEmpty();
        if (countedKeys.contains(key)) {
            EXPECT_TRUE(isCounted) << str(key) << " is counted with but holds no plural message";
        }
        if (plainKeys.contains(key)) {
            EXPECT_FALSE(isCounted) << str(key) << " is shown as it is but holds a plural message";
        }
        if (!isCounted) continue;
        for (qsizetype i = 1; i < line.fields.size() && i <= qsizetype(supportedLanguages.size()); ++i) {
            const QString& language = supportedLanguages[size_t(i - 1)];
            EXPECT_EQ(missingForms(line.fields[i], language), QStringList{})
                << str(key) << " in " << str(language) << " lacks these forms";
        }
    }
    setSystemLanguagesForTesting(std::nullopt);
}

TEST(TextTableReading, FollowsTheFileRules) {
    struct Row {
        const char* name;
        QByteArray bytes;
        std::optional<TextTable> table;
    };
    const QString de = QStringLiteral("Wörter");
    const Row rows[] = {
        {"one line", "words|words|" + de.toUtf8(), TextTable{{"words", {"words", de}}}},
        {"blank lines and line feeds at both ends are skipped", "\n\na|1\n\n\nb|2\n\n",
         TextTable{{"a", {"1"}}, {"b", {"2"}}}},
        {"empty fields count and stay empty", "a||x|", TextTable{{"a", {"", "x", ""}}}},
        {"nothing is trimmed", "a| one |two ", TextTable{{"a", {" one ", "two "}}}},
        {"a key without texts", "a", TextTable{{"a", {}}}},
        {"an empty file is an empty table", "", TextTable{}},
        {"a key on two lines", "a|1\nb|2\na|3", std::nullopt},
        {"not UTF-8", "a|\xC3\x28", std::nullopt},
        {"a UTF-8 sequence cut off at the end", "a|\xE6\x97", std::nullopt},
        {"a byte-order mark",
         "\xEF\xBB\xBF"
         "a|1",
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(readTextTable(row.bytes), row.table);
    }
}

TEST(TextTableReading, LooksUpByLanguage) {
    const TextTable table{
        {"full", {"en", "de", "es", "fr", "zh", "el", "sv", "fi", "pl", "uk", "pt", "nl", "ja"}},
        {"short", {"English", "Deutsch"}},
        {"bare", {}},
        {"hole", {"English", ""}},
    };
    struct Row {
        const char* name;
        const char* key;
        const char* language;
        const char* text;
    };
    const Row rows[] = {
        {"English is field 2", "full", "en", "en"},
        {"German is field 3", "full", "de", "de"},
        {"Japanese is field 14", "full", "ja", "ja"},
        {"a code outside the list reads English", "full", "it", "en"},
        {"a short line gives its English text", "short", "ja", "English"},
        {"a line without texts gives the key", "bare", "de", "bare"},
        {"an empty text stays empty", "hole", "de", ""},
        {"an unknown key gives the key", "missing", "de", "missing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(str(lookUp(table, QString::fromUtf8(row.key), QString::fromUtf8(row.language))), row.text);
    }
}

class Texts : public ::testing::Test {
protected:
    void SetUp() override { setLanguageSettings(&settings); }
    void TearDown() override {
        setLanguageSettings(nullptr);
        setSystemLanguagesForTesting(std::nullopt);
    }

    testsupport::TempDir dir;
    Settings settings{QString::fromStdString(dir.file("Keyglide/Keyglide.conf"))};
};

TEST_F(Texts, CurrentLanguageFromTheChoiceAndTheSystem) {
    struct Row {
        const char* name;
        std::optional<QVariant> stored;
        QStringList system;
        const char* language;
    };
    const Row rows[] = {
        {"first supported system language", std::nullopt, {"fr-CA", "en-US"}, "fr"},
        {"an unsupported system language is passed over", std::nullopt, {"it-IT", "pt-BR"}, "pt"},
        {"nothing supported", std::nullopt, {"it-IT"}, "en"},
        {"no system languages", std::nullopt, {}, "en"},
        {"the stored choice wins", QStringLiteral("ja"), {"de-DE"}, "ja"},
        {"an empty choice follows the system", QString(), {"de-DE"}, "de"},
        {"an unsupported choice follows the system", QStringLiteral("it"), {"de-DE"}, "de"},
        {"the choice is compared exactly", QStringLiteral("DE"), {"fr-FR"}, "fr"},
        {"a stored value that is no text", QVariant(qint64(1)), {"sv-SE"}, "sv"},
        {"a POSIX locale name", std::nullopt, {"pt_BR.UTF-8"}, "pt"},
        {"Traditional Chinese gives the Chinese texts", std::nullopt, {"zh-Hant-TW"}, "zh"},
        {"the C locale", std::nullopt, {"C"}, "en"},
    };
    // One Settings for all rows: each change shows at the next call, nothing is kept in between.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.stored) {
            settings.setValue(settings_keys::language, *row.stored);
        } else {
            settings.removeKey(settings_keys::language);
        }
        setSystemLanguagesForTesting(row.system);
        EXPECT_EQ(str(currentLanguage()), row.language);
    }

    settings.setValue(settings_keys::language, QStringLiteral("ja"));
    setSystemLanguagesForTesting(QStringList{"de-DE"});
    setLanguageSettings(nullptr);
    EXPECT_EQ(str(currentLanguage()), "de") << "without settings the system decides";
}

// Qt reads the environment once per process, so each case runs in a fresh copy of this program.
TEST(SystemLanguages, FollowTheEnvironmentAtStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char* name;
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };
    const Row rows[] = {
        {"LANGUAGE lists several", "fr_CA:en_US", nullptr, nullptr, "en_US.UTF-8", "fr"},
        {"LANG alone", nullptr, nullptr, nullptr, "de_DE.UTF-8", "de"},
        {"LC_ALL before LANG", nullptr, "pt_BR.UTF-8", nullptr, "de_DE.UTF-8", "pt"},
        {"LC_MESSAGES before LANG", nullptr, nullptr, "uk_UA.UTF-8", "de_DE.UTF-8", "uk"},
        {"an unsupported language", "it_IT", nullptr, nullptr, "it_IT.UTF-8", "en"},
        {"the C locale", nullptr, nullptr, nullptr, "C", "en"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedEnv language("LANGUAGE", row.language);
        testsupport::ScopedEnv lcAll("LC_ALL", row.lcAll);
        testsupport::ScopedEnv lcMessages("LC_MESSAGES", row.lcMessages);
        testsupport::ScopedEnv lang("LANG", row.lang);
        const std::string expected = std::string("language=") + row.expected + ";";
        EXPECT_EXIT(
            {
                std::fprintf(stderr, "language=%s;", qPrintable(currentLanguage()));
                std::fflush(stderr);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), expected);
    }
}

TEST_F(Texts, CountedPicksTheFormOfTheNumber) {
    struct Row {
        const char* language;
        const char* key;
        double count;
        const char* shown;
        const char* text;
    };
    const Row rows[] = {
        {"en", "wordCount", 1, "1", "1 word"},
        {"en", "wordCount", 0, "0", "0 words"},
        {"en", "charCount", -1, "-1", "-1 character"},
        {"en", "activeCount", 1.5, "1.5", "1.5 active minutes"},
        {"pl", "charCount", 1, "+1", "+1 znak"},
        {"pl", "charCount", 2, "+2", "+2 znaki"},
        {"pl", "charCount", 5, "+5", "+5 znaków"},
        {"pl", "charCount", 22, "+22", "+22 znaki"},
        {"pl", "charCount", -12, "-12", "-12 znaków"},
        {"pl", "activeCount", 61.8, "61,8", "61,8 minuty aktywności"},
        {"pl", "mistakeCount", 25, "25", "25 błędów"},
        {"uk", "charCount", 1, "+1", "+1 знак"},
        {"uk", "charCount", 2, "+2", "+2 знаки"},
        {"uk", "charCount", 5, "+5", "+5 знаків"},
        {"uk", "charCount", 22, "+22", "+22 знаки"},
        {"uk", "charCount", 11, "+11", "+11 знаків"},
        {"uk", "activeCount", 61.8, "61,8", "61,8 хвилини активності"},
        {"fr", "wordCount", 0, "0", "0 mot"},
        {"fr", "wordCount", 1000000, "1 000 000", "1 000 000 de mots"},
        {"ja", "activeCount", 61.8, "61.8", "入力61.8分"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.language) + " " + row.shown);
        setSystemLanguagesForTesting(QStringList{QString::fromLatin1(row.language)});
        EXPECT_EQ(str(counted(QString::fromLatin1(row.key), row.count, QString::fromUtf8(row.shown))),
                  row.text);
    }
    EXPECT_EQ(counted(QStringLiteral("noSuchKey"), 2, QStringLiteral("2")), QStringLiteral("noSuchKey"));
}

TEST_F(Texts, InterfaceLocaleIsTheLanguagesOwnUnlessTheSystemHasARegionOfIt) {
    struct Row {
        QStringList system;
        const char* language;
        const char* locale;
    };
    const Row rows[] = {
        {{"en-US"}, "pt", "pt_PT"}, {{"pt-BR"}, "pt", "pt_BR"},
        {{"en-US"}, "es", "es_ES"}, {{"es-MX", "en-US"}, "es", "es_MX"},
        {{"de-AT"}, "de", "de_AT"}, {{"de-AT"}, "fr", "fr_FR"},
        {{"C"}, "en", "en_US"},     {{"en-GB"}, "zh", "zh_CN"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        setSystemLanguagesForTesting(row.system);
        EXPECT_EQ(str(interfaceLocale(QString::fromLatin1(row.language)).name()), row.locale);
    }
}

// What Qt draws itself follows the chosen language where Qt has a translation for it.
TEST_F(Texts, QtsOwnTextsFollowTheChosenLanguage) {
    setSystemLanguagesForTesting(QStringList{"en-US"});
    const auto cancelText = [] {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text();
    };
    const std::pair<const char*, const char*> rows[] = {{"de", "&Abbrechen"}, {"fr", "&Annuler"},
                                                        {"pl", "&Anuluj"},    {"ja", "キャンセル"},
                                                        {"pt", "&Cancelar"},  {"en", "&Cancel"}};
    for (const auto& [language, cancel] : rows) {
        SCOPED_TRACE(language);
        settings.setValue(settings_keys::language, QString::fromLatin1(language));
        applyInterfaceLanguage();
        EXPECT_TRUE(cancelText()
                        .remove(QLatin1Char('&'))
                        .contains(QString::fromUtf8(cancel).remove(QLatin1Char('&'))))
            << str(cancelText());
        EXPECT_EQ(QLocale().name(), interfaceLocale().name());
    }
    settings.setValue(settings_keys::language, QString());
    applyInterfaceLanguage();
}

// The texts the desktop shows for the program, outside the table: the launcher entry, the software
// centre's description and the password prompt of the input service, in each language.
TEST(ProgramResources, AreInEveryLanguage) {
    const QString desktop =
        QString::fromUtf8(readBytes(sourceDir + QStringLiteral("/resources/app.keyglide.Keyglide.desktop")));
    const QString metainfo = QString::fromUtf8(
        readBytes(sourceDir + QStringLiteral("/resources/app.keyglide.Keyglide.metainfo.xml.in")));
    const QString policy = QString::fromUtf8(
        readBytes(sourceDir +
                  QStringLiteral("/resources/input-service/app.keyglide.Keyglide.input-service.policy.in")));
    ASSERT_FALSE(desktop.isEmpty() || metainfo.isEmpty() || policy.isEmpty());
    for (size_t i = 1; i < supportedLanguages.size(); ++i) {
        // Desktop files and polkit name Chinese by its region, as the table's column is Simplified Chinese.
        const QString tag =
            supportedLanguages[i] == QLatin1String("zh") ? QStringLiteral("zh_CN") : supportedLanguages[i];
        SCOPED_TRACE(str(tag));
        for (const char* field : {"GenericName", "Comment", "Keywords"})
            EXPECT_TRUE(desktop.contains(QStringLiteral("\n%1[%2]=").arg(QLatin1String(field), tag)))
                << field;
        EXPECT_TRUE(metainfo.contains(QStringLiteral("<summary xml:lang=\"%1\">").arg(tag)));
        EXPECT_TRUE(metainfo.contains(QStringLiteral("<p xml:lang=\"%1\">").arg(tag)));
        EXPECT_TRUE(policy.contains(QStringLiteral("<description xml:lang=\"%1\">").arg(tag)));
        EXPECT_TRUE(policy.contains(QStringLiteral("<message xml:lang=\"%1\">").arg(tag)));
    }
}

// Every match of `pattern`'s first group in `text`, in order.
QStringList matches(const QString& text, const QString& pattern) {
    QStringList found;
    QRegularExpressionMatchIterator it =
        QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption).globalMatch(text);
    while (it.hasNext()) found << it.next().captured(1);
    return found;
}

// What each link of the page at `pagePath` leads to: a file by its full path (the one the relative
// link names from the page's folder), anything else (a web address, an anchor) as written.
QStringList linkTargets(const QStringList& hrefs, const QString& pagePath) {
    QStringList targets;
    const QUrl page = QUrl::fromLocalFile(pagePath);
    for (const QString& href : hrefs) {
        const QUrl url(href);
        if (href.startsWith(QLatin1Char('#')) || !url.isRelative()) {
            targets << href;
            continue;
        }
        const QFileInfo file(page.resolved(url).toLocalFile());
        targets << (file.exists() ? file.canonicalFilePath() : file.absoluteFilePath());
    }
    return targets;
}

// The help page on the input permission, as the program picks it for each interface language: that
// language's own page, NFC, with a title, and the English page's build: its sections, lists and
// links, the commands word for word and every name it quotes.
TEST(ProgramResources, HelpPageIsInEveryLanguage) {
    const QString englishPath = sourceDir + QStringLiteral("/resources/help/input-permission.html");
    const QString english = QString::fromUtf8(readBytes(englishPath));
    ASSERT_FALSE(english.isEmpty());
    auto text = [](const QStringList& list) { return str(list.join(QLatin1Char('\n'))); };
    for (const QString& language : supportedLanguages) {
        SCOPED_TRACE(str(language));
        const QString path = QString::fromStdString(inputPermissionHelpPage(language));
        ASSERT_FALSE(path.isEmpty());
        const QByteArray bytes = readBytes(path);
        auto decoder = QStringDecoder(QStringDecoder::Utf8);
        const QString page = decoder(bytes);
        ASSERT_FALSE(decoder.hasError()) << "not UTF-8";
        EXPECT_TRUE(page == page.normalized(QString::NormalizationForm_C)) << "not NFC";
        EXPECT_EQ(text(matches(page, QStringLiteral("<html lang=\"([^\"]*)\">"))), str(language));
        EXPECT_TRUE(page.contains(QLatin1String("<meta charset=\"utf-8\">")));
        const QStringList titles = matches(page, QStringLiteral("<title>(.*?)</title>"));
        ASSERT_EQ(titles.size(), 1);
        EXPECT_TRUE(titles.first().contains(QLatin1String("Keyglide")));
        EXPECT_EQ(titles.first() == matches(english, QStringLiteral("<title>(.*?)</title>")).value(0),
                  language == QLatin1String("en"))
            << "the title is not translated";
        for (const char* tag : {"h1", "h2", "p", "ul", "li", "pre", "em", "strong"})
            EXPECT_EQ(page.count(QStringLiteral("<%1>").arg(QLatin1String(tag))),
                      english.count(QStringLiteral("<%1>").arg(QLatin1String(tag))))
                << tag;
        for (const QString& tag : {QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("p"),
                                   QStringLiteral("ul"), QStringLiteral("li"), QStringLiteral("pre"),
                                   QStringLiteral("title"), QStringLiteral("body"), QStringLiteral("html")})
            EXPECT_EQ(page.count(QStringLiteral("</") + tag + QLatin1Char('>')),
                      english.count(QStringLiteral("</") + tag + QLatin1Char('>')))
                << "closing " << str(tag);
        // Links and anchors: each one the English page has, here too. A link into the help folder
        // (the stylesheet) is written from the page's own folder, one deeper than the English page's.
        const QString href = QStringLiteral("\\shref=\"([^\"]*)\"");
        const QStringList links = linkTargets(matches(page, href), path);
        for (const QString& target : linkTargets(matches(english, href), englishPath)) {
            EXPECT_TRUE(links.contains(target)) << "href to " << str(target);
            EXPECT_FALSE(target.startsWith(QLatin1Char('/')) && !QFileInfo::exists(target))
                << "href to " << str(target) << ", which is not there";
        }
        for (const QString& attribute : {QStringLiteral("id"), QStringLiteral("name")}) {
            const QString pattern = QStringLiteral("\\s%1=\"([^\"]*)\"").arg(attribute);
            const QStringList here = matches(page, pattern);
            for (const QString& target : matches(english, pattern))
                EXPECT_TRUE(here.contains(target)) << str(attribute) << "=" << str(target);
        }
        EXPECT_EQ(text(matches(page, QStringLiteral("<pre>(.*?)</pre>"))),
                  text(matches(english, QStringLiteral("<pre>(.*?)</pre>"))));
        QStringList names = matches(page, QStringLiteral("<code>(.*?)</code>"));
        QStringList englishNames = matches(english, QStringLiteral("<code>(.*?)</code>"));
        names.sort();
        englishNames.sort();
        EXPECT_EQ(text(names), text(englishNames));
    }
}

TEST_F(Texts, LocalizedReadsTheColumnOfTheCurrentLanguage) {
    const std::vector<Line> lines = sourceLines();
    ASSERT_FALSE(lines.empty());
    for (size_t i = 0; i < supportedLanguages.size(); ++i) {
        settings.setValue(settings_keys::language, supportedLanguages[i]);
        for (const Line& line : lines) {
            ASSERT_EQ(line.fields.size(), 14);
            // Field 2 is English, field 3 German … field 14 Japanese.
            EXPECT_EQ(localized(line.fields[0]), line.fields[static_cast<qsizetype>(i) + 1])
                << str(line.fields[0]) << " in " << str(supportedLanguages[i]);
        }
        EXPECT_EQ(localized(QStringLiteral("noSuchKey")), QStringLiteral("noSuchKey"))
            << "in " << str(supportedLanguages[i]);
    }

    settings.removeKey(settings_keys::language);
    setSystemLanguagesForTesting(QStringList{"de-AT"});
    EXPECT_EQ(localized(QStringLiteral("today")), QStringLiteral("Heute"));
    setSystemLanguagesForTesting(QStringList{"ja-JP"});
    EXPECT_EQ(localized(QStringLiteral("today")), QStringLiteral("今日"));
}

TEST_F(Texts, LanguageChoiceOffersTheSystemAndTheThirteenLanguages) {
    setSystemLanguagesForTesting(QStringList{"de-DE", "en-US"});
    LanguageChoice choice(&settings);
    EXPECT_EQ(choice.accessibleName(), QStringLiteral("🌐"));
    ASSERT_EQ(choice.count(), 14);
    EXPECT_EQ(choice.itemText(0), QStringLiteral("Linux · Deutsch"));
    EXPECT_EQ(choice.itemData(0).toString(), QString());
    for (size_t i = 0; i < languageNames.size(); ++i) {
        EXPECT_EQ(choice.itemText(static_cast<int>(i) + 1), languageNames[i]);
        EXPECT_EQ(choice.itemData(static_cast<int>(i) + 1).toString(), supportedLanguages[i]);
    }
    EXPECT_EQ(choice.currentIndex(), 0);
    EXPECT_FALSE(choice.grab().isNull());
    EXPECT_FALSE(settings.contains(settings_keys::language)) << "showing the picker writes nothing";

    // The system entry follows the system each time the list opens.
    setSystemLanguagesForTesting(QStringList{"fr-CA", "en-US"});
    choice.show();
    QComboBox& box = choice;
    box.showPopup();
    EXPECT_EQ(choice.itemText(0), QStringLiteral("Linux · Français"));
    choice.hidePopup();
    setSystemLanguagesForTesting(QStringList{"it-IT"});
    box.showPopup();
    EXPECT_EQ(choice.itemText(0), QStringLiteral("Linux · English"));
    choice.hidePopup();
}

TEST_F(Texts, LanguageChoiceIsBoundToTheSetting) {
    setSystemLanguagesForTesting(QStringList{"de-DE"});
    LanguageChoice choice(&settings);
    choice.show();

    // Choosing writes at once, and the interface language follows.
    choice.setCurrentIndex(13);
    EXPECT_EQ(settings.value(settings_keys::language), QVariant(QStringLiteral("ja")));
    EXPECT_EQ(currentLanguage(), QStringLiteral("ja"));
    QTest::keyClick(&choice, Qt::Key_Up);
    EXPECT_EQ(settings.value(settings_keys::language), QVariant(QStringLiteral("nl")));
    // The system entry stores the empty text: the system decides again.
    choice.setCurrentIndex(0);
    EXPECT_EQ(settings.value(settings_keys::language), QVariant(QString()));
    EXPECT_EQ(currentLanguage(), QStringLiteral("de"));

    // A change made elsewhere moves the selection; a value of no entry shows the system entry and
    // stays as it is.
    settings.setValue(settings_keys::language, QStringLiteral("pl"));
    EXPECT_EQ(choice.currentIndex(), 9);
    settings.setValue(settings_keys::language, QStringLiteral("it"));
    EXPECT_EQ(choice.currentIndex(), 0);
    EXPECT_EQ(settings.value(settings_keys::language), QVariant(QStringLiteral("it")));

    // A picker made while a language is stored starts on it.
    settings.setValue(settings_keys::language, QStringLiteral("uk"));
    LanguageChoice second(&settings);
    EXPECT_EQ(second.currentIndex(), 10);
    EXPECT_EQ(second.currentText(), QStringLiteral("Українська"));
}
