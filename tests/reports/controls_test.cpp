// Controls: retry, nothing, or pause and resume, decided from the monitor, and what pressing does.
#include "reports/controls.h"

#include "fixture.h"
#include "ui/texts.h"
#include "views.h"

#include <qt_support.h>

#include <QPushButton>

using namespace keyglide;

namespace {

class ControlsTest : public test::MonitorTest {};

const char* formName(ControlsForm form) {
    switch (form) {
    case ControlsForm::retry:
        return "retry";
    case ControlsForm::nothing:
        return "nothing";
    case ControlsForm::pause:
        return "pause";
    case ControlsForm::resume:
        return "resume";
    }
    return "?";
}

} // namespace

TEST_F(ControlsTest, TheFormFollowsTheMonitorInOrder) {
    struct Row {
        const char* name;
        bool started;
        bool paused;
        bool failed;
        bool attachFails;
        ControlsForm form;
    };
    const Row rows[] = {
        {"before setup", false, false, false, false, ControlsForm::nothing},
        {"counting", true, false, false, false, ControlsForm::pause},
        {"paused", true, true, false, false, ControlsForm::resume},
        {"failed history", true, false, true, false, ControlsForm::retry},
        {"failed while paused", true, true, true, false, ControlsForm::retry},
        {"failed before setup", false, false, true, false, ControlsForm::retry},
        {"input could not attach", true, false, false, true, ControlsForm::retry},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Settings settings;
        settings.setValue(settings_keys::started, row.started);
        settings.setValue(settings_keys::paused, row.paused);
        m_fake.input.failAttach(row.attachFails);
        Monitor& m = launch();
        ASSERT_EQ(m.paused(), row.paused);
        if (row.failed) m.fail();
        EXPECT_STREQ(formName(controlsForm(m)), formName(row.form));

        Controls controls(m);
        const QString key = controlsKey(row.form);
        EXPECT_EQ(controls.button()->isVisibleTo(&controls), !key.isEmpty());
        if (!key.isEmpty()) {
            EXPECT_EQ(controls.button()->accessibleName(), localized(key));
        }
    }
}

TEST_F(ControlsTest, PauseResumesAndRetryClearsTheFailure) {
    markStarted();
    Monitor& m = launch();
    Controls controls(m);
    QAbstractButton* pause = test::named(controls, localized("pause"));
    ASSERT_NE(pause, nullptr);
    pause->click();
    EXPECT_TRUE(m.paused());
    EXPECT_EQ(m.status(), "paused");
    QAbstractButton* resume = test::named(controls, localized("resume"));
    ASSERT_NE(resume, nullptr);
    resume->click();
    EXPECT_FALSE(m.paused());

    // Retry while paused clears the failure and leaves the pause as it was.
    m.setPaused(true);
    m.fail();
    testsupport::waitFor([&] { return controls.form() == ControlsForm::retry; });
    QAbstractButton* retry = test::named(controls, localized("retry"));
    ASSERT_NE(retry, nullptr);
    retry->click();
    EXPECT_FALSE(m.failed());
    EXPECT_TRUE(m.paused());
    EXPECT_EQ(controls.form(), ControlsForm::resume);
}

TEST_F(ControlsTest, RetryAttachesTheInputAgain) {
    markStarted();
    m_fake.input.failAttach(true);
    Monitor& m = launch();
    ASSERT_TRUE(m.interrupted());
    Controls controls(m);
    m_fake.input.failAttach(false);
    QAbstractButton* retry = test::named(controls, localized("retry"));
    ASSERT_NE(retry, nullptr);
    retry->click();
    EXPECT_FALSE(m.interrupted());
    EXPECT_TRUE(m_fake.input.attached());
    EXPECT_EQ(controls.form(), ControlsForm::pause);
}
