#pragma once

// The button a view places beside a result to share it. Views below the sharing library hold it
// through this face; the sharing library makes the real one, which opens the share editor.

#include "snapshot.h"

#include <QPushButton>

#include <functional>

namespace keyglide {

class ShareButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    // The host's latest snapshot; an open editor keeps the copy it was opened with.
    virtual void setResult(const Snapshot& result) = 0;
    virtual const Snapshot& result() const = 0;
};

// Makes the share button for a first snapshot, in `parent`.
using ShareButtonMaker = std::function<ShareButton*(const Snapshot& result, QWidget* parent)>;

} // namespace keyglide
