#include <glide/language_preference.h>

#include <gtest/gtest.h>

namespace {

using glide::LanguagePreference;

const std::vector<std::string> thirteen = {"en", "de", "es", "fr", "zh", "el", "sv",
                                           "fi", "pl", "uk", "pt", "nl", "ja"};

TEST(LanguagePreference, StoredChoiceThenSystemThenEnglish) {
    struct Row {
        const char* name;
        std::optional<std::string> stored;
        std::vector<std::string> system;
        std::string language;
    };
    const Row rows[] = {
        {"first supported system language", std::nullopt, {"fr-CA", "en-US"}, "fr"},
        {"unsupported ones are skipped", std::nullopt, {"it-IT", "pt-BR"}, "pt"},
        {"nothing supported", std::nullopt, {"it-IT"}, "en"},
        {"no system languages", std::nullopt, {}, "en"},
        {"stored choice wins", "ja", {"de-DE"}, "ja"},
        {"empty stored choice follows the system", "", {"de-DE"}, "de"},
        {"unsupported stored choice follows the system", "it", {"de-DE"}, "de"},
        {"stored choice is case-sensitive", "JA", {"de-DE"}, "de"},
        {"stored region tag is not a code", "pt-BR", {"sv-SE"}, "sv"},
        {"all Portuguese regions", std::nullopt, {"pt-PT"}, "pt"},
        {"plain code", std::nullopt, {"pt"}, "pt"},
        {"traditional Chinese selects Chinese", std::nullopt, {"zh-Hant-TW"}, "zh"},
        {"script and region", std::nullopt, {"zh-Hans-CN"}, "zh"},
        {"POSIX name", std::nullopt, {"pt_BR"}, "pt"},
        {"POSIX name with codeset", std::nullopt, {"de_DE.UTF-8"}, "de"},
        {"POSIX name with modifier", std::nullopt, {"el_GR@euro"}, "el"},
        {"POSIX name with codeset and modifier", std::nullopt, {"nl_NL.ISO-8859-15@euro"}, "nl"},
        {"modifier without region", std::nullopt, {"sr@latin", "uk_UA.UTF-8"}, "uk"},
        {"upper case", std::nullopt, {"FR-fr"}, "fr"},
        {"the C locale names no language", std::nullopt, {"C", "fi_FI"}, "fi"},
        {"C.UTF-8 names none either", std::nullopt, {"C.UTF-8", "pl_PL.UTF-8"}, "pl"},
        {"POSIX names none", std::nullopt, {"POSIX", "ja_JP.eucJP"}, "ja"},
        {"only the C locale", std::nullopt, {"C"}, "en"},
        {"grandfathered and private tags", std::nullopt, {"i-klingon", "x-private", "es-419"}, "es"},
        {"empty entry", std::nullopt, {"", "sv"}, "sv"},
        {"three-letter code that is not supported", std::nullopt, {"deu-DE", "fil-PH", "el"}, "el"},
        {"words are not codes", std::nullopt, {"english", "German", "de"}, "de"},
        {"non-ASCII letters", std::nullopt, {"d\u00e9-DE", "uk"}, "uk"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LanguagePreference::resolve(row.stored, row.system, thirteen), row.language);
    }
}

TEST(LanguagePreference, SupportedListDecides) {
    EXPECT_EQ(LanguagePreference::resolve(std::nullopt, {"de-DE"}, {}), "en");
    EXPECT_EQ(LanguagePreference::resolve("de", {"de-DE"}, {}), "en");
    EXPECT_EQ(LanguagePreference::resolve(std::nullopt, {"sr-Latn-RS"}, {"sr"}), "sr");
    EXPECT_EQ(LanguagePreference::resolve(std::nullopt, {"sr@latin"}, {"sr"}), "sr");
    EXPECT_EQ(LanguagePreference::resolve(std::nullopt, {"fil-PH"}, {"fil"}), "fil");
    // The last resort is English even when English is not offered.
    EXPECT_EQ(LanguagePreference::resolve(std::nullopt, {"it"}, {"de", "fr"}), "en");
}

} // namespace
