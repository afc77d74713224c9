#!/bin/sh
# The input service's packaging pieces as installed: units systemd accepts, at the exposure the
# unit is written for, a polkit action for active local sessions only, and the helper enabling and
# disabling the service in a scratch root, removing the old udev rule and the access it left.
# packaging_test.sh BUILD_DIR
set -eu
BUILD=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "packaging: $*"; exit 1; }

# Installed into a prefix, the units name programs that are there.
PREFIX=$WORK/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
UNITS=$PREFIX/lib/systemd/system
if command -v systemd-analyze >/dev/null; then
    # verify says what is wrong (an unknown key, a missing program) and may still succeed.
    out=$(systemd-analyze verify "$UNITS/keyglide-input.socket" "$UNITS/keyglide-input.service" 2>&1) ||
        fail "systemd-analyze verify: $out"
    [ -z "$out" ] || fail "systemd-analyze verify: $out"
    # The sandbox scores 1.1 ("OK"); a setting that goes missing shows here.
    systemd-analyze security --offline=yes --threshold=11 "$UNITS/keyglide-input.service" >"$WORK/security" 2>&1 ||
        fail "systemd-analyze security: $(tail -n 1 "$WORK/security")"
else
    echo "packaging: no systemd-analyze, units not verified"
fi
for key in "User=keyglide-input" "SupplementaryGroups=input" "NoNewPrivileges=yes" "CapabilityBoundingSet=" \
    "ProtectSystem=strict" "ProtectHome=yes" "PrivateNetwork=yes" "RestrictAddressFamilies=AF_UNIX" \
    "DeviceAllow=char-input r" "MemoryMax=128M"; do
    grep -qx "$key" "$UNITS/keyglide-input.service" || fail "the service unit lacks $key"
done

POLICY=$PREFIX/share/polkit-1/actions/app.keyglide.Keyglide.input-service.policy
/usr/bin/python3 - "$POLICY" "$PREFIX/libexec/keyglide/keyglide-input-service" <<'PY' || fail "polkit action"
import sys, xml.etree.ElementTree as tree
action = tree.parse(sys.argv[1]).getroot().find("action")
defaults = action.find("defaults")
assert [defaults.find(k).text for k in ("allow_any", "allow_inactive", "allow_active")] == ["no", "no", "auth_admin"]
paths = [a.text for a in action.findall("annotate") if a.get("key") == "org.freedesktop.policykit.exec.path"]
assert paths == [sys.argv[2]], paths
PY

# The helper in a scratch root laid out as the system is: /usr, /etc, /dev, /sys, /run/udev.
ROOT=$WORK/root
DESTDIR=$ROOT cmake --install "$BUILD" --prefix /usr >/dev/null
HELPER=$ROOT/usr/libexec/keyglide/keyglide-input-service
mkdir -p "$ROOT/etc/udev/rules.d" "$ROOT/dev/input" "$ROOT/run/udev/data"
# An older version's install left the account in the input group.
printf 'root:x:0:0:root:/root:/bin/sh\nkeyglide-input:x:998:998::/:/usr/sbin/nologin\n' >"$ROOT/etc/passwd"
printf 'root:x:0:\ninput:x:101:keyglide-input\nkeyglide-input:x:998:\n' >"$ROOT/etc/group"
echo 'SUBSYSTEM=="input", TAG+="uaccess"' >"$ROOT/etc/udev/rules.d/70-keyglide.rules"
# event3 a keyboard the old rule tagged (once: "G", no longer: "Q"), event4 a mouse another rule
# still tags, event5 no keyboard or mouse; each carries an access entry for a user.
device() { # name minor properties...
    name=$1 minor=$2
    shift 2
    mkdir -p "$ROOT/sys/class/input/$name"
    echo "13:$minor" >"$ROOT/sys/class/input/$name/dev"
    printf '%s\n' "$@" >"$ROOT/run/udev/data/c13:$minor"
    : >"$ROOT/dev/input/$name"
    setfacl -m u:65534:rw "$ROOT/dev/input/$name" || fail "no access lists on $ROOT"
}
device event3 67 "E:ID_INPUT=1" "E:ID_INPUT_KEYBOARD=1" "G:uaccess" "G:seat" "Q:seat"
device event4 68 "E:ID_INPUT=1" "E:ID_INPUT_MOUSE=1" "G:uaccess" "Q:uaccess"
device event5 69 "E:ID_INPUT=1" "E:ID_INPUT_KEY=1" "G:uaccess" "Q:seat"
named() { getfacl -cpn "$ROOT/dev/input/$1" 2>/dev/null | grep -c '^user:[0-9]' || true; }

KEYGLIDE_ROOT=$ROOT "$HELPER" install >"$WORK/out" 2>&1 || fail "install: $(cat "$WORK/out")"
[ ! -e "$ROOT/etc/udev/rules.d/70-keyglide.rules" ] || fail "the old rule stayed"
[ "$(named event3)" = 0 ] || fail "the access the old rule left on a keyboard stayed"
[ "$(named event4)" = 1 ] || fail "a device another rule tags lost its access"
[ "$(named event5)" = 1 ] || fail "a device that is no keyboard or mouse lost its access"
[ -L "$ROOT/etc/systemd/system/sockets.target.wants/keyglide-input.socket" ] || fail "the socket is not enabled"
grep -q '^keyglide-input:' "$ROOT/etc/passwd" || fail "no service user"
# The unit adds the input group while the service runs; the account is in none.
grep -q '^input:x:101:$' "$ROOT/etc/group" || fail "the service user is in the input group: $(grep '^input:' "$ROOT/etc/group")"

KEYGLIDE_ROOT=$ROOT "$HELPER" remove >"$WORK/out" 2>&1 || fail "remove: $(cat "$WORK/out")"
[ ! -e "$ROOT/etc/systemd/system/sockets.target.wants/keyglide-input.socket" ] || fail "the socket stayed enabled"
if KEYGLIDE_ROOT=$ROOT "$HELPER" >/dev/null 2>&1; then fail "the helper ran without an argument"; fi
echo "packaging pieces check out"
