#include "glide/practice.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

namespace glide {

namespace {

// Extended grapheme clusters, each as the bytes of the original text.
std::vector<std::string> clusters(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) it->setText(ut, status);
    if (U_FAILURE(status)) {
        // Without break rules every byte sequence is still typeable as a whole.
        utext_close(ut);
        out.emplace_back(text);
        return out;
    }
    // Boundaries are native (byte) offsets because the UText reads UTF-8.
    int32_t from = it->first();
    for (int32_t to = it->next(); to != icu::BreakIterator::DONE; from = to, to = it->next())
        out.emplace_back(text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
    utext_close(ut);
    return out;
}

// UTF-16 form of well-formed UTF-8; nothing for ill-formed input, which then only matches itself.
std::optional<icu::UnicodeString> utf16(std::string_view text) {
    if (text.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    auto size = static_cast<int32_t>(text.size());
    u_strFromUTF8(nullptr, 0, &length, text.data(), size, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString out;
    status = U_ZERO_ERROR;
    char16_t* buffer = out.getBuffer(length);
    u_strFromUTF8(buffer, length, &length, text.data(), size, &status);
    out.releaseBuffer(U_SUCCESS(status) ? length : 0);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    auto ua = utf16(a);
    auto ub = utf16(b);
    if (!ua || !ub) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return false;
    icu::UnicodeString na = nfd->normalize(*ua, status);
    icu::UnicodeString nb = nfd->normalize(*ub, status);
    return U_SUCCESS(status) && na == nb;
}

// What a Chinese or Japanese input method types for a space or a mark of the passage: the
// ideographic space for the space, and each mark in its ASCII, full-width and half-width forms
// (Japanese input methods offer "，．" in place of "、。" as a setting).
bool ideographicForm(std::string_view typed, std::string_view shown) {
    struct Alike {
        std::string_view shown;
        std::string_view typed[4];
    };
    static constexpr Alike alike[] = {
        {" ", {"\u3000"}},
        {"\uFF0C", {","}},                     // ， full-width comma
        {"\u3001", {",", "\uFF0C", "\uFF64"}}, // 、 ideographic comma
        {"\u3002", {".", "\uFF0E", "\uFF61"}}, // 。 ideographic full stop
    };
    for (const Alike& row : alike) {
        if (row.shown != shown) continue;
        for (std::string_view form : row.typed)
            if (!form.empty() && form == typed) return true;
    }
    return false;
}

} // namespace

Practice::Practice(std::string_view text, std::optional<int64_t> seconds, Forms forms)
    : m_target(clusters(text)), m_seconds(seconds), m_forms(forms) {}

void Practice::tick(double now) {
    if (!m_start || m_finished) return;
    // A NaN difference fails the comparison and leaves the clock where it was.
    if (double passed = now - *m_start; passed > m_elapsed) m_elapsed = passed;
    if (m_seconds && m_elapsed >= static_cast<double>(*m_seconds)) {
        m_elapsed = static_cast<double>(*m_seconds);
        m_finished = true;
    }
    // Compared as doubles: an infinite clock must not be converted to an integer.
    auto whole = std::trunc(m_elapsed);
    if (m_samples.size() < maxSamples && static_cast<double>(m_samples.size()) < whole)
        m_samples.push_back(wpm());
}

void Practice::enter(std::string_view character, double at) {
    if (m_target.empty()) return;
    if (!m_start) m_start = at;
    tick(at);
    if (m_finished) return;
    if (m_marks.size() >= m_target.size()) return;
    ++m_attempts;
    const std::string& shown = m_target[m_marks.size()];
    bool right = canonicallyEqual(character, shown) ||
                 (m_forms == Forms::ideographic && ideographicForm(character, shown));
    if (right)
        ++m_correct;
    else
        ++m_errors;
    m_marks.push_back(right);
    if (m_marks.size() == m_target.size()) m_finished = true;
}

void Practice::undo(double at) {
    tick(at);
    if (m_finished || m_marks.empty()) return;
    if (m_marks.back()) --m_correct;
    m_marks.pop_back();
}

bool Practice::active() const {
    return m_start.has_value() && !m_finished;
}

std::optional<int64_t> Practice::accuracy() const {
    if (m_attempts == 0) return std::nullopt;
    auto share = static_cast<double>(m_attempts - m_errors) * 100.0 / static_cast<double>(m_attempts);
    return std::llround(share);
}

int64_t Practice::speed(int64_t count) const {
    if (!(m_elapsed >= 0.1)) return 0;
    return std::llround(static_cast<double>(count) * 12.0 / m_elapsed);
}

int64_t Practice::wpm() const {
    return speed(m_correct);
}

int64_t Practice::raw() const {
    return speed(m_attempts);
}

int64_t Practice::words() const {
    size_t typed = std::min(m_target.size(), m_marks.size());
    auto spaces = std::count(m_target.begin(), m_target.begin() + static_cast<ptrdiff_t>(typed), " ");
    bool whole = m_finished && m_marks.size() == m_target.size() && !m_target.empty();
    return static_cast<int64_t>(spaces) + (whole ? 1 : 0);
}

} // namespace glide
