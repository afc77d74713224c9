// The trainer page as a user meets it: typing through its input drives the test, its controls
// change the test, the result replaces the passage, the scores can be cleared, a wipe elsewhere
// starts it over, and the pulse leaves an idle screen alone. Texts are checked in English.
#include "trainer/trainer.h"

#include "platform/settings.h"
#include "sharing/share_editor.h"
#include "sharing/share_result.h"
#include "testing/manual_clock.h"
#include "trainer/passage_view.h"
#include "trainer/practice_input.h"
#include "trainer/race_bars.h"
#include "trainer/result_view.h"
#include "trainer/speed_chart.h"
#include "trainer/trainer_panel.h"
#include "trainer/trainer_symbols.h"
#include "ui/format.h"
#include "ui/metric.h"
#include "ui/segments.h"
#include "ui/tab_order.h"
#include "ui/texts.h"

#include "support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace keyglide;

namespace {

template <class T> T* child(const QWidget& root, const char* name) {
    return root.findChild<T*>(QString::fromLatin1(name));
}

// A shown page over its own settings file, in English, with a clock the test moves.
struct Page {
    testsupport::TempDir folder;
    Settings settings{QString::fromStdString(folder.file("Keyglide.conf"))};
    ManualClock clock{std::chrono::system_clock::now()};
    std::unique_ptr<Trainer> trainer;

    Page() {
        setSystemLanguagesForTesting(QStringList{QStringLiteral("en-US")});
        setLanguageSettings(&settings);
        // As the program does at start: the numbers follow the interface language, not LC_ALL.
        applyInterfaceLanguage();
        open();
    }
    ~Page() {
        trainer.reset();
        setLanguageSettings(nullptr);
        setSystemLanguagesForTesting(std::nullopt);
        applyInterfaceLanguage();
    }

    void open() {
        trainer = std::make_unique<Trainer>(settings, clock);
        trainer->resize(820, 1200);
        trainer->show();
        trainer->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(trainer.get()));
        QApplication::processEvents();
        QApplication::processEvents();
    }

    TrainerState& state() { return trainer->state(); }
    std::vector<std::string> characters() { return splitCharacters(state().passage()); }

    // Types the next `count` characters of the passage with key clicks, one every 250 ms.
    void type(size_t count) {
        for (size_t n = 0; n < count && !state().test().finished(); ++n) {
            clock.advance(250);
            const std::string next = characters()[state().test().marks().size()];
            QTest::keyClicks(trainer->input(), QString::fromStdString(next));
        }
    }
    void typeAll() { type(100000); }

    void wordTest(int segment = 0) {
        child<Segments>(*trainer, "kind")->button(1)->click();
        child<Segments>(*trainer, "length")->button(segment)->click();
    }
};

} // namespace

TEST(TrainerPage, TypingIntoItsInputDrivesTheTest) {
    Page p;
    EXPECT_TRUE(p.trainer->input()->hasFocus()) << "a new test takes the keyboard focus";
    QApplication::processEvents();
    EXPECT_TRUE(p.state().typing());
    EXPECT_EQ(child<SymbolLabel>(*p.trainer, "practiceHint")->text(), QStringLiteral("Start typing"));

    const std::vector<std::string> characters = p.characters();
    QTest::keyClicks(p.trainer->input(), QString::fromStdString(characters[0] + characters[1]));
    p.clock.advance(300);
    QTest::keyClick(p.trainer->input(), Qt::Key_Backspace);
    QTest::keyClicks(p.trainer->input(), QStringLiteral("#"));
    EXPECT_EQ(p.state().test().marks(), (std::vector<bool>{true, false}));
    EXPECT_EQ(p.state().test().attempts(), 3);
    EXPECT_TRUE(p.trainer->input()->toPlainText().isEmpty());
    EXPECT_EQ(child<Metric>(*p.trainer, "liveAccuracy")->value(), QStringLiteral("67%"));
    EXPECT_EQ(child<Metric>(*p.trainer, "liveSpeed")->value(), QStringLiteral("—")) << "under a second";

    // An input method's composition arrives once, when committed.
    QInputMethodEvent compose(QStringLiteral("x"), {});
    QApplication::sendEvent(p.trainer->input(), &compose);
    EXPECT_EQ(p.state().test().attempts(), 3);
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(QString::fromStdString(characters[2]));
    QApplication::sendEvent(p.trainer->input(), &commit);
    EXPECT_EQ(p.state().test().attempts(), 4);
    EXPECT_EQ(p.trainer->passage()->shownText().front().left(3).toStdString(),
              characters[0] + characters[1] + characters[2]);
}

TEST(TrainerPage, AFinishedTestShowsItsResultAndIsKeptInTheLog) {
    Page p;
    p.wordTest(0);
    EXPECT_EQ(p.state().length(), 10);
    EXPECT_FALSE(child<QCheckBox>(*p.trainer, "raceBest")->isEnabled()) << "no best to race yet";
    EXPECT_FALSE(p.trainer->raceBars()->isVisibleTo(p.trainer.get()));
    p.typeAll();
    ASSERT_TRUE(p.state().test().finished());
    EXPECT_TRUE(p.trainer->result()->isVisibleTo(p.trainer.get()));
    EXPECT_FALSE(p.trainer->input()->isVisibleTo(p.trainer.get())) << "the result replaces the input";
    EXPECT_EQ(p.trainer->result()->points()->text(),
              QStringLiteral("+%1 XP · Best").arg(p.state().log().recent.front().points));
    QStringList awards;
    for (SymbolLabel* label : p.trainer->result()->awards()) awards << label->text();
    EXPECT_EQ(awards, (QStringList{"First test", "Flawless"}));
    EXPECT_TRUE(p.trainer->result()->chart()->isVisibleTo(p.trainer.get()));
    EXPECT_EQ(p.trainer->result()->chart()->samples(), p.state().test().samples());
    ShareResult* share = p.trainer->result()->share();
    ASSERT_TRUE(share->isVisibleTo(p.trainer.get()));
    EXPECT_EQ(share->result().title, QStringLiteral("Trainer · en · 10 words"));
    EXPECT_EQ(share->result().speed, p.state().test().wpm());
    const QUuid shown = share->result().id;
    p.clock.advance(1000);
    QTest::qWait(300);
    EXPECT_EQ(share->result().id, shown) << "built once, when the result is shown";

    // Typing on does nothing; again shows the same words, ready to type.
    const std::string words = p.state().passage();
    QTest::keyClick(p.trainer.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(p.state().passage(), words);
    EXPECT_FALSE(p.state().test().finished());
    QApplication::processEvents();
    EXPECT_TRUE(p.trainer->input()->hasFocus());
    EXPECT_TRUE(child<QCheckBox>(*p.trainer, "raceBest")->isEnabled());
    EXPECT_TRUE(p.trainer->raceBars()->isVisibleTo(p.trainer.get())) << "racing the first run";

    // The program starts again: the log is read back.
    const glide::TrainingLog log = p.state().log();
    p.open();
    EXPECT_EQ(p.state().log(), log);
    EXPECT_EQ(p.trainer->panel()->scores()->title(), QStringLiteral("Recent scores · 1"));
    EXPECT_EQ(p.trainer->panel()->badges()->title(), QStringLiteral("Badges · 2/5"));
}

TEST(TrainerPage, ControlsChangeTheTest) {
    Page p;
    const std::string first = p.state().passage();
    QTest::keyClick(p.trainer.get(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(p.state().passage(), first) << "new test";

    auto* language = child<QComboBox>(*p.trainer, "testLanguage");
    EXPECT_EQ(language->count(), 13);
    language->setCurrentIndex(12);
    emit language->activated(12);
    EXPECT_EQ(p.state().lang(), 12);
    EXPECT_EQ(p.state().mode(), "ja · 30s");

    auto* marks = child<QCheckBox>(*p.trainer, "marks");
    marks->click();
    EXPECT_TRUE(p.state().punctuation());
    p.wordTest(3);
    EXPECT_EQ(p.state().mode(), "ja · 100w · ,.");
    EXPECT_TRUE(child<Metric>(*p.trainer, "liveWords")->isVisibleTo(p.trainer.get()));
    EXPECT_EQ(child<Metric>(*p.trainer, "liveWords")->value(), QStringLiteral("0/100"));

    auto* daily = child<QPushButton>(*p.trainer, "dailyRun");
    daily->click();
    EXPECT_TRUE(p.state().daily());
    EXPECT_FALSE(child<QPushButton>(*p.trainer, "newTest")->isVisibleTo(p.trainer.get()));
    EXPECT_FALSE(child<Segments>(*p.trainer, "length")->isVisibleTo(p.trainer.get()));
    EXPECT_TRUE(child<QLabel>(*p.trainer, "dailyRule")->isVisibleTo(p.trainer.get()));
    const std::string today = p.state().passage();
    QTest::keyClick(p.trainer.get(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(p.state().passage(), today) << "no new test in daily mode";
}

TEST(TrainerPage, ClearingTheScoresAsksFirst) {
    Page p;
    auto* clear = p.trainer->panel()->clearButton();
    EXPECT_FALSE(clear->isEnabled()) << "no scores";
    p.wordTest(0);
    p.typeAll();
    EXPECT_TRUE(clear->isEnabled());
    p.trainer->findChild<QPushButton*>(QStringLiteral("newTest"))->click();
    p.type(1);
    EXPECT_FALSE(clear->isEnabled()) << "a test is running";
    p.trainer->findChild<QPushButton*>(QStringLiteral("again"))->click();

    clear->click();
    ASSERT_TRUE(p.trainer->panel()->confirmation());
    EXPECT_EQ(p.trainer->panel()->confirmation()->windowTitle(), QStringLiteral("Clear scores"));
    p.trainer->panel()->confirmation()->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    QApplication::processEvents();
    EXPECT_FALSE(p.state().confirmClear());
    EXPECT_FALSE(p.trainer->panel()->confirmation());
    EXPECT_EQ(p.state().log().recent.size(), 1u);

    clear->click();
    p.trainer->panel()->confirmation()->findChild<QPushButton*>(QStringLiteral("confirm"))->click();
    QApplication::processEvents();
    EXPECT_EQ(p.state().log(), glide::TrainingLog());
    EXPECT_FALSE(p.settings.contains(QString::fromStdString(glide::TrainingLog::key)));
    EXPECT_EQ(child<SymbolLabel>(*p.trainer, "level")->text(), QStringLiteral("Level 1 · 0 XP"));
}

TEST(TrainerPage, AWipeElsewhereStartsItOver) {
    Page p;
    p.wordTest(0);
    p.typeAll();
    p.trainer->findChild<QPushButton*>(QStringLiteral("newTest"))->click();
    p.type(2);
    ASSERT_TRUE(p.state().test().active());
    p.settings.removeKey(QString::fromStdString(glide::TrainingLog::key)); // what the monitor's wipe does
    EXPECT_EQ(p.state().log(), glide::TrainingLog());
    EXPECT_TRUE(p.state().test().marks().empty());
    EXPECT_EQ(p.trainer->panel()->scores()->title(), QStringLiteral("Recent scores · 0"));
}

TEST(TrainerPage, ThePulseLeavesAnIdleScreenAlone) {
    Page p;
    int paints = 0;
    struct Counter : QObject {
        int* paints;
        explicit Counter(int* p) : paints(p) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++*paints;
            return false;
        }
    } counter(&paints);
    p.trainer->passage()->installEventFilter(&counter);
    QTest::qWait(700);
    EXPECT_EQ(paints, 0) << "ready";

    p.type(1);
    QApplication::processEvents();
    paints = 0;
    p.clock.advance(1500);
    QTest::qWait(700);
    EXPECT_EQ(child<Metric>(*p.trainer, "liveRemaining")->value(), QStringLiteral("28s"))
        << "a running test ticks";

    p.clock.advance(40'000);
    QTest::qWait(300);
    ASSERT_TRUE(p.state().test().finished());
    QApplication::processEvents();
    auto* chart = p.trainer->result()->chart();
    int chartPaints = 0;
    Counter chartCounter(&chartPaints);
    chart->installEventFilter(&chartCounter);
    QTest::qWait(700);
    EXPECT_EQ(chartPaints, 0) << "finished";
}

TEST(TrainerPage, EveryControlHasAnAccessibleName) {
    Page p;
    p.trainer->panel()->clearButton()->setEnabled(true);
    for (QWidget* widget : p.trainer->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
                             qobject_cast<QProgressBar*>(widget) || qobject_cast<PracticeInput*>(widget) ||
                             qobject_cast<PassageView*>(widget) || qobject_cast<Metric*>(widget);
        if (control) {
            EXPECT_FALSE(widget->accessibleName().isEmpty())
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        }
    }
    EXPECT_EQ(child<QComboBox>(*p.trainer, "testLanguage")->accessibleName(), QStringLiteral("English"))
        << "named by what it shows";
    EXPECT_EQ(child<QLabel>(*p.trainer, "practiceHeading")->text(), QStringLiteral("Trainer"));
}

// The dashboard makes the page when it is opened and adds it to a window already on the screen,
// which shows it on a later turn: the first key typed goes to the test all the same.
TEST(TrainerPage, OpenedInAShownWindowItTakesTheKeysAtOnce) {
    testsupport::TempDir folder;
    Settings settings{QString::fromStdString(folder.file("Keyglide.conf"))};
    setSystemLanguagesForTesting(QStringList{QStringLiteral("en-US")});
    setLanguageSettings(&settings);
    ManualClock clock{std::chrono::system_clock::now()};
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* sidebar = new QPushButton(QStringLiteral("Trainer"), &window);
    column->addWidget(sidebar);
    window.resize(900, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    sidebar->setFocus();
    auto* trainer = new Trainer(settings, clock);
    column->addWidget(trainer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return trainer->input()->hasFocus(); })) << "focused without a click";
    {
        QStringList chain;
        QWidget* w = trainer->findChild<QPushButton*>(QStringLiteral("newTest"));
        for (int i = 0; i < 3; ++i) {
            do w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(&window));
            chain << w->objectName();
        }
        EXPECT_EQ(chain, (QStringList{"badgesHeader", "scoresHeader", "clearScores"}))
            << "the side panel follows";
    }
    const std::string first = splitCharacters(trainer->state().passage()).front();
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(first));
    EXPECT_EQ(trainer->state().test().marks(), std::vector<bool>{true});
    delete trainer;
    setLanguageSettings(nullptr);
    setSystemLanguagesForTesting(std::nullopt);
}

// Tab goes through the page as it reads: the header, the options, the race switch, the input, the
// buttons, then the side panel; so also after the length choices were made anew.
TEST(TrainerPage, TabFollowsTheScreen) {
    Page p;
    p.wordTest(1);
    const QStringList expected = {"dailyRun",      "testLanguage", "kind0",   "kind1",  "length0",
                                  "length1",       "length2",      "length3", "marks",  "raceBest",
                                  "practiceInput", "share",        "again",   "newTest"};
    QStringList order;
    for (QWidget* stop : tabStops(p.trainer.get())) order << stop->objectName();
    EXPECT_EQ(order.mid(0, expected.size()), expected) << order.join(u' ').toStdString();
    EXPECT_FALSE(order.contains(QStringLiteral("trainerScroll"))) << "no stop without a name";
    // The focus chain Tab follows, from the input on.
    QWidget* w = p.trainer->input();
    QStringList chain;
    for (int i = 0; i < 4; ++i) {
        chain << w->objectName();
        do w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(p.trainer.get()));
    }
    EXPECT_EQ(chain, (QStringList{"practiceInput", "again", "newTest", "badgesHeader"}))
        << "then the side panel, below the buttons";
}

// A new test and the end of one bring the live figures back into view, however far the page was
// scrolled; a page scrolled to show them stays where it is.
TEST(TrainerPage, ANewTestAndItsEndKeepTheFiguresInView) {
    struct Row {
        int value, height, top, bottom, kept;
    };
    const Row rows[] = {
        {0, 500, 100, 400, 0},     // in view
        {600, 500, 100, 400, 100}, // scrolled below them: up to their top
        {0, 500, 300, 900, 300},   // below the view: down, the top first
        {0, 500, 300, 700, 200},   // below the view and they fit: just enough
    };
    for (const Row& row : rows) EXPECT_EQ(keptScroll(row.value, row.height, row.top, row.bottom), row.kept);

    Page p;
    p.trainer->resize(820, 420);
    QApplication::processEvents();
    QScrollBar* bar = p.trainer->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page is taller than the view";
    auto* tiles = child<Metric>(*p.trainer, "liveSpeed");
    const auto figuresShown = [&] {
        const QPoint at = tiles->mapTo(p.trainer->scrollArea()->viewport(), QPoint(0, 0));
        return at.y() >= 0 && at.y() + tiles->height() <= p.trainer->scrollArea()->viewport()->height();
    };
    bar->setValue(bar->maximum());
    ASSERT_FALSE(figuresShown());
    QTest::keyClick(p.trainer->input(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor(figuresShown)) << "after again";

    p.wordTest(0);
    bar->setValue(bar->maximum());
    p.typeAll();
    ASSERT_TRUE(p.state().test().finished());
    EXPECT_TRUE(QTest::qWaitFor(figuresShown)) << "at the end of the test";
    EXPECT_TRUE(child<QPushButton>(*p.trainer, "again")->hasFocus()) << "the input's focus goes to Again";
}

TEST(TrainerTexts, AreComposedAsShown) {
    Page p;
    EXPECT_EQ(dailyText(), QStringLiteral("25 · accuracy ≥ 90% · +50 XP"));
    EXPECT_EQ(bestText(p.state()), QStringLiteral("Best · — WPM"));
    EXPECT_EQ(raceCaption(p.state()), QString()) << "not racing";
    EXPECT_EQ(countTileText(p.state()), QStringLiteral("30s"));
    EXPECT_EQ(secondsText(12.345), QStringLiteral("12.3 s"));
    EXPECT_EQ(scoreFigures({19723, "en · 30s", 52, 97, 180}), QStringLiteral("52 WPM · 97% · +180 XP"));
    EXPECT_EQ(scoreDate(19723, QLocale(QStringLiteral("en_US"))), QStringLiteral("Jan 1, 2024"));
    EXPECT_EQ(scoreDate(19723, QLocale(QStringLiteral("de_DE"))), QStringLiteral("1. Jan. 2024"));
    EXPECT_EQ(scoreDate(0, QLocale(QStringLiteral("ja_JP"))), QStringLiteral("1970年1月1日"));
    // Mode keys as scores and share titles show them.
    EXPECT_EQ(modeText("en · 30s"), QStringLiteral("en · 30s"));
    EXPECT_EQ(modeText("de · 1w · ,."), QStringLiteral("de · 1 word · ,."));
    EXPECT_EQ(modeText("pl · 100w"), QStringLiteral("pl · 100 words"));
    EXPECT_EQ(modeText("ja · D25"), QStringLiteral("ja · Daily run"));
    EXPECT_EQ(modeText("odd"), QStringLiteral("odd"));
    EXPECT_EQ(modeText("en · xw"), QStringLiteral("en · xw"));

    // The race of the 60 WPM example: 40 right after 10 s against a ghost of 50.
    glide::TrainingLog log;
    log.best["en · 30s"] = 60;
    log.save(p.settings);
    p.open();
    p.type(40); // the first at 0 s, the last at 9.75 s
    p.clock.advance(250);
    QTest::qWait(300); // a pulse at 10 s
    ASSERT_EQ(p.state().test().correct(), 40);
    ASSERT_DOUBLE_EQ(p.state().test().elapsed(), 10);
    EXPECT_EQ(raceCaption(p.state()), QStringLiteral("● 48 WPM   /   Best 60 WPM   ·   -10 characters"));
    EXPECT_DOUBLE_EQ(p.trainer->raceBars()->user(), 0.8);
    EXPECT_DOUBLE_EQ(p.trainer->raceBars()->best(), 1);
    EXPECT_EQ(bestText(p.state()), QStringLiteral("Best · 60 WPM"));
}

TEST(PassageArea, ShowsFourLinesAndShrinksToFit) {
    PassageView view;
    const std::vector<std::string> words = compose({0, false, false, 100, false, 0});
    const Chunks chunks = wrap(words, 0);
    view.setPassage(joinWords(words), chunks, QStringLiteral("en"));
    view.resize(900, 160);
    ASSERT_GE(chunks.size(), 6u);
    const auto line = [&](size_t i) {
        QString text;
        for (int64_t at = chunks[i].first; at < chunks[i].second; ++at)
            text += QString::fromStdString(splitCharacters(joinWords(words))[size_t(at)]);
        return text;
    };
    EXPECT_EQ(view.shownText(), (QStringList{line(0), line(1), line(2), line(3)}));
    view.setMarks(std::vector<bool>(size_t(chunks[4].first + 1), true));
    EXPECT_EQ(view.shownText(), (QStringList{line(3), line(4), line(5), line(6)})) << "lines 4 to 7";
    EXPECT_EQ(view.scale(), 1);
    view.resize(200, 160);
    EXPECT_DOUBLE_EQ(view.scale(), 0.7) << "no smaller than 70 %";
    const qreal full = 1 / 0.85;
    view.resize(int(view.sizeHint().width() / full), 160);
    EXPECT_GT(view.scale(), 0.7);
    EXPECT_LT(view.scale(), 1);
}

TEST(TrainerSnapshot, DescribesTheFinishedTest) {
    Page p;
    p.wordTest(0);
    p.type(3);
    p.clock.advance(300);
    QTest::keyClicks(p.trainer->input(), QStringLiteral("#"));
    p.typeAll();
    ASSERT_TRUE(p.state().test().finished());
    const glide::Practice& test = p.state().test();
    Snapshot english = trainerSnapshot(p.state());
    EXPECT_EQ(english.title, QStringLiteral("Trainer · en · 10 words"));
    EXPECT_EQ(english.headline, QString::number(test.wpm()));
    EXPECT_EQ(english.label, QStringLiteral("WPM"));
    using Pair = std::pair<QString, QString>;
    EXPECT_EQ(english.metrics, (QList<Pair>{{QStringLiteral("%1%").arg(*test.accuracy()), "accuracy"},
                                            {"1", "mistakes"},
                                            {secondsText(test.elapsed()), "time"}}));
    EXPECT_EQ(english.metricCaptions[1], QStringLiteral("1 mistake"));
    EXPECT_EQ(english.bars, QList<int64_t>(test.samples().begin(), test.samples().end()));
    EXPECT_FALSE(english.bars.isEmpty());
    EXPECT_EQ(english.speed, test.wpm());
    EXPECT_TRUE(english.trainer);
    EXPECT_NE(trainerSnapshot(p.state()).id, english.id) << "a new id each time";

    // A Japanese daily run typed in under a second: no speed to compare, one bar.
    child<QComboBox>(*p.trainer, "testLanguage")->setCurrentIndex(12);
    emit child<QComboBox>(*p.trainer, "testLanguage")->activated(12);
    child<QPushButton>(*p.trainer, "dailyRun")->click();
    for (const std::string& character : p.characters()) {
        p.clock.advance(10);
        p.state().typed(character);
    }
    ASSERT_TRUE(p.state().test().finished());
    const Snapshot japanese = trainerSnapshot(p.state());
    EXPECT_EQ(japanese.title, QStringLiteral("Daily run · ja"));
    EXPECT_EQ(japanese.speed, std::nullopt);
    EXPECT_EQ(japanese.bars, QList<int64_t>{p.state().test().wpm()});
}

TEST(PassageArea, FourLinesOfEveryScriptFitTheirArea) {
    // The area is as tall as four of its lines in the passage's own font, Han forms included: the
    // bottom rows of the drawn area stay clear of text.
    for (int lang : {0, 1, 4, 5, 12}) {
        SCOPED_TRACE(lang);
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* view = new PassageView(&page);
        layout->addWidget(view);
        layout->addStretch();
        // Shown first with an English passage, then another language chosen, as on the page.
        const std::vector<std::string> english = compose({0, false, false, 100, false, 0});
        view->setPassage(joinWords(english), wrap(english, 0), supportedLanguages[0]);
        page.resize(820, 600);
        page.show();
        QApplication::processEvents();
        const std::vector<std::string> words = compose({lang, false, false, 100, false, 0});
        view->setPassage(joinWords(words), wrap(words, lang), supportedLanguages[size_t(lang)]);
        QApplication::processEvents();
        const QImage image = view->grab().toImage();
        const QColor background = view->palette().color(QPalette::Window);
        int inked = 0;
        for (int y = image.height() - 3; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)) != background) ++inked;
        EXPECT_EQ(inked, 0) << "text reaches the area's bottom edge, " << view->height() << " px high";
    }
}
