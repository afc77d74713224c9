#include "trainer_state.h"

#include "platform/platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace keyglide {

namespace {

// The codes of the test languages, in the order of wordLists.
constexpr std::array<const char*, 13> codes = {"en", "de", "es", "fr", "zh", "el", "sv",
                                               "fi", "pl", "uk", "pt", "nl", "ja"};

constexpr std::array<int64_t, 4> seconds = {15, 30, 60, 120};
constexpr std::array<int64_t, 4> words = {10, 25, 50, 100};

// The first code point of UTF-8 text; none for empty or ill-formed text.
std::optional<char32_t> firstCodePoint(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t size = lead < 0x80           ? 1
                  : (lead >> 5) == 0x6  ? 2
                  : (lead >> 4) == 0xe  ? 3
                  : (lead >> 3) == 0x1e ? 4
                                        : 0;
    if (size == 0 || text.size() < size) return std::nullopt;
    if (size == 1) return lead;
    char32_t value = lead & (0x7f >> size);
    for (size_t i = 1; i < size; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return std::nullopt;
        value = (value << 6) | (byte(i) & 0x3f);
    }
    return value;
}

} // namespace

const std::array<int64_t, 4>& lengthChoices(bool timed) {
    return timed ? seconds : words;
}

int64_t defaultLength(bool timed) {
    return timed ? 30 : 25;
}

std::string modeKey(int lang, bool daily, bool timed, int64_t length, bool punctuation) {
    const size_t i = lang >= 0 && lang < int(codes.size()) ? size_t(lang) : 0;
    std::string key = codes[i];
    key += " · ";
    key += daily ? std::string("D25") : std::to_string(length) + (timed ? "s" : "w");
    if (punctuation && !daily) key += " · ,.";
    return key;
}

std::optional<Race> raceValues(bool race, int64_t pace, const glide::Practice& test) {
    if (!race || pace <= 0) return std::nullopt;
    Race values;
    values.ghost = static_cast<double>(pace) * test.elapsed() / 12.0;
    const auto correct = static_cast<double>(test.correct());
    const double total = values.ghost >= 1 ? std::max(values.ghost, correct) : std::max(correct, 1.0);
    values.user = correct / total;
    values.best = values.ghost / total;
    values.lead = test.correct() - static_cast<int64_t>(std::trunc(values.ghost));
    return values;
}

std::string signedText(int64_t value) {
    std::string text = std::to_string(value);
    if (value >= 0) text.insert(text.begin(), '+');
    return text;
}

ShownLines shownLines(const Chunks& chunks, int64_t cursor) {
    size_t line = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].first <= cursor && cursor < chunks[i].second) {
            line = i;
            break;
        }
    }
    const size_t first = line > 0 ? line - 1 : 0;
    return {first, std::min<size_t>(4, chunks.size() - std::min(first, chunks.size()))};
}

CharacterStyle characterStyle(int64_t position, const std::vector<bool>& marks) {
    const auto cursor = static_cast<int64_t>(marks.size());
    if (position < cursor) return marks[size_t(position)] ? CharacterStyle::right : CharacterStyle::wrong;
    return position == cursor ? CharacterStyle::cursor : CharacterStyle::pending;
}

std::string_view shownCharacter(std::string_view character, CharacterStyle style) {
    if (character == " " && (style == CharacterStyle::wrong || style == CharacterStyle::cursor)) return "·";
    return character;
}

int64_t level(int64_t xp) {
    return xp / 500 + 1;
}

int64_t levelPoints(int64_t xp) {
    return xp % 500;
}

bool isLineBreak(std::string_view character) {
    const std::optional<char32_t> first = firstCodePoint(character);
    if (!first) return false;
    switch (*first) {
    case 0x0a:
    case 0x0b:
    case 0x0c:
    case 0x0d:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

TrainerState::TrainerState(glide::Defaults& defaults, const Clock& clock, int lang)
    : m_defaults(defaults), m_clock(clock), m_lang(lang >= 0 && lang < int(codes.size()) ? lang : 0),
      m_log(defaults), m_day(today()) {}

void TrainerState::begin(bool fresh) {
    m_day = today();
    m_pace = best().value_or(0);
    m_awards.clear();
    if (fresh || m_daily) {
        const std::vector<std::string> words =
            compose(PassageOptions{m_lang, m_daily, m_timed, m_length, m_punctuation, m_day});
        m_passage = joinWords(words);
        m_chunks = wrap(words, m_lang);
    }
    m_test = glide::Practice(m_passage, countsDown() ? std::optional<int64_t>(m_length) : std::nullopt,
                             typedWithInputMethod(m_lang) ? glide::Practice::Forms::ideographic
                                                          : glide::Practice::Forms::canonical);
    m_recorded = false;
    ++m_focus;
}

void TrainerState::typed(std::string_view text) {
    if (m_test.finished()) return;
    // A test composed before midnight and not yet started gives way to one of today.
    if (!m_test.active() && today() != m_day) begin(true);
    const double now = uptime();
    for (const std::string& character : splitCharacters(text))
        if (!isLineBreak(character)) m_test.enter(character, now);
    conclude();
}

void TrainerState::erased() {
    if (m_test.finished()) return;
    m_test.undo(uptime());
    conclude();
}

bool TrainerState::beat() {
    if (m_test.active()) {
        m_test.tick(uptime());
        conclude();
        return true;
    }
    if (today() != m_day) {
        begin(true);
        return true;
    }
    return false;
}

void TrainerState::conclude() {
    if (!m_test.finished() || m_recorded) return;
    m_recorded = true;
    const std::vector<std::string> before = m_log.badges;
    m_log.record(m_test, mode(), m_day, m_daily);
    m_awards.clear();
    for (const std::string& badge : m_log.badges)
        if (std::find(before.begin(), before.end(), badge) == before.end()) m_awards.push_back(badge);
    m_log.save(m_defaults);
}

void TrainerState::clearLog() {
    m_defaults.remove(glide::TrainingLog::key);
    m_log = glide::TrainingLog();
    m_confirmClear = false;
    begin(true);
}

void TrainerState::forgetLog() {
    if (m_log == glide::TrainingLog()) return;
    m_log = glide::TrainingLog();
    begin(true);
}

void TrainerState::setLang(int lang) {
    if (lang < 0 || lang >= int(codes.size()) || lang == m_lang) return;
    m_lang = lang;
    begin(true);
}

void TrainerState::setDaily(bool daily) {
    if (daily == m_daily) return;
    m_daily = daily;
    begin(true);
}

void TrainerState::setTimed(bool timed) {
    if (timed == m_timed) return;
    m_timed = timed;
    m_length = defaultLength(timed);
    begin(true);
}

void TrainerState::setLength(int64_t length) {
    if (length == m_length || length <= 0) return;
    m_length = length;
    begin(true);
}

void TrainerState::setPunctuation(bool punctuation) {
    if (punctuation == m_punctuation) return;
    m_punctuation = punctuation;
    begin(true);
}

std::string TrainerState::mode() const {
    return modeKey(m_lang, m_daily, m_timed, m_length, m_punctuation);
}

std::optional<int64_t> TrainerState::best() const {
    const auto found = m_log.best.find(mode());
    if (found == m_log.best.end()) return std::nullopt;
    return found->second;
}

double TrainerState::progress() const {
    if (countsDown())
        return std::min(m_test.elapsed() / static_cast<double>(std::max<int64_t>(m_length, 1)), 1.0);
    return static_cast<double>(m_test.marks().size()) /
           static_cast<double>(std::max<size_t>(m_test.target().size(), 1));
}

int64_t TrainerState::remainingSeconds() const {
    return std::max<int64_t>(
        0, static_cast<int64_t>(std::trunc(static_cast<double>(m_length) - m_test.elapsed())));
}

bool TrainerState::newBest() const {
    const std::optional<int64_t> now = best();
    return m_test.finished() && m_pace < m_test.wpm() && now == m_test.wpm();
}

double TrainerState::uptime() const {
    return static_cast<double>(m_clock.uptimeMs()) / 1000.0;
}

int64_t TrainerState::today() const {
    return glide::TrainingLog::day(m_clock.now());
}

} // namespace keyglide
