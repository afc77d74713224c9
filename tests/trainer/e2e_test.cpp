// A timed test typed with xdotool under a private Xvfb into the shown page, through the X server
// and the practice input as a person types: it finishes on its time limit, is recorded and shows
// its result, and a page opened again over the same settings file has it. A selection pasted with
// the middle button, which only X has, never reaches the test.
#include "trainer/trainer.h"

#include "platform/settings.h"
#include "platform/system.h"
#include "trainer/practice_input.h"
#include "trainer/result_view.h"
#include "trainer/trainer_panel.h"
#include "ui/segments.h"
#include "ui/texts.h"

#include "qt_support.h"
#include "support.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace keyglide;

namespace {

testsupport::Xvfb* display = nullptr;

} // namespace

TEST(TrainerEndToEnd, ATimedTestTypedWithXdotoolIsRecordedAndSurvivesARestart) {
    testsupport::TempDir folder;
    const QString file = QString::fromStdString(folder.file("Keyglide.conf"));
    setSystemLanguagesForTesting(QStringList{QStringLiteral("en-US")});
    const SystemClock clock; // the keys arrive in real time
    std::string typed;
    {
        Settings settings(file);
        Trainer trainer(settings, clock);
        trainer.resize(820, 1000);
        trainer.show();
        trainer.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&trainer));
        trainer.findChild<Segments*>(QStringLiteral("length"))->button(0)->click(); // 15 s
        ASSERT_EQ(trainer.state().mode(), "en · 15s");
        ASSERT_TRUE(testsupport::waitFor([&] { return trainer.input()->hasFocus(); }));
        // The X selection pasted with the middle button never reaches the test.
        ASSERT_TRUE(QApplication::clipboard()->supportsSelection());
        QApplication::clipboard()->setText(QStringLiteral("light morning"), QClipboard::Selection);
        QTest::mouseClick(trainer.input()->viewport(), Qt::MiddleButton, {}, QPoint(4, 4));
        QApplication::processEvents();
        EXPECT_TRUE(trainer.state().test().marks().empty());
        EXPECT_TRUE(trainer.input()->toPlainText().isEmpty());

        // The first words of the passage (letters and spaces only), typed at about 20 ms a key: well
        // inside the time limit, also on a busy machine.
        typed = trainer.state().passage().substr(0, 40);
        testsupport::Process xdotool({"xdotool", "type", "--delay", "20", typed},
                                     {"DISPLAY=" + display->display()});
        testsupport::waitFor(
            [&] {
                return trainer.state().test().marks().size() >= typed.size() ||
                       trainer.state().test().finished();
            },
            30000);
        ASSERT_EQ(trainer.state().test().marks().size(), typed.size())
            << "every key arrived before the time was up";
        EXPECT_GE(trainer.state().test().correct(), int64_t(typed.size()) - 2);
        EXPECT_FALSE(trainer.state().test().finished()) << "the time is not up yet";

        ASSERT_TRUE(testsupport::waitFor([&] { return trainer.state().test().finished(); }, 20000));
        EXPECT_DOUBLE_EQ(trainer.state().test().elapsed(), 15);
        ASSERT_EQ(trainer.state().log().recent.size(), 1u);
        EXPECT_EQ(trainer.state().log().recent.front().mode, "en · 15s");
        EXPECT_TRUE(trainer.result()->isVisible());
        EXPECT_FALSE(trainer.input()->isVisible());
        EXPECT_TRUE(trainer.result()->points()->text().startsWith(QLatin1Char('+')));
        EXPECT_TRUE(trainer.input()->toPlainText().isEmpty());
    }
    {
        Settings settings(file);
        Trainer trainer(settings, clock);
        trainer.show();
        EXPECT_EQ(trainer.state().log().recent.size(), 1u);
        EXPECT_EQ(trainer.panel()->scores()->title(), QStringLiteral("Recent scores · 1"));
        EXPECT_EQ(trainer.state().log().best.count("en · 15s"), 1u);
    }
    setSystemLanguagesForTesting(std::nullopt);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no server.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // The page on a display of its own: typing goes through the X server, as a person's does.
    testsupport::Xvfb xvfb;
    display = &xvfb;
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", QByteArray::fromStdString(xvfb.display()));
    qunsetenv("QT_IM_MODULE");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
