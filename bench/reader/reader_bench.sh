#!/usr/bin/env bash
# Start to first page of a book of real HTML pages (make-book.sh: the Python
# 3.11 documentation, 51 MB of HTML), against the two things the reader must
# do before it: unpacking the same archive (cabextract) and showing one local
# page in the same web engine (bare_engine, on the start page as cabextract
# unpacked it). Prints the median of RUNS runs of each (the bare engine and
# the reader taking turns) and the ratio
# first page / max(cabextract, bare engine). Run on an X display
# (the bench_reader target wraps it in xvfb-run).
#
#   reader_bench.sh STUB_BIN CABDRIVER BARE_ENGINE [WORK_DIR]
#
# "First page" is the moment the window's caption turns into
# "<page title> - <BookTitle> - Pagora"; for bare_engine, the moment its
# window takes "<page title> - bare engine". Both are polled the same way.
set -euo pipefail
usage="usage: reader_bench.sh STUB_BIN CABDRIVER BARE_ENGINE [WORK_DIR]"
stub=${1:?$usage}
driver=${2:?$usage}
bare=${3:?$usage}
work=${4:-$(mktemp -d "${TMPDIR:-/tmp}/pagora-reader-bench-XXXXXX")}
runs=${RUNS:-3}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../require.sh"
bench_need_tools reader_bench cabextract xdotool python3
[ -f "$work/Bench.exe" ] || bench_need_dir reader_bench /usr/share/doc/python3.11/html python3.11-doc
mkdir -p "$work"
work=$(cd "$work" && pwd)
[ -f "$work/Bench.exe" ] || "$here/make-book.sh" "$stub" "$driver" "$work"
echo "reader_bench: book $(stat -c %s "$work/Bench.exe") bytes, archive $(stat -c %s "$work/Bench.cab") bytes"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
cat "$work/Bench.exe" "$work/Bench.cab" > /dev/null

# cabextract: unpack the archive into an empty folder.
cab_times=()
for _ in $(seq "$runs"); do
  rm -rf "$work/cabextract-out" && mkdir -p "$work/cabextract-out"
  t0=$(now)
  cabextract -q -d "$work/cabextract-out" "$work/Bench.cab"
  cab_times+=("$(elapsed "$t0" "$(now)")")
done
page="$work/cabextract-out/index.html"
title=$(python3 -c 'import re, sys; print(re.search(r"<title>(.*?)</title>", open(sys.argv[1], encoding="utf-8").read(), re.S).group(1).strip())' "$page")
pattern() { python3 -c 'import re, sys; print("^" + re.escape(sys.argv[1]) + "$")' "$1"; }

export TMPDIR="$work/tmp" QTWEBENGINE_DISABLE_SANDBOX=${QTWEBENGINE_DISABLE_SANDBOX:-1}
export QTWEBENGINE_CHROMIUM_FLAGS=${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}
# Starts COMMAND... and waits until a window named PATTERN exists: sets
# seconds (from the start) and pid.
time_to_window() {
  local name=$1; shift
  rm -rf "$TMPDIR" && mkdir -p "$TMPDIR"
  local t0
  t0=$(now)
  "$@" >"$work/program.log" 2>&1 &
  pid=$!
  until xdotool search --name "$name" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then echo "reader_bench: $1 ended early" >&2; cat "$work/program.log" >&2; exit 1; fi
    sleep 0.01
  done
  seconds=$(elapsed "$t0" "$(now)")
}

# The bare engine and the reader take turns, so that a change in the load
# of a shared machine falls on both alike.
bare_times=()
reader_times=()
for _ in $(seq "$runs"); do
  time_to_window "$(pattern "$title - bare engine")" "$bare" "$page"
  bare_times+=("$seconds")
  wait "$pid" || { echo "reader_bench: bare_engine failed" >&2; cat "$work/program.log" >&2; exit 1; }
  bare_line=$(grep '^bare_engine:' "$work/program.log")

  time_to_window "$(pattern "$title - Bench Book - Pagora")" "$work/Bench.exe"
  reader_times+=("$seconds")
  kill -TERM "$pid"; wait "$pid" || true
done
left=$(find "$TMPDIR" -mindepth 1 -not -path "$TMPDIR/runtime-*" | wc -l)

cab_time=$(median "${cab_times[@]}")
bare_time=$(median "${bare_times[@]}")
reader_time=$(median "${reader_times[@]}")
printf 'cabextract unpacking:          %s s  (runs: %s)\n' "$cab_time" "${cab_times[*]}"
printf 'bare engine to the page title: %s s  (runs: %s; last: %s)\n' "$bare_time" "${bare_times[*]}" "$bare_line"
printf 'reader start to first page:    %s s  (runs: %s)\n' "$reader_time" "${reader_times[*]}"
awk -v r="$reader_time" -v c="$cab_time" -v b="$bare_time" \
  'BEGIN { m = c > b ? c : b; printf "ratio first page / max(cabextract, bare engine): %.2f\n", r / m }'
echo "files left in TMPDIR after SIGTERM: $left"
