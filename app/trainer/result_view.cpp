#include "result_view.h"

#include "sharing/share_editor.h" // share_result.h keeps a QPointer to it
#include "sharing/share_result.h"
#include "speed_chart.h"
#include "trainer_panel.h"
#include "trainer_symbols.h"
#include "trainer_texts.h"
#include "ui/colors.h"
#include "ui/format.h"
#include "ui/metric.h"
#include "ui/texts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace keyglide {

QString pointsLine(const TrainerState& state) {
    const glide::TrainingLog& log = state.log();
    if (log.recent.empty()) return {};
    QString line = QStringLiteral("+%1 XP").arg(log.recent.front().points);
    if (state.newBest()) line += QStringLiteral(" · ") + localized(QStringLiteral("bestScore"));
    return line;
}

Snapshot trainerSnapshot(const TrainerState& state) {
    const glide::Practice& test = state.test();
    Snapshot snapshot;
    // A daily run's title names it once: "Daily run · ja".
    const QString mode = state.daily()
                             ? QString::fromStdString(state.mode()).section(QStringLiteral(" · "), 0, 0)
                             : modeText(state.mode());
    snapshot.title = localized(state.daily() ? QStringLiteral("dailyRun") : QStringLiteral("trainer")) +
                     QStringLiteral(" · ") + mode;
    snapshot.headline = groupedText(test.wpm());
    snapshot.label = QStringLiteral("WPM");
    const std::optional<int64_t> accuracy = test.accuracy();
    snapshot.metrics = {
        {accuracy ? percentText(*accuracy) : QStringLiteral("—"), localized(QStringLiteral("accuracy"))},
        {groupedText(test.errors()), localized(QStringLiteral("mistakes"))},
        {secondsText(test.elapsed()), localized(QStringLiteral("time"))},
    };
    snapshot.metricCaptions = {
        snapshot.metrics[0].first + QLatin1Char(' ') + snapshot.metrics[0].second,
        counted(QStringLiteral("mistakeCount"), static_cast<double>(test.errors()),
                groupedText(test.errors())),
        snapshot.metrics[2].first,
    };
    for (int64_t sample : test.samples()) snapshot.bars << sample;
    if (snapshot.bars.isEmpty()) snapshot.bars << test.wpm();
    if (state.lang() == 0) snapshot.speed = test.wpm();
    snapshot.trainer = true;
    return snapshot;
}

ResultView::ResultView(QWidget* parent)
    : QWidget(parent), m_points(new QLabel(this)), m_awards(new QHBoxLayout),
      m_raw(new Metric(QStringLiteral("raw"), QString(), this)),
      m_mistakes(new Metric(QStringLiteral("mistakes"), QString(), this)),
      m_time(new Metric(QStringLiteral("time"), QString(), this)), m_chart(new SpeedChart(this)),
      m_note(new QLabel(localized(QStringLiteral("scoreNote")), this)),
      m_shareButton(new ShareResult({}, this)) {
    setObjectName(QStringLiteral("result"));
    m_points->setObjectName(QStringLiteral("points"));
    QFont bold = m_points->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    m_points->setFont(bold);
    m_note->setObjectName(QStringLiteral("scoreNote"));
    m_note->setWordWrap(true);
    m_note->setAccessibleName(m_note->text());

    auto* headline = new QHBoxLayout;
    headline->setSpacing(14);
    headline->addWidget(m_points);
    m_awards->setSpacing(12);
    headline->addLayout(m_awards);
    headline->addStretch(1);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(16);
    tiles->addWidget(m_raw);
    tiles->addWidget(m_mistakes);
    tiles->addWidget(m_time);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addLayout(headline);
    column->addLayout(tiles);
    column->addWidget(m_chart);
    column->addWidget(m_note);
    auto* share = new QHBoxLayout;
    share->addWidget(m_shareButton);
    share->addStretch(1);
    column->addLayout(share);
    applyColors();
}

QList<SymbolLabel*> ResultView::awards() const {
    QList<SymbolLabel*> labels;
    for (int i = 0; i < m_awards->count(); ++i)
        if (auto* label = qobject_cast<SymbolLabel*>(m_awards->itemAt(i)->widget())) labels << label;
    return labels;
}

void ResultView::refresh(const TrainerState& state) {
    const glide::Practice& test = state.test();
    const QString points = pointsLine(state);
    m_points->setText(points);
    m_points->setAccessibleName(points);
    m_points->setVisible(!points.isEmpty());
    if (state.awards() != m_shownAwards) {
        m_shownAwards = state.awards();
        while (QLayoutItem* item = m_awards->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const std::string& badge : m_shownAwards) {
            auto* label = new SymbolLabel(QStringLiteral("medal"), this);
            label->setObjectName(QString::fromStdString(badge));
            label->setText(localized(badgeKey(badge)));
            label->setColor(accent(palette()));
            m_awards->addWidget(label);
        }
    }
    m_raw->setValue(QString::number(test.raw()));
    m_mistakes->setValue(QString::number(test.errors()));
    m_time->setValue(secondsText(test.elapsed()));
    m_chart->setSamples(test.samples());
    m_chart->setVisible(!test.samples().empty());
}

void ResultView::setSnapshot(const Snapshot& snapshot) {
    m_shareButton->setResult(snapshot);
}

void ResultView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyColors();
    QWidget::changeEvent(event);
}

void ResultView::applyColors() {
    QPalette palette = m_points->palette();
    palette.setColor(QPalette::WindowText, accent(this->palette()));
    m_points->setPalette(palette);
    for (SymbolLabel* label : awards()) label->setColor(accent(this->palette()));
    QPalette note = m_note->palette();
    note.setColor(QPalette::WindowText, secondaryText(this->palette()));
    m_note->setPalette(note);
}

} // namespace keyglide
