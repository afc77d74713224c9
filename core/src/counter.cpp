#include <glide/counter.h>

#include <glide/char_class.h>

#include <algorithm>

namespace glide {

namespace {

constexpr int64_t idle = 5000;
constexpr int64_t activeAfterPress = 1000;
constexpr int64_t liveMinimum = 5000;

// Whether the idle time has passed since `last`; `now` is not before it. A gap too long for 64
// bits (from the first millisecond of the clock to the last) has.
bool idleSince(int64_t last, int64_t now) {
    int64_t gap = 0;
    return __builtin_sub_overflow(now, last, &gap) || gap >= idle;
}

} // namespace

std::array<Counter::Bin, Counter::window> Counter::emptyBins() {
    std::array<Bin, window> out;
    out.fill(Bin{noSecond, 0, 0});
    return out;
}

Stats& Counter::rowOf(const std::string& key) {
    // The owner may replace or prune rows between calls, so the row is looked up every time;
    // finding an existing one allocates nothing.
    const auto at = rows.lower_bound(key);
    if (at != rows.end() && at->first == key) return at->second;
    return rows.emplace_hint(at, key, Stats())->second;
}

Counter::Bin& Counter::binOf(int64_t second) {
    Bin& bin = m_bins[static_cast<size_t>((second % window + window) % window)];
    if (bin.second != second) bin = Bin{second, 0, 0};
    return bin;
}

void Counter::accrue(int64_t now, Stats* row) {
    if (!m_last) {
        m_cursor = now;
        return;
    }
    if (now < m_cursor) {
        // The clock went back (callers promise it does not): the run ends without crediting any
        // time, and the word in progress carries on. Walking the seconds back up to the last press
        // would credit the whole step.
        m_cursor = now;
        endRun();
        return;
    }
    // At the end of the 64-bit clock the second a press opens, and the second being walked, stop
    // at its last millisecond, as the step back above ends the run: the walk always ends.
    const int64_t end = std::min(saturatedSum(*m_last, activeAfterPress), now);
    while (m_cursor < end) {
        const int64_t second = m_cursor / 1000;
        const int64_t stepEnd = std::min(saturatedSum(second * 1000, 1000), end);
        const int64_t d = stepEnd - m_cursor;
        if (!row) row = &rowOf(bucket);
        row->ms += d;
        binOf(second).ms += d;
        m_cursor += d;
    }
    m_horizon = now / 1000 - window;
    m_cursor = now;
}

void Counter::endRun() {
    m_last.reset();
    m_bins = emptyBins();
}

void Counter::push(Unit unit) {
    if (m_size == capacity) {
        // The word outgrew the window: forget its oldest unit, but remember what it was.
        const Unit dropped = m_tail[m_head];
        m_head = (m_head + 1) % capacity;
        --m_size;
        m_prefix = true;
        if (dropped == letter) {
            m_prefixLetter = true;
            --m_letters;
        }
    }
    m_tail[(m_head + m_size) % capacity] = unit;
    ++m_size;
    if (unit == letter) ++m_letters;
}

void Counter::discard() {
    m_head = 0;
    m_size = 0;
    m_letters = 0;
    m_prefix = false;
    m_prefixLetter = false;
    m_uncertain = false;
}

void Counter::close() {
    if (!m_uncertain && (m_prefixLetter || m_letters > 0)) rowOf(m_owner).words += 1;
    discard();
}

void Counter::press(const Press& press, int64_t t) {
    Stats& row = rowOf(bucket);
    accrue(t, &row);
    if (m_last && idleSince(*m_last, t)) {
        close();
        endRun();
    }
    row.keys += 1;

    switch (press.kind()) {
    case Press::Kind::back:
        m_last = t;
        row.back += 1;
        if (m_size > 0) {
            --m_size;
            if (m_tail[(m_head + m_size) % capacity] == letter) --m_letters;
        } else if (m_prefix) {
            m_uncertain = true;
        }
        return;
    case Press::Kind::forward:
        m_last = t;
        row.forward += 1;
        return;
    case Press::Kind::enter:
        m_last = t;
        close();
        return;
    case Press::Kind::modifier:
        row.mods += 1;
        return;
    case Press::Kind::shortcut:
        row.shortcuts += 1;
        close();
        return;
    case Press::Kind::navigation:
        close();
        return;
    case Press::Kind::dead:
        return;
    case Press::Kind::text:
        break;
    }

    m_last = t;
    row.chars += 1;
    binOf(t / 1000).chars += 1;

    const detail::CharClass c = detail::classify(press.character());
    // Rows the owner put in with fewer than nine marks are counted where they have room.
    if (c.group >= 0) {
        if (static_cast<size_t>(c.group) < row.marks.size()) row.marks[c.group] += 1;
    } else if (c.mark == detail::CharClass::punctuation) {
        if (row.marks.size() > 8) row.marks[8] += 1;
    } else if (c.mark == detail::CharClass::symbol) {
        row.symbols += 1;
    }

    if (c.kind == detail::CharClass::letter || c.kind == detail::CharClass::digit) {
        if (m_uncertain) return;
        m_owner = bucket;
        push(c.kind == detail::CharClass::letter ? letter : digit);
    } else if (c.group == 6 || c.group == 7) {
        if (m_uncertain || m_size == 0 || m_tail[(m_head + m_size - 1) % capacity] == join)
            close();
        else
            push(join);
    } else {
        close();
    }
}

void Counter::tick(int64_t now) {
    accrue(now, nullptr);
    if (m_last && idleSince(*m_last, now)) {
        close();
        endRun();
    }
}

void Counter::stop(int64_t now, bool finish) {
    accrue(now, nullptr);
    if (finish)
        close();
    else
        discard();
    endRun();
}

std::optional<int64_t> Counter::live() const {
    Stats recent;
    for (const Bin& bin : m_bins) {
        if (bin.second == noSecond || bin.second <= m_horizon) continue;
        recent.chars += bin.chars;
        recent.ms += bin.ms;
    }
    return recent.rate(recent.chars * 12, liveMinimum);
}

Stats Counter::total() const {
    Stats sum;
    for (const auto& [key, row] : rows) sum += row;
    return sum;
}

} // namespace glide
