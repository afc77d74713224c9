// The practice input: key presses and input-method compositions reach the test as committed
// text, backspace outside a composition as erase, pasting never, and focus requests act once.
#include "trainer/practice_input.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace keyglide;

namespace {

struct Calls {
    QStringList commits;
    int erases = 0;
    QList<bool> focus;
};

// An input in a shown, active window beside another control, its callbacks recorded.
struct Placed {
    QWidget window;
    PracticeInput* input = new PracticeInput(&window);
    QLineEdit* other = new QLineEdit(&window);
    Calls calls;

    Placed() {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(input);
        column->addWidget(other);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    Entry entry(int64_t focus) {
        return Entry{focus, [this](const QString& text) { calls.commits << text; },
                     [this] { ++calls.erases; }, [this](bool on) { calls.focus << on; }};
    }

    void compose(const QString& preedit, const QString& commit = {}) {
        QInputMethodEvent event(preedit, {});
        if (!commit.isNull()) event.setCommitString(commit);
        QApplication::sendEvent(input, &event);
    }
};

} // namespace

TEST(PracticeInput, PassesKeyPressesOnAndKeepsNothing) {
    Placed p;
    p.input->refresh(p.entry(0));
    QTest::keyClicks(p.input, QStringLiteral("ab"));
    QTest::keyClick(p.input, Qt::Key_Space);
    QTest::keyClick(p.input, Qt::Key_Return);
    QTest::keyClick(p.input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(p.input, Qt::Key_Escape);
    EXPECT_EQ(p.calls.commits, (QStringList{"a", "b", " ", "\r"})) << "shortcuts and Escape type nothing";
    EXPECT_TRUE(p.input->toPlainText().isEmpty());
    EXPECT_EQ(p.calls.erases, 0);

    for (int i = 1; i <= 3; ++i) {
        QTest::keyClick(p.input, Qt::Key_Backspace);
        EXPECT_EQ(p.calls.erases, i) << "every backspace in the empty input";
    }
    EXPECT_EQ(p.input->cursorWidth(), 0) << "no caret";
    EXPECT_FALSE(p.input->accessibleName().isEmpty());
}

TEST(PracticeInput, ShowsACompositionAndPassesOnlyItsResult) {
    Placed p;
    p.input->refresh(p.entry(0));
    p.compose(QStringLiteral("e"));
    p.compose(QStringLiteral("e\u0301"));
    EXPECT_TRUE(p.input->composing());
    EXPECT_EQ(p.input->preedit(), QStringLiteral("e\u0301"));
    EXPECT_TRUE(p.calls.commits.isEmpty()) << "nothing while composing";
    QTest::keyClick(p.input, Qt::Key_Backspace);
    EXPECT_EQ(p.calls.erases, 0) << "backspace inside a composition edits the composition";
    p.compose(QString(), QStringLiteral("é"));
    EXPECT_EQ(p.calls.commits, QStringList{"é"});
    EXPECT_FALSE(p.input->composing());
    EXPECT_TRUE(p.input->toPlainText().isEmpty());
    QTest::keyClick(p.input, Qt::Key_Backspace);
    EXPECT_EQ(p.calls.erases, 1) << "after the composition backspace erases again";

    // A commit that opens the next composition, as Chinese and Japanese input methods send it.
    p.compose(QStringLiteral("ni"), QStringLiteral("你"));
    EXPECT_EQ(p.calls.commits, (QStringList{"é", "你"}));
    EXPECT_TRUE(p.input->composing());
    p.compose(QString(), QStringLiteral("好"));
    EXPECT_EQ(p.calls.commits, (QStringList{"é", "你", "好"}));
}

TEST(PracticeInput, RefusesEveryPaste) {
    Placed p;
    p.input->refresh(p.entry(0));
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    if (QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setText(QStringLiteral("selected"), QClipboard::Selection);

    QTest::keyClick(p.input, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(p.input, Qt::Key_Insert, Qt::ShiftModifier);
    p.input->paste(); // what a menu's Paste does
    QTest::mouseClick(p.input->viewport(), Qt::MiddleButton, {}, QPoint(5, 5));

    QMimeData dragged;
    dragged.setText(QStringLiteral("dropped"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(p.input->viewport(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(p.input->viewport(), &drop);

    EXPECT_TRUE(p.calls.commits.isEmpty()) << p.calls.commits.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(p.input->toPlainText().isEmpty());
    EXPECT_FALSE(p.input->acceptDrops());
}

TEST(PracticeInput, FocusRequestsActOnceAndLater) {
    Placed p;
    p.other->setFocus();
    QApplication::processEvents();
    p.input->refresh(p.entry(0));
    EXPECT_FALSE(p.input->hasFocus()) << "not in the middle of the refresh";
    QApplication::processEvents();
    EXPECT_TRUE(p.input->hasFocus()) << "the first refresh acts, also for 0";
    EXPECT_TRUE(p.calls.focus.isEmpty()) << "gaining focus is told on a later turn";
    QApplication::processEvents();
    EXPECT_EQ(p.calls.focus, QList<bool>{true});

    p.other->setFocus();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(p.calls.focus, (QList<bool>{true, false}));
    p.input->refresh(p.entry(0));
    QApplication::processEvents();
    EXPECT_TRUE(p.other->hasFocus()) << "an unchanged request does not steal the focus back";

    p.compose(QStringLiteral("か"));
    p.input->refresh(p.entry(1));
    QApplication::processEvents();
    EXPECT_TRUE(p.input->hasFocus()) << "a new request takes it";
    EXPECT_FALSE(p.input->composing()) << "and ends the composition";
    EXPECT_TRUE(p.calls.commits.isEmpty()) << "the ended composition is not typed";
}

TEST(PracticeInput, AFocusRequestForAGoneInputIsDroppedForAHiddenOneItWaits) {
    Placed p;
    p.input->hide();
    p.input->refresh(p.entry(3));
    QApplication::processEvents();
    EXPECT_FALSE(p.input->hasFocus());
    // A page just made is shown after its first request: the request waits for the input.
    p.input->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.input->hasFocus(); })) << "once shown";

    auto* gone = new PracticeInput(&p.window);
    gone->show();
    gone->refresh(p.entry(0));
    delete gone;
    QApplication::processEvents(); // nothing runs for it
    SUCCEED();
}
