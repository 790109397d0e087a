#!/usr/bin/env bash
# Runs scripts/run.sh on a virtual display and waits for the workbench window
# captioned "garden.hbp - Pagora". Passes when it shows within the time limit.
set -u
scratch=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" TMPDIR="$scratch"

bash "$PAGORA_SOURCE_DIR/scripts/run.sh" >"$scratch/run.log" 2>&1 &
pid=$!
for _ in $(seq 1 240); do
    if xdotool search --name '^garden\.hbp - Pagora$' >/dev/null 2>&1; then
        echo "window shown: garden.hbp - Pagora"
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
