#include "main_window.h"

#include "platform/settings.h"

#include <QCloseEvent>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

namespace keyglide {

namespace {

// The content's smallest size, in points.
constexpr int contentWidth = 850;
constexpr int contentHeight = 590;
// The size a new window opens at.
constexpr QSize usualSize(1000, 700);
// Room left for a frame that the window manager has not drawn yet: a title bar and borders.
constexpr QMargins frameAllowance(8, 40, 8, 8);

} // namespace

WindowFit fitWindow(QSize available, QMargins frame) {
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    const QSize minimum = QSize(contentWidth, contentHeight).boundedTo(room);
    return {usualSize.boundedTo(room).expandedTo(minimum), minimum, room};
}

MainWindow::MainWindow(Settings& settings, ContentFactory factory, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_factory(std::move(factory)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Keyglide"));
    setAccessibleName(QStringLiteral("Keyglide"));
    fitToScreen();
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        // A hidden window gets its content when it opens again.
        if (key == settings_keys::language && isVisible()) rebuild();
    });
    // No content until the window is first shown: a program in the tray keeps no views, and none
    // of them holds rows that nobody sees.
}

void MainWindow::rebuild() {
    QWidget* content = m_factory ? m_factory() : new QWidget;
    content->setMinimumSize(m_fit.minimum);
    setCentralWidget(content); // deletes the previous one
    m_built = true;
    if (isVisible()) emit contentShown();
}

void MainWindow::showEvent(QShowEvent* event) {
    // Shown by other means than present() (the window manager, a test): made complete all the same.
    if (!m_built) rebuild();
    QMainWindow::showEvent(event);
}

void MainWindow::fitToScreen() {
    QScreen* screen = windowHandle() ? windowHandle()->screen() : this->screen();
    if (!screen) return;
    QMargins frame = frameAllowance;
    if (isVisible()) {
        const QRect outer = frameGeometry(), inner = geometry();
        const QMargins drawn(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        if (!drawn.isNull()) frame = drawn;
    }
    m_fit = fitWindow(screen->availableGeometry().size(), frame);
    if (QWidget* content = centralWidget()) content->setMinimumSize(m_fit.minimum);
    // The window's own minimum follows its content's before it is resized.
    if (layout()) layout()->activate();
    // A new window opens at the usual size; one the user sized keeps its size while it fits.
    resize(m_sized ? size().boundedTo(m_fit.room).expandedTo(m_fit.minimum) : m_fit.size);
    if (!m_sized) {
        m_sized = true;
        connect(screen, &QScreen::availableGeometryChanged, this, [this] {
            if (isVisible()) fitToScreen();
        });
    }
}

void MainWindow::present() {
    // A reopened window starts afresh, as a new window would.
    const bool reopened = !isVisible();
    if (reopened) {
        fitToScreen();
        rebuild();
    }
    show();
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    if (QWindow* window = windowHandle()) window->requestActivate();
    if (reopened) emit contentShown();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Counting goes on in the tray; the window comes back from there or from a new launch.
    hide();
    // The content goes with it (a reopened window starts afresh anyway): its views let go of the
    // rows they show, which the monitor can then change in place instead of keeping a second map.
    auto* empty = new QWidget;
    empty->setMinimumSize(contentWidth, contentHeight);
    setCentralWidget(empty);
    m_built = false;
    event->ignore();
}

} // namespace keyglide
