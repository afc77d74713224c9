#!/bin/sh
# cmake --install into a fresh prefix gives a program that runs from there: its files where the
# program and the desktop look for them, and nothing that points back into the source tree.
# install_test.sh BUILD_DIR SOURCE_DIR
set -eu
BUILD=$1
SOURCE=$2
PREFIX=$(mktemp -d)
trap 'rm -rf "$PREFIX"' EXIT

cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null

fail() { echo "install: $*"; exit 1; }
[ -x "$PREFIX/bin/keyglide" ] || fail "no program"
desktop-file-validate "$PREFIX/share/applications/app.keyglide.Keyglide.desktop" || fail "desktop entry"
[ -f "$PREFIX/share/icons/hicolor/scalable/apps/app.keyglide.Keyglide.svg" ] || fail "no icon"
[ -f "$PREFIX/share/metainfo/app.keyglide.Keyglide.metainfo.xml" ] || fail "no metainfo"
[ -f "$PREFIX/share/man/man1/keyglide.1" ] || fail "no manual page"
# Beside the program, where the evdev backend looks for them.
[ -f "$PREFIX/share/keyglide/help/input-permission.html" ] || fail "no help page"
for lang in de es fr zh el sv fi pl uk pt nl ja; do
    [ -f "$PREFIX/share/keyglide/help/$lang/input-permission.html" ] || fail "no help page in $lang"
done
# Each page finds the stylesheet by its relative link, there as in the source tree.
[ -f "$PREFIX/share/keyglide/help/help.css" ] || fail "no help stylesheet"
for page in "$PREFIX"/share/keyglide/help/input-permission.html "$PREFIX"/share/keyglide/help/*/input-permission.html; do
    css=$(sed -n 's/.*<link rel="stylesheet" href="\([^"]*\)">.*/\1/p' "$page")
    [ -n "$css" ] && [ -f "$(dirname "$page")/$css" ] || fail "$page links no installed stylesheet"
done
[ -f "$PREFIX/share/keyglide/kwin/focus.js" ] || fail "no KWin script"
# The GNOME Shell extension in both forms, each laid out as the Shell loads it (files at the root),
# and once in the system's extensions.
for form in esm legacy; do
    for file in metadata.json extension.js bridge.js feather-symbolic.svg; do
        [ -f "$PREFIX/share/keyglide/gnome-shell/$form/keyglide@keyglide.app/$file" ] || fail "no GNOME Shell $form/$file"
    done
done
for file in metadata.json extension.js bridge.js feather-symbolic.svg; do
    [ -f "$PREFIX/share/gnome-shell/extensions/keyglide@keyglide.app/$file" ] || fail "no system-wide GNOME Shell $file"
done
[ -f "$PREFIX/share/keyglide/feather.svg" ] || fail "no feather for the top bar"
# The input service's pieces, where systemd, systemd-sysusers and polkit look.
[ -x "$PREFIX/libexec/keyglide/keyglide-input" ] || fail "no input service"
[ -x "$PREFIX/libexec/keyglide/keyglide-input-service" ] || fail "no input service helper"
[ -f "$PREFIX/lib/systemd/system/keyglide-input.socket" ] || fail "no socket unit"
grep -qx "ExecStart=$PREFIX/libexec/keyglide/keyglide-input" "$PREFIX/lib/systemd/system/keyglide-input.service" ||
    fail "the service unit does not start the installed service"
[ -f "$PREFIX/lib/sysusers.d/keyglide-input.conf" ] || fail "no sysusers entry"
grep -q "<annotate key=\"org.freedesktop.policykit.exec.path\">$PREFIX/libexec/keyglide/keyglide-input-service<" \
    "$PREFIX/share/polkit-1/actions/app.keyglide.Keyglide.input-service.policy" || fail "the polkit action names another helper"
# The text table and images are inside the program, not read from the source tree.
if grep -q -F "$SOURCE/resources" "$PREFIX/bin/keyglide"; then fail "the program names the source tree"; fi
# It runs from there: without a running instance, the status command says so and fails.
out=$(env -u DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "$PREFIX/bin/keyglide" status 2>&1) && fail "status without a program succeeded"
[ "$out" = "Keyglide is not running." ] || fail "status said: $out"
echo "installed and runs from $PREFIX"
