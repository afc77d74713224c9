#include "device_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <zlib.h>

namespace keyglide::history {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view magic = "keyglide-device ";
constexpr size_t maxMarks = 64;
// Far beyond any history (90 days of hours of hundreds of applications, some 80 MB); a larger
// content is not one, and is not unpacked further.
constexpr size_t maxInflated = size_t{256} << 20;

[[noreturn]] void fail(const std::string& what, int error, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

void appendNumber(std::string& out, int64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// Control characters would break the lines apart.
std::string cleaned(std::string_view text, char replacement) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = replacement;
    return out;
}

bool isUuid(std::string_view id) {
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// The next line of `text` from `at` (without its "\n"); none when no "\n" ends it.
std::optional<std::string_view> nextLine(std::string_view text, size_t& at) {
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    return line;
}

bool afterPrefix(std::string_view line, std::string_view prefix, std::string_view& rest) {
    if (!line.starts_with(prefix)) return false;
    rest = line.substr(prefix.size());
    return true;
}

bool wholeNumber(std::string_view text, int64_t& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// One count; `at` moves past it and past the space that follows it, if any.
bool count(const char*& at, const char* end, int64_t& value) {
    const auto [stop, error] = std::from_chars(at, end, value);
    if (error != std::errc() || stop == at || value < 0 || value > maxCount) return false;
    at = stop;
    if (at != end) {
        if (*at != ' ') return false;
        ++at;
        // A space must be followed by a number.
        if (at == end) return false;
    }
    return true;
}

bool parseTotals(std::string_view text, glide::Stats& out) {
    const char* at = text.data();
    const char* end = at + text.size();
    int64_t* const fields[] = {&out.words,   &out.chars, &out.keys,      &out.ms,     &out.back,
                               &out.forward, &out.mods,  &out.shortcuts, &out.symbols};
    for (int64_t* field : fields)
        if (at == end || !count(at, end, *field)) return false;
    int64_t marks = 0;
    if (at == end || !count(at, end, marks) || marks > static_cast<int64_t>(maxMarks)) return false;
    out.marks.resize(static_cast<size_t>(marks));
    for (int64_t& mark : out.marks)
        if (at == end || !count(at, end, mark)) return false;
    return at == end;
}

// The version that the first line names, when the text has one.
std::optional<int64_t> versionOf(std::string_view text) {
    size_t at = 0;
    const auto line = nextLine(text, at);
    std::string_view rest;
    int64_t version = 0;
    if (!line || !afterPrefix(*line, magic, rest) || !wholeNumber(rest, version)) return std::nullopt;
    return version;
}

DeviceRead parse(std::string_view text) {
    size_t at = 0;
    DeviceFile file;
    std::string_view rest;
    const auto header = [&](std::string_view prefix) -> std::optional<std::string_view> {
        const auto line = nextLine(text, at);
        if (!line || !afterPrefix(*line, prefix, rest)) return std::nullopt;
        return rest;
    };
    int64_t version = 0;
    const auto first = header(magic);
    if (!first || !wholeNumber(*first, version)) return DeviceProblem::damaged;
    if (version > deviceFormat) return DeviceProblem::newer;
    if (version != deviceFormat) return DeviceProblem::damaged;
    file.version = static_cast<int>(version);
    const auto device = header("device ");
    if (!device || !isUuid(*device)) return DeviceProblem::damaged;
    file.device = std::string(*device);
    const auto name = header("name ");
    if (!name) return DeviceProblem::damaged;
    file.name = std::string(*name);
    const auto written = header("written ");
    int64_t rows = 0;
    if (!written || !wholeNumber(*written, file.written)) return DeviceProblem::damaged;
    const auto rowCount = header("rows ");
    if (!rowCount || !wholeNumber(*rowCount, rows) || rows < 0) return DeviceProblem::damaged;

    glide::Stats stats;
    std::string_view previous;
    for (int64_t i = 0; i < rows; ++i) {
        const auto line = nextLine(text, at);
        if (!line) return DeviceProblem::damaged;
        const size_t tab = line->find('\t');
        if (tab == std::string_view::npos) return DeviceProblem::damaged;
        const std::string_view key = line->substr(0, tab);
        // In key order and each once, so that every row goes at the map's end.
        if (i > 0 && key <= previous) return DeviceProblem::damaged;
        if (!BucketKey::parse(key)) return DeviceProblem::damaged;
        if (!parseTotals(line->substr(tab + 1), stats)) return DeviceProblem::damaged;
        file.rows.emplace_hint(file.rows.end(), std::string(key), stats);
        previous = key;
    }
    const auto end = nextLine(text, at);
    if (!end || *end != "end" || at != text.size()) return DeviceProblem::damaged;
    return file;
}

} // namespace

std::string encodeDevice(const DeviceFile& file, int level) {
    std::string text;
    text.reserve(128 + file.rows.size() * 96);
    text += magic;
    appendNumber(text, file.version);
    text += "\ndevice ";
    text += cleaned(file.device, ' ');
    text += "\nname ";
    text += cleaned(file.name, ' ');
    text += "\nwritten ";
    appendNumber(text, file.written);
    text += "\nrows ";
    appendNumber(text, static_cast<int64_t>(file.rows.size()));
    text += '\n';
    for (const auto& [key, stats] : file.rows) {
        text += cleaned(key, '_');
        text += '\t';
        for (int64_t value : {stats.words, stats.chars, stats.keys, stats.ms, stats.back, stats.forward,
                              stats.mods, stats.shortcuts, stats.symbols}) {
            appendNumber(text, value);
            text += ' ';
        }
        appendNumber(text, static_cast<int64_t>(stats.marks.size()));
        for (int64_t mark : stats.marks) {
            text += ' ';
            appendNumber(text, mark);
        }
        text += '\n';
    }
    text += "end\n";

    z_stream stream{};
    // 15 window bits, +16 for the gzip wrapper with its CRC-32 and length.
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(text.data());
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

std::variant<std::string, DeviceProblem> inflateDevice(std::string_view bytes) {
    if (bytes.size() < 18) return DeviceProblem::partial;
    // The gzip trailer's last four bytes: the content's length (modulo 2^32).
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + bytes.size() - 4, 4);
    std::string text;
    text.reserve(std::min<size_t>(size, maxInflated));

    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return DeviceProblem::unreadable;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    int result = Z_OK;
    std::optional<DeviceProblem> problem;
    char chunk[1 << 16];
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        text.append(chunk, sizeof chunk - stream.avail_out);
        if (text.size() > maxInflated) {
            problem = DeviceProblem::damaged;
            break;
        }
        // Input used up before the stream's end: the rest of the file is missing.
        if (result == Z_BUF_ERROR || (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0))
            problem = DeviceProblem::partial;
        if (problem) break;
    }
    if (!problem && result == Z_DATA_ERROR) {
        const std::string_view message = stream.msg ? stream.msg : "";
        problem = message == "incorrect data check" || message == "incorrect length check"
                      ? DeviceProblem::checksum
                      : DeviceProblem::damaged;
    } else if (!problem && result != Z_STREAM_END) {
        problem = DeviceProblem::damaged;
    } else if (!problem && stream.avail_in != 0) {
        // Bytes after the stream: two files run together, or a tail left by something else.
        problem = DeviceProblem::damaged;
    }
    inflateEnd(&stream);
    // A later version is named in the first line, whatever follows it.
    if (const auto version = versionOf(text); version && *version > deviceFormat) return DeviceProblem::newer;
    if (problem) return *problem;
    return text;
}

DeviceRead parseDevice(std::string_view text) {
    return parse(text);
}

DeviceRead decodeDevice(std::string_view bytes) {
    auto text = inflateDevice(bytes);
    if (auto* problem = std::get_if<DeviceProblem>(&text)) return *problem;
    return parse(std::get<std::string>(text));
}

std::variant<DevicePatch, DeviceProblem> diffDevice(std::string_view before, std::string_view after) {
    size_t at = 0;
    std::string_view rest;
    const auto header = [&](std::string_view prefix) -> std::optional<std::string_view> {
        const auto line = nextLine(after, at);
        if (!line || !afterPrefix(*line, prefix, rest)) return std::nullopt;
        return rest;
    };
    DevicePatch patch;
    int64_t version = 0, rows = 0;
    const auto first = header(magic);
    if (!first || !wholeNumber(*first, version)) return DeviceProblem::damaged;
    if (version > deviceFormat) return DeviceProblem::newer;
    if (version != deviceFormat) return DeviceProblem::damaged;
    const auto device = header("device ");
    if (!device || !isUuid(*device)) return DeviceProblem::damaged;
    patch.device = std::string(*device);
    const auto name = header("name ");
    if (!name) return DeviceProblem::damaged;
    patch.name = std::string(*name);
    const auto written = header("written ");
    if (!written || !wholeNumber(*written, patch.written)) return DeviceProblem::damaged;
    const auto rowCount = header("rows ");
    if (!rowCount || !wholeNumber(*rowCount, rows) || rows < 0) return DeviceProblem::damaged;

    // The rows of the text before, which was read whole once: past its five header lines.
    size_t old = 0;
    for (int i = 0; i < 5; ++i)
        if (!nextLine(before, old)) return DeviceProblem::damaged;
    const auto keyOf = [](std::string_view line) { return line.substr(0, line.find('\t')); };
    std::optional<std::string_view> was = nextLine(before, old);
    if (was && *was == "end") was.reset();
    std::string_view previous;
    glide::Stats stats;
    for (int64_t i = 0; i < rows; ++i) {
        const auto line = nextLine(after, at);
        if (!line) return DeviceProblem::damaged;
        const size_t tab = line->find('\t');
        if (tab == std::string_view::npos) return DeviceProblem::damaged;
        const std::string_view key = line->substr(0, tab);
        if (i > 0 && key <= previous) return DeviceProblem::damaged;
        previous = key;
        // The rows before that this text no longer has.
        while (was && keyOf(*was) < key) {
            patch.rows.emplace_back(std::string(keyOf(*was)), std::nullopt);
            was = nextLine(before, old);
            if (was && *was == "end") was.reset();
        }
        // A line as it was: checked when it was read.
        const bool same = was && *was == *line;
        if (was && keyOf(*was) == key) {
            was = nextLine(before, old);
            if (was && *was == "end") was.reset();
        }
        if (same) continue;
        if (!BucketKey::parse(key) || !parseTotals(line->substr(tab + 1), stats))
            return DeviceProblem::damaged;
        patch.rows.emplace_back(std::string(key), stats);
    }
    for (; was; was = nextLine(before, old)) {
        if (*was == "end") break;
        patch.rows.emplace_back(std::string(keyOf(*was)), std::nullopt);
    }
    const auto end = nextLine(after, at);
    if (!end || *end != "end" || at != after.size()) return DeviceProblem::damaged;
    patch.count = static_cast<size_t>(rows);
    return patch;
}

std::string deviceFileName(std::string_view device) {
    return std::string(device) + std::string(deviceSuffix);
}

bool conflictCopy(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(".sync-conflict-") != std::string::npos ||
           lower.find("conflicted copy") != std::string::npos || name.ends_with('~');
}

bool deviceFileNamed(std::string_view name) {
    return name.size() > deviceSuffix.size() && name.ends_with(deviceSuffix) && !name.starts_with('.') &&
           !conflictCopy(name);
}

void writeDevice(const fs::path& folder, const DeviceFile& file) {
    const std::string bytes = encodeDevice(file);
    const fs::path target = folder / deviceFileName(file.device);
    std::random_device random;
    const fs::path temporary =
        folder / ("." + deviceFileName(file.device) + "." + std::to_string(random()) + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) fail("cannot create", errno, temporary);
    size_t done = 0;
    int error = 0;
    while (done < bytes.size() && !error) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) done += static_cast<size_t>(n);
    }
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        fail("cannot write", error, target);
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void removeDevice(const fs::path& folder, std::string_view device) {
    std::error_code error;
    fs::remove(folder / deviceFileName(device), error);
    if (error && error != std::errc::no_such_file_or_directory) fail("cannot remove", error.value(), folder);
}

DeviceRead readDevice(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return DeviceProblem::unreadable;
    std::string bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<uint64_t>(info.st_size) < maxInflated)
        bytes.reserve(static_cast<size_t>(info.st_size));
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || bytes.size() > maxInflated) {
            ::close(fd);
            return DeviceProblem::unreadable;
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return decodeDevice(bytes);
}

} // namespace keyglide::history
