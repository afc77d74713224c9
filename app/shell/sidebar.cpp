#include "sidebar.h"

#include "monitor/monitor.h"
#include "reports/controls.h"
#include "ui/colors.h"
#include "ui/format.h"
#include "ui/symbols.h"
#include "ui/texts.h"
#include "ui/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace keyglide {

namespace {

constexpr int entryMargin = 10;
constexpr int entryIcon = 18;
constexpr int entryGap = 10;

} // namespace

SidebarBottom sidebarBottom(bool demo, DashboardPage page) {
    if (demo) return SidebarBottom{page != DashboardPage::trainer, true, false};
    return SidebarBottom{false, false, true};
}

SidebarEntry::SidebarEntry(const PageEntry& entry, QWidget* parent)
    : QAbstractButton(parent), m_page(entry.page), m_symbol(QString::fromLatin1(entry.symbol)) {
    setObjectName(QString::fromLatin1(entry.title));
    setText(localized(QString::fromLatin1(entry.title)));
    setAccessibleName(text());
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SidebarEntry::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(2 * entryMargin + entryIcon + entryGap + metrics.horizontalAdvance(text()),
                 2 * entryMargin + std::max(entryIcon, metrics.height()));
}

QSize SidebarEntry::minimumSizeHint() const {
    return sizeHint();
}

void SidebarEntry::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = accent(palette());
    if (isChecked()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        QColor ground = tint;
        ground.setAlphaF(0.13f);
        painter.fillPath(path, ground);
    }
    const QColor color = isChecked() ? tint : palette().color(QPalette::WindowText);
    const QRectF icon(entryMargin, (height() - entryIcon) / 2.0, entryIcon, entryIcon);
    paintSymbol(painter, m_symbol, icon, color);
    painter.setPen(color);
    painter.drawText(
        QRectF(icon.right() + entryGap, 0, width() - icon.right() - entryGap - entryMargin, height()),
        Qt::AlignLeft | Qt::AlignVCenter, text());
    // The focus ring only for the keyboard: a click leaves focus on the entry too.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        QPen focus(tint, 1.5);
        painter.setPen(focus);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);
    }
}

Sidebar::Sidebar(Monitor& m, const QList<PageEntry>& entries, QWidget* parent)
    : QWidget(parent), m_monitor(m) {
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(212);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(new SymbolIcon(
        QStringLiteral("feather"), 22, [](const QPalette& p) { return accent(p); }, this));
    auto* name = new QLabel(QStringLiteral("Keyglide"), this);
    name->setAccessibleName(name->text());
    QFont font = styledFont(name->font(), TextStyle::title3);
    font.setBold(true);
    name->setFont(font);
    title->addWidget(name);
    title->addStretch(1);
    column->addLayout(title);
    column->addSpacing(18 - column->spacing() > 0 ? 18 - column->spacing() : 0);

    for (const PageEntry& entry : entries) {
        auto* button = new SidebarEntry(entry, this);
        connect(button, &SidebarEntry::clicked, this, [this, page = entry.page] { m_monitor.setPage(page); });
        m_entries << button;
        column->addWidget(button);
    }
    column->addStretch(1);

    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("sample"));
    setLabelText(m_caption, localized(QStringLiteral("demo")));
    m_caption->setFont(styledFont(m_caption->font(), TextStyle::headline));
    m_caption->setWordWrap(true);
    column->addWidget(m_caption);
    m_back = new QPushButton(localized(QStringLiteral("back")), this);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setAccessibleName(m_back->text());
    connect(m_back, &QPushButton::clicked, this, [this] {
        // Before setup is finished this returns to the welcome flow.
        m_monitor.setDemo(false);
        m_monitor.setPage(DashboardPage::overview);
    });
    column->addWidget(m_back, 0, Qt::AlignLeft);

    m_statusRow = new QWidget(this);
    auto* status = new QHBoxLayout(m_statusRow);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(6);
    m_statusIcon = new SymbolIcon(
        statusIcon(m.status()), 16, [](const QPalette& p) { return p.color(QPalette::WindowText); },
        m_statusRow);
    status->addWidget(m_statusIcon);
    m_status = new QLabel(m_statusRow);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    status->addWidget(m_status, 1);
    column->addWidget(m_statusRow);
    m_controls = new Controls(m, this);
    column->addWidget(m_controls, 0, Qt::AlignLeft);
}

void Sidebar::refresh(DashboardPage selected) {
    for (SidebarEntry* entry : m_entries) {
        const bool on = entry->page() == selected;
        if (entry->isChecked() != on) entry->setChecked(on);
    }
    const SidebarBottom bottom = sidebarBottom(m_monitor.demo(), m_monitor.page());
    m_caption->setVisible(bottom.caption);
    m_back->setVisible(bottom.back);
    m_statusRow->setVisible(bottom.status);
    m_controls->setVisible(bottom.status);
    if (bottom.status) {
        m_statusIcon->setName(statusIcon(m_monitor.status()));
        setLabelText(m_status, localized(m_monitor.status()));
        m_controls->refresh();
    }
}

void Sidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), textTint(palette(), 0.035));
}

} // namespace keyglide
