#!/usr/bin/env bash
# Installs what is missing, builds Pagora, writes the example project's file
# for this checkout's location and starts the workbench on it. Without a
# display it compiles the example book headlessly instead and says where it is.
# PAGORA_BUILD_DIR names another build folder (default: build/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build="${PAGORA_BUILD_DIR:-$root/build}"
bash scripts/install-deps.sh
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target Pagora stub pagora-build

# Project files hold full paths, so the example's is written here and now.
garden="$root/examples/garden"
project="$garden/garden.hbp"
mapfile -t pages < <(cd "$garden/site" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
{
    printf '[Header]\r\nNumber=%d\r\n[Files]\r\n' "${#pages[@]}"
    for i in "${!pages[@]}"; do printf '%d=%s\r\n' "$i" "$garden/site/${pages[$i]}"; done
    printf '[Sizes]\r\n'
    for i in "${!pages[@]}"; do printf '%d=%s\r\n' "$i" "$(stat -c %s "$garden/site/${pages[$i]}")"; done
} > "$project"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$build/bin/Pagora" "$project"
fi
echo "No display: compiling the example book instead."
"$build/bin/pagora-build" "$project"
echo "The book is $garden/garden.exe; run it on a desktop to read it."
