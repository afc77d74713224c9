#include "totals.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace keyglide::history {

namespace {

// Reads the text front to back through a pointer: a load runs it once a row.
class Scanner {
public:
    explicit Scanner(std::string_view text) : m_at(text.data()), m_end(text.data() + text.size()) {}

    bool literal(std::string_view expected) {
        if (static_cast<size_t>(m_end - m_at) < expected.size() ||
            std::memcmp(m_at, expected.data(), expected.size()) != 0)
            return false;
        m_at += expected.size();
        return true;
    }

    // A JSON integer as the encoder writes it: no leading zeros, no "-0", within int64.
    bool integer(int64_t& out) {
        const bool negative = m_at < m_end && *m_at == '-';
        const char* const first = m_at + (negative ? 1 : 0);
        const char* end = first;
        uint64_t magnitude = 0;
        // Nineteen digits always fit in 64 unsigned bits; twenty never fit in int64.
        while (end < m_end && end - first < 20 && static_cast<unsigned char>(*end - '0') < 10)
            magnitude = magnitude * 10 + static_cast<uint64_t>(*end++ - '0');
        const auto length = end - first;
        if (length == 0 || length > 19 || (length > 1 && *first == '0')) return false;
        const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{std::numeric_limits<int64_t>::max()};
        if (magnitude > limit || (negative && magnitude == 0)) return false;
        out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
        m_at = end;
        return true;
    }

    bool atEnd() const { return m_at == m_end; }

private:
    const char* m_at;
    const char* m_end;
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
