// The welcome flow over a monitor of fakes: which page a launch shows, the setup page's controls
// for each state of the monitor, the try-out counting what is typed in the editor, and the
// intro page's language box, figures and buttons.

#include "shell/welcome.h"

#include "fixture.h"
#include "reports/controls.h"
#include "shell/exclusion_list.h"
#include "ui/format.h"
#include "ui/texts.h"
#include "views.h"

#include <qt_support.h>

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>

using namespace keyglide;

namespace {

class WelcomeTest : public test::MonitorTest {
public:
    ~WelcomeTest() override {
        m_welcome.reset();
        setSystemLanguagesForTesting(std::nullopt);
    }
    Welcome& welcome() {
        m_welcome = std::make_unique<Welcome>(*m_monitor, m_settings.get());
        return *m_welcome;
    }
    // Lets the monitor's once-per-turn notification reach the view.
    void settle() { QCoreApplication::processEvents(); }
    QString text(const char* objectName) {
        auto* label = m_welcome->findChild<QLabel*>(QString::fromLatin1(objectName));
        return label && label->isVisibleTo(m_welcome.get()) ? label->text() : QStringLiteral("(hidden)");
    }
    QAbstractButton* button(const QString& key) { return test::named(*m_welcome, localized(key)); }

    std::unique_ptr<Welcome> m_welcome;
};

TEST(WelcomeRules, ThePageFollowsTheLaunchAndTheContinueButton) {
    EXPECT_EQ(welcomePage(false, WelcomePage::intro), WelcomePage::setup)
        << "a normal launch goes straight to setup";
    EXPECT_EQ(welcomePage(false, WelcomePage::setup), WelcomePage::setup);
    EXPECT_EQ(welcomePage(true, WelcomePage::intro), WelcomePage::intro);
    EXPECT_EQ(welcomePage(true, WelcomePage::setup), WelcomePage::setup);
}

TEST(WelcomeRules, TheSetupActionAndNoticeForEachState) {
    struct Row {
        const char* name;
        bool failed, interrupted, ready;
        SetupAction action;
        const char* notice;
    };
    const Row rows[] = {
        {"before access", false, false, false, SetupAction::enable, ""},
        {"trying out", false, false, true, SetupAction::nothing, ""},
        {"storage failed", true, false, false, SetupAction::retry, "error"},
        {"input interrupted", false, true, false, SetupAction::retry, "interrupted"},
        {"both: the error wins", true, true, false, SetupAction::retry, "error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(setupAction(row.failed, row.interrupted, row.ready), row.action);
        EXPECT_EQ(setupNoticeKey(row.failed, row.interrupted), QString::fromLatin1(row.notice));
    }
}

TEST(WelcomeRules, TheDetailSaysWhyInputCannotBeObservedUntilTheTryOutCounts) {
    EXPECT_EQ(setupDetailKey(false, InputError::none), QString());
    EXPECT_EQ(setupDetailKey(false, InputError::noXInput), QStringLiteral("inputUnsupported"));
    EXPECT_EQ(setupDetailKey(false, InputError::helperMissing), QStringLiteral("inputNoService"));
    EXPECT_EQ(setupDetailKey(true, InputError::connectionLost), QString()) << "counting again";
}

TEST(WelcomeRules, TheTryOutTextsAndTheSystemLanguage) {
    EXPECT_EQ(tryOutPhrase("Mousepad"), QStringLiteral("Mousepad   \u2192   hello world."));
    EXPECT_EQ(tryOutPhrase(""), localized("textEditor") + QStringLiteral("   \u2192   hello world."))
        << "no name known";
    glide::Stats sample;
    sample.words = 2;
    sample.marks = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(progressText(sample), localized("words") + QStringLiteral("  2 / 2     \u2022     [.]  1 / 1"));
    EXPECT_EQ(progressText(glide::Stats()),
              localized("words") + QStringLiteral("  0 / 2     \u2022     [.]  0 / 1"));

    EXPECT_EQ(languageDisplayName("de-AT", "en_US"), "German (Austria)");
    EXPECT_EQ(languageDisplayName("ja", "de_DE"), "Japanisch") << "named in the system's language";
    EXPECT_EQ(languageDisplayName("qaa", "en_US"), "") << "no name for a private-use code";
    EXPECT_EQ(languageDisplayName("", "en_US"), "");

    struct Row {
        const char* name;
        QStringList system;
        QString text;
    };
    const QString english = languageDisplayName("en", QLocale::system().name());
    const Row rows[] = {
        {"the first preferred language",
         {"fr-CA", "en"},
         languageDisplayName("fr-CA", QLocale::system().name())},
        {"none preferred: English", {}, english},
        {"the C locale prefers none", {"C"}, english},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setSystemLanguagesForTesting(row.system);
        EXPECT_EQ(systemLanguageText(), QStringLiteral("Linux · ") + row.text);
    }
    setSystemLanguagesForTesting(std::nullopt);
}

TEST_F(WelcomeTest, SetupAsksForAccessThenCountsTheTryOutInTheEditorAndStarts) {
    Monitor& m = launch();
    Welcome& w = welcome();
    EXPECT_EQ(w.shown(), WelcomePage::setup);
    EXPECT_EQ(text("step"), "2 / 2");
    EXPECT_NE(test::named<LanguageChoice>(w, QStringLiteral("🌐")), nullptr) << "the header has the language";
    EXPECT_EQ(text("access"), localized("access"));
    EXPECT_EQ(text("notice"), "(hidden)");
    EXPECT_EQ(text("progress"), "(hidden)") << "no try-out before access";

    QAbstractButton* enable = button("enable");
    ASSERT_NE(enable, nullptr);
    enable->click();
    settle();
    ASSERT_TRUE(m.ready());
    EXPECT_EQ(button("enable"), nullptr) << "gone once the try-out runs";
    EXPECT_EQ(text("phrase"), tryOutPhrase("Text Editor")) << "the setup editor's name";
    EXPECT_EQ(text("progress"), progressText(glide::Stats()));

    type("hello world.");
    m.refresh();
    settle();
    EXPECT_EQ(m.sample().words, 2);
    EXPECT_EQ(text("progress"), localized("words") + QStringLiteral("  2 / 2     \u2022     [.]  1 / 1"));

    QAbstractButton* start = button("start");
    ASSERT_NE(start, nullptr);
    start->click();
    EXPECT_TRUE(m.started());
    EXPECT_TRUE(m.counting());
}

TEST_F(WelcomeTest, AFailureReplacesEnableWithRetryAndAnInterruptedTryOutEnds) {
    Monitor& m = launch();
    Welcome& w = welcome();
    // The permission could not be asked for: the page says so under the enable button.
    m_fake.permission.setError(InputError::helperMissing);
    m.refresh();
    settle();
    EXPECT_EQ(text("detail"), localized("inputNoService"));
    m_fake.permission.setError(InputError::none);
    button("enable")->click();
    settle();
    ASSERT_NE(button("start"), nullptr);

    EXPECT_FALSE(w.findChild<QLabel*>("detail")->isVisibleTo(&w)) << "nothing failed";
    m_fake.input.setEnabled(false); // the source stops delivering
    m_fake.input.setError(InputError::connectionLost);
    m.refresh();
    settle();
    ASSERT_TRUE(m.interrupted());
    EXPECT_EQ(m.inputError(), InputError::connectionLost);
    EXPECT_TRUE(w.findChild<QLabel*>("detail")->isVisibleTo(&w));
    EXPECT_EQ(text("detail"), localized("inputLost")) << "why, and what to do";
    EXPECT_EQ(button("start"), nullptr) << "the try-out row goes";
    EXPECT_EQ(button("enable"), nullptr);
    EXPECT_EQ(text("notice"), localized("interrupted"));
    auto* controls = w.findChild<Controls*>();
    ASSERT_TRUE(controls && controls->isVisibleTo(&w));
    EXPECT_EQ(controls->form(), ControlsForm::retry);

    m.fail();
    settle();
    EXPECT_EQ(text("notice"), localized("error")) << "the error wins";
}

TEST_F(WelcomeTest, MinusRemovesExactlyItsApplicationAndExcludeOpensThePicker) {
    Monitor& m = launch();
    m.setExclusions({"a.one", "b.two", "c.three"});
    Welcome& w = welcome();
    QAbstractButton* minus = test::named(w, QStringLiteral("\u2212 b.two"));
    ASSERT_NE(minus, nullptr);
    minus->click();
    EXPECT_EQ(m.exclusions(), QStringList({"a.one", "c.three"}));
    settle();
    EXPECT_EQ(test::named(w, QStringLiteral("\u2212 b.two")), nullptr);
    EXPECT_NE(test::named(w, QStringLiteral("\u2212 c.three")), nullptr);

    m_fake.picker.setAnswer(std::vector<std::string>{"org.keepassxc.KeePassXC"});
    button("exclude")->click();
    EXPECT_EQ(m_fake.picker.shown(), 1);
    EXPECT_TRUE(m.exclusions().contains("org.keepassxc.KeePassXC"));
    EXPECT_EQ(withoutEntry({"x", "y", "x", "z"}, "x"), QStringList({"y", "z"})) << "every equal entry";
}

TEST_F(WelcomeTest, APreviewShowsTheIntroWhoseReturnKeyContinuesAndWhoseExploreShowsSamples) {
    QLocale::setDefault(QLocale(QStringLiteral("en")));
    Monitor& m = launch(true);
    Welcome& w = welcome();
    w.show();
    EXPECT_EQ(w.shown(), WelcomePage::intro);
    EXPECT_EQ(text("step"), "1 / 2");
    EXPECT_EQ(text("systemLanguage"), systemLanguageText());
    QStringList tiles;
    for (const SampleTile& tile : sampleTiles()) tiles << tile.name + "=" + tile.value;
    EXPECT_EQ(tiles, QStringList({"words=1,860", "WPM=72", "active=30"}));
    QLocale::setDefault(QLocale::system());
    ASSERT_NE(button("explore"), nullptr);
    EXPECT_EQ(button("explore")->objectName(), "demo");

    QTest::keyClick(&w, Qt::Key_Return);
    settle();
    EXPECT_EQ(w.shown(), WelcomePage::setup);
    EXPECT_EQ(text("step"), "2 / 2");
    EXPECT_EQ(button("explore"), nullptr) << "no way back to the intro";

    Welcome& again = welcome();
    ASSERT_EQ(again.shown(), WelcomePage::intro) << "a new welcome starts on the intro";
    button("explore")->click();
    EXPECT_TRUE(m.demo());
}

TEST_F(WelcomeTest, ANormalLaunchHasNoExploreButton) {
    launch();
    welcome();
    EXPECT_EQ(button("explore"), nullptr);
    EXPECT_EQ(button("continueSetup"), nullptr);
}

} // namespace
