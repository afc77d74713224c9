#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glide {

// One attempt at typing a passage. Time stamps are seconds on one monotonic clock chosen by the
// caller; the test keeps no clock of its own.
class Practice {
public:
    // Which typed characters count as the passage's own.
    enum class Forms {
        // Canonically equivalent ones (a precomposed "é" for "e" and a combining acute).
        canonical,
        // Also what Chinese and Japanese input methods type for the passage's space and marks: the
        // ideographic space for a space, and the ASCII, full-width or half-width form of "，", "、"
        // and "。" (",", "．", "｡" …) for the mark.
        ideographic,
    };

    Practice(std::string_view text, std::optional<int64_t> seconds, Forms forms = Forms::canonical);

    // Advances the test clock to `now`; time never runs backwards.
    void tick(double now);
    // One typed character (a grapheme cluster) at time `at`.
    void enter(std::string_view character, double at);
    // Backspace at time `at`.
    void undo(double at);

    const std::vector<std::string>& target() const { return m_target; }
    std::optional<int64_t> seconds() const { return m_seconds; }
    Forms forms() const { return m_forms; }
    const std::vector<bool>& marks() const { return m_marks; }
    int64_t attempts() const { return m_attempts; }
    int64_t errors() const { return m_errors; }
    double elapsed() const { return m_elapsed; }
    bool finished() const { return m_finished; }
    int64_t correct() const { return m_correct; }
    const std::vector<int64_t>& samples() const { return m_samples; }

    bool active() const;
    std::optional<int64_t> accuracy() const;
    int64_t wpm() const;
    int64_t raw() const;
    int64_t words() const;

    // At most one hour of one-per-second samples.
    static constexpr size_t maxSamples = 3600;

private:
    int64_t speed(int64_t count) const;

    std::vector<std::string> m_target;
    std::optional<int64_t> m_seconds;
    Forms m_forms = Forms::canonical;
    std::vector<bool> m_marks;
    int64_t m_attempts = 0;
    int64_t m_errors = 0;
    double m_elapsed = 0;
    bool m_finished = false;
    int64_t m_correct = 0;
    std::vector<int64_t> m_samples;
    std::optional<double> m_start;
};

} // namespace glide
