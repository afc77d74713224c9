#include "report_data.h"

#include "ui/dates.h"
#include "ui/format.h"
#include "ui/texts.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>
#include <unordered_map>

namespace keyglide {

namespace {

const QString separator = QStringLiteral("   \u00b7   ");

history::Date dateOf(const QDateTime& moment) {
    return std::chrono::sys_time<std::chrono::milliseconds>(
        std::chrono::milliseconds(moment.toMSecsSinceEpoch()));
}

QString plainText(int64_t value) {
    return QString::number(value);
}

} // namespace

glide::Rows demoRows(history::Date date, int64_t span) {
    static constexpr std::array<int64_t, 12> base{60, 135, 212, 105, 24, 186, 320, 268, 202, 165, 113, 70};
    glide::Rows rows;
    for (int64_t d = 0; d < span; ++d) {
        const int64_t factor = 10 - d % 7;
        const history::Date day = history::addDays(date, -d);
        for (int hour = 8; hour <= 19; ++hour) {
            const int64_t a = base[static_cast<size_t>(hour - 8)] * factor;
            const int64_t words = a / 10;
            glide::Stats row(words, 5 * words + 125, 6 * words + 110, 150000);
            row.back = a / 40;
            row.marks[0] = a / 120;
            // An hour the day skips starts where the next one does; its words add to that row
            // rather than replacing it.
            rows[history::bucketKey(history::atHour(day, hour), "")] += row;
        }
    }
    return rows;
}

namespace {

// Makes `to` equal to the rows of [begin, end) (in key order, as is `to`): rows already equal stay
// as they are, so that a copy made before costs only the rows that changed since.
void syncRows(glide::Rows& to, glide::Rows::const_iterator begin, glide::Rows::const_iterator end) {
    auto out = to.begin();
    for (auto in = begin; in != end; ++in) {
        while (out != to.end() && out->first < in->first) out = to.erase(out);
        if (out != to.end() && out->first == in->first) {
            if (!(out->second == in->second)) out->second = in->second;
            ++out;
        } else {
            out = std::next(to.emplace_hint(out, in->first, in->second));
        }
    }
    to.erase(out, to.end());
}

const glide::Rows noRows;

} // namespace

ReportData::ReportData(const glide::Rows& rows, bool demo, bool breakdown, QDateTime date, int64_t span,
                       std::optional<int64_t> selected)
    : m_demo(demo), m_breakdown(breakdown), m_date(std::move(date)), m_span(span), m_selected(selected),
      m_scope(m_rows->end(), m_rows->end()) {
    compute(rows);
}

ReportData::ReportData(const std::shared_ptr<const glide::Rows>& rows, bool demo, bool breakdown,
                       QDateTime date, int64_t span, std::optional<int64_t> selected)
    : ReportData(rows ? *rows : noRows, demo, breakdown, std::move(date), span, selected) {}

void ReportData::update(const glide::Rows& rows, bool demo, bool breakdown, QDateTime date, int64_t span,
                        std::optional<int64_t> selected) {
    m_demo = demo;
    m_breakdown = breakdown;
    m_date = std::move(date);
    m_span = span;
    m_selected = selected;
    compute(rows);
}

void ReportData::compute(const glide::Rows& rows) {
    m_total = glide::Stats();
    m_bars.clear();
    // A copy of this report still reads the rows: they are left to it.
    if (m_rows.use_count() != 1) m_rows = std::make_shared<glide::Rows>();
    const auto nothing = [&] {
        m_rows->clear();
        m_scope = Scope(m_rows->end(), m_rows->end());
    };
    if (m_span < 1) return nothing();
    const history::Date last = dateOf(m_date);
    const auto dayAt = [&](int64_t i) {
        return i + 1 == m_span ? last : history::addDays(last, i + 1 - m_span);
    };
    m_bars.assign(static_cast<size_t>(m_span == 1 ? 24 : m_span), 0);
    // Only the days of the calendar's years have rows (their keys sort as the days do); the days
    // before and after them hold nothing. Those that have are one run of the report's days.
    int64_t from = 0, to = m_span;
    while (from < to && !history::sortableDay(dayAt(from))) ++from;
    while (to > from && !history::sortableDay(dayAt(to - 1))) --to;
    if (from == to) return nothing();
    const std::string firstDay = history::dayKey(dayAt(from));
    const std::string lastDay = history::dayKey(dayAt(to - 1));
    if (m_demo) {
        *m_rows = demoRows(last, m_span);
    } else {
        const auto [begin, end] = history::BucketKey::rowsOfDays(rows, firstDay, lastDay);
        syncRows(*m_rows, begin, end);
    }

    // The days in scope are one stretch of the map, and so is each day; only the rows inside are
    // walked. A key in scope that names no day of it counts in the total and in no bar.
    const auto [begin, end] = history::BucketKey::rowsOfDays(*m_rows, firstDay, lastDay);
    m_scope = Scope(begin, end);
    if (m_span == 1) {
        for (const auto& [key, stats] : m_scope) {
            m_total += stats;
            if (history::BucketKey::dayOf(key) != lastDay) continue;
            if (const auto hour = history::BucketKey::hourOf(key)) {
                int64_t& bar = m_bars[static_cast<size_t>(*hour)];
                bar = glide::saturatedSum(bar, stats.words);
            }
        }
        return;
    }
    // Each day's rows are found by comparing keys as the walk goes, which never passes the scope.
    auto it = begin;
    std::string previous;
    for (int64_t i = from; i < to; ++i) {
        const std::string day = history::dayKey(dayAt(i));
        if (day <= previous) {
            // A day named twice (one that a change of the zone's rules skipped): the same rows.
            if (day == previous) m_bars[static_cast<size_t>(i)] = m_bars[static_cast<size_t>(i - 1)];
            continue;
        }
        previous = day;
        // The first text after every key that begins with the day.
        std::string after = day;
        after.back() = static_cast<char>(after.back() + 1);
        // Rows between two days hold keys that name no day, such as "2025-03-0": in scope, in no bar.
        for (; it != end && it->first < day; ++it) m_total += it->second;
        int64_t& bar = m_bars[static_cast<size_t>(i)];
        for (; it != end && it->first < after; ++it) {
            m_total += it->second;
            bar = glide::saturatedSum(bar, it->second.words);
        }
    }
    for (; it != end; ++it) m_total += it->second;
}

QString ReportData::label(int64_t index) const {
    const history::Date last = dateOf(m_date);
    if (m_span < 2)
        return dateText(history::atHour(last, static_cast<int>(std::clamp<int64_t>(index, 0, 23))),
                        DateForm::time);
    return dateText(history::addDays(last, index - m_span + 1), DateForm::monthDay);
}

int64_t ReportData::focus() const {
    const auto count = static_cast<int64_t>(m_bars.size());
    if (m_selected && *m_selected >= 0 && *m_selected < count) return *m_selected;
    if (m_bars.empty()) return 0;
    return std::max_element(m_bars.begin(), m_bars.end()) - m_bars.begin();
}

std::vector<int64_t> ReportData::axisMarks() const {
    const int64_t step = m_span == 7 ? 1 : 4;
    std::vector<int64_t> marks;
    for (int64_t i = 0; i < static_cast<int64_t>(m_bars.size()); i += step) marks.push_back(i);
    return marks;
}

bool ReportData::hasData() const {
    return m_total.keys != 0 || m_total.words != 0 || m_total.ms != 0;
}

QString ReportData::headline() const {
    return groupedText(m_total.words);
}

QString ReportData::actualText() const {
    return speedText(m_total.actual());
}

std::optional<int64_t> ReportData::wpm() const {
    return m_total.wpm();
}

QString ReportData::wpmText() const {
    return speedText(wpm());
}

QString ReportData::activeTime() const {
    return activeText(m_total.ms);
}

bool ReportData::more() const {
    return m_total.keys >= 1 && !wpm();
}

QString ReportData::focusText() const {
    if (m_bars.empty()) return QString();
    const int64_t index = focus();
    return label(index) + separator + groupedText(m_bars[static_cast<size_t>(index)]);
}

QString ReportData::summary() const {
    return wordsCounted(m_total.words) + separator + activeCounted(m_total.ms) + separator +
           keysCounted(m_total.keys);
}

QString ReportData::formulaText() const {
    const QString active = localized(QStringLiteral("active"));
    return localized(QStringLiteral("formula")) + QStringLiteral("\n") + localized(QStringLiteral("actual")) +
           QStringLiteral(" = ") + localized(QStringLiteral("words")) + QStringLiteral(" ÷ ") + active +
           QStringLiteral("\nWPM = ") + localized(QStringLiteral("chars")) + QStringLiteral(" ÷ 5 ÷ ") +
           active;
}

QString ReportData::rangeText() const {
    const history::Date last = dateOf(m_date);
    const QString end = dateText(last, DateForm::date);
    if (m_span == 1) return end;
    return dateText(history::addDays(last, 1 - m_span), DateForm::date) + QStringLiteral(" \u2013 ") + end;
}

QList<ReportData::Line> ReportData::counters() const {
    static const std::pair<const char*, int64_t glide::Stats::*> fields[] = {
        {textKey("keys"), &glide::Stats::keys},       {textKey("chars"), &glide::Stats::chars},
        {textKey("erase"), &glide::Stats::back},      {textKey("delete"), &glide::Stats::forward},
        {textKey("mods"), &glide::Stats::mods},       {textKey("chords"), &glide::Stats::shortcuts},
        {textKey("symbols"), &glide::Stats::symbols},
    };
    QList<Line> lines;
    for (const auto& [key, field] : fields)
        lines.append({localized(QString::fromLatin1(key)), groupedText(m_total.*field)});
    return lines;
}

QList<ReportData::Line> ReportData::marks() const {
    const QString names[] = {
        QStringLiteral("."),      QStringLiteral(","), QStringLiteral("?"),
        QStringLiteral("!"),      QStringLiteral(":"), QStringLiteral(";"),
        QStringLiteral("\u2019"), QStringLiteral("-"), localized(QStringLiteral("other")),
    };
    QList<Line> lines;
    for (size_t i = 0; i < std::size(names); ++i)
        lines.append({names[i], groupedText(i < m_total.marks.size() ? m_total.marks[i] : 0)});
    return lines;
}

std::map<std::string, std::vector<std::string>> ReportData::byApp() const {
    std::map<std::string, std::vector<std::string>> apps;
    if (!m_breakdown || m_demo) return apps;
    for (const auto& row : m_scope)
        apps[std::string(history::BucketKey::appOf(row.first))].push_back(row.first);
    return apps;
}

bool ReportData::partial() const {
    if (!m_breakdown || m_demo) return false;
    return std::ranges::any_of(m_scope,
                               [](const auto& row) { return history::BucketKey::appOf(row.first).empty(); });
}

QList<ReportData::Line> ReportData::apps() const {
    QList<Line> lines;
    if (!m_breakdown || m_demo) return lines;
    // Sums by identifier directly, the two figures shown and nothing else: the same as summing
    // byApp()'s keys, without copying them or reading the rest of each row.
    struct Sum {
        int64_t words = 0;
        int64_t keys = 0;
    };
    std::unordered_map<std::string_view, Sum> sums;
    for (const auto& [key, stats] : m_scope) {
        const std::string_view app = history::BucketKey::appOf(key);
        if (app.empty()) continue;
        Sum& sum = sums[app];
        sum.words = glide::saturatedSum(sum.words, stats.words);
        sum.keys = glide::saturatedSum(sum.keys, stats.keys);
    }
    std::vector<std::pair<std::string_view, Sum>> sorted(sums.begin(), sums.end());
    // Code-point order: UTF-8 sorts as its code points.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [app, stats] : sorted)
        lines.append(
            {QString::fromUtf8(app.data(), static_cast<qsizetype>(app.size())),
             counted(QStringLiteral("wordCount"), static_cast<double>(stats.words), plainText(stats.words)) +
                 QStringLiteral(" \u00b7 ") +
                 counted(QStringLiteral("keyCount"), static_cast<double>(stats.keys),
                         plainText(stats.keys))});
    return lines;
}

std::optional<Snapshot> ReportData::snapshot() const {
    if (m_total.keys <= 0 && m_total.words <= 0) return std::nullopt;
    Snapshot card;
    card.title = rangeText();
    if (m_allComputers && !m_demo)
        card.title = localized(QStringLiteral("allComputers")) + QStringLiteral(" · ") + card.title;
    if (m_demo) card.title = localized(QStringLiteral("demo")) + QStringLiteral(" · ") + card.title;
    card.headline = headline();
    card.label = localized(QStringLiteral("words"));
    card.metrics = {{wpmText(), QStringLiteral("WPM")},
                    {activeTime(), localized(QStringLiteral("active"))},
                    {groupedText(m_total.keys), localized(QStringLiteral("keys"))}};
    card.headlineCaption = wordsCounted(m_total.words);
    card.metricCaptions = {wpmText() + QStringLiteral(" WPM"), activeCounted(m_total.ms),
                           keysCounted(m_total.keys)};
    card.bars = QList<int64_t>(m_bars.begin(), m_bars.end());
    card.speed = wpm();
    card.trainer = false;
    return card;
}

} // namespace keyglide
