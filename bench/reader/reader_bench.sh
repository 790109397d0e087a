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
#   reader_bench.sh STUB_BIN CABDRIVER BARE_ENGINE [WORK_DIR] [OLD_STUB_BIN]
#
# With OLD_STUB_BIN (another reader, for instance one that old-stub.sh built
# from an earlier commit; WORK_DIR may then be given as ""), a second book is
# made of it and the same archive, and each round runs the bare engine, the
# old reader and the reader of STUB_BIN in turn. Then it prints both
# readers' medians, both ratios and new first page / old first page.
#
# "First page" is the moment the window's caption turns into
# "<page title> - <BookTitle> - Pagora"; for bare_engine, the moment its
# window takes "<page title> - bare engine". All are polled the same way.
set -euo pipefail
usage="usage: reader_bench.sh STUB_BIN CABDRIVER BARE_ENGINE [WORK_DIR] [OLD_STUB_BIN]"
stub=${1:?$usage}
driver=${2:?$usage}
bare=${3:?$usage}
work=${4:-}
[ -n "$work" ] || work=$(mktemp -d "${TMPDIR:-/tmp}/pagora-reader-bench-XXXXXX")
old_stub=${5:-}
# make-book.sh runs the driver from another folder: paths as given are
# taken from here.
absolute() { case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s\n' "$PWD/$1" ;; esac; }
driver=$(absolute "$driver")
bare=$(absolute "$bare")
runs=${RUNS:-3}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../require.sh"
bench_need_tools reader_bench cabextract xdotool python3
[ -f "$work/Bench.cab" ] || bench_need_dir reader_bench /usr/share/doc/python3.11/html python3.11-doc
if [ -n "$old_stub" ] && [ "$(stat -c %s "$old_stub")" != "$(stat -c %s "$stub")" ]; then
  echo "reader_bench: $old_stub is $(stat -c %s "$old_stub") bytes and $stub $(stat -c %s "$stub"):" \
       "the same archive cannot follow both" >&2
  exit 1
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
# The archive is made once and kept; the books are put together from it and
# the stub.bin files given each time, so a changed stub.bin needs nothing
# deleted.
[ -f "$work/Bench.cab" ] || "$here/make-book.sh" "$stub" "$driver" "$work"
cat "$stub" "$work/Bench.cab" > "$work/Bench.exe"
chmod 755 "$work/Bench.exe"
echo "reader_bench: book $(stat -c %s "$work/Bench.exe") bytes, archive $(stat -c %s "$work/Bench.cab") bytes"
old_book="$work/old/Bench.exe"
if [ -n "$old_stub" ]; then
  # The same name in a folder of its own: a reader takes its settings file's
  # name (Bench.ini) from its own.
  mkdir -p "$work/old"
  cat "$old_stub" "$work/Bench.cab" > "$old_book"
  chmod 755 "$old_book"
  echo "reader_bench: new reader $stub ($(sha256sum < "$stub" | cut -c1-12)), old reader $old_stub ($(sha256sum < "$old_stub" | cut -c1-12))"
fi

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
cat "$work/Bench.exe" "$work/Bench.cab" > /dev/null
[ -z "$old_stub" ] || cat "$old_book" > /dev/null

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
# seconds (from the start) and pid. Gives up after TIMEOUT seconds (60 by
# default), naming the windows there are.
timeout_s=${TIMEOUT:-60}
time_to_window() {
  local name=$1; shift
  rm -rf "$TMPDIR" && mkdir -p "$TMPDIR"
  local t0 deadline=$((SECONDS + timeout_s))
  t0=$(now)
  "$@" >"$work/program.log" 2>&1 &
  pid=$!
  until xdotool search --name "$name" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then echo "reader_bench: $1 ended early" >&2; cat "$work/program.log" >&2; exit 1; fi
    if [ "$SECONDS" -gt "$deadline" ]; then
      echo "reader_bench: no window named $name after $timeout_s s; the windows are:" >&2
      for w in $(xdotool search --name . 2>/dev/null); do xdotool getwindowname "$w" >&2 || true; done
      kill -TERM "$pid" 2>/dev/null || true
      exit 1
    fi
    sleep 0.01
  done
  seconds=$(elapsed "$t0" "$(now)")
}
reader_pattern=$(pattern "$title - Bench Book - Pagora")
# Runs the book BOOK to its first page, ends it with SIGTERM (which runs its
# clean-up) and sets seconds and left (the files it left in TMPDIR).
run_reader() {
  time_to_window "$reader_pattern" "$1"
  kill -TERM "$pid"; wait "$pid" || true
  left=$(find "$TMPDIR" -mindepth 1 -not -path "$TMPDIR/runtime-*" | wc -l)
}

# The bare engine and the readers take turns, so that a change in the load
# of a shared machine falls on all alike.
bare_times=()
reader_times=()
reader_left=()
old_times=()
old_left=()
for _ in $(seq "$runs"); do
  time_to_window "$(pattern "$title - bare engine")" "$bare" "$page"
  bare_times+=("$seconds")
  wait "$pid" || { echo "reader_bench: bare_engine failed" >&2; cat "$work/program.log" >&2; exit 1; }
  bare_line=$(grep '^bare_engine:' "$work/program.log")

  if [ -n "$old_stub" ]; then
    run_reader "$old_book"
    old_times+=("$seconds")
    old_left+=("$left")
  fi

  run_reader "$work/Bench.exe"
  reader_times+=("$seconds")
  reader_left+=("$left")
done

cab_time=$(median "${cab_times[@]}")
bare_time=$(median "${bare_times[@]}")
reader_time=$(median "${reader_times[@]}")
printf 'cabextract unpacking:          %s s  (runs: %s)\n' "$cab_time" "${cab_times[*]}"
printf 'bare engine to the page title: %s s  (runs: %s; last: %s)\n' "$bare_time" "${bare_times[*]}" "$bare_line"
if [ -z "$old_stub" ]; then
  printf 'reader start to first page:    %s s  (runs: %s)\n' "$reader_time" "${reader_times[*]}"
  awk -v r="$reader_time" -v c="$cab_time" -v b="$bare_time" \
    'BEGIN { m = c > b ? c : b; printf "ratio first page / max(cabextract, bare engine): %.2f\n", r / m }'
  echo "files left in TMPDIR after SIGTERM: ${reader_left[*]}"
  exit 0
fi
old_time=$(median "${old_times[@]}")
printf 'old reader to first page:      %s s  (runs: %s)\n' "$old_time" "${old_times[*]}"
printf 'new reader to first page:      %s s  (runs: %s)\n' "$reader_time" "${reader_times[*]}"
awk -v r="$reader_time" -v o="$old_time" -v c="$cab_time" -v b="$bare_time" 'BEGIN {
  m = c > b ? c : b
  printf "ratio new first page / max(cabextract, bare engine): %.2f\n", r / m
  printf "ratio old first page / max(cabextract, bare engine): %.2f\n", o / m
  printf "ratio new first page / old first page:              %.2f\n", r / o
}'
echo "files left in TMPDIR after SIGTERM: old reader ${old_left[*]}; new reader ${reader_left[*]}"
