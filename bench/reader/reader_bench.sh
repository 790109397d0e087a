#!/usr/bin/env bash
# Times a book of about 50 MB from its start to its first page shown (the
# window caption turns into "<page title> - <BookTitle> - Pagora") against
# cabextract unpacking the same archive. One run of each after a warm-up read
# of the book (both read from the page cache). Prints both times and the ratio
# reader / cabextract. Run on an X display (bench_reader wraps it in xvfb-run).
#
#   reader_bench.sh STUB_BIN [WORK_DIR]
#
# Environment: BENCH_MB (default 50).
set -euo pipefail

stub=${1:?usage: reader_bench.sh STUB_BIN [WORK_DIR]}
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/pagora-reader-bench-XXXXXX")}
megabytes=${BENCH_MB:-50}
for tool in gcab cabextract xdotool python3; do
  command -v "$tool" >/dev/null || { echo "reader_bench: $tool is missing" >&2; exit 1; }
done
mkdir -p "$work"
work=$(cd "$work" && pwd)

# The book: settings file first, then pages (text that compresses well) and
# pictures (random bytes), flat names, MSZIP; BENCH_MB of content of which 25 %
# is text, so the book itself is a little under BENCH_MB.
if [ ! -f "$work/Bench.exe" ]; then
  mkdir -p "$work/files"
  python3 - "$work/files" "$megabytes" <<'PY'
import os, random, sys
root, mb = sys.argv[1], int(sys.argv[2])
random.seed(11)
words = ("roses hedges pond frogs summer evenings bees lavender thyme sage path "
         "garden small tall leads past where sing in visit and to a the").split()
names = []
def put(name, data):
    with open(os.path.join(root, name), "wb") as f:
        f.write(data)
    names.append(name)
with open(os.path.join(root, "Bench.ini"), "wb") as f:
    f.write(b"[Options]\r\nCaption=Bench\r\nBookTitle=Bench Book\r\nMainPage=page0000.html\r\n"
            b"FormWidth=800\r\nFormHeight=600\r\n")
text = mb * 1024 * 1024 * 3 // 10
i = 0
while text > 0:
    n = min(text, random.randint(20_000, 150_000))
    body = " ".join(random.choice(words) for _ in range(n // 6))
    put("page%04d.html" % i, ("<html><head><title>Page %d</title></head><body><p>%s</p></body></html>"
                              % (i, body)).encode())
    text -= n
    i += 1
pics = mb * 1024 * 1024 * 9 // 10
j = 0
while pics > 0:
    n = min(pics, random.randint(100_000, 900_000))
    put("picture%04d.jpg" % j, os.urandom(n))
    pics -= n
    j += 1
with open(os.path.join(root, "order.txt"), "w") as f:
    f.write("\n".join(["Bench.ini"] + names))
PY
  (cd "$work/files" && gcab -c -z "$work/Bench.cab" $(cat order.txt))
  cat "$stub" "$work/Bench.cab" > "$work/Bench.exe"
  chmod 755 "$work/Bench.exe"
fi
echo "reader_bench: book $(stat -c %s "$work/Bench.exe") bytes, archive $(stat -c %s "$work/Bench.cab") bytes"

cat "$work/Bench.exe" > /dev/null
now() { date +%s.%N; }

# cabextract: unpack the archive into an empty folder.
rm -rf "$work/cabextract-out" && mkdir -p "$work/cabextract-out"
t0=$(now)
cabextract -q -d "$work/cabextract-out" "$work/Bench.cab"
t1=$(now)
cab_time=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')

# A book with one small page: the reader's start-up without unpacking work.
if [ ! -f "$work/Tiny.exe" ]; then
  mkdir -p "$work/tiny"
  printf '[Options]\r\nBookTitle=Bench Book\r\nMainPage=page0000.html\r\n' > "$work/tiny/Tiny.ini"
  cp "$work/files/page0000.html" "$work/tiny/"
  (cd "$work/tiny" && gcab -c -z "$work/Tiny.cab" Tiny.ini page0000.html)
  cat "$stub" "$work/Tiny.cab" > "$work/Tiny.exe"
  chmod 755 "$work/Tiny.exe"
fi

# The reader: from its start to the first page's title in the caption; then
# SIGTERM, which runs the clean-up.
export TMPDIR="$work/tmp" QTWEBENGINE_DISABLE_SANDBOX=${QTWEBENGINE_DISABLE_SANDBOX:-1}
export QTWEBENGINE_CHROMIUM_FLAGS=${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}
time_to_first_page() {
  rm -rf "$TMPDIR" && mkdir -p "$TMPDIR"
  local t0 t1 pid
  t0=$(now)
  "$1" >"$work/reader.log" 2>&1 &
  pid=$!
  until xdotool search --name '^Page 0 - Bench Book - Pagora$' >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then echo "reader_bench: the book ended early" >&2; cat "$work/reader.log" >&2; exit 1; fi
    sleep 0.01
  done
  t1=$(now)
  kill -TERM "$pid"; wait "$pid" || true
  awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
}
tiny_time=$(time_to_first_page "$work/Tiny.exe")
reader_time=$(time_to_first_page "$work/Bench.exe")
left=$(find "$TMPDIR" -mindepth 1 -not -path "$TMPDIR/runtime-*" | wc -l)

printf 'cabextract unpacking:        %.3f s\n' "$cab_time"
printf 'reader start to first page:  %.3f s\n' "$reader_time"
printf '  (one-page book:             %.3f s)\n' "$tiny_time"
awk -v r="$reader_time" -v c="$cab_time" 'BEGIN { printf "ratio reader / cabextract:   %.2f\n", r / c }'
echo "files left in TMPDIR after SIGTERM: $left"
