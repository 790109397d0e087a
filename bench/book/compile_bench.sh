#!/usr/bin/env bash
# Times pagora-build on a project of about 100 MB against the same book made
# with peer tools: `gcab -c -z` of the same files (settings file first, flat
# names) followed by `cat stub.bin archive > book`. Prints hyperfine's table
# and the ratio of the mean times (pagora-build / gcab + cat).
#
#   compile_bench.sh PAGORA_BUILD [WORK_DIR]
#
# Environment: BENCH_RUNS (default 3), BENCH_MB (default 100).
set -euo pipefail

program=${1:?usage: compile_bench.sh PAGORA_BUILD [WORK_DIR]}
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/pagora-bench-XXXXXX")}
runs=${BENCH_RUNS:-3}
megabytes=${BENCH_MB:-100}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../require.sh"
bench_need_tools compile_bench hyperfine gcab python3

mkdir -p "$work"
work=$(cd "$work" && pwd)
project_dir="$work/Library"

# pagora-build reads stub.bin beside itself; use the built one when there is
# one, else run a copy beside a stand-in of the right size.
program_dir=$(cd "$(dirname "$program")" && pwd)
if [ -f "$program_dir/stub.bin" ]; then
  stub="$program_dir/stub.bin"
else
  mkdir -p "$work/prog"
  cp "$program" "$work/prog/pagora-build"
  program="$work/prog/pagora-build"
  stub="$work/prog/stub.bin"
  # As long as the real one: the archive offset that bookformat.h defines.
  offset=$(sed -n 's/.*ArchiveOffset = \([0-9][0-9]*\);.*/\1/p' "$here/../../bookformat/bookformat.h")
  [ -n "$offset" ] || { echo "compile_bench: no ArchiveOffset in bookformat/bookformat.h" >&2; exit 1; }
  head -c "$offset" /dev/urandom > "$stub"
fi

# The project: about 40 % pages and style sheets (text that compresses well),
# 60 % pictures (already compressed: random bytes), in a few folders.
if [ ! -f "$project_dir/Library.hbp" ]; then
  echo "compile_bench: writing a ${megabytes} MB project in $project_dir"
  python3 - "$project_dir" "$megabytes" <<'PY'
import os, random, sys
root, mb = sys.argv[1], int(sys.argv[2])
random.seed(7)
words = ("the garden path leads past roses and tall hedges to a small pond where "
         "frogs sing in summer evenings while bees visit lavender thyme and sage").split()
paths = []
def put(rel, data):
    p = os.path.join(root, rel)
    os.makedirs(os.path.dirname(p), exist_ok=True)
    with open(p, "wb") as f:
        f.write(data)
    paths.append(p)
text_bytes = mb * 1024 * 1024 * 4 // 10
page = 0
while text_bytes > 0:
    n = random.randint(20_000, 180_000)
    body = []
    size = 0
    while size < n:
        para = " ".join(random.choice(words) for _ in range(random.randint(30, 120)))
        line = "<p class=\"c%d\">%s</p>\n" % (random.randint(0, 40), para)
        body.append(line)
        size += len(line)
    put("chapter%02d/page%04d.html" % (page // 50, page),
        ("<html><head><title>Page %d</title></head><body>\n%s</body></html>\n" % (page, "".join(body))).encode())
    text_bytes -= size
    page += 1
pic_bytes = mb * 1024 * 1024 - mb * 1024 * 1024 * 4 // 10
pic = 0
while pic_bytes > 0:
    n = random.randint(100_000, 1_500_000)
    put("pictures/photo%04d.jpg" % pic, os.urandom(n))
    pic_bytes -= n
    pic += 1
with open(os.path.join(root, "Library.ini"), "wb") as f:
    f.write(b"[Options]\r\nCaption=Library\r\nMainPage=page0000.html\r\n")
paths.sort()
with open(os.path.join(root, "Library.hbp"), "wb") as f:
    f.write(b"[Header]\r\nNumber=%d\r\n[Files]\r\n" % len(paths))
    for i, p in enumerate(paths):
        f.write(b"%d=%s\r\n" % (i, p.encode()))
    f.write(b"[Sizes]\r\n")
    for i, p in enumerate(paths):
        f.write(b"%d=%d\r\n" % (i, os.path.getsize(p)))
# The same files for gcab, settings file first, in the same order.
with open(os.path.join(root, "files.txt"), "w") as f:
    f.write(os.path.join(root, "Library.ini") + "\n")
    for p in paths:
        f.write(p + "\n")
print("compile_bench: %d pages, %d pictures" % (page, pic))
PY
fi

cat > "$work/peer.sh" <<PEER
#!/usr/bin/env bash
set -euo pipefail
mapfile -t files < "$project_dir/files.txt"
gcab -c -z -n "$work/peer/archive.cab" "\${files[@]}"
cat "$stub" "$work/peer/archive.cab" > "$work/peer/Library.exe"
PEER
mkdir -p "$work/peer" "$work/tmp"
export TMPDIR="$work/tmp"

du -sh --apparent-size --exclude='*.exe' "$project_dir" | sed 's/^/compile_bench: project size /'
hyperfine --runs "$runs" --warmup 1 --export-json "$work/times.json" \
  --prepare "rm -f '$project_dir/Library.exe' '$work/peer/archive.cab' '$work/peer/Library.exe'" \
  -n pagora-build "'$program' '$project_dir/Library.hbp'" \
  -n "gcab -c -z + cat" "bash '$work/peer.sh'"

# The last prepare step removed the books; make both once more to compare.
"$program" "$project_dir/Library.hbp" >/dev/null
bash "$work/peer.sh"
ls -l "$project_dir/Library.exe" "$work/peer/Library.exe" | awk '{print "compile_bench: " $5 " bytes " $NF}'
python3 - "$work/times.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
ours, peer = r["pagora-build"], r["gcab -c -z + cat"]
print("compile_bench: pagora-build %.3f s (median %.3f), gcab + cat %.3f s (median %.3f)"
      % (ours["mean"], ours["median"], peer["mean"], peer["median"]))
print("compile_bench: time ratio pagora-build / (gcab -c -z + cat) = %.2f (goal: at most 0.70)"
      % (ours["mean"] / peer["mean"]))
PY
echo "compile_bench: files kept in $work"
