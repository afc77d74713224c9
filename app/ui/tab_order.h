#pragma once

// Tab order as the screen reads: the controls of a view in the order of its layouts (a column top
// to bottom, a row left to right, nested layouts in place), whatever order they were made in. A
// view that makes controls anew (a row of choices, a list of scores) orders them again.

#include <QList>

class QWidget;

namespace keyglide {

// The controls under `root` that Tab stops at, in the order of the layouts; hidden ones included,
// so that the order holds when they are shown.
QList<QWidget*> tabStops(QWidget* root);

// Chains tabStops(root) in that order; does nothing when they are already so chained.
void orderTabs(QWidget* root);

} // namespace keyglide
