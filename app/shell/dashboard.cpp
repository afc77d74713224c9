#include "dashboard.h"

#include "day_header.h"
#include "device_scope.h"
#include "monitor/monitor.h"
#include "preferences.h"
#include "reports/report.h"
#include "sharing/share_editor.h" // share_result.h needs it whole
#include "sharing/share_result.h"
#include "trainer/trainer.h"
#include "ui/colors.h"
#include "ui/format.h"
#include "ui/symbols.h"
#include "ui/texts.h"
#include "update_settings.h"
#include "updates/updates.h"
#include "welcome.h"

#include "platform/platform.h"
#include "platform/settings.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace keyglide {

namespace {

QColor windowGround(const QPalette& palette) {
    return isDark(palette) ? QColor::fromRgbF(0.11f, 0.11f, 0.11f) : QColor::fromRgbF(0.989f, 0.98f, 0.957f);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Decisions.

bool welcomeShown(bool started, bool demo) {
    return !started && !demo;
}

bool bannerShown(const std::optional<glide::Release>& latest, int64_t dismissed) {
    return latest && latest->build != dismissed;
}

PageKind pageKind(DashboardPage page) {
    if (page == DashboardPage::trainer) return PageKind::trainer;
    if (page == DashboardPage::settings) return PageKind::settings;
    return PageKind::report;
}

const QList<PageEntry>& pageEntries() {
    static const QList<PageEntry> entries = {
        {DashboardPage::overview, textKey("overview"), "chart.bar"},
        {DashboardPage::activity, textKey("activity"), "keyboard"},
        {DashboardPage::trainer, textKey("trainer"), "timer"},
        {DashboardPage::settings, textKey("settings"), "gearshape"},
    };
    return entries;
}

DashboardPage shownPage(DashboardPage page) {
    for (const PageEntry& entry : pageEntries())
        if (pageKind(entry.page) == pageKind(page)) return page;
    return DashboardPage::settings;
}

// ---------------------------------------------------------------------------------------------
// The banner.

UpdateBanner::UpdateBanner(Updates& updates, Settings& settings, QWidget* parent)
    : RoundedBox(
          12, [](const QPalette& p) { return accentTint(p, 0.1); }, parent),
      m_updates(updates), m_settings(settings), m_link(new QLabel(this)), m_close(new QToolButton(this)) {
    setObjectName(QStringLiteral("banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(new SymbolIcon(
        QStringLiteral("arrow.down.circle.fill"), 20, [](const QPalette& p) { return accent(p); }, this));
    m_link->setObjectName(QStringLiteral("getVersion"));
    m_link->setTextFormat(Qt::RichText);
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_link->setFocusPolicy(Qt::StrongFocus);
    connect(m_link, &QLabel::linkActivated, this,
            [this] { QDesktopServices::openUrl(m_updates.downloadUrl()); });
    row->addWidget(m_link);
    row->addStretch(1);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setIcon(symbol(QStringLiteral("xmark")));
    m_close->setAutoRaise(true);
    m_close->setToolTip(localized(QStringLiteral("close")));
    m_close->setAccessibleName(m_close->toolTip());
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (const std::optional<glide::Release>& latest = m_updates.latest())
            m_settings.setValue(settings_keys::dismissedBuild, static_cast<qint64>(latest->build));
    });
    row->addWidget(m_close);
    refresh();
}

void UpdateBanner::refresh() {
    const std::optional<glide::Release>& latest = m_updates.latest();
    const bool shown = bannerShown(latest, m_settings.integer(settings_keys::dismissedBuild, 0));
    if (shown) {
        const QString text = downloadText(*latest);
        m_link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                            .arg(m_updates.downloadUrl().toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                 text.toHtmlEscaped()));
        m_link->setAccessibleName(text);
    }
    setVisible(shown);
}

// ---------------------------------------------------------------------------------------------
// The dashboard.

Dashboard::Dashboard(Monitor& m, Updates& updates, Settings& settings, const Clock& clock, QWidget* parent,
                     SetupDesktop desktop)
    : QWidget(parent), m_monitor(m), m_updates(updates), m_settings(settings), m_clock(clock),
      m_desktop(desktop), m_date(now()), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("dashboard"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(&m_monitor, &Monitor::updated, this, &Dashboard::refresh);
    connect(&m_updates, &Updates::changed, this, &Dashboard::refresh);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == settings_keys::dismissedBuild) refresh();
    });
    refresh();
}

namespace {

// The try-out ends with the welcome screen, unless the window's content was made anew with a
// welcome of its own (a change of language). The new content is shown a turn after the old one
// went, so the question waits two turns.
void endTryOutUnlessShownAgain(Monitor& m) {
    Monitor* monitor = &m;
    QTimer::singleShot(0, monitor, [monitor] {
        QTimer::singleShot(0, monitor, [monitor] {
            if (!Welcome::anyShown()) monitor->cancelTest();
        });
    });
}

} // namespace

Dashboard::~Dashboard() {
    if (m_welcome) endTryOutUnlessShownAgain(m_monitor);
}

history::Date Dashboard::now() const {
    return history::Date(m_clock.now());
}

void Dashboard::setRange(history::Date date, int64_t span) {
    m_date = date;
    m_span = span;
    refresh();
}

void Dashboard::refresh() {
    const bool welcome = welcomeShown(m_monitor.started(), m_monitor.demo());
    if (welcome != (m_welcome != nullptr) || (!welcome && !m_panes)) showWelcome(welcome);
    if (welcome) return;
    showPage();
    m_sidebar->refresh(shownPage(m_monitor.page()));
    const bool trainer = pageKind(*m_shownPage) == PageKind::trainer;
    m_banner->refresh();
    m_topBanner->refresh();
    if (trainer) m_banner->hide();
    m_topBanner->parentWidget()->setVisible(trainer && m_topBanner->isVisibleTo(m_topBanner->parentWidget()));
}

void Dashboard::showWelcome(bool welcome) {
    if (m_welcome) {
        m_monitor.cancelTest();
        delete m_welcome;
        m_welcome = nullptr;
    }
    if (m_panes) {
        delete m_panes;
        m_panes = nullptr;
        m_sidebar = nullptr;
        m_banner = nullptr;
        m_topBanner = nullptr;
        m_pane = nullptr;
        m_page = nullptr;
        m_shownPage.reset();
    }
    if (welcome) {
        m_welcome = new Welcome(m_monitor, &m_settings, this, m_desktop);
        m_layout->addWidget(m_welcome);
        return;
    }

    m_panes = new QWidget(this);
    auto* row = new QHBoxLayout(m_panes);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new Sidebar(m_monitor, pageEntries(), m_panes);
    row->addWidget(m_sidebar);
    row->addWidget(verticalDivider(m_panes));

    // The trainer scrolls by itself: it fills the pane under a banner of its own.
    auto* pane = new QWidget(m_panes);
    m_pane = new QVBoxLayout(pane);
    m_pane->setContentsMargins(0, 0, 0, 0);
    m_pane->setSpacing(0);
    auto* top = new QWidget(pane);
    auto* topRow = new QVBoxLayout(top);
    topRow->setContentsMargins(36, 24, 36, 0);
    m_topBanner = new UpdateBanner(m_updates, m_settings, top);
    topRow->addWidget(m_topBanner);
    m_pane->addWidget(top);

    m_scroll = new QScrollArea(pane);
    m_scroll->setObjectName(QStringLiteral("content"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes from the sidebar straight to the page's first control: the area itself does nothing.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    // On a small screen the window can be narrower than a page: the page scrolls sideways then.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(36, 36, 36, 36);
    m_column->setSpacing(24);
    m_banner = new UpdateBanner(m_updates, m_settings, column);
    m_column->addWidget(m_banner);
    m_column->addStretch(1);
    m_scroll->setWidget(column);
    // setWidget() turns filling on; the window's own ground shows through.
    column->setAutoFillBackground(false);
    m_pane->addWidget(m_scroll, 1);
    row->addWidget(pane, 1);
    m_layout->addWidget(m_panes);
}

QString Dashboard::pageKey(DashboardPage page) const {
    const PageKind kind = pageKind(page);
    QString key = QString::number(static_cast<int>(kind));
    // A report is made anew for other days, and its header for another retention or day.
    if (kind == PageKind::report)
        key += u'|' + reportIdentity(m_date, m_span) + u'|' + QString::number(m_monitor.retention()) + u'|' +
               QString::fromStdString(history::dayKey(now()));
    return key;
}

void Dashboard::showPage() {
    const DashboardPage page = shownPage(m_monitor.page());
    const QString key = pageKey(page);
    if (m_shownPage && key == m_pageKey) {
        if (m_header)
            m_header->setTitle(page == DashboardPage::activity ? QStringLiteral("activity")
                                                               : QStringLiteral("overview"));
        return;
    }
    m_pageKey = key;
    m_header = nullptr;
    delete m_page;
    m_page = makePage(page);
    m_shownPage = page;
    const bool trainer = pageKind(page) == PageKind::trainer;
    m_scroll->setVisible(!trainer);
    if (trainer) {
        m_pane->addWidget(m_page, 1);
    } else {
        // After the banner, before the stretch.
        m_column->insertWidget(1, m_page);
    }
}

QWidget* Dashboard::makePage(DashboardPage page) {
    switch (pageKind(page)) {
    case PageKind::trainer: {
        auto* trainer = new Trainer(m_settings, m_clock);
        // The window's own ground shows through, as under the other pages.
        trainer->scrollArea()->viewport()->setAutoFillBackground(false);
        if (QWidget* content = trainer->scrollArea()->widget()) content->setAutoFillBackground(false);
        return trainer;
    }
    case PageKind::report: {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("reportPage"));
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(24);
        m_header = new DayHeader(m_date, m_span, m_monitor.retention(), now(), content);
        m_header->setTitle(page == DashboardPage::activity ? QStringLiteral("activity")
                                                           : QStringLiteral("overview"));
        // Queued: the header that asks goes with the page it rebuilds.
        connect(
            m_header, &DayHeader::rangeChosen, this,
            [this](qint64 ms, qint64 span) {
                setRange(std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)),
                         span);
            },
            Qt::QueuedConnection);
        if (DeviceSync* devices = m_monitor.devices())
            m_header->addControl(new DeviceScope(*devices, m_header));
        column->addWidget(m_header);
        const qint64 ms = m_date.time().time_since_epoch().count();
        column->addWidget(
            new Report(m_monitor, QDateTime::fromMSecsSinceEpoch(ms), m_span, content, shareResults()));
        return content;
    }
    case PageKind::settings:
        break;
    }
    return new Preferences(
        m_monitor, m_updates, m_settings, [this] { setRange(now(), 1); }, nullptr, m_desktop);
}

UpdateBanner* Dashboard::banner() const {
    if (!m_shownPage) return nullptr;
    return pageKind(*m_shownPage) == PageKind::trainer ? m_topBanner : m_banner;
}

void Dashboard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), windowGround(palette()));
}

void Dashboard::hideEvent(QHideEvent* event) {
    // The window was closed (not minimised): a running try-out ends, as it would with the window.
    if (!event->spontaneous() && m_welcome) endTryOutUnlessShownAgain(m_monitor);
    QWidget::hideEvent(event);
}

} // namespace keyglide
