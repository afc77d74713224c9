#pragma once

#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace keyglide {

class Monitor;

// The exclusion list without every entry equal to `id`, the others in their order.
QStringList withoutEntry(const QStringList& list, const QString& id);

// One row per excluded application, in the monitor's order: its id and a "−" button that takes
// it off the list. Follows the monitor by itself.
class ExclusionList : public QWidget {
    Q_OBJECT
public:
    explicit ExclusionList(Monitor& m, QWidget* parent = nullptr);
    void refresh();

private:
    Monitor& m_monitor;
    QVBoxLayout* m_rows;
    QStringList m_shown;
};

} // namespace keyglide
