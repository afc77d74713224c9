#include "pop_window.h"

#include "monitor/monitor.h"
#include "platform/settings.h"
#include "reports/pop.h"
#include "update_settings.h"
#include "updates/updates.h"

#include <QDesktopServices>
#include <QLabel>

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace keyglide {

PopWindow::PopWindow(Monitor& monitor, Updates& updates, Settings& settings, QWidget* parent)
    // A tool window rather than Qt's popup: a popup stays out of the accessibility tree, so a
    // screen reader would never reach the popover's controls. It closes itself when it loses
    // the focus, as a popup would on a click elsewhere.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_monitor(monitor),
      m_updates(updates) {
    setObjectName(QStringLiteral("popover"));
    setAccessibleName(QStringLiteral("Keyglide"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_link = new QLabel;
    m_link->setObjectName(QStringLiteral("download"));
    m_link->setAlignment(Qt::AlignCenter);
    m_link->setContentsMargins(0, 11, 0, 0);
    m_link->setTextFormat(Qt::RichText);
    connect(m_link, &QLabel::linkActivated, this, [this] {
        close();
        QDesktopServices::openUrl(m_updates.downloadUrl());
    });
    layout->addWidget(m_link);
    connect(&m_updates, &Updates::changed, this, &PopWindow::refreshLink);
    connect(&settings, &Settings::changed, this, [this](const QString& key) {
        if (key == settings_keys::language) rebuild();
    });
    rebuild();
}

void PopWindow::refreshLink() {
    const auto& latest = m_updates.latest();
    m_link->setVisible(latest.has_value());
    if (!latest) return;
    const QString text = downloadText(*latest);
    m_link->setText(QStringLiteral("<a href=\"download\">%1</a>").arg(text.toHtmlEscaped()));
    m_link->setAccessibleName(text);
}

void PopWindow::rebuild() {
    delete m_pop;
    m_pop = new Pop(m_monitor, m_monitor.clock(), this);
    connect(m_pop, &Pop::openMain, this, [this] {
        close();
        emit openMain();
    });
    connect(m_pop, &Pop::quitRequested, this, &PopWindow::quitRequested);
    layout()->addWidget(m_pop);
    refreshLink();
}

QPoint PopWindow::placement(const QRect& anchor, const QSize& size, const QRect& available) {
    QPoint at;
    if (anchor.isEmpty()) {
        at = anchor.topLeft() - QPoint(size.width() / 2, 0);
    } else if (anchor.top() - available.top() < available.bottom() - anchor.bottom()) {
        // In the upper half: a top panel, or a side panel's upper part.
        at = QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 1);
        if (anchor.left() - available.left() < size.width() / 4 && anchor.height() > anchor.width() * 2)
            at = QPoint(anchor.right() + 1, anchor.top());
    } else {
        at = QPoint(anchor.center().x() - size.width() / 2, anchor.top() - size.height());
    }
    // Inside the screen, whatever the panel.
    at.setX(std::clamp(at.x(), available.left(),
                       std::max(available.left(), available.right() - size.width() + 1)));
    at.setY(std::clamp(at.y(), available.top(),
                       std::max(available.top(), available.bottom() - size.height() + 1)));
    return at;
}

void PopWindow::popUp(const QRect& anchor) {
    // The click on the tray icon that took the focus away and closed it asks for no reopening.
    if (m_closedByFocus.isValid() && m_closedByFocus.elapsed() < 300) {
        m_closedByFocus.invalidate();
        return;
    }
    QRect target = anchor;
    if (target.isEmpty()) target = QRect(QCursor::pos(), QSize(1, 1));
    QScreen* screen = QGuiApplication::screenAt(target.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    adjustSize();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size());
    move(placement(target, sizeHint(), available));
    show();
    raise();
    activateWindow();
}

void PopWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow()) {
        m_active = true;
    } else if (m_active && isVisible()) {
        // The focus went to another window: gone, as a popup goes on a click elsewhere.
        m_active = false;
        m_closedByFocus.start();
        close();
    }
}

void PopWindow::hideEvent(QHideEvent* event) {
    m_active = false;
    QWidget::hideEvent(event);
}

void PopWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace keyglide
