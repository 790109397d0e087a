#!/usr/bin/env bash
# The reader's peak memory (VmHWM of the stub process) with a book of about
# 50 MB of real HTML pages (the Python documentation, python3.11-doc) shown at
# its first page, after a wait for anything it does in the background. Run on
# an X display (bench_reader_memory wraps it in xvfb-run).
#
#   reader_memory.sh STUB_BIN [WORK_DIR]
set -euo pipefail

stub=${1:?usage: reader_memory.sh STUB_BIN [WORK_DIR]}
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/pagora-reader-memory-XXXXXX")}
docs=/usr/share/doc/python3.11/html
for tool in gcab xdotool; do
  command -v "$tool" >/dev/null || { echo "reader_memory: $tool is missing" >&2; exit 1; }
done
[ -d "$docs" ] || { echo "reader_memory: $docs is missing (package python3.11-doc)" >&2; exit 1; }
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
"$work/Docs.exe" >"$work/reader.log" 2>&1 &
pid=$!
until xdotool search --name ' - Bench Book - Pagora$' >/dev/null 2>&1; do
  kill -0 "$pid" 2>/dev/null || { echo "reader_memory: the book ended early" >&2; cat "$work/reader.log" >&2; exit 1; }
  sleep 0.05
done
sleep 3
peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
kill -TERM "$pid"; wait "$pid" || true
awk -v p="$peak" -v r="$rss" 'BEGIN { printf "reader (stub process) at its first page: peak %.1f MiB, resident %.1f MiB\n", p / 1024, r / 1024 }'
