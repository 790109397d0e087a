#!/usr/bin/env bash
# Builds the benchmark book OUT_DIR/Bench.exe: stub.bin followed by a cabinet
# written by our own writer (cabdriver, a new folder every 900,000 bytes, as
# Compile writes books) holding the settings file Bench.ini and the Python
# 3.11 HTML documentation (Debian package python3.11-doc): its 530 pages
# (about 51 MB of HTML) with the style sheets, scripts and pictures they load.
# The text sources (_sources) and example downloads are left out.
#
#   make-book.sh STUB_BIN CABDRIVER OUT_DIR
#
# Entries keep their folders: each file is staged under a name in which '\'
# stands for '/', which the writer stores as it is (on Linux '\' is no folder
# separator) and the reader turns back into a folder. Files are ordered by
# depth, so that a folder's first entry comes after its parent's: the reader
# creates one folder level for each entry.
set -euo pipefail
stub=${1:?usage: make-book.sh STUB_BIN CABDRIVER OUT_DIR}
driver=${2:?usage: make-book.sh STUB_BIN CABDRIVER OUT_DIR}
out=${3:?usage: make-book.sh STUB_BIN CABDRIVER OUT_DIR}
docs=/usr/share/doc/python3.11/html
source "$(dirname "$0")/../require.sh"
bench_need_dir make-book "$docs" python3.11-doc
[ -f "$docs/index.html" ] || { echo "make-book: $docs/index.html is missing (package python3.11-doc); $bench_install_hint" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage="$out/stage"
rm -rf "$stage" && mkdir -p "$stage"
printf '[Options]\r\nCaption=Bench\r\nBookTitle=Bench Book\r\nMainPage=index.html\r\nFormWidth=1024\r\nFormHeight=768\r\n' \
  > "$stage/Bench.ini"
names=(Bench.ini)
while IFS= read -r rel; do
  name=${rel//\//\\}
  cp -L "$docs/$rel" "$stage/$name"
  names+=("$name")
done < <(cd "$docs" && find -L . -type f ! -path './_sources/*' ! -path './_downloads/*' | sed 's|^\./||' |
         awk -F/ '{ print NF "\t" $0 }' | LC_ALL=C sort -t "$(printf '\t')" -k1,1n -k2,2 | cut -f2)
rm -f "$out/Bench.cab"
(cd "$stage" && "$driver" c "$out/Bench.cab" "${names[@]}")
cat "$stub" "$out/Bench.cab" > "$out/Bench.exe"
chmod 755 "$out/Bench.exe"
rm -rf "$stage"
echo "make-book: $((${#names[@]} - 1)) files, book $(stat -c %s "$out/Bench.exe") bytes"
