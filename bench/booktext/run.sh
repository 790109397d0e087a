#!/usr/bin/env bash
# Runs booktext_bench on the Python 3.11 HTML documentation (Debian package
# python3.11-doc), or on BENCH_SITE; BENCH_RUNS runs each (default 5).
#
#   bench/booktext/run.sh PATH/TO/booktext_bench
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/require.sh"
tree=${BENCH_SITE:-/usr/share/doc/python3.11/html}
bench_need_dir booktext-bench "$tree" python3.11-doc
exec "$1" "$tree" "${BENCH_RUNS:-5}"
