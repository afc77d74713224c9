#pragma once

// The history's rows as files for other tools, and back: CSV and JSON with one row per line, the
// parts of each key (day, hour, offset, start, app) and every counter as columns of their own.

#include "calendar.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace keyglide::history {

// The columns of both forms, in their order: the key's parts, the counters, and the nine marks
// (in CSV one column each: period, comma, question, exclamation, colon, semicolon, apostrophe,
// hyphen, other; in JSON one "marks" array).
extern const char* const exportColumns[14];
extern const char* const markColumns[9];

// A header line, then one line per row in key order. An application id that a spreadsheet would
// take for a formula (=, +, -, @ first) is written after a single quote.
std::string csvOf(const Rows& rows);
// {"keyglide":"hours","version":1,"rows":[ then one row object per line, then ]}.
std::string jsonOf(const Rows& rows);

// A file that is not an export, or a row in it that is not valid: the first one found, and the
// line it is on (1 for the first).
class ImportError : public std::runtime_error {
public:
    ImportError(size_t line, const std::string& why)
        : std::runtime_error("line " + std::to_string(line) + ": " + why), m_line(line) {}
    size_t line() const { return m_line; }

private:
    size_t m_line;
};

// The rows of a JSON export; rows of one key are summed. Throws ImportError for the first thing
// wrong, before anything is returned.
Rows parseJsonExport(std::string_view text);

// Adds every row of `added` to its row of `into` (counts per key). Throws std::overflow_error,
// `into` unchanged, when a sum would not fit.
void addRows(Rows& into, const Rows& added);

} // namespace keyglide::history
