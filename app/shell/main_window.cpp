#include "main_window.h"

#include "platform/settings.h"

#include <QCloseEvent>
#include <QWindow>

namespace keyglide {

namespace {

// The content's smallest size, in points.
constexpr int contentWidth = 850;
constexpr int contentHeight = 590;

} // namespace

MainWindow::MainWindow(Settings& settings, ContentFactory factory, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_factory(std::move(factory)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Keyglide"));
    setAccessibleName(QStringLiteral("Keyglide"));
    resize(1000, 700);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        // A hidden window gets its content when it opens again.
        if (key == QLatin1String("language") && isVisible()) rebuild();
    });
    rebuild();
}

void MainWindow::rebuild() {
    QWidget* content = m_factory ? m_factory() : new QWidget;
    content->setMinimumSize(contentWidth, contentHeight);
    setCentralWidget(content); // deletes the previous one
    if (isVisible()) emit contentShown();
}

void MainWindow::present() {
    // A reopened window starts afresh, as a new window would.
    const bool reopened = !isVisible();
    if (reopened) rebuild();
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
    event->ignore();
}

} // namespace keyglide
