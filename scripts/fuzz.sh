#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and AddressSanitizer in build-fuzz/
# and runs the cabinet reader's target over its seed corpus for a bounded time
# (FUZZ_SECONDS, default 60). Exits non-zero when the fuzzer finds a crash,
# a leak, a timeout or an out-of-memory input.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAGORA_GUI=OFF -DPAGORA_FUZZ=ON -DPAGORA_SANITIZE=ON \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j2 --target cabinet_fuzz

# Work on a copy so that the corpus in the repository stays as it is.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$root"/tests/fuzz/cabinet/corpus/* "$work/"
mkdir -p "$build/fuzz-artifacts"
cd "$build/fuzz-artifacts"
"$build/tests/fuzz/cabinet/cabinet_fuzz" "$work" \
  -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=1024 -print_final_stats=1
