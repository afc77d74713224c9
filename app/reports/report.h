#pragma once

// The report pages of the main window: the overview (headline, tiles, focus line, bar chart,
// summary) and the activity page (counters, punctuation marks, applications with their speeds),
// drawn from the monitor's rows for one day or the last days.

#include "report_data.h"

#include "ui/share_button.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

class QFrame;
class QGridLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace keyglide {

class AppTable;
class BarChart;
class FigureLabel;
class Metric;
class Monitor;

// The formula popover: three lines in a box 340 wide. Closing it by any means says so.
class FormulaPopup : public QWidget {
    Q_OBJECT
public:
    explicit FormulaPopup(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLabel* m_text;
};

class Report : public QWidget {
    Q_OBJECT
public:
    // The days shown: the one of `date` by hour when `span` is 1, else the `span` days ending
    // with it. The report follows the monitor by itself (once per turn of the event loop).
    // `makeShare` makes the share button once there is something to share; without it there is none.
    Report(Monitor& m, QDateTime date, int64_t span, QWidget* parent = nullptr,
           ShareButtonMaker makeShare = {});

    // Sets every child from the monitor; the figures are recomputed only when the rows, demo mode
    // or the split changed.
    void refresh();

    const QDateTime& date() const { return m_date; }
    int64_t span() const { return m_span; }
    // Other days: as a new report, without a selection and with the popover closed.
    void setRange(QDateTime date, int64_t span);

    // The bar under the pointer (the chart writes it); none when the pointer is off the bars.
    std::optional<int64_t> selected() const { return m_selected; }
    void setSelected(std::optional<int64_t> index);

    // Whether the formula popover is open.
    bool info() const { return m_info; }
    void setInfo(bool open);

    // What the report shows now.
    const ReportData& data() const { return m_data; }

    // The share button at the header's trailing end; null until there was something to share.
    ShareButton* share() const { return m_share; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildOverview();
    QWidget* buildActivity();
    void recompute();
    void showChart();
    void apply();
    void showOverview();
    void showActivity();
    void showFocus();
    void showApps();
    void applyColors();

    Monitor& m_monitor;
    QDateTime m_date;
    int64_t m_span;
    std::optional<int64_t> m_selected;
    bool m_info = false;
    ReportData m_data;
    uint64_t m_revision = 0;
    bool m_overviewStale = true;
    bool m_activityStale = true;
    QStringList m_labels; // of the bars, for the range and the zone they were made in
    std::string m_labelsZone;

    QWidget* m_empty;
    QLabel* m_emptyIcon;
    QLabel* m_emptyText;

    QWidget* m_overview;
    QToolButton* m_infoButton;
    FormulaPopup* m_popup;
    QWidget* m_shareSlot;
    ShareButtonMaker m_makeShare;
    ShareButton* m_share = nullptr;
    FigureLabel* m_headline;
    QList<Metric*> m_tiles;
    QLabel* m_more;
    FigureLabel* m_focusText;
    QLabel* m_extremes;
    BarChart* m_chart;
    QLabel* m_summary;

    QWidget* m_activity;
    QList<FigureLabel*> m_counters;
    QList<FigureLabel*> m_marks;
    QWidget* m_apps;
    QLabel* m_partial;
    AppTable* m_appTable;
};

} // namespace keyglide
