#include "app_table.h"

#include "bar_chart.h"
#include "ui/accessible_combo.h"
#include "ui/dates.h"
#include "ui/format.h"
#include "ui/layout.h"
#include "ui/texts.h"
#include "ui/view_parts.h"

#include <glide/zone.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace keyglide {

namespace {

constexpr int spacing = 24;

// The columns: their heading's key and order.
struct Column_ {
    const char* key;
    AppOrder order;
};
const Column_ columns[] = {
    {textKey("appColumn"), AppOrder::name},
    {textKey("appWords"), AppOrder::words},
    {textKey("appSpeed"), AppOrder::speed},
    {textKey("appCorrections"), AppOrder::corrections},
};

} // namespace

std::optional<bool> sortedDescending(AppOrder column, AppOrder order, bool reversed) {
    if (column != order) return std::nullopt;
    return (column == AppOrder::name) == reversed;
}

QString headingText(const QString& title, std::optional<bool> descending) {
    if (!descending) return title;
    return title + (*descending ? QStringLiteral(" \u25bc") : QStringLiteral(" \u25b2"));
}

QString headingName(const QString& title, std::optional<bool> descending) {
    if (!descending) return localized(QStringLiteral("sortBy")).arg(title);
    return localized(*descending ? QStringLiteral("sortedDescending") : QStringLiteral("sortedAscending"))
        .arg(title);
}

AppTable::AppTable(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appTable"));
    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("appRows"));
    m_grid = new QGridLayout(m_list);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(spacing);
    m_grid->setVerticalSpacing(12);
    m_grid->setColumnStretch(0, 1);
    for (const Column_& column : columns) {
        auto* heading = new QPushButton(m_list);
        heading->setObjectName(QStringLiteral("sort_") + QString::fromLatin1(column.key));
        heading->setFlat(true);
        heading->setFont(weightedFont(heading->font(), QFont::DemiBold));
        // Flush with the figures under it; it still takes the focus and shows it.
        heading->setStyleSheet(
            QStringLiteral("QPushButton { padding: 0px; border: none; text-align: %1; }")
                .arg(m_headings.isEmpty() ? QStringLiteral("left") : QStringLiteral("right")));
        heading->setCursor(Qt::PointingHandCursor);
        // Return presses it as Space does, as on a button of a dialog.
        heading->setAutoDefault(true);
        const AppOrder order = column.order;
        connect(heading, &QPushButton::clicked, this, [this, order] { sortBy(order); });
        m_grid->addWidget(heading, 0, static_cast<int>(m_headings.size()),
                          m_headings.isEmpty() ? Qt::AlignLeft : Qt::AlignRight);
        m_headings.append(heading);
    }

    m_chartTitle = new QLabel(localized(QStringLiteral("appHourly")), this);
    m_chartTitle->setFont(weightedFont(m_chartTitle->font(), QFont::DemiBold));
    m_choice = new QComboBox(this);
    m_choice->setObjectName(QStringLiteral("appChoice"));
    nameChoiceBox(m_choice, localized(QStringLiteral("appHourly")));
    m_choice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_chartTitle->setBuddy(m_choice);
    connect(m_choice, &QComboBox::activated, this,
            [this](int index) { choose(m_choice->itemData(index).toString().toStdString()); });
    m_chart = new BarChart(this);
    m_chart->setObjectName(QStringLiteral("appChart"));
    m_chart->setFixedHeight(150);

    Column{m_list, Row{m_chartTitle, Stretch{}, m_choice}, m_chart}.spacing(spacing).margins(0).attachTo(
        this);
}

void AppTable::refresh(const ReportData& report) {
    m_report = &report;
    m_apps = appSpeeds(m_report->scope());
    sortApps(m_apps, m_order, m_reversed);
    showRows();
    showChart();
}

void AppTable::sortBy(AppOrder order) {
    m_reversed = order == m_order ? !m_reversed : false;
    m_order = order;
    sortApps(m_apps, m_order, m_reversed);
    showRows();
}

void AppTable::choose(const std::string& app) {
    m_chosen = app;
    showChart();
}

void AppTable::showRows() {
    for (int i = 0; i < m_headings.size(); ++i) {
        const QString title = localized(QString::fromLatin1(columns[i].key));
        const std::optional<bool> descending = sortedDescending(columns[i].order, m_order, m_reversed);
        m_headings[i]->setText(headingText(title, descending));
        m_headings[i]->setAccessibleName(headingName(title, descending));
    }
    std::vector<std::string> names;
    for (const AppSpeed& app : m_apps) names.push_back(app.app);
    if (names != m_shownNames) {
        // Other applications or another order: the rows are made again.
        for (const QList<QLabel*>& row : m_cells)
            for (QLabel* cell : row) delete cell;
        m_cells.clear();
        for (size_t r = 0; r < names.size(); ++r) {
            QList<QLabel*> row;
            for (int c = 0; c < 4; ++c) {
                auto* cell = new QLabel(m_list);
                m_grid->addWidget(cell, static_cast<int>(r) + 1, c, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
                row.append(cell);
            }
            row[0]->setText(QString::fromStdString(names[r]));
            row[0]->setTextInteractionFlags(Qt::TextSelectableByMouse);
            m_cells.append(row);
        }
        m_shownNames = std::move(names);
    }
    for (size_t r = 0; r < m_apps.size(); ++r) {
        const AppSpeed& app = m_apps[r];
        const QString values[] = {groupedText(app.words), speedText(app.wpm()),
                                  correctionText(app.correctionRate())};
        QList<QLabel*>& row = m_cells[static_cast<qsizetype>(r)];
        for (int c = 0; c < 3; ++c) {
            row[c + 1]->setText(values[c]);
            row[c + 1]->setAccessibleName(QString::fromStdString(app.app) + QStringLiteral(", ") +
                                          localized(QString::fromLatin1(columns[c + 1].key)) +
                                          QStringLiteral(" ") + values[c]);
        }
    }
}

void AppTable::showChart() {
    // The choice lists the applications by name; the one chosen stays while it is there.
    std::vector<std::string> byName;
    for (const AppSpeed& app : m_apps) byName.push_back(app.app);
    std::sort(byName.begin(), byName.end());
    if (byName.empty()) {
        m_chosen.clear();
    } else if (std::find(byName.begin(), byName.end(), m_chosen) == byName.end()) {
        // The fastest typing is the first to look at.
        const auto typed =
            std::max_element(m_apps.begin(), m_apps.end(),
                             [](const AppSpeed& a, const AppSpeed& b) { return a.words < b.words; });
        m_chosen = typed->app;
    }
    bool same = m_choice->count() == static_cast<int>(byName.size());
    for (int i = 0; same && i < m_choice->count(); ++i)
        same = m_choice->itemData(i).toString().toStdString() == byName[static_cast<size_t>(i)];
    if (!same) {
        m_choice->clear();
        for (const std::string& name : byName)
            m_choice->addItem(QString::fromStdString(name), QString::fromStdString(name));
    }
    m_choice->setCurrentIndex(m_choice->findData(QString::fromStdString(m_chosen)));
    const bool shown = !m_chosen.empty();
    m_chartTitle->setVisible(shown);
    m_choice->setVisible(shown);
    m_chart->setVisible(shown);
    if (!shown) return;

    // The hours' names, made again for another day (a day of a change of the clock names its
    // hours otherwise) or zone.
    const history::Date day(std::chrono::sys_time<std::chrono::milliseconds>(
        std::chrono::milliseconds(m_report->date().toMSecsSinceEpoch())));
    const std::string labelsOf = history::dayKey(day) + glide::currentZoneId();
    if (labelsOf != m_labelsOf) {
        m_labelsOf = labelsOf;
        m_hourLabels.clear();
        for (int h = 0; h < 24; ++h) m_hourLabels.append(dateText(history::atHour(day, h), DateForm::time));
    }
    ChartContent content;
    const std::vector<std::optional<int64_t>> speeds = hourlySpeeds(m_report->scope(), m_chosen);
    int64_t focus = 0;
    for (size_t h = 0; h < speeds.size(); ++h) {
        content.bars.push_back(speeds[h].value_or(0));
        if (content.bars.back() > content.bars[static_cast<size_t>(focus)]) focus = static_cast<int64_t>(h);
    }
    content.labels = m_hourLabels;
    for (int64_t h = 0; h < 24; h += 4) content.axisMarks.push_back(h);
    content.focus = focus;
    m_chart->setContent(std::move(content));
    m_chart->setAccessibleName(localized(QStringLiteral("appHourly")) + QStringLiteral(" ") +
                               QString::fromStdString(m_chosen));
}

} // namespace keyglide
