#!/usr/bin/env bash
# How soon the whole-book search is ready after the first page, and the
# reader's memory once it is, for an older reader and the current one in
# turn, on the Python documentation book (make-book.sh: 530 pages, 51 MB of
# HTML). Run on an X display (bench_reader_search_ready wraps it in xvfb-run).
#
#   search_ready.sh STUB_BIN CABDRIVER OLD [WORK_DIR]
#
# OLD is the older reader: a stub.bin, or a git revision, whose stub.bin
# old-stub.sh then builds in WORK_DIR/old-REV (kept, so a second run builds
# nothing). Both stub.bin files must have the same size (the archive offset).
# RUNS (3 by default) runs of each reader, in rounds: old then new, then new
# then old, and so on, so that a change in the load of a shared machine
# falls on both alike.
#
# Each run starts the book with the logging category pagora.reader on; every
# line the reader writes is stamped with the time it arrives. Measured:
# - first page: the window's caption turning into
#   "<page title> - Bench Book - Pagora", polled with xdotool every 10 ms as
#   reader_bench.sh polls it;
# - search ready: the stamp of the line "search: ready, N pages";
# - once both have come and SETTLE seconds (2 by default) more have passed,
#   over the reader process and every process below it (the web engine's
#   QtWebEngineProcess processes): the sum of the proportional set sizes
#   (Pss, smaps_rollup), the sum of the peak resident sets (VmHWM), and the
#   reader process's own VmHWM.
# Then the reader gets SIGTERM, and the next run starts once all those
# processes have gone. Prints every run, the medians of each reader and
# new / old.
set -euo pipefail
usage="usage: search_ready.sh STUB_BIN CABDRIVER OLD [WORK_DIR]"
stub=${1:?$usage}
driver=${2:?$usage}
old=${3:?$usage}
work=${4:-}
[ -n "$work" ] || work=$(mktemp -d "${TMPDIR:-/tmp}/pagora-search-ready-XXXXXX")
runs=${RUNS:-3}
settle=${SETTLE:-2}
timeout_s=${TIMEOUT:-120}
docs=/usr/share/doc/python3.11/html
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../require.sh"
bench_need_tools search_ready xdotool python3
bench_need_dir search_ready "$docs" python3.11-doc
absolute() { case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s\n' "$PWD/$1" ;; esac; }
stub=$(absolute "$stub")
driver=$(absolute "$driver")
mkdir -p "$work"
work=$(cd "$work" && pwd)

if [ -f "$old" ]; then
  old_stub=$(absolute "$old")
elif git -C "$here" rev-parse --quiet --verify "$old^{commit}" >/dev/null; then
  rev=$(git -C "$here" rev-parse --short "$old^{commit}")
  echo "search_ready: building the reader of $rev (old-stub.sh, $work/old-$rev)"
  old_stub=$(bash "$here/old-stub.sh" "$rev" "$work/old-$rev" | tail -n 1)
else
  echo "search_ready: $old is neither a file nor a git revision" >&2
  exit 1
fi
if [ "$(stat -c %s "$old_stub")" != "$(stat -c %s "$stub")" ]; then
  echo "search_ready: $old_stub is $(stat -c %s "$old_stub") bytes and $stub $(stat -c %s "$stub"):" \
       "the same archive cannot follow both" >&2
  exit 1
fi

# The archive is made once and kept; each reader's book is put together from
# it, each in a folder of its own (a reader takes its settings file's name,
# Bench.ini, from its own).
[ -f "$work/Bench.cab" ] || "$here/make-book.sh" "$stub" "$driver" "$work"
for who in old new; do
  mkdir -p "$work/$who"
  if [ "$who" = old ]; then s=$old_stub; else s=$stub; fi
  cat "$s" "$work/Bench.cab" > "$work/$who/Bench.exe"
  chmod 755 "$work/$who/Bench.exe"
  cat "$work/$who/Bench.exe" > /dev/null
done
echo "search_ready: book $(stat -c %s "$work/new/Bench.exe") bytes;" \
     "old reader $old_stub ($(sha256sum < "$old_stub" | cut -c1-12)), new reader $stub ($(sha256sum < "$stub" | cut -c1-12))"

title=$(python3 -c 'import re, sys; print(re.search(r"<title>(.*?)</title>", open(sys.argv[1], encoding="utf-8").read(), re.S).group(1).strip())' "$docs/index.html")
pattern=$(python3 -c 'import re, sys; print("^" + re.escape(sys.argv[1]) + "$")' "$title - Bench Book - Pagora")

export TMPDIR="$work/tmp" QTWEBENGINE_DISABLE_SANDBOX=${QTWEBENGINE_DISABLE_SANDBOX:-1}
export QTWEBENGINE_CHROMIUM_FLAGS=${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}

elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Each line of the standard input, prefixed with the time it arrived.
stamp() { local line; while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done; }
# The process PID and every process below it.
tree() {
  local p=$1 c
  echo "$p"
  for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do tree "$c"; done
}
kib() { awk -v k="$2" '$1 == k { print $2; exit }' "$1" 2>/dev/null || true; }

# Runs book WHO (old or new) once; sets first (start to first page),
# ready (start to search ready), pages, pss, hwm_sum, hwm_reader (KiB)
# and procs (the engine's processes).
run_book() {
  local who=$1 book="$work/$1/Bench.exe" log="$work/$1-$2.log"
  rm -rf "$TMPDIR" && mkdir -p "$TMPDIR"
  local t0 t_first="" t_ready="" line deadline=$((SECONDS + timeout_s))
  # Through a named pipe, so that the stamping shell is no child of the
  # reader (as it would be through a process substitution) and its memory
  # is not counted as the reader's.
  rm -f "$work/lines" && mkfifo "$work/lines"
  stamp < "$work/lines" > "$log" &
  local stamper=$!
  t0=$EPOCHREALTIME
  QT_LOGGING_RULES=pagora.reader.info=true "$book" > "$work/lines" 2>&1 &
  local pid=$!
  until [ -n "$t_first" ] && [ -n "$t_ready" ]; do
    if [ -z "$t_first" ] && xdotool search --name "$pattern" >/dev/null 2>&1; then t_first=$EPOCHREALTIME; fi
    if [ -z "$t_ready" ] && line=$(grep -m 1 ' search: ready, ' "$log"); then
      t_ready=${line%% *}
      pages=$(sed -n 's/.* search: ready, \([0-9]*\) pages.*/\1/p' <<< "$line")
    fi
    if ! kill -0 "$pid" 2>/dev/null; then echo "search_ready: the $who reader ended early" >&2; cat "$log" >&2; exit 1; fi
    if [ "$SECONDS" -gt "$deadline" ]; then
      echo "search_ready: the $who reader: first page ${t_first:-not come}, search ready ${t_ready:-not come} after $timeout_s s;" \
           "the windows are:" >&2
      for w in $(xdotool search --name . 2>/dev/null); do xdotool getwindowname "$w" >&2 || true; done
      kill -TERM "$pid" 2>/dev/null || true
      exit 1
    fi
    # Before the first page its moment is polled; after it only the log
    # line is waited for, whose time is its stamp.
    if [ -z "$t_first" ]; then sleep 0.01; else sleep 0.05; fi
  done
  first=$(elapsed "$t0" "$t_first")
  ready=$(elapsed "$t0" "$t_ready")
  sleep "$settle"
  local p k h procs_list
  procs_list=$(tree "$pid")
  pss=0 hwm_sum=0 procs=0
  hwm_reader=$(kib "/proc/$pid/status" VmHWM:)
  for p in $procs_list; do
    k=$(kib "/proc/$p/smaps_rollup" Pss:)
    h=$(kib "/proc/$p/status" VmHWM:)
    [ -n "$k" ] && [ -n "$h" ] || continue
    pss=$((pss + k))
    hwm_sum=$((hwm_sum + h))
    [ "$p" = "$pid" ] && continue
    procs=$((procs + 1))
    case $(cat "/proc/$p/comm" 2>/dev/null) in
      QtWebEngineProc*) ;;
      *) echo "search_ready: the $who reader has a process that is no engine process: $p $(cat "/proc/$p/comm" 2>/dev/null)" >&2 ;;
    esac
  done
  kill -TERM "$pid"; wait "$pid" || true
  # The engine's processes end after the reader: the next run waits for them.
  local wait_until=$((SECONDS + 10))
  for p in $procs_list; do
    while [ -e "/proc/$p" ] && [ "$SECONDS" -lt "$wait_until" ]; do sleep 0.05; done
  done
  # The stamping ends when the last of them has closed the pipe.
  while kill -0 "$stamper" 2>/dev/null && [ "$SECONDS" -lt "$wait_until" ]; do sleep 0.05; done
  kill "$stamper" 2>/dev/null || true
  wait "$stamper" 2>/dev/null || true
}

declare -A interval_runs first_runs pss_runs hwm_runs reader_runs pages_seen
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
for round in $(seq "$runs"); do
  if [ $((round % 2)) = 1 ]; then order="old new"; else order="new old"; fi
  for who in $order; do
    run_book "$who" "$round"
    interval=$(elapsed "$first" "$ready")
    printf 'round %d %s: start to first page %s s, to search ready %s s (%s pages); first page to search ready %s s;' \
      "$round" "$who" "$first" "$ready" "$pages" "$interval"
    printf ' reader and %d engine processes: Pss %s MiB, sum of VmHWM %s MiB, reader VmHWM %s MiB\n' \
      "$procs" "$(mib "$pss")" "$(mib "$hwm_sum")" "$(mib "$hwm_reader")"
    interval_runs[$who]+="$interval "
    first_runs[$who]+="$first "
    pss_runs[$who]+="$(mib "$pss") "
    hwm_runs[$who]+="$(mib "$hwm_sum") "
    reader_runs[$who]+="$(mib "$hwm_reader") "
    pages_seen[$who]+="$pages "
  done
done

declare -A med
echo "medians of $runs runs each (settle $settle s before the memory was read):"
printf '%-5s %22s %22s %14s %18s %18s\n' reader "first page (s)" "first page->ready (s)" "Pss (MiB)" "sum VmHWM (MiB)" "reader VmHWM (MiB)"
for who in old new; do
  for m in interval first pss hwm reader; do
    declare -n runs_of="${m}_runs"
    # shellcheck disable=SC2086
    med[$who-$m]=$(median ${runs_of[$who]})
    unset -n runs_of
  done
  printf '%-5s %22s %22s %14s %18s %18s\n' "$who" "${med[$who-first]}" "${med[$who-interval]}" \
    "${med[$who-pss]}" "${med[$who-hwm]}" "${med[$who-reader]}"
done
awk -v ni="${med[new-interval]}" -v oi="${med[old-interval]}" -v np="${med[new-pss]}" -v op="${med[old-pss]}" \
    -v nh="${med[new-hwm]}" -v oh="${med[old-hwm]}" -v nr="${med[new-reader]}" -v or="${med[old-reader]}" 'BEGIN {
  printf "ratio new / old: first page to search ready %.3f, Pss %.2f, sum of VmHWM %.2f, reader VmHWM %.2f\n",
    ni / oi, np / op, nh / oh, nr / or
  printf "goal: new reader ready within 1.5 s of the first page: %s (median %.3f s)\n", ni <= 1.5 ? "met" : "not met", ni
}'
# shellcheck disable=SC2086
if [ "$(printf '%s\n' ${pages_seen[old]} ${pages_seen[new]} | sort -u | wc -l)" != 1 ]; then
  echo "search_ready: the readers counted different numbers of pages: old ${pages_seen[old]}, new ${pages_seen[new]}"
fi
