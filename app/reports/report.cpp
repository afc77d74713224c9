#include "report.h"

#include "ui/view_parts.h"

#include "app_table.h"
#include "bar_chart.h"
#include "monitor/device_sync.h"
#include "monitor/monitor.h"
#include "ui/colors.h"
#include "ui/figure.h"
#include "ui/format.h"
#include "ui/layout.h"
#include "ui/metric.h"
#include "ui/symbols.h"
#include "ui/texts.h"

#include <glide/zone.h>

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace keyglide {

namespace {

constexpr int spacing = 24; // between the elements of a page
constexpr int popupWidth = 340;
constexpr int popupMargin = 16;

// A text in headline type: the body size, semibold.
QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(weightedFont(label->font(), QFont::DemiBold));
    return label;
}

// A name at the leading edge and its figure at the trailing edge.
QWidget* labelledRow(const QString& name, FigureLabel*& value, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(name, row);
    value = new FigureLabel(row);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(value);
    return row;
}

QVBoxLayout* column(QWidget* widget, int gap) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    return layout;
}

bool allComputers(Monitor& m) {
    return m.devices() && m.devices()->all();
}

} // namespace

FormulaPopup::FormulaPopup(QWidget* parent) : QWidget(parent, Qt::Popup), m_text(new QLabel(this)) {
    setObjectName(QStringLiteral("formulaPopup"));
    // A click on the info button while the popover is open only closes it.
    setAttribute(Qt::WA_NoMouseReplay);
    setFixedWidth(popupWidth);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = column(this, 0);
    layout->setContentsMargins(popupMargin, popupMargin, popupMargin, popupMargin);
    layout->addWidget(m_text);
}

void FormulaPopup::setText(const QString& text) {
    m_text->setText(text);
    m_text->setAccessibleName(text);
}

QString FormulaPopup::text() const {
    return m_text->text();
}

void FormulaPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.2f);
    painter.setPen(border);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void FormulaPopup::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit closed();
}

Report::Report(Monitor& m, QDateTime date, int64_t span, QWidget* parent, ShareButtonMaker makeShare)
    : QWidget(parent), m_monitor(m), m_date(std::move(date)), m_span(span),
      m_data(*m.shownRows(), m.demo(), m.breakdown(), m_date, m_span), m_revision(m.shownRevision()),
      m_makeShare(std::move(makeShare)) {
    setObjectName(QStringLiteral("report"));
    m_data.setAllComputers(allComputers(m_monitor));

    m_empty = new QWidget(this);
    auto* emptyRow = new QHBoxLayout(m_empty);
    emptyRow->setContentsMargins(0, 0, 0, 0);
    m_emptyIcon = new QLabel(m_empty);
    m_emptyText = new QLabel(localized(QStringLiteral("empty")), m_empty);
    m_empty->setAccessibleName(m_emptyText->text());
    emptyRow->addWidget(m_emptyIcon);
    emptyRow->addWidget(m_emptyText);
    emptyRow->addStretch(1);

    m_overview = buildOverview();
    m_activity = buildActivity();

    auto* layout = column(this, spacing);
    layout->addWidget(m_empty);
    layout->addWidget(m_overview);
    layout->addWidget(m_activity);
    layout->addStretch(1);

    m_popup = new FormulaPopup(this);
    connect(m_popup, &FormulaPopup::closed, this, [this] { m_info = false; });
    connect(m_infoButton, &QToolButton::clicked, this, [this] { setInfo(!m_info); });
    connect(m_chart, &BarChart::selected, this, &Report::setSelected);
    connect(&m_monitor, &Monitor::updated, this, &Report::refresh);

    applyColors();
    showChart();
    apply();
}

QWidget* Report::buildOverview() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("overview"));

    m_infoButton = new QToolButton(page);
    m_infoButton->setObjectName(QStringLiteral("info"));
    m_infoButton->setAutoRaise(true);
    m_infoButton->setIconSize(QSize(16, 16));
    m_infoButton->setToolTip(localized(QStringLiteral("formula")));
    m_infoButton->setAccessibleName(localized(QStringLiteral("formula")));
    m_infoButton->setCheckable(false);

    m_shareSlot = new QWidget(page);
    Row{}.margins(0).attachTo(m_shareSlot);
    QLabel* title = heading(localized(QStringLiteral("words")), page);

    m_headline = new FigureLabel(page);
    m_headline->setObjectName(QStringLiteral("headline"));
    QFont big = m_headline->font();
    big.setPixelSize(72);
    big.setWeight(QFont::DemiBold);
    m_headline->setFont(big);

    // The two speeds side by side say how they differ: words as counted, or five characters each.
    for (const char* name : {textKey("actualTile"), textKey("wpmTile"), textKey("active")})
        m_tiles.append(new Metric(QString::fromLatin1(name), QString(), page));

    m_more = new QLabel(localized(QStringLiteral("more")), page);
    m_more->setObjectName(QStringLiteral("more"));
    m_more->setWordWrap(true);

    auto* focusCaption = new QLabel(localized(QStringLiteral("words")), page);
    focusCaption->setFont(weightedFont(focusCaption->font(), QFont::Bold));
    m_focusText = new FigureLabel(page);
    m_focusText->setObjectName(QStringLiteral("focus"));
    m_focusText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Where the day's typing was fastest and slowest, with the per-application split on.
    m_extremes = new QLabel(page);
    m_extremes->setObjectName(QStringLiteral("extremes"));
    m_extremes->setWordWrap(true);

    m_chart = new BarChart(page);
    m_chart->setObjectName(QStringLiteral("chart"));
    m_chart->setFixedHeight(175);
    m_chart->setAccessibleName(localized(QStringLiteral("words")));

    m_summary = heading(QString(), page);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setWordWrap(true);

    Column{
        Column{Row{title, m_infoButton, Stretch{}, m_shareSlot}.spacing(4), m_headline}.spacing(6),
        Row{{m_tiles[0], 1}, {m_tiles[1], 1}, {m_tiles[2], 1}}.spacing(spacing),
        m_more,
        divider(page),
        Row{focusCaption, Stretch{}, m_focusText},
        m_extremes,
        m_chart,
        divider(page),
        m_summary,
    }
        .spacing(spacing)
        .margins(0)
        .attachTo(page);
    return page;
}

QWidget* Report::buildActivity() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("activity"));
    auto* layout = column(page, spacing);

    const QList<ReportData::Line> counters = m_data.counters();
    for (const ReportData::Line& line : counters) {
        FigureLabel* value = nullptr;
        layout->addWidget(labelledRow(line.name, value, page));
        m_counters.append(value);
    }
    layout->addWidget(divider(page));
    layout->addWidget(heading(localized(QStringLiteral("marks")), page));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(35);
    grid->setVerticalSpacing(16);
    const QList<ReportData::Line> marks = m_data.marks();
    for (int i = 0; i < marks.size(); ++i) {
        FigureLabel* value = nullptr;
        QWidget* cell = labelledRow(marks[i].name, value, page);
        cell->setMinimumWidth(10);
        grid->addWidget(cell, i / 3, i % 3);
        m_marks.append(value);
    }
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    layout->addLayout(grid);

    m_apps = new QWidget(page);
    m_apps->setObjectName(QStringLiteral("apps"));
    auto* apps = column(m_apps, spacing);
    apps->addWidget(divider(m_apps));
    apps->addWidget(heading(localized(QStringLiteral("apps")), m_apps));
    m_partial = new QLabel(localized(QStringLiteral("partial")), m_apps);
    m_partial->setObjectName(QStringLiteral("partial"));
    m_partial->setWordWrap(true);
    apps->addWidget(m_partial);
    m_appTable = new AppTable(m_apps);
    apps->addWidget(m_appTable);
    layout->addWidget(m_apps);
    return page;
}

void Report::refresh() {
    const bool changed = m_monitor.shownRevision() != m_revision || m_monitor.demo() != m_data.demo() ||
                         m_monitor.breakdown() != m_data.breakdown();
    if (changed) recompute();
    // Nothing to set when neither the figures nor the page changed: the once-a-second refresh
    // without typing costs these comparisons.
    if (!changed && (m_monitor.page() == DashboardPage::overview) == m_overview->isVisibleTo(this)) return;
    apply();
}

void Report::setRange(QDateTime date, int64_t span) {
    m_date = std::move(date);
    m_span = span;
    m_selected.reset();
    m_labels.clear();
    setInfo(false);
    recompute();
    apply();
}

void Report::setSelected(std::optional<int64_t> index) {
    m_selected = index;
    m_data.setSelected(index);
    showFocus();
}

void Report::setInfo(bool open) {
    m_info = open;
    if (!open) {
        m_popup->hide();
        return;
    }
    m_popup->setText(m_data.formulaText());
    m_popup->adjustSize();
    const QRect anchor = m_infoButton->rect();
    m_popup->move(
        m_infoButton->mapToGlobal(QPoint(anchor.center().x() - m_popup->width() / 2, anchor.bottom() + 4)));
    m_popup->show();
}

void Report::recompute() {
    m_revision = m_monitor.shownRevision();
    // Over the report's own copy of its days: the rows shown are read here and not held.
    m_data.update(*m_monitor.shownRows(), m_monitor.demo(), m_monitor.breakdown(), m_date, m_span,
                  m_selected);
    m_data.setAllComputers(allComputers(m_monitor));
    m_overviewStale = m_activityStale = true;
    showChart();
}

void Report::showChart() {
    ChartContent content;
    content.bars = m_data.bars();
    // The labels name hours or days of the report's range: they change with the zone alone.
    const std::string zone = glide::currentZoneId();
    if (zone != m_labelsZone || m_labels.size() != static_cast<qsizetype>(content.bars.size())) {
        m_labelsZone = zone;
        m_labels.clear();
        for (int64_t i = 0; i < static_cast<int64_t>(content.bars.size()); ++i)
            m_labels.append(m_data.label(i));
    }
    content.labels = m_labels;
    content.axisMarks = m_data.axisMarks();
    content.focus = m_data.focus();
    m_chart->setContent(std::move(content));
}

void Report::apply() {
    const bool overview = m_monitor.page() == DashboardPage::overview;
    m_empty->setVisible(!m_data.hasData());
    m_overview->setVisible(overview);
    m_activity->setVisible(!overview);
    // Only the page shown is set; the other one when it is shown.
    if (overview && m_overviewStale) showOverview();
    if (!overview && m_activityStale) showActivity();
}

void Report::showOverview() {
    m_overviewStale = false;
    const QString headline = m_data.headline();
    m_headline->setText(headline);
    m_headline->setAccessibleName(localized(QStringLiteral("words")) + QStringLiteral(" ") + headline);
    m_tiles[0]->setValue(m_data.actualText());
    m_tiles[1]->setValue(m_data.wpmText());
    m_tiles[2]->setValue(m_data.activeTime());
    m_more->setVisible(m_data.more());
    m_summary->setText(m_data.summary());
    // The share button only while there is something to share; an open editor keeps its copy.
    if (const std::optional<Snapshot> card = m_data.snapshot()) {
        if (!m_share && m_makeShare) {
            m_share = m_makeShare(*card, m_shareSlot);
            m_shareSlot->layout()->addWidget(m_share);
            // Made after the page: Tab reaches it where it stands, beside the title.
            QWidget::setTabOrder(m_infoButton, m_share);
        }
        if (m_share) {
            m_share->setResult(*card);
            m_share->show();
        }
    } else if (m_share) {
        m_share->hide();
    }
    showFocus();
    std::optional<SpeedExtremes> extremes;
    if (m_data.breakdown() && !m_data.demo()) extremes = speedExtremes(appSpeeds(m_data.scope()));
    m_extremes->setVisible(extremes.has_value());
    if (extremes) {
        m_extremes->setText(extremesText(*extremes));
        m_extremes->setAccessibleName(m_extremes->text());
    }
    if (m_info) m_popup->setText(m_data.formulaText());
}

void Report::showActivity() {
    m_activityStale = false;
    const QList<ReportData::Line> counters = m_data.counters();
    for (int i = 0; i < counters.size(); ++i) {
        m_counters[i]->setText(counters[i].value);
        m_counters[i]->setAccessibleName(counters[i].name + QStringLiteral(" ") + counters[i].value);
    }
    const QList<ReportData::Line> marks = m_data.marks();
    for (int i = 0; i < marks.size(); ++i) {
        m_marks[i]->setText(marks[i].value);
        m_marks[i]->setAccessibleName(marks[i].name + QStringLiteral(" ") + marks[i].value);
    }
    showApps();
}

void Report::showFocus() {
    const QString text = m_data.focusText();
    m_focusText->setText(text);
    m_focusText->setAccessibleName(localized(QStringLiteral("words")) + QStringLiteral(" ") + text);
    m_chart->setFocusBar(m_data.focus());
}

void Report::showApps() {
    const bool listed = m_data.breakdown() && !m_data.demo();
    m_apps->setVisible(listed);
    if (!listed) return;
    m_partial->setVisible(m_data.partial());
    m_appTable->refresh(m_data);
}

void Report::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyColors();
    QWidget::changeEvent(event);
}

void Report::applyColors() {
    const QColor dim = secondaryText(palette());
    setTextColor(m_emptyText, dim);
    setTextColor(m_more, dim);
    setTextColor(m_extremes, dim);
    m_emptyIcon->setPixmap(symbolPixmap(QStringLiteral("tray"), 16, dim, devicePixelRatioF()));
    m_infoButton->setIcon(symbol(QStringLiteral("info.circle")));
    setTextColor(m_headline, accent(palette()));
}

} // namespace keyglide
