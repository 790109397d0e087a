#!/usr/bin/env bash
# The reader's bytes, as every book carries them: the whole reader (the
# stripped program in stub.bin, up to the end of its last loaded segment,
# which is where the build cut it: its section headers and unloaded sections
# are dropped) and the bytes stub.bin leaves free before the archive. When
# BUILD_DIR holds the reader's packed parts (reader/parts: start.so,
# start.xz, window.so, window.xz), also the launcher (the reader without the
# two packed parts it carries) and each part before and after compression.
#
#   reader_bytes.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: reader_bytes.sh BUILD_DIR}
stub="$build/bin/stub.bin"
parts="$build/reader/parts"
source "$(dirname "$0")/../require.sh"
bench_need_tools reader_bytes readelf python3
[ -f "$stub" ] || { echo "reader_bytes: $stub is missing; build the stub target" >&2; exit 1; }
size() { stat -c %s "$1"; }
# The end of the file's last loaded segment: offset + file size, the largest
# over the LOAD lines of the program headers.
# The bytes no segment loads, between them, are padding: the linker starts
# the writable segment so that the end of its read-only-after-relocation
# part falls on a page boundary.
reader=0
loaded=0
while read -r type offset _ _ filesz _; do
  [ "$type" = LOAD ] || continue
  end=$((offset + filesz))
  loaded=$((loaded + filesz))
  [ "$end" -le "$reader" ] || reader=$end
done < <(readelf -lW "$stub")
padding=$((reader - loaded))
total=$(size "$stub")
[ "$reader" -gt 0 ] || { echo "reader_bytes: $stub has no loaded segment" >&2; exit 1; }
pct() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f %%", 100 * a / b }'; }
printf 'reader_bytes: %s\n' "$stub"
if [ -f "$parts/start.xz" ] && [ -f "$parts/window.xz" ]; then
  start_so=$(size "$parts/start.so"); start_z=$(size "$parts/start.xz")
  window_so=$(size "$parts/window.so"); window_z=$(size "$parts/window.xz")
  launcher=$((reader - start_z - window_z))
  # The parts are carried as they are: a part that stub.bin does not hold
  # was packed again after stub.bin was written (a build under way).
  for z in "$parts/start.xz" "$parts/window.xz"; do
    python3 -c 'import sys; sys.exit(open(sys.argv[1], "rb").read().find(open(sys.argv[2], "rb").read()) < 0)' "$stub" "$z" ||
      echo "reader_bytes: warning: $stub does not hold $z; build the stub target again" >&2
  done
  printf '  launcher (reader minus the packed parts): %7d bytes, of them %d padding between segments\n' "$launcher" "$padding"
  printf '  start part:  %7d bytes, packed %7d (%s)\n' "$start_so" "$start_z" "$(pct "$start_z" "$start_so")"
  printf '  window part: %7d bytes, packed %7d (%s)\n' "$window_so" "$window_z" "$(pct "$window_z" "$window_so")"
  printf '  parts:       %7d bytes, packed %7d (%s)\n' "$((start_so + window_so))" "$((start_z + window_z))" \
    "$(pct "$((start_z + window_z))" "$((start_so + window_so))")"
  printf '  reader unpacked (launcher and both parts): %7d bytes\n' "$((launcher + start_so + window_so))"
fi
printf '  whole reader: %7d bytes (padding between segments: %d)\n' "$reader" "$padding"
printf '  free in stub.bin: %7d bytes of %d\n' "$((total - reader))" "$total"
