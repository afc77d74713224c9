#pragma once

// Finding the views' controls the way assistive technology does: by accessible name.

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

namespace keyglide::test {

// The visible widget of type T under `root` whose accessible name is `name`, or null.
template <class T = QAbstractButton> T* named(const QWidget& root, const QString& name) {
    for (T* widget : root.findChildren<T*>())
        if (widget->accessibleName() == name && widget->isVisibleTo(&root)) return widget;
    return nullptr;
}

} // namespace keyglide::test
