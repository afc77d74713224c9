#include "layout_follow.h"

#include "layout_hyprland.h"
#include "layout_sway.h"

namespace keyglide {

std::unique_ptr<LayoutSource> layoutSourceForSession(const LayoutSourceFactory& kde) {
    std::unique_ptr<LayoutSource> source;
    // A variable left over from another session leads to a socket that does not answer; the
    // next candidate is tried then.
    if (!qEnvironmentVariable("SWAYSOCK").isEmpty()) source = std::make_unique<SwayLayoutSource>();
    if ((!source || !source->available()) && !qEnvironmentVariable("HYPRLAND_INSTANCE_SIGNATURE").isEmpty())
        source = std::make_unique<HyprlandLayoutSource>();
    if ((!source || !source->available()) && kde) source = kde();
    if (source && !source->available()) source.reset();
    return source;
}

void followLayouts(LayoutSource& source, SeatInput& input) {
    auto apply = [&input](const ActiveLayout& layout) { input.setActiveLayout(layout.index, layout.name); };
    source.setListener(apply);
    if (source.current()) apply(*source.current());
}

} // namespace keyglide
