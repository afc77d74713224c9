#include "exclusion_list.h"

#include "monitor/monitor.h"
#include "ui/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace keyglide {

QStringList withoutEntry(const QStringList& list, const QString& id) {
    QStringList rest;
    for (const QString& entry : list)
        if (entry != id) rest << entry;
    return rest;
}

ExclusionList::ExclusionList(Monitor& m, QWidget* parent)
    : QWidget(parent), m_monitor(m), m_rows(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("exclusions"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
    connect(&m_monitor, &Monitor::updated, this, &ExclusionList::refresh);
    refresh();
}

void ExclusionList::refresh() {
    const QStringList& list = m_monitor.exclusions();
    setVisible(!list.isEmpty());
    if (list == m_shown) return;
    m_shown = list;
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& id : list) {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(row);
        setLabelText(name, id);
        layout->addWidget(name);
        layout->addStretch(1);
        // "−" alone says nothing to a screen reader; the name says what goes.
        auto* remove = new QPushButton(QStringLiteral("\u2212"), row);
        remove->setAccessibleName(QStringLiteral("\u2212 ") + id);
        remove->setFixedWidth(remove->sizeHint().height() + 8);
        connect(remove, &QPushButton::clicked, this,
                [this, id] { m_monitor.setExclusions(withoutEntry(m_monitor.exclusions(), id)); });
        layout->addWidget(remove);
        m_rows->addWidget(row);
    }
}

} // namespace keyglide
