#!/usr/bin/env bash
# The book check of `pagora-build --site` on a real web site, the Python 3.11
# HTML documentation (Debian package python3.11-doc: about 1,065 files, 531
# pages, in 33 folders).
#
# (a) Its findings: every "broken link" and "matches ... only when letter case
#     is ignored" warning that pagora-build prints on standard error must
#     equal, line for line, the list of broken_links.py beside this script, an
#     independent count written apart from the check (Python's own HTML
#     tokenizer, same rules). Each side is reduced to
#     "<page name>\t<address as written>\t<broken|case>"; the two counts are
#     printed, and a difference is printed and fails the benchmark.
# (b) Its cost: `pagora-build --site` against `pagora-build --site --no-check`
#     of the same site, paired in one hyperfine run; prints both medians and
#     the share the check adds (goal: at most +25 %).
#
#   bench/check/run.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR holds bin/pagora-build and bin/stub.bin (default: build/).
# Environment: BENCH_RUNS (default 7), BENCH_SITE (default the Python
# documentation's folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/require.sh"
tree=${BENCH_SITE:-/usr/share/doc/python3.11/html}
bench_need_tools check-bench hyperfine python3
bench_need_dir check-bench "$tree" python3.11-doc
tree=$(cd "$tree" && pwd)
build=$(cd "${1:-$root/build}" && pwd)
program="$build/bin/pagora-build"
stub="$build/bin/stub.bin"
for f in "$program" "$stub"; do
  [ -f "$f" ] || { echo "check-bench: $f is missing; build it first (cmake --build $build --target pagora-build stub)" >&2; exit 1; }
done
"$program" --help | grep -q -- '--no-check' ||
  { echo "check-bench: $program has no --no-check option; rebuild it" >&2; exit 1; }
runs=${BENCH_RUNS:-7}
work=${2:-${TMPDIR:-/tmp}/pagora-check-bench}

mkdir -p "$work"
work=$(cd "$work" && pwd)
rm -rf "$work/check" "$work/nocheck" "$work/tmp"
mkdir -p "$work/check" "$work/nocheck" "$work/tmp"
export TMPDIR="$work/tmp"

# (a) The check's findings against the independent count. The book is py.exe,
# so its settings file is py.ini: a name of the book like the site's files.
"$program" --site "$tree" -o "$work/check/py.exe" > /dev/null 2> "$work/stderr.txt" ||
  { echo "check-bench: pagora-build --site failed:" >&2; tail -5 "$work/stderr.txt" >&2; exit 1; }
python3 - "$tree" "$work/stderr.txt" > "$work/check.txt" <<'PY'
import re, sys
tree, stderr = sys.argv[1], sys.argv[2]
line_form = re.compile(r"^(.*?)(?::[0-9]+)?: warning: (.*)$")
broken = re.compile(r'^broken link "(.*)": ')
case = re.compile(r'^link "(.*)" matches .* only when letter case is ignored$')
with open(stderr, encoding="utf-8", errors="surrogateescape") as f:
    for line in f:
        m = line_form.match(line.rstrip("\n"))
        if not m:
            continue
        path, message = m.groups()
        if path.startswith(tree + "/"):
            path = path[len(tree) + 1:]
        b, c = broken.match(message), case.match(message)
        if not (b or c):
            continue
        address = (b or c).group(1).replace("\\", "\\\\").replace("\t", "\\t")
        sys.stdout.write("%s\t%s\t%s\n" % (path, address, "broken" if b else "case"))
PY
python3 "$root/bench/check/broken_links.py" --settings py.ini "$tree" > "$work/count.txt"
export LC_ALL=C
sort -o "$work/check.txt" "$work/check.txt"
sort -o "$work/count.txt" "$work/count.txt"
counts() {
  echo "$(wc -l < "$1") ($(grep -c $'\tbroken$' "$1" || true) broken, $(grep -c $'\tcase$' "$1" || true) case mismatches)"
}
warnings=$(grep -c ': warning: ' "$work/stderr.txt" || true)
echo "check-bench: $tree: pagora-build printed $warnings warnings; broken links and case mismatches among them: $(counts "$work/check.txt")"
echo "check-bench: broken_links.py counts $(counts "$work/count.txt")"
if ! diff "$work/check.txt" "$work/count.txt" > "$work/lists.diff"; then
  echo "check-bench: the two lists differ (< pagora-build, > broken_links.py):" >&2
  head -40 "$work/lists.diff" >&2
  echo "check-bench: $(grep -c '^[<>]' "$work/lists.diff") lines differ; all in $work/lists.diff" >&2
  exit 1
fi
echo "check-bench: the two lists are equal"

# (b) The check's cost: the same book with and without it.
hyperfine --runs "$runs" --warmup 1 --export-json "$work/times.json" \
  --prepare "rm -f '$work/check/py.exe' '$work/nocheck/py.exe'" \
  -n "pagora-build --site" "'$program' --site '$tree' -o '$work/check/py.exe'" \
  -n "pagora-build --site --no-check" "'$program' --site '$tree' --no-check -o '$work/nocheck/py.exe'"

python3 - "$work/times.json" "$runs" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
checked, unchecked = r["pagora-build --site"], r["pagora-build --site --no-check"]
share = (checked - unchecked) / unchecked * 100
print("check-bench: medians of %s runs: --site %.3f s, --site --no-check %.3f s" % (sys.argv[2], checked, unchecked))
print("check-bench: the check adds %+.1f %% (goal: at most +25 %%)" % share)
PY
echo "check-bench: files kept in $work"
