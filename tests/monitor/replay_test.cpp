#include "fixture.h"

namespace keyglide::test {
namespace {

class ReplayTest : public MonitorTest {
public:
    ReplayInputSource m_replay{&m_fake.clock, &m_fake.focus};
    ~ReplayTest() override { m_monitor.reset(); } // before the source goes

    Monitor& launchWithReplay(const std::string& recording) {
        m_replay.setEvents(ReplayInputSource::read(testsupport::dataPath("monitor/" + recording)));
        Platform p = platform();
        p.input = &m_replay;
        m_settings = std::make_unique<Settings>();
        m_monitor = std::make_unique<Monitor>(p, m_settings.get(), false);
        m_replay.onSecond([this] {
            m_monitor->refresh();
            // What the views see each second is what the counter holds (the test's own counts aside).
            if (!m_monitor->testing()) {
                EXPECT_EQ(m_monitor->rows(), m_monitor->counterRows());
            }
        });
        return *m_monitor;
    }
};

TEST_F(ReplayTest, RecordedTypingIntoTwoEditorsWithTheBreakdown) {
    markStarted();
    Settings().setValue(settings_keys::apps, true);
    Monitor& monitor = launchWithReplay("two_editors.jsonl");
    ASSERT_TRUE(m_replay.attached());
    m_replay.play();
    monitor.refresh();
    const glide::Stats editor = sumOf(monitor.rows(), "2024-03-05|14|3600|1709643600|org.gnome.TextEditor");
    const glide::Stats kate = sumOf(monitor.rows(), "2024-03-05|14|3600|1709643600|org.kde.kate");
    EXPECT_EQ(editor.words, 2);
    EXPECT_EQ(editor.chars, 12);
    EXPECT_EQ(editor.keys, 19);
    EXPECT_EQ(editor.back, 1);
    EXPECT_EQ(editor.mods, 4) << "Shift and Command in overlap, Caps Lock twice";
    EXPECT_EQ(editor.shortcuts, 1);
    EXPECT_EQ(kate.words, 3);
    EXPECT_EQ(kate.keys, 14);
    EXPECT_EQ(monitor.rows().size(), 2u) << "synthetic, misdirected and own-window input count nowhere";
    monitor.quit();
    EXPECT_EQ(stored(), monitor.rows());
}

TEST_F(ReplayTest, TheSetupTryOutCountsOnlyTheEditor) {
    Monitor& monitor = launchWithReplay("setup_try_out.jsonl");
    monitor.requestAccess();
    ASSERT_TRUE(monitor.testing());
    m_replay.play();
    monitor.refresh();
    EXPECT_EQ(monitor.sample().words, 4);
    EXPECT_EQ(monitor.sample().chars, 20);
    EXPECT_TRUE(monitor.ready());
    monitor.start();
    EXPECT_TRUE(monitor.started());
    EXPECT_TRUE(monitor.rows().empty());
}

} // namespace
} // namespace keyglide::test
