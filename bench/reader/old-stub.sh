#!/usr/bin/env bash
# Builds the reader of another revision, to run it beside the current one
# (reader_bench.sh STUB_BIN ... OLD_STUB_BIN): a detached git worktree of REV
# in OUT_DIR/src, configured in OUT_DIR/build (Ninja, RelWithDebInfo, no
# tests) and built for the stub target alone. Prints the path of its
# stub.bin, OUT_DIR/build/bin/stub.bin, on the last line.
#
#   old-stub.sh REV OUT_DIR          JOBS=2 by default
#
# Run again with the same OUT_DIR, it builds what changed (the worktree is
# moved to REV when it is elsewhere). Remove it with
# `git worktree remove --force OUT_DIR/src` and `rm -rf OUT_DIR`.
set -euo pipefail
usage="usage: old-stub.sh REV OUT_DIR"
rev=${1:?$usage}
out=${2:?$usage}
jobs=${JOBS:-2}
here=$(cd "$(dirname "$0")" && pwd)
repo=$(git -C "$here" rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse --verify "$rev^{commit}")
mkdir -p "$out"
out=$(cd "$out" && pwd)
src="$out/src"
if [ -e "$src/.git" ]; then
  git -C "$src" checkout --quiet --detach "$commit"
else
  git -C "$repo" worktree add --quiet --detach "$src" "$commit"
fi
echo "old-stub: $(git -C "$src" log -1 --format='%h %s' | cut -c1-100)"
if [ ! -f "$out/build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAGORA_TESTS=OFF >"$out/configure.log" ||
    { cat "$out/configure.log" >&2; exit 1; }
fi
if ! cmake --build "$out/build" -j "$jobs" --target stub >"$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log" >&2
  echo "old-stub: building the stub target of $commit failed (whole log: $out/build.log)" >&2
  exit 1
fi
grep -o 'stub\.bin: reader [0-9]* bytes.*' "$out/build.log" | tail -n 1 || true
stub="$out/build/bin/stub.bin"
[ -f "$stub" ] || { echo "old-stub: $stub was not written" >&2; exit 1; }
echo "$stub"
