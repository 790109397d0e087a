#!/usr/bin/env bash
# Runs scripts/run.sh on a virtual display and waits for the workbench window
# captioned "garden.hbp - Pagora". Passes when it shows within the time limit.
# run.sh starts the workbench as the README's command does, but on the
# programs already built in PAGORA_BUILD_DIR (no install, configure or build:
# PAGORA_NO_SETUP=1) and with the example's project file written into this
# test's scratch folder (PAGORA_PROJECT_DIR): the source tree is left as it
# was, which the test checks at the end.
set -u
scratch=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }; rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" TMPDIR="$scratch"
export PAGORA_NO_SETUP=1 PAGORA_PROJECT_DIR="$scratch/garden"
: "${PAGORA_BUILD_DIR:?PAGORA_BUILD_DIR must name the build folder}"

# The example folder's files before the run: the run must change none.
garden="$PAGORA_SOURCE_DIR/examples/garden"
listing() { (cd "$garden" && find . -printf '%p %s %T@\n' | LC_ALL=C sort); }
before=$(listing)

bash "$PAGORA_SOURCE_DIR/scripts/run.sh" >"$scratch/run.log" 2>&1 &
pid=$!
for _ in $(seq 1 240); do
    if xdotool search --name '^garden\.hbp - Pagora$' >/dev/null 2>&1; then
        echo "window shown: garden.hbp - Pagora"
        if [ ! -f "$PAGORA_PROJECT_DIR/garden.hbp" ]; then
            echo "run.sh did not write the project file into $PAGORA_PROJECT_DIR"; exit 1
        fi
        if [ "$(listing)" != "$before" ]; then
            echo "run.sh changed files in $garden:"; diff <(echo "$before") <(listing); exit 1
        fi
        exit 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "run.sh ended before the window showed:"; cat "$scratch/run.log"; exit 1
    fi
    sleep 0.5
done
echo "no window captioned 'garden.hbp - Pagora'; run.sh said:"; cat "$scratch/run.log"
xdotool search --name . getwindowname %@ 2>/dev/null | head
exit 1
