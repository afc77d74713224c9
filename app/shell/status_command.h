#pragma once

namespace keyglide {

// `keyglide status [--json | --waybar] [--follow]`: the running program's figure as the tray shows
// it ("57 WPM", today's words, or the status word), for panels (waybar, polybar, i3blocks).
// --json prints its status, label and counts as one JSON object; --waybar one line of waybar's
// custom-module JSON (text, tooltip, class, alt). Without --follow it prints one line and returns
// 0, or says on standard error that the program is not running and returns 1. With --follow it
// prints a line at start and another on every change, without polling (an empty text while the
// program is not running), until it is ended. Wrong arguments: usage on standard error, 2.
int statusCommand(int argc, char** argv);

} // namespace keyglide
