#pragma once

#include "platform/dbus/bus_peer.h"

#include <glide/stats.h>

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace keyglide {

// What the command takes from the running program's bus object. Whoever owns the program's bus
// name answers, so the answer is checked: a status word the program uses (tracking, idle, paused,
// protected, unseen, setup, error, interrupted), counts that are 64-bit numbers and not negative
// (Live -1: no speed yet), the switch a truth value. Anything else is no reading.
struct StatusReading {
    QString status;
    std::optional<int64_t> live;
    glide::Stats today;
    bool synthetic = false;
};
std::optional<StatusReading> statusReading(const QVariantMap& properties);

// Whether the owner of the program's bus name is a Keyglide of this user: it runs as this user,
// and its executable is this command's own file, or an installed file named keyglide (owned by
// root, writable by root alone).
bool isKeyglideProcess(const PeerProcess& process);

// One line of waybar's custom-module JSON. waybar reads text and tooltip as Pango markup: &, < and
// > in them are written as entities, so that they show as they are.
QString waybarLine(const QString& text, const QString& tooltip, const QString& status);

// `keyglide status [--json | --waybar] [--follow]`: the running program's figure as the tray shows
// it ("57 WPM", today's words, or the status word), for panels (waybar, polybar, i3blocks).
// --json prints its status, label and counts as one JSON object; --waybar one line of waybar's
// custom-module JSON (text, tooltip, class, alt). Without --follow it prints one line and returns
// 0, or returns 1 when the program is not running or the name's owner is not Keyglide (saying so
// on standard error, or printing
// {"running":false} or waybar's "stopped" line). With --follow it prints a line at start and another
// on every change, without polling (the stopped line while the program is not running), until the
// session bus goes or standard output is closed at its far end; then it returns 0. Wrong
// arguments: the error and the usage on standard error, 2; --help: the options, 0.
int statusCommand(int argc, char** argv);

} // namespace keyglide
