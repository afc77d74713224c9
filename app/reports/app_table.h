#pragma once

// The activity page's applications: one row per application with its words, its speed and its
// corrections per 100 keystrokes, sorted by the column whose heading was pressed (again: the other
// way round), and the speed by hour of one application chosen under it.

#include "app_speeds.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;

namespace keyglide {

class BarChart;

// Whether the column `column` is sorted highest (or Z) first while the list is sorted by `order`,
// `reversed` or not; none when it is sorted by another column. Names go A first and figures
// highest first unless reversed.
std::optional<bool> sortedDescending(AppOrder column, AppOrder order, bool reversed);
// A heading's text and its name for a screen reader: the sorted column's ends in ▼ (descending) or
// ▲ and says so ("Words, sorted descending"); the others say what pressing does ("Sort by WPM").
QString headingText(const QString& title, std::optional<bool> descending);
QString headingName(const QString& title, std::optional<bool> descending);

class AppTable : public QWidget {
    Q_OBJECT
public:
    explicit AppTable(QWidget* parent = nullptr);

    // Sets the rows, the choice and the chart from the report's days. The report is read again
    // when another application is chosen: it is the owning report's own, which outlives this view
    // and is brought up to date in place (a copy here would make it copy its rows at every update).
    void refresh(const ReportData& report);

    // The rows as listed now.
    const std::vector<AppSpeed>& apps() const { return m_apps; }
    AppOrder order() const { return m_order; }
    bool reversed() const { return m_reversed; }
    // Sorts by `order`; the same order again turns it round.
    void sortBy(AppOrder order);
    // The application whose speed by hour is shown; empty when there is none.
    const std::string& chosen() const { return m_chosen; }
    void choose(const std::string& app);
    BarChart* chart() const { return m_chart; }

private:
    void showRows();
    void showChart();

    std::vector<AppSpeed> m_apps;
    AppOrder m_order = AppOrder::words;
    bool m_reversed = false;
    std::string m_chosen;
    const ReportData* m_report = nullptr;

    QList<QPushButton*> m_headings;
    QWidget* m_list;
    QGridLayout* m_grid;
    std::vector<std::string> m_shownNames;
    QList<QList<QLabel*>> m_cells;
    QLabel* m_chartTitle;
    QComboBox* m_choice;
    BarChart* m_chart;
    QStringList m_hourLabels;
    std::string m_labelsOf; // the day and zone they name the hours of
};

} // namespace keyglide
