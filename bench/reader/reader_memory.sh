#!/usr/bin/env bash
# The reader's memory with a book of about 50 MB of real HTML pages (the
# Python documentation, python3.11-doc): once at its first page, and once the
# pages' text for the whole-book search has been read (the reader logs
# "search: ready"). The text is held by the web engine's processes, which are
# the reader's children, so each time the script reports the reader process's
# peak resident set (VmHWM) and the proportional set size (Pss) of the reader
# and all its descendants. Run on an X display (bench_reader_memory wraps it
# in xvfb-run).
#
#   reader_memory.sh STUB_BIN [WORK_DIR]
set -euo pipefail

stub=${1:?usage: reader_memory.sh STUB_BIN [WORK_DIR]}
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/pagora-reader-memory-XXXXXX")}
docs=/usr/share/doc/python3.11/html
source "$(dirname "$0")/../require.sh"
bench_need_tools reader_memory gcab xdotool
bench_need_dir reader_memory "$docs" python3.11-doc
mkdir -p "$work"
work=$(cd "$work" && pwd)

if [ ! -f "$work/Docs.exe" ]; then
  printf '[Options]\r\nBookTitle=Bench Book\r\nMainPage=index.html\r\nFormWidth=1000\r\nFormHeight=700\r\n' > "$work/Docs.ini"
  # A book is flat (Compile stores file names only): each file under a name
  # made of its path with "-" for "/". The settings file comes first.
  rm -rf "$work/tree" && mkdir -p "$work/tree"
  (cd "$docs" && find . -type f -printf '%P\n') | sort | while IFS= read -r f; do
    cp "$docs/$f" "$work/tree/${f//\//-}"
  done
  cp "$work/Docs.ini" "$work/tree/"
  (cd "$work/tree" && ls | grep -vx Docs.ini > "$work/files.txt")
  (cd "$work/tree" && gcab -c -z "$work/Docs.cab" Docs.ini $(cat "$work/files.txt"))
  cat "$stub" "$work/Docs.cab" > "$work/Docs.exe"
  chmod 755 "$work/Docs.exe"
fi
echo "reader_memory: book $(stat -c %s "$work/Docs.exe") bytes, $(wc -l < "$work/files.txt") files"

export TMPDIR="$work/tmp" QTWEBENGINE_DISABLE_SANDBOX=${QTWEBENGINE_DISABLE_SANDBOX:-1}
export QTWEBENGINE_CHROMIUM_FLAGS=${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}
rm -rf "$TMPDIR" && mkdir -p "$TMPDIR"
QT_LOGGING_RULES=pagora.reader.info=true "$work/Docs.exe" >"$work/reader.log" 2>&1 &
pid=$!

# The reader and every process below it.
tree() {
  local p=$1 c
  echo "$p"
  for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do tree "$c"; done
}
report() {
  local what=$1 peak pss=0 n=0 p k
  peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
  for p in $(tree "$pid"); do
    k=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || true)
    [ -n "$k" ] && { pss=$((pss + k)); n=$((n + 1)); }
  done
  awk -v w="$what" -v p="$peak" -v s="$pss" -v n="$n" \
    'BEGIN { printf "%s: reader peak %.1f MiB; reader and its engine processes (%d) Pss %.1f MiB\n", w, p / 1024, n, s / 1024 }'
}

until xdotool search --name ' - Bench Book - Pagora$' >/dev/null 2>&1; do
  kill -0 "$pid" 2>/dev/null || { echo "reader_memory: the book ended early" >&2; cat "$work/reader.log" >&2; exit 1; }
  sleep 0.05
done
report "first page"
start=$(date +%s%N)
until grep -q 'search: ready' "$work/reader.log"; do
  kill -0 "$pid" 2>/dev/null || { echo "reader_memory: the book ended early" >&2; cat "$work/reader.log" >&2; exit 1; }
  sleep 0.05
done
echo "reader_memory: the pages' text ready $(( ($(date +%s%N) - start) / 1000000 )) ms after the first page"
sleep 2
report "text ready"
kill -TERM "$pid"; wait "$pid" || true
