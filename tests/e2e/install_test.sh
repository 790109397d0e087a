#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the layout a user gets:
# the program folder with Pagora, pagora-build and stub.bin, the commands on
# PATH (bin/), the desktop entry and the .hbp MIME type; then compiles a small
# project with the installed pagora-build, reached through bin/.
set -euo pipefail
build=${PAGORA_BUILD_DIR:?}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/pagora-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; fail "cmake --install failed"; }

program_dir=$(dirname "$(find "$prefix" -path '*/pagora/stub.bin' | head -n1)")
[ -d "$program_dir" ] || fail "no program folder with stub.bin"
for f in Pagora pagora-build; do
  [ -x "$program_dir/$f" ] || fail "$f missing in $program_dir"
  [ -L "$prefix/bin/$f" ] || fail "bin/$f is not a link"
  [ "$(readlink -f "$prefix/bin/$f")" = "$(readlink -f "$program_dir/$f")" ] || fail "bin/$f does not lead to $program_dir/$f"
done
[ "$(stat -c %s "$program_dir/stub.bin")" = 166400 ] || fail "stub.bin is not 166400 bytes"

desktop="$prefix/share/applications/pagora.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -qx 'Exec=Pagora %f' "$desktop" || fail "desktop entry does not open the file it is given"
grep -qx 'MimeType=application/x-pagora-project;' "$desktop" || fail "desktop entry lacks the project type"
[ -f "$prefix/share/mime/packages/pagora.xml" ] || fail "no MIME package"
# The install refreshed the MIME database of the prefix: *.hbp is a project.
grep -q '^[0-9]*:application/x-pagora-project:\*\.hbp$' "$prefix/share/mime/globs2" || fail "*.hbp not in globs2"

# A small project compiled by the installed command, found on PATH.
mkdir -p "$scratch/Garden"
printf '<html>home</html>' >"$scratch/Garden/index.html"
printf '[Options]\r\nCaption=Garden\r\n' >"$scratch/Garden/Garden.ini"
printf '[Header]\r\nNumber=1\r\n[Files]\r\n0=%s\r\n[Sizes]\r\n0=17\r\n' "$scratch/Garden/index.html" >"$scratch/Garden/Garden.hbp"
out=$(cd "$scratch" && PATH="$prefix/bin:$PATH" pagora-build Garden/Garden.hbp) || fail "pagora-build failed"
book="$scratch/Garden/Garden.exe"
size=$(stat -c %s "$book")
[ "$out" = "$book: $size bytes" ] || fail "unexpected output: $out"
cmp -n 166400 "$book" "$program_dir/stub.bin" || fail "the book does not start with the installed stub.bin"
tail -c +166401 "$book" >"$scratch/archive.cab"
[ "$(head -c 4 "$scratch/archive.cab")" = MSCF ] || fail "no cabinet at 166400"
cabextract -q -l "$scratch/archive.cab" | grep -q 'index.html' || fail "index.html not in the book"
[ -x "$book" ] || fail "the book is not executable"
echo "install_test: ok ($program_dir)"
