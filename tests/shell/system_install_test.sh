#!/bin/sh
# Installed for the system (below DESTDIR): with --prefix /usr/local the polkit action is where
# polkit reads it, and a prefix nothing reads says so; the manual pages and the AppStream entry
# that the package ships pass their checkers.
# system_install_test.sh BUILD_DIR SITE VERSION
set -eu
BUILD=$1
SITE=$2
VERSION=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "system install: $*"; exit 1; }
ACTION=app.keyglide.Keyglide.input-service.policy

# /usr/local: systemd and sysusers read below it, polkit only /usr/share/polkit-1/actions.
LOCAL=$WORK/local
DESTDIR=$LOCAL cmake --install "$BUILD" --prefix /usr/local >"$WORK/out" 2>&1 || fail "install: $(cat "$WORK/out")"
grep -q "where neither systemd nor polkit" "$WORK/out" && fail "a notice about polkit for /usr/local: $(grep -v Installing: "$WORK/out")"
[ -f "$LOCAL/usr/local/lib/systemd/system/keyglide-input.socket" ] || fail "no socket unit below /usr/local"
[ -f "$LOCAL/usr/local/lib/sysusers.d/keyglide-input.conf" ] || fail "no sysusers entry below /usr/local"
[ ! -e "$LOCAL/usr/local/share/polkit-1" ] || fail "the polkit action went below /usr/local, where polkit does not read"
grep -q "<annotate key=\"org.freedesktop.policykit.exec.path\">/usr/local/libexec/keyglide/keyglide-input-service<" \
    "$LOCAL/usr/share/polkit-1/actions/$ACTION" || fail "no action in /usr/share/polkit-1/actions for /usr/local's helper"

# A prefix neither reads: the files go below it, and the install says where they must be.
ELSEWHERE=$WORK/opt
cmake --install "$BUILD" --prefix "$ELSEWHERE" >"$WORK/out" 2>&1 || fail "install: $(cat "$WORK/out")"
[ -f "$ELSEWHERE/share/polkit-1/actions/$ACTION" ] || fail "no action below the prefix"
tr '\n' ' ' <"$WORK/out" | grep -q "/usr/share/polkit-1/actions" || fail "no word of polkit's folder: $(cat "$WORK/out")"

# What the package ships, installed as it installs it.
USR=$WORK/usr
DESTDIR=$USR cmake --install "$BUILD" --prefix /usr >/dev/null
for page in man1/keyglide.1 man8/keyglide-input.8; do
    [ -f "$USR/usr/share/man/$page" ] || fail "no $page"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$USR/usr/share/man/$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings $page: $warnings"
done
# keyglide(1) documents every section the issue of a manual page asks for.
for section in OPTIONS STATUS "EXIT STATUS" ENVIRONMENT FILES; do
    grep -qx ".SH \"*$section\"*" "$USR/usr/share/man/man1/keyglide.1" || fail "keyglide(1) has no $section"
done
METAINFO=$USR/usr/share/metainfo/app.keyglide.Keyglide.metainfo.xml
appstreamcli validate --pedantic --no-net "$METAINFO" >"$WORK/as" 2>&1 || fail "appstreamcli: $(cat "$WORK/as")"
# Only what the reverse-DNS id forces: its capitals, which the desktop entry's name has too.
if grep "^[EWIP]:" "$WORK/as" | grep -v ": cid-contains-uppercase-letter "; then fail "appstreamcli validate --pedantic"; fi
/usr/bin/python3 - "$METAINFO" "$SITE" "$VERSION" <<'PY' || fail "AppStream entry"
import re, sys, xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
site, version = sys.argv[2], sys.argv[3]
release = root.find("releases/release")
assert release.get("version") == version, release.attrib
assert re.fullmatch(r"\d{4}-\d{2}-\d{2}", release.get("date")), release.attrib
shots = [i.text for i in root.iter("image")]
assert shots and all(s.startswith("https://" + site + "/") for s in shots), shots
assert root.find("provides/binary").text == "keyglide"
assert root.find("provides/dbus").text == "app.keyglide.Keyglide"
assert root.find("project_license").text and root.find("developer_name").text
assert len(root.findall("keywords/keyword")) >= 3
PY
echo "installed for the system: polkit finds the action, the pages and the entry validate"
