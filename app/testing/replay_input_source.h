#pragma once

#include "fakes.h"
#include "platform/platform.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace keyglide {

// Plays back a recorded stream of input: one JSON object a line,
//   {"time": 1200, "type": 10, "key": 1000, "flags": 0, "repeat": false, "source": 0, "pid": 0,
//    "chars": "a", "app": "org.gnome.TextEditor", "appPid": 4242}
// with time in ms since the start of the recording (up to 10^12) and every field but time and type
// optional. Numbers are whole and in their field's range.
// While it plays it moves the clock to each event's time and, when an event names a frontmost
// application, makes that one frontmost, so the monitor sees the desktop as it was recorded.
class ReplayInputSource : public InputSource {
public:
    struct Event {
        int64_t time = 0;
        KeyEvent event;
        std::optional<FrontApplication> front; // becomes frontmost before the event
        bool frontGone = false;                // "app": null, no application is frontmost
    };

    class BadRecording : public std::runtime_error {
    public:
        BadRecording(size_t line, const std::string& what)
            : std::runtime_error("line " + std::to_string(line) + ": " + what), m_line(line) {}
        size_t line() const { return m_line; }

    private:
        size_t m_line;
    };

    // The clock and the focus are moved while playing; either may be null.
    ReplayInputSource(ManualClock* clock, FakeFocus* focus);

    bool attach(Handler handler) override;
    void detach() override;
    bool attached() const override { return static_cast<bool>(m_handler); }
    bool isEnabled() const override { return true; }

    // Throws BadRecording; blank lines are skipped.
    static std::vector<Event> parse(const std::string& text);
    static std::vector<Event> read(const std::string& path);

    void setEvents(std::vector<Event> events);
    // Called once for every whole second of recording time that passes, as the monitor's
    // one-second timer would fire; past the first minute of a pause, once for the rest of it.
    void onSecond(std::function<void()> tick) { m_tick = std::move(tick); }

    // Plays the next event; false at the end. Events go to the handler only while attached.
    bool step();
    void play();
    size_t position() const { return m_next; }
    size_t size() const { return m_events.size(); }

private:
    ManualClock* m_clock;
    FakeFocus* m_focus;
    Handler m_handler;
    std::function<void()> m_tick;
    std::vector<Event> m_events;
    size_t m_next = 0;
    int64_t m_at = 0; // recording time reached
};

} // namespace keyglide
