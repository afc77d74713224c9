#pragma once

#include <functional>
#include <memory>

#include "platform/desktop/layout_source.h"
#include "platform/platform.h"

namespace keyglide {

// The source for the running session: sway when $SWAYSOCK is set, Hyprland when
// $HYPRLAND_INSTANCE_SIGNATURE is, else what `kde` makes when it is available (KDE's source
// lives in the D-Bus library, which this one does not link). Null when none answers.
using LayoutSourceFactory = std::function<std::unique_ptr<LayoutSource>()>;
std::unique_ptr<LayoutSource> layoutSourceForSession(const LayoutSourceFactory& kde = {});

// Makes `input` follow the layout `source` reports, now and on every switch. Both must outlive
// the connection (the source's one listener is taken).
void followLayouts(LayoutSource& source, SeatInput& input);

} // namespace keyglide
