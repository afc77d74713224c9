#pragma once

// The report's account of one day by hour, or of the last days by day, computed from the
// monitor's rows alone: no widgets, nothing stored, the monitor's rows never written. It keeps a
// copy of the rows of its days and nothing of the rest, so that holding a report never holds the
// monitor's map, which the monitor then changes in place.

#include "history/calendar.h"
#include "ui/snapshot.h"

#include <glide/stats.h>

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <vector>

namespace keyglide {

class ReportData {
public:
    using Scope = std::ranges::subrange<glide::Rows::const_iterator>;

    // A name and its figure, as the detail lists show them.
    struct Line {
        QString name;
        QString value;
        bool operator==(const Line&) const = default;
    };

    // `rows` are the monitor's published rows (ignored in demo mode; read during the call only);
    // `date` is any moment of the last day shown; `span` is 1 for that day by hour, else the
    // number of days ending with it; `selected` is the bar under the pointer. `breakdown` is the
    // monitor's per-application split.
    ReportData(const glide::Rows& rows, bool demo, bool breakdown, QDateTime date, int64_t span,
               std::optional<int64_t> selected = std::nullopt);
    // The same from a snapshot of the rows (none: no rows), which is not kept either.
    ReportData(const std::shared_ptr<const glide::Rows>& rows, bool demo, bool breakdown, QDateTime date,
               int64_t span, std::optional<int64_t> selected = std::nullopt);

    // Computed anew as the constructor does, over the copy of the days' rows it had: only the rows
    // that differ are copied again, so that a report refreshed while typing costs a walk over its
    // days and no copy of them.
    void update(const glide::Rows& rows, bool demo, bool breakdown, QDateTime date, int64_t span,
                std::optional<int64_t> selected = std::nullopt);

    bool demo() const { return m_demo; }
    bool breakdown() const { return m_breakdown; }
    const QDateTime& date() const { return m_date; }
    int64_t span() const { return m_span; }
    std::optional<int64_t> selected() const { return m_selected; }
    // The rows are every combined computer's: the share card says so.
    bool allComputers() const { return m_allComputers; }
    void setAllComputers(bool all) { m_allComputers = all; }
    // The selection alone changes: nothing else is recomputed.
    void setSelected(std::optional<int64_t> selected) { m_selected = selected; }

    // The rows of the report's days (keys whose first ten characters, the day, lie between the
    // first and the last day, both included), or in demo mode the sample rows of those days: the
    // report's own copy of them.
    Scope scope() const { return m_scope; }
    const glide::Stats& total() const { return m_total; }
    // Words per hour (24 bars) of the day, or per day (`span` bars), oldest first.
    const std::vector<int64_t>& bars() const { return m_bars; }
    // The text under bar `index`: its hour as a time of day, or its day as month and day.
    QString label(int64_t index) const;
    // The bar to highlight: the selected one while it is a bar, else the first of the highest.
    int64_t focus() const;
    // The bars the x axis names: every one on 7 days, else every fourth from the first.
    std::vector<int64_t> axisMarks() const;

    // Whether anything was typed; without it the report shows its empty notice over zeros.
    bool hasData() const;
    // Total words, grouped.
    QString headline() const;
    // Real and standard words per minute, or "—" below ten seconds of active time.
    QString actualText() const;
    QString wpmText() const;
    std::optional<int64_t> wpm() const;
    // Active minutes.
    QString activeTime() const;
    // The hint to type longer: keys were pressed, but too briefly for a speed.
    bool more() const;
    // The focus bar's label and its words: "9:00 AM   ·   320".
    QString focusText() const;
    // "12,345 words   ·   42.5 active minutes   ·   60,000 keystrokes".
    QString summary() const;
    // The three lines of the formula popover.
    QString formulaText() const;
    // The days shown: "Mar 5, 2025", or "Feb 28, 2025 – Mar 5, 2025".
    QString rangeText() const;

    // The seven counters and the nine punctuation marks of the total, grouped.
    QList<Line> counters() const;
    QList<Line> marks() const;

    // The scope's keys by application (the last part of the key; empty for hours recorded
    // without the split). Empty unless the split is on and demo mode is off.
    std::map<std::string, std::vector<std::string>> byApp() const;
    // Some hours in scope were recorded without the split (the "partial" note).
    bool partial() const;
    // One line per application in code-point order of its identifier, with its words and keys
    // as plain digits: "12345 words · 60000 keystrokes". Empty unless the split is on and demo
    // mode is off.
    QList<Line> apps() const;

    // The share card of the report (a fresh id each time), or none when nothing was typed.
    std::optional<Snapshot> snapshot() const;

private:
    void compute(const glide::Rows& rows);

    // The rows of the days shown, copied from the monitor's, or the sample rows; shared by copies
    // of this report, and written only while it is not shared.
    std::shared_ptr<glide::Rows> m_rows = std::make_shared<glide::Rows>();
    bool m_demo;
    bool m_breakdown;
    QDateTime m_date;
    int64_t m_span;
    std::optional<int64_t> m_selected;
    bool m_allComputers = false;
    Scope m_scope;
    glide::Stats m_total;
    std::vector<int64_t> m_bars;
};

// The sample rows of demo mode for the `span` days that end with the day of `date`: twelve hours
// a day, 08:00 to 19:00, the newest day fullest.
glide::Rows demoRows(history::Date date, int64_t span);

} // namespace keyglide
