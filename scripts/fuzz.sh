#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and AddressSanitizer in build-fuzz/
# and runs each over a copy of its seed corpus for a bounded time, together
# about FUZZ_SECONDS (default 60):
#   project_fuzz, the INI reader and the project loader: FUZZ_PROJECT_SECONDS
#     (default a quarter of FUZZ_SECONDS);
#   bookcheck_fuzz, the book check (its HTML and CSS tokenizers):
#     FUZZ_BOOKCHECK_SECONDS (default a quarter of FUZZ_SECONDS);
#   booktext_fuzz, the book's text reader (a page's text, its links, the
#     search): FUZZ_BOOKTEXT_SECONDS (default a sixth of FUZZ_SECONDS);
#   cabinet_fuzz, the cabinet reader: the rest.
# All run even when one finds something. Exits non-zero when any finds a
# crash, a leak, a timeout or an out-of-memory input (kept in
# build-fuzz/fuzz-artifacts/).
# project_fuzz, bookcheck_fuzz and booktext_fuzz write files for every input,
# in a scratch folder under FUZZ_TMPDIR: by default /dev/shm when writable (on
# a disk each save waits for fsync and the run is many times slower), else
# TMPDIR or /tmp.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
project_seconds="${FUZZ_PROJECT_SECONDS:-$(( seconds / 4 > 0 ? seconds / 4 : 1 ))}"
bookcheck_seconds="${FUZZ_BOOKCHECK_SECONDS:-$(( seconds / 4 > 0 ? seconds / 4 : 1 ))}"
booktext_seconds="${FUZZ_BOOKTEXT_SECONDS:-$(( seconds / 6 > 0 ? seconds / 6 : 1 ))}"
cabinet_seconds=$(( seconds - project_seconds - bookcheck_seconds - booktext_seconds > 0 ? seconds - project_seconds - bookcheck_seconds - booktext_seconds : 1 ))
scratch_parent="${FUZZ_TMPDIR:-}"
if [ -z "$scratch_parent" ]; then
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch_parent=/dev/shm; else scratch_parent="${TMPDIR:-/tmp}"; fi
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAGORA_GUI=OFF -DPAGORA_FUZZ=ON -DPAGORA_SANITIZE=ON \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j2 --target cabinet_fuzz project_fuzz bookcheck_fuzz booktext_fuzz

# Work on copies so that the corpora in the repository stay as they are. The
# fuzzers' scratch folders go in one folder of their own, removed at the end
# even when a fuzzer stopped on a crash and left its folder behind.
work="$(mktemp -d)"
scratch="$(mktemp -d -p "$scratch_parent")"
trap 'rm -rf "$work" "$scratch"' EXIT
mkdir -p "$build/fuzz-artifacts"
cd "$build/fuzz-artifacts"

# run_fuzzer NAME SECONDS MAX_LEN: runs tests/fuzz/NAME/NAME_fuzz; returns its status.
run_fuzzer() {
  local name="$1" time="$2" max_len="$3"
  mkdir -p "$work/$name" && cp "$root/tests/fuzz/$name/corpus/"* "$work/$name/" || return
  echo "== ${name}_fuzz for ${time} s"
  TMPDIR="$scratch" "$build/tests/fuzz/$name/${name}_fuzz" "$work/$name" \
    -max_total_time="$time" -max_len="$max_len" -timeout=20 -rss_limit_mb=1024 -print_final_stats=1
}

status=0
run_fuzzer cabinet "$cabinet_seconds" 65536 || status=1
run_fuzzer project "$project_seconds" 16384 || status=1
run_fuzzer bookcheck "$bookcheck_seconds" 16384 || status=1
run_fuzzer booktext "$booktext_seconds" 16384 || status=1
if [ "$status" -ne 0 ]; then
  echo "fuzz.sh: a fuzzer found an input that fails; see $build/fuzz-artifacts/" >&2
fi
exit "$status"
