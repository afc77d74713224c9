#pragma once

namespace keyglide {

// `keyglide status [--json | --waybar] [--follow]`: the running program's figure as the tray shows
// it ("57 WPM", today's words, or the status word), for panels (waybar, polybar, i3blocks).
// --json prints its status, label and counts as one JSON object; --waybar one line of waybar's
// custom-module JSON (text, tooltip, class, alt). Without --follow it prints one line and returns
// 0, or returns 1 when the program is not running (saying so on standard error, or printing
// {"running":false} or waybar's "stopped" line). With --follow it prints a line at start and another
// on every change, without polling (the stopped line while the program is not running), until the
// session bus goes or standard output is closed at its far end; then it returns 0. Wrong
// arguments: the error and the usage on standard error, 2; --help: the options, 0.
int statusCommand(int argc, char** argv);

} // namespace keyglide
