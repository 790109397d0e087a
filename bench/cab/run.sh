#!/usr/bin/env bash
# Side-by-side benchmark of the cabinet engine (TCABFile through cabdriver)
# against gcab and cabextract, whole process, on the same ~100 MB of real web
# content (make-set.sh). Prints a Markdown table: median times, ratios, sizes
# and peak memory (maximum resident set size).
#
#   bench/cab/run.sh [BUILD_DIR] [WORK_DIR]
#
# Needs hyperfine, gcab, cabextract, /usr/bin/time (package time), python3,
# and the packages python3.11-doc and gnome-backgrounds for the file set:
# run `bash scripts/install-deps.sh --bench` first.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/bench/require.sh"
bench_need_tools cab-bench hyperfine gcab cabextract python3 /usr/bin/time
bench_need_dir cab-bench /usr/share/doc/python3.11/html python3.11-doc
bench_need_dir cab-bench /usr/share/backgrounds/gnome gnome-backgrounds
build="$(cd "${1:-$root/build-cab}" && pwd)"
work="${2:-/tmp/pagora-cab-bench}"
runs="${RUNS:-5}"
driver="$build/bench/cab/cabdriver"
[ -x "$driver" ] || cmake --build "$build" -j2 --target cabdriver

mkdir -p "$work"
if [ ! -d "$work/set" ]; then
  "$root/bench/cab/make-set.sh" "$work/set" >/dev/null
fi
cd "$work/set"
ls | LC_ALL=C sort > "$work/list.txt"
mapfile -t files < "$work/list.txt"
setBytes=$(cat "${files[@]}" | wc -c)

# Writing: the same files in the same order, one cabinet each.
hyperfine --warmup 1 --runs "$runs" --export-json "$work/write.json" \
  --prepare "rm -f $work/ours.cab $work/gcab.cab" \
  -n ours "$driver c $work/ours.cab ${files[*]}" \
  -n gcab "gcab -c -z $work/gcab.cab ${files[*]}" >/dev/null
"$driver" c "$work/ours.cab" "${files[@]}"
gcab -c -z "$work/gcab.cab" "${files[@]}"

# Reading: every tool extracts the same cabinet (ours) into an empty folder.
cd "$work"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/read.json" \
  --prepare "rm -rf $work/out && mkdir $work/out" \
  -n ours "$driver x $work/ours.cab $work/out" \
  -n cabextract "cabextract -q -d $work/out $work/ours.cab" \
  -n gcab "gcab -x -C $work/out $work/ours.cab" >/dev/null
rm -rf "$work/out" && mkdir "$work/out"
"$driver" x "$work/ours.cab" "$work/out"
diff -r "$work/out" "$work/set" >/dev/null || { echo "extracted files differ" >&2; exit 1; }

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
cd "$work/set"
memWrite=$(peak "$driver" c "$work/ours.cab" "${files[@]}")
memWriteGcab=$(peak gcab -c -z "$work/gcab.cab" "${files[@]}")
rm -rf "$work/out" && mkdir "$work/out"
memRead=$(peak "$driver" x "$work/ours.cab" "$work/out")
rm -rf "$work/out" && mkdir "$work/out"
memReadCx=$(peak cabextract -q -d "$work/out" "$work/ours.cab")
rm -rf "$work/out" && mkdir "$work/out"
memReadGcab=$(peak gcab -x -C "$work/out" "$work/ours.cab")

python3 - "$work" "$setBytes" "${#files[@]}" "$(nproc)" \
  "$memWrite" "$memWriteGcab" "$memRead" "$memReadCx" "$memReadGcab" <<'PY'
import json, os, sys
work, setBytes, count, cores = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
mw, mwg, mr, mrc, mrg = (int(x) / 1024 for x in sys.argv[5:10])
w = {r["command"]: r["median"] for r in json.load(open(f"{work}/write.json"))["results"]}
r = {x["command"]: x["median"] for x in json.load(open(f"{work}/read.json"))["results"]}
ours, gcab = os.path.getsize(f"{work}/ours.cab"), os.path.getsize(f"{work}/gcab.cab")
print(f"Set: {count} files, {setBytes/1e6:.1f} MB; {cores} cores; median of hyperfine runs.\n")
print("| side | tool | time (s) | ratio | cabinet (bytes) | size ratio | peak RSS (MiB) |")
print("|---|---|---|---|---|---|---|")
print(f"| write | TCABFile | {w['ours']:.2f} | {w['ours']/w['gcab']:.2f} x gcab | {ours} | {ours/gcab:.3f} x gcab | {mw:.1f} |")
print(f"| write | gcab -c -z | {w['gcab']:.2f} | 1 | {gcab} | 1 | {mwg:.1f} |")
print(f"| read | TCABFile | {r['ours']:.2f} | {r['ours']/r['cabextract']:.2f} x cabextract, {r['ours']/r['gcab']:.2f} x gcab | | | {mr:.1f} |")
print(f"| read | cabextract | {r['cabextract']:.2f} | 1 | | | {mrc:.1f} |")
print(f"| read | gcab -x | {r['gcab']:.2f} | {r['gcab']/r['cabextract']:.2f} x cabextract | | | {mrg:.1f} |")
PY
