#include "tab_order.h"

#include <QAbstractScrollArea>
#include <QLayout>
#include <QScrollArea>
#include <QWidget>

namespace keyglide {

namespace {

void visitWidget(QWidget* widget, QList<QWidget*>& out);

void visitLayout(QLayout* layout, QList<QWidget*>& out) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget())
            visitWidget(w, out);
        else if (QLayout* inner = item->layout())
            visitLayout(inner, out);
    }
}

void visitWidget(QWidget* widget, QList<QWidget*>& out) {
    if (widget->isWindow() && !out.isEmpty()) return; // a dialog of its own
    if (widget->focusPolicy() & Qt::TabFocus && !widget->focusProxy()) out.append(widget);
    if (auto* scroll = qobject_cast<QScrollArea*>(widget)) {
        if (scroll->widget()) visitWidget(scroll->widget(), out);
        return;
    }
    if (QLayout* layout = widget->layout()) {
        visitLayout(layout, out);
        return;
    }
    // A widget that places its children itself: in the order they were made.
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) visitWidget(w, out);
}

} // namespace

QList<QWidget*> tabStops(QWidget* root) {
    QList<QWidget*> out;
    if (root) visitWidget(root, out);
    return out;
}

void orderTabs(QWidget* root) {
    const QList<QWidget*> stops = tabStops(root);
    bool chained = true;
    for (qsizetype i = 1; i < stops.size() && chained; ++i) {
        // The next stop in the chain, skipping widgets that take no Tab focus.
        QWidget* next = stops[i - 1]->nextInFocusChain();
        while (next && next != stops[i - 1] && !(next->focusPolicy() & Qt::TabFocus && !next->focusProxy()))
            next = next->nextInFocusChain();
        chained = next == stops[i];
    }
    if (chained) return;
    for (qsizetype i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

} // namespace keyglide
