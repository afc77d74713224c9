#pragma once

// The trainer screen's state and its rules, without widgets: which test runs over which passage,
// what typing, backspace and the pulse do to it, when a test is recorded, and the values the
// screen shows (mode key, progress, race, lines of the passage, level).

#include "passages.h"

#include <glide/defaults.h>
#include <glide/practice.h>
#include <glide/training_log.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keyglide {

class Clock;

using Chunks = std::vector<std::pair<int64_t, int64_t>>;

// The lengths offered for a kind of test: seconds of a timed test, words of a word test.
const std::array<int64_t, 4>& lengthChoices(bool timed);
// The length a switch to that kind sets: 30 seconds or 25 words.
int64_t defaultLength(bool timed);

// The text naming a kind of test: "en · 30s", "de · 50w · ,.", "ja · D25".
std::string modeKey(int lang, bool daily, bool timed, int64_t length, bool punctuation);

// Where the two race bars stand (0 to 1) and the user's lead in characters.
struct Race {
    double ghost = 0; // characters a run at the best speed would have typed right by now
    double user = 0;
    double best = 0;
    int64_t lead = 0;
};
// Only while racing against a best (pace above 0).
std::optional<Race> raceValues(bool race, int64_t pace, const glide::Practice& test);
// "+5", "-3", "+0".
std::string signedText(int64_t value);

// The lines of the passage shown: from the line before the cursor's, at most four.
struct ShownLines {
    size_t first = 0;
    size_t count = 0;
};
ShownLines shownLines(const Chunks& chunks, int64_t cursor);

// How a character of the passage is drawn.
enum class CharacterStyle { wrong, right, cursor, pending };
CharacterStyle characterStyle(int64_t position, const std::vector<bool>& marks);
// The character as drawn: a wrong space and the space at the cursor show as "·".
std::string_view shownCharacter(std::string_view character, CharacterStyle style);

// Level (from 1, one per 500 XP) and the points into it.
int64_t level(int64_t xp);
int64_t levelPoints(int64_t xp);

// A typed character that is a line break, which the trainer drops: CR, LF, CR LF, VT, FF, NEL,
// and the line and paragraph separators.
bool isLineBreak(std::string_view character);

class TrainerState {
public:
    // The log is read from `defaults`; the clock gives the monotonic time of typing (uptime) and the
    // wall clock's day. `lang` is the first test language. No test runs until begin().
    TrainerState(glide::Defaults& defaults, const Clock& clock, int lang);

    // The operations of the screen.
    void begin(bool fresh);
    void typed(std::string_view text);
    void erased();
    // The pulse; true when anything shown may have changed.
    bool beat();
    // Records the test once it has finished, and only once.
    void conclude();
    void clearLog();
    // The stored log is gone (deleted elsewhere): carry on with an empty one and a new test.
    void forgetLog();

    // The settings of the next test; each change drops the current test and begins afresh.
    void setLang(int lang);
    void setDaily(bool daily);
    void setTimed(bool timed); // also sets the kind's default length
    void setLength(int64_t length);
    void setPunctuation(bool punctuation);
    void setRace(bool race) { m_race = race; }
    void setTyping(bool typing) { m_typing = typing; }
    void setConfirmClear(bool confirm) { m_confirmClear = confirm; }
    void requestFocus() { ++m_focus; }

    const glide::Practice& test() const { return m_test; }
    bool timed() const { return m_timed; }
    int64_t length() const { return m_length; }
    int lang() const { return m_lang; }
    bool punctuation() const { return m_punctuation; }
    int64_t focus() const { return m_focus; }
    bool typing() const { return m_typing; }
    const std::string& passage() const { return m_passage; }
    const Chunks& chunks() const { return m_chunks; }
    const glide::TrainingLog& log() const { return m_log; }
    bool daily() const { return m_daily; }
    bool race() const { return m_race; }
    int64_t day() const { return m_day; }
    int64_t pace() const { return m_pace; }
    bool confirmClear() const { return m_confirmClear; }
    const std::vector<std::string>& awards() const { return m_awards; }

    std::string mode() const;
    // The best speed of the current mode, if any.
    std::optional<int64_t> best() const;
    // Racing: the switch is on and the mode has a best.
    std::optional<Race> raceNow() const { return raceValues(m_race, m_pace, m_test); }
    double progress() const;
    // A timed test's clock counts down (not in a daily run); otherwise words are counted.
    bool countsDown() const { return m_timed && !m_daily; }
    int64_t remainingSeconds() const;
    // Words of the passage: 25 in a daily run, else the length.
    int64_t passageWords() const { return m_daily ? 25 : m_length; }
    // The finished test beat the best it started with.
    bool newBest() const;
    // The live speed is shown from a second on, and at the end.
    bool showsSpeed() const { return m_test.elapsed() >= 1 || m_test.finished(); }
    // Today's daily run has been credited.
    bool dailyDone() const { return m_log.lastDaily == m_day; }
    bool canClear() const { return !m_log.recent.empty() && !m_test.active(); }

private:
    double uptime() const;
    int64_t today() const;

    glide::Defaults& m_defaults;
    const Clock& m_clock;

    glide::Practice m_test{"", std::nullopt};
    bool m_timed = true;
    int64_t m_length = 30;
    int m_lang = 0;
    bool m_punctuation = false;
    int64_t m_focus = 0;
    bool m_typing = false;
    std::string m_passage;
    Chunks m_chunks;
    glide::TrainingLog m_log;
    bool m_daily = false;
    bool m_race = true;
    int64_t m_day = 0;
    int64_t m_pace = 0;
    bool m_confirmClear = false;
    std::vector<std::string> m_awards;
    bool m_recorded = false; // the finished test is in the log
};

} // namespace keyglide
