#include "totals.h"

#include <cstdint>
#include <limits>

namespace keyglide::history {

namespace {

class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    bool literal(std::string_view expected) {
        if (m_text.substr(m_at, expected.size()) != expected) return false;
        m_at += expected.size();
        return true;
    }

    // A JSON integer as the encoder writes it: no leading zeros, no "-0", within int64.
    bool integer(int64_t& out) {
        const bool negative = m_at < m_text.size() && m_text[m_at] == '-';
        const size_t first = m_at + (negative ? 1 : 0);
        size_t end = first;
        while (end < m_text.size() && m_text[end] >= '0' && m_text[end] <= '9') ++end;
        const size_t length = end - first;
        // Nineteen digits always fit in 64 unsigned bits; twenty never fit in int64.
        if (length == 0 || length > 19 || (length > 1 && m_text[first] == '0')) return false;
        uint64_t magnitude = 0;
        for (size_t at = first; at < end; ++at)
            magnitude = magnitude * 10 + static_cast<uint64_t>(m_text[at] - '0');
        const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{std::numeric_limits<int64_t>::max()};
        if (magnitude > limit || (negative && magnitude == 0)) return false;
        out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
        m_at = end;
        return true;
    }

    bool atEnd() const { return m_at == m_text.size(); }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

bool scanCompact(std::string_view text, glide::Stats& out) {
    Scanner in(text);
    int64_t* const fields[] = {&out.words,   &out.chars, &out.keys,      &out.ms,     &out.back,
                               &out.forward, &out.mods,  &out.shortcuts, &out.symbols};
    static constexpr std::string_view openers[] = {
        "{\"words\":",   ",\"chars\":", ",\"keys\":",      ",\"ms\":",     ",\"back\":",
        ",\"forward\":", ",\"mods\":",  ",\"shortcuts\":", ",\"symbols\":"};
    for (size_t i = 0; i < std::size(fields); ++i)
        if (!in.literal(openers[i]) || !in.integer(*fields[i])) return false;
    if (!in.literal(",\"marks\":[")) return false;
    // Only the usual nine entries; other lengths are rare and left to the full decoder.
    for (size_t i = 0; i < 9; ++i)
        if ((i > 0 && !in.literal(",")) || !in.integer(out.marks[i])) return false;
    return in.literal("]}") && in.atEnd();
}

} // namespace

glide::Stats decodeTotals(std::string_view text) {
    glide::Stats out;
    decodeTotals(text, out);
    return out;
}

void decodeTotals(std::string_view text, glide::Stats& out) {
    out.marks.resize(9);
    // A text the scanner gives up on may have left some fields written; the full decoder sets all.
    if (!scanCompact(text, out)) out = glide::Stats::fromJSON(text);
}

} // namespace keyglide::history
