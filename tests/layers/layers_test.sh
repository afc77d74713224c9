#!/bin/sh
# scripts/layers over a small tree of its own: the clean tree passes, an upward include, a
# sideways one, a bare name from another folder and a test double in the program each fail it; and
# the real tree passes.
#   layers_test.sh SOURCE_DIR
set -eu
SOURCE="$1"
LAYERS="$SOURCE/scripts/layers"
TREE=$(mktemp -d)
trap 'rm -rf "$TREE"' EXIT INT TERM
status=0

clean() {
    rm -rf "$TREE/app" "$TREE/core"
    mkdir -p "$TREE/core/include/glide" "$TREE/app/history" "$TREE/app/monitor" "$TREE/app/updates" \
        "$TREE/app/ui" "$TREE/app/shell" "$TREE/app/testing"
    echo '#pragma once' >"$TREE/core/include/glide/stats.h"
    printf '#pragma once\n#include <glide/stats.h>\n' >"$TREE/app/history/history.h"
    printf '#include "history.h"\n#include <vector>\n' >"$TREE/app/history/history.cpp"
    printf '#pragma once\n#include "history/history.h"\n' >"$TREE/app/monitor/monitor.h"
    echo '#pragma once' >"$TREE/app/updates/updates.h"
    printf '#pragma once\n#include <QWidget>\n' >"$TREE/app/ui/texts.h"
    printf '#pragma once\n#include "monitor/monitor.h"\n#include "ui/texts.h"\n' >"$TREE/app/shell/shell.h"
    printf '#pragma once\n#include "shell/shell.h"\n' >"$TREE/app/testing/fakes.h"
}

expect() { # expect PASS|FAIL WHAT
    if "$LAYERS" "$TREE" >"$TREE/out" 2>&1; then got=PASS; else got=FAIL; fi
    if [ "$got" != "$1" ]; then
        echo "$2: expected $1, got $got"
        cat "$TREE/out"
        status=1
    fi
}

clean
expect PASS "the clean tree"

echo '#include "shell/shell.h"' >"$TREE/app/history/x.cpp"
expect FAIL "history including the shell (upward)"
grep -q 'upward' "$TREE/out" || { echo "the upward include is not named as one"; status=1; }

clean
echo '#include "updates/updates.h"' >"$TREE/app/monitor/x.cpp"
expect FAIL "the monitor including updates (sideways)"
grep -q 'sideways' "$TREE/out" || { echo "the sideways include is not named as one"; status=1; }

clean
echo '#include "texts.h"' >"$TREE/app/shell/x.cpp"
expect FAIL "a bare name from another library's folder"

clean
echo '#include "testing/fakes.h"' >"$TREE/app/shell/x.cpp"
expect FAIL "the program including a test double"
grep -q 'upward' "$TREE/out" || { echo "the test double is not named as an upward include"; status=1; }

clean
echo '#include "ui/nothing.h"' >"$TREE/app/shell/x.cpp"
expect FAIL "a header that does not exist"

if ! "$LAYERS" "$SOURCE"; then
    echo "the source tree breaks its layers"
    status=1
fi
exit $status
