#!/usr/bin/env bash
# Installs what is missing, builds Pagora, writes the example project's file
# for this checkout's location and starts the workbench on it. Without a
# display it compiles the example book headlessly instead and says where it is.
#
# Environment (all optional; plain `bash scripts/run.sh` needs none):
#   PAGORA_BUILD_DIR    the build folder (default: build/).
#   PAGORA_PROJECT_DIR  the folder that gets the example's project file
#                       garden.hbp, its settings garden.ini and, without a
#                       display, the book garden.exe (default: examples/garden,
#                       which already holds garden.ini).
#   PAGORA_NO_SETUP=1   installs, configures and builds nothing: the programs
#                       must already be in PAGORA_BUILD_DIR/bin (the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build="${PAGORA_BUILD_DIR:-$root/build}"
if [ "${PAGORA_NO_SETUP:-0}" = 1 ]; then
    for program in Pagora pagora-build stub.bin; do
        [ -e "$build/bin/$program" ] || {
            echo "run.sh: $build/bin/$program is missing; build it first (PAGORA_NO_SETUP=1 builds nothing)" >&2
            exit 1
        }
    done
else
    bash scripts/install-deps.sh
    generator=()
    if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
    cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j"$(nproc)" --target Pagora stub pagora-build
fi

# Project files hold full paths, so the example's is written here and now.
# Its pages stay in the example's site/; a project file written elsewhere
# gets a copy of the book settings beside it, where the workbench and
# pagora-build look for them. site/ is the project's site folder, so the book
# keeps its sub-folders (plants/) and the links between them work: "site"
# beside the project file, or the full path for a project file elsewhere.
garden="$root/examples/garden"
project_dir="${PAGORA_PROJECT_DIR:-$garden}"
mkdir -p "$project_dir"
project_dir=$(cd "$project_dir" && pwd)
project="$project_dir/garden.hbp"
site_folder=site
if [ "$project_dir" != "$garden" ]; then
    cp "$garden/garden.ini" "$project_dir/garden.ini"
    site_folder="$garden/site"
fi
mapfile -t pages < <(cd "$garden/site" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
{
    printf '[Header]\r\nNumber=%d\r\nSiteFolder=%s\r\n[Files]\r\n' "${#pages[@]}" "$site_folder"
    for i in "${!pages[@]}"; do printf '%d=%s\r\n' "$i" "$garden/site/${pages[$i]}"; done
    printf '[Sizes]\r\n'
    for i in "${!pages[@]}"; do printf '%d=%s\r\n' "$i" "$(stat -c %s "$garden/site/${pages[$i]}")"; done
} > "$project"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$build/bin/Pagora" "$project"
fi
echo "No display: compiling the example book instead."
"$build/bin/pagora-build" "$project"
echo "The book is $project_dir/garden.exe; run it on a desktop to read it."
