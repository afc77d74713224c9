// The counted forms as the windows show them: the report's summary, the share captions of a
// report and of a trainer test, and the race caption, built over real data in Polish, Ukrainian
// and English with 1, 2, 5 and 22 (and 61.8 active minutes), drawn under the offscreen platform,
// and read from the labels the way a screen reader finds them.
#include "counted_screens.h"

#include "platform/settings.h"
#include "platform/settings_keys.h"
#include "reports/report.h"
#include "sharing/share_editor.h"
#include "testing/fakes.h"
#include "trainer/trainer.h"
#include "ui/texts.h"

#include <support.h>

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

using namespace keyglide;

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// What each language says for countsShown: words, keystrokes (six a word), characters ahead in
// the race, mistakes; and the active minutes.
struct Forms {
    const char* language;
    const char* words[4];
    const char* keys[4];
    const char* lead[4];
    const char* mistakes[4];
    const char* active;
};

const Forms forms[] = {
    {"pl",
     {"1 słowo", "2 słowa", "5 słów", "22 słowa"},
     {"6 naciśnięć", "12 naciśnięć", "30 naciśnięć", "132 naciśnięcia"},
     {"+1 znak", "+2 znaki", "+5 znaków", "+22 znaki"},
     {"1 błąd", "2 błędy", "5 błędów", "22 błędy"},
     "61,8 minuty aktywności"},
    {"uk",
     {"1 слово", "2 слова", "5 слів", "22 слова"},
     {"6 натискань", "12 натискань", "30 натискань", "132 натискання"},
     {"+1 знак", "+2 знаки", "+5 знаків", "+22 знаки"},
     {"1 помилка", "2 помилки", "5 помилок", "22 помилки"},
     "61,8 хвилини активності"},
    {"en",
     {"1 word", "2 words", "5 words", "22 words"},
     {"6 keystrokes", "12 keystrokes", "30 keystrokes", "132 keystrokes"},
     {"+1 character", "+2 characters", "+5 characters", "+22 characters"},
     {"1 mistake", "2 mistakes", "5 mistakes", "22 mistakes"},
     "61.8 active minutes"},
};

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Settings and data of their own, in one interface language at a time.
class CountedViews : public testing::Test {
public:
    CountedViews() {
        settings.setValue(settings_keys::started, true);
        setLanguageSettings(&settings);
        fake.clock.setWall(std::chrono::system_clock::now());
    }
    ~CountedViews() override {
        setLanguageSettings(nullptr);
        applyInterfaceLanguage();
    }

    void use(const char* language) {
        settings.setValue(settings_keys::language, QString::fromLatin1(language));
        applyInterfaceLanguage();
    }

    testsupport::TempDir folder;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", folder.file("config")};
    Settings settings{QString::fromStdString(folder.file("Keyglide.conf"))};
    FakePlatform fake;
};

// The one line of a label is drawn whole when its text fits the label's width.
void expectWhole(const QLabel& label) {
    EXPECT_TRUE(label.isVisible()) << label.objectName().toStdString();
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), label.contentsRect().width())
        << label.text().toStdString() << " is cut off";
}

// The caption's lines: brand and title, the headline, the metrics one after another.
QStringList metrics(const ShareEditor& editor) {
    return editor.caption().split(u'\n').value(2).split(QStringLiteral(" · "));
}

} // namespace

TEST_F(CountedViews, TheReportAndItsShareCaptionSayTheDaysCountsInTheirForms) {
    for (const Forms& form : forms) {
        use(form.language);
        for (size_t i = 0; i < std::size(countsShown); ++i) {
            SCOPED_TRACE(std::string(form.language) + " " + std::to_string(countsShown[i]));
            CountedReport view(settings, fake.platform(), countsShown[i]);
            const QImage drawn = render(view.column());
            ASSERT_FALSE(drawn.isNull());

            const auto* summary = view.report().findChild<QLabel*>(QStringLiteral("summary"));
            ASSERT_NE(summary, nullptr);
            EXPECT_TRUE(summary->isVisible());
            EXPECT_EQ(summary->text(), text(form.words[i]) + QStringLiteral("   ·   ") + text(form.active) +
                                           QStringLiteral("   ·   ") + text(form.keys[i]));
            // Wrapped or not, the summary has the height its lines need, inside the column.
            EXPECT_GE(summary->height(), summary->heightForWidth(summary->width()));
            EXPECT_LE(summary->mapTo(&view.column(), summary->rect().bottomRight()).x(), drawn.width());

            ShareEditor* editor = view.share();
            ASSERT_NE(editor, nullptr) << "the report has a share button";
            EXPECT_FALSE(render(*editor).isNull());
            const QStringList lines = editor->caption().split(u'\n');
            ASSERT_GE(lines.size(), 3);
            EXPECT_EQ(lines[1], text(form.words[i]));
            EXPECT_EQ(metrics(*editor).mid(1), (QStringList{text(form.active), text(form.keys[i])}));
        }
    }
}

TEST_F(CountedViews, TheRaceCaptionAndTheTestsShareCaptionSayTheirCountsInTheirForms) {
    for (const Forms& form : forms) {
        use(form.language);
        for (size_t i = 0; i < std::size(countsShown); ++i) {
            SCOPED_TRACE(std::string(form.language) + " " + std::to_string(countsShown[i]));
            CountedTrainer page(settings);
            ASSERT_TRUE(page.raceTo(countsShown[i])) << "racing the best, ahead by the count";
            ASSERT_FALSE(render(page.trainer()).isNull());
            const auto* caption = page.trainer().findChild<QLabel*>(QStringLiteral("raceCaption"));
            ASSERT_NE(caption, nullptr);
            EXPECT_TRUE(caption->text().endsWith(QStringLiteral("   ·   ") + text(form.lead[i])))
                << caption->text().toStdString();
            expectWhole(*caption);

            ShareEditor* editor = page.shareWithMistakes(countsShown[i]);
            ASSERT_NE(editor, nullptr) << "the finished test has a share button";
            EXPECT_FALSE(render(*editor).isNull());
            EXPECT_EQ(metrics(*editor).value(1), text(form.mistakes[i])) << editor->caption().toStdString();
        }
    }
}
