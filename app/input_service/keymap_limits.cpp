#include "keymap_limits.h"

#include <cctype>
#include <string>

namespace keyglide::keymap_limits {

namespace {

bool identifierStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool identifierPart(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The value of the number at `at` (decimal or 0x hexadecimal), stopping once it is past the
// limit; `at` moves past the number.
uint64_t number(std::string_view text, size_t& at) {
    uint64_t value = 0;
    bool hex = text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0;
    if (hex) at += 2;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        int digit;
        if (std::isdigit(static_cast<unsigned char>(c)))
            digit = c - '0';
        else if (hex && std::isxdigit(static_cast<unsigned char>(c)))
            digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        else
            break;
        if (value <= maxKeycode) value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    }
    return value;
}

} // namespace

bool acceptable(std::string_view text) {
    if (text.size() > maxText) return false;
    // Brace depth inside a key codes section; -1 outside one, 0 between its keyword and its "{".
    int keycodes = -1;
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '#' || text.compare(at, 2, "//") == 0) {
            at = text.find('\n', at);
            if (at == std::string_view::npos) break;
            continue;
        }
        if (text.compare(at, 2, "/*") == 0) {
            at = text.find("*/", at + 2);
            if (at == std::string_view::npos) break;
            at += 2;
            continue;
        }
        if (c == '"') {
            for (++at; at < text.size() && text[at] != '"'; ++at)
                if (text[at] == '\\') ++at;
            ++at;
            continue;
        }
        if (c == '<') {
            // A key's name: <AE01>, never a number.
            const size_t end = text.find('>', at);
            if (end != std::string_view::npos && end - at < 64 &&
                text.substr(at, end - at).find_first_of(" \t\n;{}") == std::string_view::npos) {
                at = end + 1;
                continue;
            }
        }
        if (identifierStart(c)) {
            const size_t start = at;
            while (at < text.size() && identifierPart(text[at])) ++at;
            if (keycodes < 0 && equalsIgnoringCase(text.substr(start, at - start), "xkb_keycodes"))
                keycodes = 0;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            if (number(text, at) > maxKeycode && keycodes >= 0) return false;
            continue;
        }
        if (c == '{' && keycodes >= 0) ++keycodes;
        if (c == '}' && keycodes > 0 && --keycodes == 0) keycodes = -1;
        ++at;
    }
    return true;
}

bool Budget::allows(Clock::time_point now) {
    while (!m_taken.empty() && now - m_taken.front() >= std::chrono::minutes(1)) m_taken.pop_front();
    return m_taken.size() < m_limit;
}

} // namespace keyglide::keymap_limits
