#!/usr/bin/env bash
# Times `pagora-build --site` on a real web site with folders, the Python 3.11
# HTML documentation (Debian package python3.11-doc: about 1,065 files in 33
# folders), against the same book made with peer tools: `gcab -c -z` of the
# site's files, run in the site's folder with their relative paths, followed by
# `cat stub.bin archive > book`. The same hyperfine run also times the flat
# compile of the same files (a project file listing every one of them, no
# site folder: each stored under its file name alone, so the 48 names that
# occur in more than one folder collide, as they do in any flat book), so that
# the two ratios to the peer compare directly.
#
# Before timing, it checks the site book: its archive (the bytes from the
# archive offset on) holds every file of the site under its path relative to
# the site folder, '\' between the names, with its bytes (cabextract extracts
# it and `diff -r` compares), and the settings file py.ini as one extra entry.
# Hidden folders are left out of a site book by design, hidden files are kept;
# links are followed, as the book's folder scan follows them.
#
#   bench/site/run.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR holds bin/pagora-build and bin/stub.bin (default: build/).
# Environment: BENCH_RUNS (default 5), BENCH_SITE (default the Python
# documentation's folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/require.sh"
tree=${BENCH_SITE:-/usr/share/doc/python3.11/html}
bench_need_tools site-bench hyperfine gcab cabextract python3
bench_need_dir site-bench "$tree" python3.11-doc
tree=$(cd "$tree" && pwd)
build=$(cd "${1:-$root/build}" && pwd)
program="$build/bin/pagora-build"
stub="$build/bin/stub.bin"
for f in "$program" "$stub"; do
  [ -f "$f" ] || { echo "site-bench: $f is missing; build it first (cmake --build $build --target pagora-build stub)" >&2; exit 1; }
done
runs=${BENCH_RUNS:-5}
work=${2:-${TMPDIR:-/tmp}/pagora-site-bench}
offset=$(sed -n 's/.*ArchiveOffset = \([0-9][0-9]*\);.*/\1/p' "$root/bookformat/bookformat.h")
[ -n "$offset" ] || { echo "site-bench: no ArchiveOffset in bookformat/bookformat.h" >&2; exit 1; }

mkdir -p "$work"
work=$(cd "$work" && pwd)
rm -rf "$work/site" "$work/flat" "$work/peer" "$work/check" "$work/tmp"
mkdir -p "$work/site" "$work/flat" "$work/peer" "$work/check" "$work/tmp"
export TMPDIR="$work/tmp"

# The site's files, relative to its folder: what the book should hold.
(cd "$tree" && find -L . -name '.?*' -type d -prune -o -type f -print | sed 's|^\./||' | LC_ALL=C sort) > "$work/files.txt"
mapfile -t files < "$work/files.txt"
folders=$( (cd "$tree" && find -L . -mindepth 1 -name '.?*' -type d -prune -o -type d -print) | wc -l)
bytes=$(cd "$tree" && cat "${files[@]}" | wc -c)
echo "site-bench: $tree: ${#files[@]} files in $folders folders, $bytes bytes"

# (a) The site book, and what its archive holds.
"$program" --site "$tree" -o "$work/site/py.exe"
tail -c +$((offset + 1)) "$work/site/py.exe" > "$work/check/py.cab"
# gcab -l prints each stored name as it is, then size, date, time and attributes.
gcab -l "$work/check/py.cab" | sed -E 's/ [0-9]+ [0-9-]+ [0-9:]+ 0x[0-9a-f]+$//' > "$work/check/stored.txt"
if grep -q / "$work/check/stored.txt"; then
  echo "site-bench: stored names with '/' (folders should be joined with '\\'):" >&2
  grep / "$work/check/stored.txt" | head >&2
  exit 1
fi
tr '\\' / < "$work/check/stored.txt" | LC_ALL=C sort > "$work/check/names.txt"
if ! diff <(LC_ALL=C sort - "$work/files.txt" <<< py.ini) "$work/check/names.txt" > "$work/check/names.diff"; then
  echo "site-bench: the book's names differ from the site's files and py.ini (< site, > book):" >&2
  head -20 "$work/check/names.diff" >&2
  exit 1
fi
cabextract -q -d "$work/check/out" "$work/check/py.cab"
grep -q '^MainPage=index.html' "$work/check/out/py.ini" || { echo "site-bench: py.ini has no MainPage=index.html" >&2; exit 1; }
rm "$work/check/out/py.ini"
hidden=()
while IFS= read -r name; do hidden+=(-x "$name"); done < <(find -L "$tree" -mindepth 1 -name '.?*' -type d -printf '%f\n' | sort -u)
diff -r "${hidden[@]}" "$work/check/out" "$tree" >/dev/null || { echo "site-bench: the extracted files differ from the site" >&2; exit 1; }
echo "site-bench: the site book holds $(wc -l < "$work/check/names.txt") files: the site's ${#files[@]} under their relative paths, byte for byte, and py.ini"

# (c) The flat project of the same files, settings beside it.
printf '[Options]\r\nMainPage=index.html\r\n' > "$work/flat/py.ini"
python3 - "$tree" "$work/files.txt" "$work/flat/py.hbp" <<'PY'
import os, sys
tree, listing, project = sys.argv[1:4]
paths = [os.path.join(tree, line.rstrip("\n")) for line in open(listing, encoding="utf-8", errors="surrogateescape")]
with open(project, "wb") as f:
    f.write(b"[Header]\r\nNumber=%d\r\n[Files]\r\n" % len(paths))
    for i, p in enumerate(paths):
        f.write(b"%d=%s\r\n" % (i, os.fsencode(p)))
    f.write(b"[Sizes]\r\n")
    for i, p in enumerate(paths):
        f.write(b"%d=%d\r\n" % (i, os.path.getsize(p)))
PY

# (b) The peer: gcab in the site's folder, relative paths, then cat.
cat > "$work/peer.sh" <<PEER
#!/usr/bin/env bash
set -euo pipefail
mapfile -t files < "$work/files.txt"
cd "$tree"
gcab -c -z "$work/peer/py.cab" "\${files[@]}"
cat "$stub" "$work/peer/py.cab" > "$work/peer/py.exe"
PEER
bash "$work/peer.sh"
peerCount=$(gcab -l "$work/peer/py.cab" | wc -l)
[ "$peerCount" -eq "${#files[@]}" ] || { echo "site-bench: the peer's archive holds $peerCount files, not ${#files[@]}" >&2; exit 1; }
"$program" "$work/flat/py.hbp" >/dev/null
ls -l "$work/site/py.exe" "$work/flat/py.exe" "$work/peer/py.exe" | awk '{print "site-bench: " $5 " bytes " $NF}'

hyperfine --runs "$runs" --warmup 1 --export-json "$work/times.json" \
  --prepare "rm -f '$work/site/py.exe' '$work/flat/py.exe' '$work/peer/py.exe' '$work/peer/py.cab'" \
  -n "pagora-build --site" "'$program' --site '$tree' -o '$work/site/py.exe'" \
  -n "pagora-build py.hbp (flat)" "'$program' '$work/flat/py.hbp'" \
  -n "gcab -c -z + cat" "bash '$work/peer.sh'"

python3 - "$work/times.json" "$runs" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
site, flat, peer = r["pagora-build --site"], r["pagora-build py.hbp (flat)"], r["gcab -c -z + cat"]
print("site-bench: medians of %s runs: --site %.3f s, flat %.3f s, gcab -c -z + cat %.3f s" % (sys.argv[2], site, flat, peer))
print("site-bench: ratio --site / peer = %.2f, flat / peer = %.2f, --site / flat = %.2f (goal: --site no slower than flat)"
      % (site / peer, flat / peer, site / flat))
PY
echo "site-bench: files kept in $work"
