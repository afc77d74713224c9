#include "row_export.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <limits>

namespace keyglide::history {

const char* const exportColumns[14] = {"day",  "hour", "offset", "start",   "app",  "words",     "chars",
                                       "keys", "ms",   "back",   "forward", "mods", "shortcuts", "symbols"};
const char* const markColumns[9] = {"period",    "comma",      "question", "exclamation", "colon",
                                    "semicolon", "apostrophe", "hyphen",   "other"};

namespace {

constexpr int64_t Stats_fields = 9;
int64_t glide::Stats::*const counterFields[Stats_fields] = {
    &glide::Stats::words, &glide::Stats::chars,     &glide::Stats::keys,
    &glide::Stats::ms,    &glide::Stats::back,      &glide::Stats::forward,
    &glide::Stats::mods,  &glide::Stats::shortcuts, &glide::Stats::symbols};

// Far above what a lifetime of typing counts, far below where sums of a few could overflow.
constexpr int64_t largestCount = 1'000'000'000'000'000;
// The zones of the world lie between -12 and +14 hours.
constexpr int64_t largestOffset = 18 * 3600;

void number(std::string& out, int64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// The length of the valid UTF-8 sequence at `text[i]`, or 0.
size_t sequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    const unsigned second = byte(i + 1);
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) || (c == 0xF0 && second < 0x90) ||
        (c == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

// A JSON string; bytes that are not UTF-8 (no id this program stores has them) become U+FFFD.
void jsonString(std::string& out, std::string_view text) {
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++i;
        } else if (const size_t length = sequenceLength(text, i)) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    out += '"';
}

// The text with every byte that is not UTF-8 replaced by U+FFFD.
std::string utf8(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (const size_t length = sequenceLength(text, i)) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string csvField(std::string_view text) {
    std::string plain = utf8(text);
    if (!plain.empty() && (plain[0] == '=' || plain[0] == '+' || plain[0] == '-' || plain[0] == '@'))
        plain.insert(plain.begin(), '\'');
    if (plain.find_first_of(",\"\r\n") == std::string::npos) return plain;
    std::string quoted = "\"";
    for (const char c : plain) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Written as it is in CSV: ASCII without a quote, comma or line break, not taken for a formula.
bool plainText(std::string_view text) {
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) return false;
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '"' || c == ',' ||
            static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

template <class Write> void eachRow(const Rows& rows, Write&& write) {
    for (const auto& [key, stats] : rows) {
        const std::optional<BucketKey> parts = BucketKey::parse(key);
        if (!parts) continue; // a load lets no such key in
        write(*parts, stats);
    }
}

size_t lineAt(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    return static_cast<size_t>(
               std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n')) +
           1;
}

// Where row `index` begins: the values two levels in (the document, its "rows" array) are the
// rows, since no other part of a document that got this far holds a list or an object.
size_t rowOffset(std::string_view text, size_t index) {
    int depth = 0;
    size_t seen = 0;
    bool inString = false;
    bool expecting = false; // at the rows' level, after "[" or ","
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (depth == 2 && expecting && c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != ']') {
            if (seen++ == index) return i;
            expecting = false;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth == 2) expecting = true;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 2) {
            expecting = true;
        }
    }
    return text.size();
}

int64_t count(const nlohmann::json& row, const char* name, int64_t lowest, int64_t highest) {
    const auto found = row.find(name);
    if (found == row.end()) throw std::invalid_argument(std::string("\"") + name + "\" is missing");
    if (!found->is_number_integer())
        throw std::invalid_argument(std::string("\"") + name + "\" is " + found->dump() +
                                    ", not a whole number");
    if (found->is_number_unsigned() && found->get<uint64_t>() > static_cast<uint64_t>(highest))
        throw std::invalid_argument(std::string("\"") + name + "\" is " + found->dump() + ", out of range");
    const int64_t value = found->get<int64_t>();
    if (value < lowest || value > highest)
        throw std::invalid_argument(std::string("\"") + name + "\" is " + found->dump() + ", out of range");
    return value;
}

bool validDay(std::string_view day) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
    int year = 0, month = 0, date = 0;
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (day[i] < '0' || day[i] > '9') return false;
    std::from_chars(day.data(), day.data() + 4, year);
    std::from_chars(day.data() + 5, day.data() + 7, month);
    std::from_chars(day.data() + 8, day.data() + 10, date);
    const std::chrono::year_month_day ymd{std::chrono::year(year),
                                          std::chrono::month(static_cast<unsigned>(month)),
                                          std::chrono::day(static_cast<unsigned>(date))};
    return ymd.ok();
}

std::pair<std::string, glide::Stats> rowOf(const nlohmann::json& row) {
    if (!row.is_object()) throw std::invalid_argument("a row is " + row.dump() + ", not an object");
    for (const auto& [name, value] : row.items()) {
        const bool known =
            std::find_if(std::begin(exportColumns), std::end(exportColumns),
                         [&](const char* column) { return name == column; }) != std::end(exportColumns) ||
            name == "marks";
        if (!known) throw std::invalid_argument("\"" + name + "\" is no column of an export");
    }
    BucketKey key;
    const auto day = row.find("day");
    if (day == row.end() || !day->is_string() || !validDay(day->get<std::string>()))
        throw std::invalid_argument("\"day\" is " +
                                    (day == row.end() ? std::string("missing") : day->dump()) +
                                    ", not a date YYYY-MM-DD");
    key.day = day->get<std::string>();
    key.hour = count(row, "hour", 0, 23);
    key.offsetSeconds = count(row, "offset", -largestOffset, largestOffset);
    key.startSeconds =
        count(row, "start", std::numeric_limits<int64_t>::min() / 2, std::numeric_limits<int64_t>::max() / 2);
    const auto app = row.find("app");
    if (app == row.end() || !app->is_string())
        throw std::invalid_argument(
            "\"app\" is " + (app == row.end() ? std::string("missing") : app->dump()) + ", not a text");
    key.app = app->get<std::string>();
    if (key.app.find('|') != std::string::npos) throw std::invalid_argument("\"app\" holds a \"|\"");
    glide::Stats stats;
    for (int64_t i = 0; i < Stats_fields; ++i)
        stats.*counterFields[i] = count(row, exportColumns[5 + i], 0, largestCount);
    const auto marks = row.find("marks");
    if (marks == row.end() || !marks->is_array() || marks->size() != 9)
        throw std::invalid_argument("\"marks\" is " +
                                    (marks == row.end() ? std::string("missing") : marks->dump()) +
                                    ", not a list of nine counts");
    for (size_t i = 0; i < 9; ++i) {
        const nlohmann::json& mark = (*marks)[i];
        if (!mark.is_number_integer() || mark.get<int64_t>() < 0 ||
            (mark.is_number_unsigned() && mark.get<uint64_t>() > static_cast<uint64_t>(largestCount)) ||
            mark.get<int64_t>() > largestCount)
            throw std::invalid_argument("\"marks\" holds " + mark.dump() + ", not a count");
        stats.marks[i] = mark.get<int64_t>();
    }
    return {key.format(), std::move(stats)};
}

} // namespace

std::string csvOf(const Rows& rows) {
    std::string out;
    for (const char* column : exportColumns) {
        out += column;
        out += ',';
    }
    for (size_t i = 0; i < 9; ++i) {
        out += markColumns[i];
        out += i < 8 ? ',' : '\n';
    }
    out.reserve(rows.size() * 96);
    eachRow(rows, [&](const BucketKey& key, const glide::Stats& stats) {
        out += key.day;
        out += ',';
        number(out, key.hour);
        out += ',';
        number(out, key.offsetSeconds);
        out += ',';
        number(out, key.startSeconds);
        out += ',';
        if (plainText(key.app))
            out += key.app;
        else
            out += csvField(key.app);
        for (int64_t i = 0; i < Stats_fields; ++i) {
            out += ',';
            number(out, stats.*counterFields[i]);
        }
        for (size_t i = 0; i < 9; ++i) {
            out += ',';
            number(out, i < stats.marks.size() ? stats.marks[i] : 0);
        }
        out += '\n';
    });
    return out;
}

std::string jsonOf(const Rows& rows) {
    std::string out = "{\"keyglide\":\"hours\",\"version\":1,\"rows\":[\n";
    out.reserve(rows.size() * 220);
    bool first = true;
    eachRow(rows, [&](const BucketKey& key, const glide::Stats& stats) {
        if (!first) out += ",\n";
        first = false;
        out += "{\"day\":\"";
        out += key.day;
        out += "\",\"hour\":";
        number(out, key.hour);
        out += ",\"offset\":";
        number(out, key.offsetSeconds);
        out += ",\"start\":";
        number(out, key.startSeconds);
        out += ",\"app\":";
        jsonString(out, key.app);
        for (int64_t i = 0; i < Stats_fields; ++i) {
            out += ",\"";
            out += exportColumns[5 + i];
            out += "\":";
            number(out, stats.*counterFields[i]);
        }
        out += ",\"marks\":[";
        for (size_t i = 0; i < 9; ++i) {
            if (i) out += ',';
            number(out, i < stats.marks.size() ? stats.marks[i] : 0);
        }
        out += "]}";
    });
    out += "\n]}\n";
    return out;
}

Rows parseJsonExport(std::string_view text) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& error) {
        const size_t at = error.byte == 0 ? 0 : error.byte - 1;
        throw ImportError(lineAt(text, at), "this is not JSON (a Keyglide export is)");
    }
    if (!document.is_object() || document.value("keyglide", std::string()) != "hours")
        throw ImportError(1, "this is no Keyglide export (it begins {\"keyglide\":\"hours\", …)");
    if (document.value("version", nlohmann::json()) != 1)
        throw ImportError(1, "an export of version " + document.value("version", nlohmann::json()).dump() +
                                 ", which this Keyglide cannot read");
    for (const auto& [name, value] : document.items())
        if (name != "keyglide" && name != "version" && name != "rows")
            throw ImportError(lineAt(text, text.find("\"" + name + "\"")),
                              "\"" + name + "\" is no part of an export");
    const auto list = document.find("rows");
    if (list == document.end() || !list->is_array()) throw ImportError(1, "the export has no list of rows");
    Rows rows;
    for (size_t i = 0; i < list->size(); ++i) {
        try {
            auto row = rowOf((*list)[i]);
            if (rows.count(row.first))
                addRows(rows, Rows{std::move(row)});
            else
                rows.insert(std::move(row));
        } catch (const std::exception& error) {
            throw ImportError(lineAt(text, rowOffset(text, i)), error.what());
        }
    }
    return rows;
}

void addRows(Rows& into, const Rows& added) {
    // Checked first, so that a sum that does not fit changes nothing.
    for (const auto& [key, stats] : added) {
        const auto row = into.find(key);
        if (row == into.end()) continue;
        int64_t sum = 0;
        for (int64_t i = 0; i < Stats_fields; ++i)
            if (__builtin_add_overflow(row->second.*counterFields[i], stats.*counterFields[i], &sum))
                throw std::overflow_error("the counts of the hour " + key + " would not fit");
        for (size_t i = 0; i < std::min(row->second.marks.size(), stats.marks.size()); ++i)
            if (__builtin_add_overflow(row->second.marks[i], stats.marks[i], &sum))
                throw std::overflow_error("the counts of the hour " + key + " would not fit");
    }
    for (const auto& [key, stats] : added) into[key] += stats;
}

} // namespace keyglide::history
