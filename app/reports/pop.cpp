#include "pop.h"

#include "controls.h"
#include "history/day_total.h"
#include "monitor/monitor.h"
#include "ui/colors.h"
#include "ui/figure.h"
#include "ui/format.h"
#include "ui/symbols.h"
#include "ui/texts.h"

#include "platform/platform.h"
#include "ui/view_parts.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace keyglide {

namespace {

FigureLabel* figure(QWidget* parent, int pixels, QFont::Weight weight) {
    auto* label = new FigureLabel(parent);
    if (pixels > 0) label->setFont(weightedFont(label->font(), weight, pixels));
    return label;
}

QToolButton* symbolButton(const QString& symbolName, const QString& key, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setIcon(symbol(symbolName));
    button->setIconSize(QSize(18, 18));
    button->setAutoRaise(true);
    button->setToolTip(localized(key));
    button->setAccessibleName(localized(key));
    return button;
}

// A name at the leading edge and its figure at the trailing edge.
QHBoxLayout* valueRow(QLabel* name, FigureLabel* value) {
    auto* row = new QHBoxLayout;
    row->addWidget(name);
    row->addStretch(1);
    row->addWidget(value);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

} // namespace

Pop::Pop(Monitor& m, const Clock& clock, QWidget* parent)
    : QWidget(parent), m_monitor(m), m_clock(clock), m_statusIcon(new QLabel(this)),
      m_status(new QLabel(this)),
      m_caption(new QLabel(localized(QStringLiteral("today")) + QStringLiteral(" · ") +
                               localized(QStringLiteral("words")),
                           this)),
      m_words(figure(this, 40, QFont::DemiBold)),
      m_activeName(new QLabel(localized(QStringLiteral("active")), this)),
      m_actualName(new QLabel(localized(QStringLiteral("actual")), this)),
      m_wpmName(new QLabel(QStringLiteral("WPM"), this)), m_active(figure(this, 0, QFont::Normal)),
      m_actual(figure(this, 0, QFont::Normal)), m_wpm(figure(this, 0, QFont::Normal)),
      m_open(new QPushButton(this)), m_controls(new Controls(m, this)),
      m_settings(symbolButton(QStringLiteral("gearshape"), QStringLiteral("settings"), this)),
      m_quit(symbolButton(QStringLiteral("power"), QStringLiteral("quit"), this)) {
    setObjectName(QStringLiteral("pop"));
    // 350 wide; wider only where a translation or a large font would otherwise be cut off.
    setMinimumWidth(350);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* title = new QLabel(QStringLiteral("Keyglide"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titleRow->setSpacing(6);
    titleRow->addWidget(m_statusIcon);
    titleRow->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_open);
    buttons->addWidget(m_controls);
    buttons->addStretch(1);
    buttons->addWidget(m_settings);
    buttons->addWidget(m_quit);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addLayout(titleRow);
    column->addWidget(divider(this));
    column->addWidget(m_caption);
    column->addWidget(m_words);
    column->addLayout(valueRow(m_activeName, m_active));
    column->addLayout(valueRow(m_actualName, m_actual));
    column->addLayout(valueRow(m_wpmName, m_wpm));
    column->addWidget(divider(this));
    column->addLayout(buttons);

    m_open->setObjectName(QStringLiteral("open"));
    connect(m_open, &QPushButton::clicked, this, &Pop::open);
    connect(m_settings, &QToolButton::clicked, this, &Pop::openSettings);
    connect(m_quit, &QToolButton::clicked, this, &Pop::quitRequested);
    connect(&m_monitor, &Monitor::updated, this, &Pop::refresh);

    applyColors();
    refresh();
}

void Pop::refresh() {
    const QString& status = m_monitor.status();
    if (status != m_shownStatus) {
        m_shownStatus = status;
        m_status->setText(localized(status));
        m_status->setAccessibleName(m_status->text());
        applyColors(); // the status symbol
        const QString open = localized(status == QLatin1String("setup") ? QStringLiteral("setup")
                                                                        : QStringLiteral("overview"));
        m_open->setText(open);
        m_open->setAccessibleName(open);
    }

    const std::string day = history::dayKey(history::Date(m_clock.now()));
    // This computer, or all of them while the dashboard shows all computers.
    if (m_day.empty() || day != m_day || m_monitor.shownRevision() != m_revision) {
        m_day = day;
        m_revision = m_monitor.shownRevision();
        m_today = todayTotal(*m_monitor.shownRows(), day);
    }
    const QString words = groupedText(m_today.words);
    const QString active = activeText(m_today.ms);
    const QString actual = speedText(m_today.actual());
    const QString wpm = speedText(m_today.wpm());
    m_words->setText(words);
    m_active->setText(active);
    m_actual->setText(actual);
    m_wpm->setText(wpm);
    m_words->setAccessibleName(m_caption->text() + QStringLiteral(" ") + words);
    m_active->setAccessibleName(m_activeName->text() + QStringLiteral(" ") + active);
    m_actual->setAccessibleName(m_actualName->text() + QStringLiteral(" ") + actual);
    m_wpm->setAccessibleName(m_wpmName->text() + QStringLiteral(" ") + wpm);

    m_controls->refresh();
}

void Pop::open() {
    // After setup, a withdrawn permission sends the user to the settings page, where its row is.
    m_monitor.setPage(m_monitor.started() && !m_monitor.authorized() ? DashboardPage::settings
                                                                     : DashboardPage::overview);
    emit openMain();
}

void Pop::openSettings() {
    m_monitor.setPage(DashboardPage::settings);
    emit openMain();
}

void Pop::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyColors();
    QWidget::changeEvent(event);
}

void Pop::applyColors() {
    const QColor tint = accent(palette());
    setTextColor(m_status, tint);
    m_statusIcon->setPixmap(symbolPixmap(statusIcon(m_monitor.status()), 16, tint, devicePixelRatioF()));
    setTextColor(m_caption, secondaryText(palette()));
}

} // namespace keyglide
