#include "home.h"

#include "controls.h"
#include "format.h"
#include "metric.h"
#include "monitor.h"
#include "symbols.h"
#include "texts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace keyglide {

Home::Home(Monitor& monitor, Settings& settings, QWidget* parent) : QWidget(parent), m_monitor(monitor) {
    setObjectName(QStringLiteral("home"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 32, 40, 32);
    column->setSpacing(24);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(localized(QStringLiteral("today")));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    title->setFont(big);
    header->addWidget(title);
    header->addStretch();
    m_status = new QLabel;
    m_status->setAccessibleName(QStringLiteral("status"));
    header->addWidget(m_status);
    column->addLayout(header);

    auto* tiles = new QGridLayout;
    tiles->setHorizontalSpacing(24);
    m_words = new Metric(QStringLiteral("words"), QString());
    m_active = new Metric(QStringLiteral("active"), QString());
    m_actual = new Metric(QStringLiteral("actual"), QString());
    m_wpm = new Metric(QStringLiteral("WPM"), QString());
    int at = 0;
    for (Metric* tile : {m_words, m_active, m_actual, m_wpm}) tiles->addWidget(tile, 0, at++);
    column->addLayout(tiles);
    column->addStretch();

    auto* footer = new QHBoxLayout;
    m_controls = new Controls(m_monitor);
    footer->addWidget(m_controls);
    footer->addStretch();
    footer->addWidget(new LanguageChoice(&settings));
    auto* quit = new QPushButton(symbol(QStringLiteral("power")), localized(QStringLiteral("quit")));
    quit->setAccessibleName(localized(QStringLiteral("quit")));
    connect(quit, &QPushButton::clicked, this, &Home::quitRequested);
    footer->addWidget(quit);
    column->addLayout(footer);

    connect(&m_monitor, &Monitor::updated, this, &Home::refresh);
    refresh();
}

void Home::refresh() {
    m_status->setText(localized(m_monitor.status()));
    if (m_monitor.rowsRevision() == m_revision) return;
    m_revision = m_monitor.rowsRevision();
    const glide::Stats today = todayTotal(m_monitor.rows());
    m_words->setValue(groupedText(today.words));
    m_active->setValue(activeText(today.ms));
    m_actual->setValue(speedText(today.rate(today.words * 60, 10000)));
    m_wpm->setValue(speedText(today.rate(today.chars * 12, 10000)));
}

} // namespace keyglide
