#!/usr/bin/env bash
# Installs what is missing, builds everything into build/, and runs every test:
# the whole suite, the core tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), and the fuzz targets of the
# archive reader, of the INI reader and project loader and of the book check
# for about a minute together (build-fuzz/). Ends with one summary line.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh || exit 1

jobs=$(nproc)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

summary=()
failed=0
# A ctest log without its result line (ctest did not run, or ran no test:
# --no-tests=error) fails the run as well.
record() {  # name, ctest log
    local line
    line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$2" 2>/dev/null | tail -n 1)
    if [ -z "$line" ]; then line="no result"; failed=1; fi
    summary+=("$1: $line")
}

echo "== build (build/)"
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build build -j"$jobs" || exit 1

echo "== core under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
cmake -S . -B build-asan "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DPAGORA_GUI=OFF -DPAGORA_SANITIZE=ON >/dev/null || exit 1
cmake --build build-asan -j"$jobs" || exit 1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$jobs" 2>&1 | tee build-asan/ctest.log
[ "${PIPESTATUS[0]}" -eq 0 ] || failed=1
record "sanitizers" build-asan/ctest.log

echo "== fuzzing the archive reader, the INI reader and project loader, and the book check (build-fuzz/)"
if bash scripts/fuzz.sh; then
    summary+=("fuzz: no finding")
else
    summary+=("fuzz: FAILED")
    failed=1
fi

echo "== all tests (build/)"
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs" 2>&1 | tee build/ctest.log
[ "${PIPESTATUS[0]}" -eq 0 ] || failed=1
record "all" build/ctest.log

echo
printf '%s\n' "${summary[@]}"
# One closing line over both ctest runs.
passed=0; fails=0
for log in build-asan/ctest.log build/ctest.log; do
    read -r p f < <(grep -Eo '[0-9]+ tests? failed out of [0-9]+' "$log" 2>/dev/null | tail -n 1 | awk '{print $6-$1, $1}')
    passed=$((passed + ${p:-0})); fails=$((fails + ${f:-0}))
done
# A failure that no ctest count shows (the fuzzers, a missing result) still
# makes the closing line name one failure, in step with the exit status.
if [ "$failed" -ne 0 ] && [ "$fails" -eq 0 ]; then fails=1; fi
echo "$passed passed, $fails failed"
exit "$failed"
