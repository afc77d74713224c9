#pragma once

// The dashboard's sidebar: the brand, one entry per page, and at the bottom either the status
// with the counting control or, with sample data, the way back.

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>

class QLabel;
class QPushButton;

namespace keyglide {

class Controls;
class Monitor;
enum class DashboardPage;
class SymbolIcon;

// A page of the dashboard: the page, its title key and its symbol.
struct PageEntry {
    DashboardPage page;
    const char* title;
    const char* symbol;
};

// What the bottom of the sidebar shows. With sample data: the caption (not on the trainer page,
// where it would stand beside the trainer's own figures) and the back button; else the status
// and the counting control.
struct SidebarBottom {
    bool caption = false;
    bool back = false;
    bool status = false;
    bool operator==(const SidebarBottom&) const = default;
};
SidebarBottom sidebarBottom(bool demo, DashboardPage page);

// A page entry: symbol and title, the selected one on a faint accent ground in the accent colour.
class SidebarEntry : public QAbstractButton {
    Q_OBJECT
public:
    SidebarEntry(const PageEntry& entry, QWidget* parent = nullptr);
    DashboardPage page() const { return m_page; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Pressing the shown page keeps it shown.
    void nextCheckState() override { setChecked(true); }

private:
    DashboardPage m_page;
    QString m_symbol;
};

class Sidebar : public QWidget {
    Q_OBJECT
public:
    Sidebar(Monitor& m, const QList<PageEntry>& entries, QWidget* parent = nullptr);

    // Sets every child from the monitor; `selected` is the page the content shows.
    void refresh(DashboardPage selected);
    const QList<SidebarEntry*>& entries() const { return m_entries; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Monitor& m_monitor;
    QList<SidebarEntry*> m_entries;
    QLabel* m_caption;
    QPushButton* m_back;
    QWidget* m_statusRow;
    SymbolIcon* m_statusIcon;
    QLabel* m_status;
    Controls* m_controls;
};

} // namespace keyglide
