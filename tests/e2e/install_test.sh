#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the layout a user gets:
# the program folder with Pagora, pagora-build (both stripped) and stub.bin
# (the built bytes, untouched), the commands on PATH (bin/), the desktop entry,
# the AppStream metainfo, the icons, the manual pages and the .hbp MIME type,
# and install_manifest.txt listing everything installed, links included. Then
# compiles a small project with the installed pagora-build, reached through
# bin/, opens it in the installed Pagora on a private Xvfb display and closes
# it, runs the compiled book on another one and closes it, and finally
# uninstalls by the manifest.
set -euo pipefail
build=${PAGORA_BUILD_DIR:?}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/pagora-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; fail "cmake --install failed"; }
# The manifest of this install, copied before anything else installs again.
cp "$build/install_manifest.txt" "$scratch/manifest.txt"

program_dir=$(dirname "$(find "$prefix" -path '*/pagora/stub.bin' | head -n1)")
[ -d "$program_dir" ] || fail "no program folder with stub.bin"
for f in Pagora pagora-build; do
  [ -x "$program_dir/$f" ] || fail "$f missing in $program_dir"
  [ -L "$prefix/bin/$f" ] || fail "bin/$f is not a link"
  [ "$(readlink -f "$prefix/bin/$f")" = "$(readlink -f "$program_dir/$f")" ] || fail "bin/$f does not lead to $program_dir/$f"
done
[ "$(stat -c %s "$program_dir/stub.bin")" = 166400 ] || fail "stub.bin is not 166400 bytes"
cmp "$build/bin/stub.bin" "$program_dir/stub.bin" || fail "the installed stub.bin differs from the built one"
# A plain install strips the programs: no symbol table is left.
for f in Pagora pagora-build; do
  built_sections=$(readelf -S "$build/bin/$f") || fail "readelf cannot read built $f"
  installed_sections=$(readelf -S "$program_dir/$f") || fail "readelf cannot read installed $f"
  grep -q '\.symtab' <<<"$built_sections" || fail "built $f has no symbol table to strip"
  ! grep -q '\.symtab' <<<"$installed_sections" || fail "installed $f is not stripped"
  ! grep -q '\.debug_' <<<"$installed_sections" || fail "installed $f keeps debug sections"
done

# Every file the manifest lists is there, the two links on PATH among them,
# and everything installed under the prefix is listed (but the caches the
# install refreshes: the MIME database and the desktop entries' index).
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || fail "manifest lists $path, which is missing"
done <"$scratch/manifest.txt"
for f in Pagora pagora-build; do
  grep -qx "$prefix/bin/$f" "$scratch/manifest.txt" || fail "bin/$f is not in install_manifest.txt"
done
(cd "$prefix" && find . \( -type f -o -type l \) ! \( -path './share/mime/*' ! -path './share/mime/packages/*' \) \
   ! -path './share/applications/mimeinfo.cache' \
   | sed "s|^\.|$prefix|" | LC_ALL=C sort) >"$scratch/installed.txt"
LC_ALL=C sort "$scratch/manifest.txt" >"$scratch/listed.txt"
diff "$scratch/listed.txt" "$scratch/installed.txt" >&2 || fail "install_manifest.txt and the installed files differ"

desktop="$prefix/share/applications/pagora.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -qx 'Exec=Pagora %f' "$desktop" || fail "desktop entry does not open the file it is given"
grep -qx 'MimeType=application/x-pagora-project;' "$desktop" || fail "desktop entry lacks the project type"
grep -qx 'Icon=pagora' "$desktop" || fail "desktop entry does not name the icon pagora"
# The window class Qt gives the workbench's window (checked with xprop below).
grep -qx 'StartupWMClass=Pagora' "$desktop" || fail "desktop entry lacks StartupWMClass=Pagora"

# AppStream metainfo: valid, and launching this desktop entry.
metainfo="$prefix/share/metainfo/org.vantro.Pagora.metainfo.xml"
[ -f "$metainfo" ] || fail "no metainfo"
appstreamcli validate --no-net "$metainfo" >"$scratch/appstream.log" 2>&1 || { cat "$scratch/appstream.log"; fail "metainfo does not validate"; }
grep -q '<launchable type="desktop-id">pagora.desktop</launchable>' "$metainfo" || fail "metainfo does not launch pagora.desktop"

# Icons: the scalable SVGs parse, each PNG is a PNG of its folder's size.
hicolor="$prefix/share/icons/hicolor"
for icon in apps/pagora mimetypes/application-x-pagora-project; do
  svg="$hicolor/scalable/$icon.svg"
  xmllint --noout "$svg" || fail "$svg is not well-formed XML"
  [ "$(xmllint --xpath 'local-name(/*)' "$svg")" = svg ] || fail "$svg is not an SVG"
  for size in 16 32 48 64 128 256; do
    png="$hicolor/${size}x${size}/$icon.png"
    [ -f "$png" ] || fail "no $png"
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
    # IHDR: width and height, big-endian, at bytes 16..23.
    [ "$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //;s/ $//')" = "0 0 $((size / 256)) $((size % 256)) 0 0 $((size / 256)) $((size % 256))" ] \
      || fail "$png is not ${size}x${size}"
  done
done
grep -q '<icon name="application-x-pagora-project"/>' "$prefix/share/mime/packages/pagora.xml" || fail "MIME type names no icon"

# Manual pages: each renders and names its program.
for page in pagora-build Pagora; do
  man_file="$prefix/share/man/man1/$page.1"
  [ -f "$man_file" ] || fail "no manual page $page.1"
  MANWIDTH=80 man -l "$man_file" >"$scratch/$page.txt" 2>"$scratch/$page.err" || fail "man -l $page.1 failed"
  [ ! -s "$scratch/$page.err" ] || { cat "$scratch/$page.err"; fail "man -l $page.1 warned"; }
  grep -q "^NAME" "$scratch/$page.txt" || fail "$page.1 has no NAME section"
  grep -q "^ *$page - " "$scratch/$page.txt" || fail "$page.1 does not name $page"
done
[ -f "$prefix/share/mime/packages/pagora.xml" ] || fail "no MIME package"
# The install refreshed the MIME database of the prefix: *.hbp is a project.
grep -q '^[0-9]*:application/x-pagora-project:\*\.hbp$' "$prefix/share/mime/globs2" || fail "*.hbp not in globs2"

# A small project compiled by the installed command, found on PATH.
mkdir -p "$scratch/Garden"
printf '<html><head><title>Home</title></head><body>home</body></html>' >"$scratch/Garden/index.html"
printf '[Options]\r\nCaption=Garden\r\nBookTitle=Garden Guide\r\nMainPage=index.html\r\n' >"$scratch/Garden/Garden.ini"
printf '[Header]\r\nNumber=1\r\n[Files]\r\n0=%s\r\n[Sizes]\r\n0=%s\r\n' "$scratch/Garden/index.html" \
  "$(stat -c %s "$scratch/Garden/index.html")" >"$scratch/Garden/Garden.hbp"
out=$(cd "$scratch" && PATH="$prefix/bin:$PATH" pagora-build Garden/Garden.hbp) || fail "pagora-build failed"
book="$scratch/Garden/Garden.exe"
size=$(stat -c %s "$book")
[ "$out" = "$book: $size bytes" ] || fail "unexpected output: $out"
cmp -n 166400 "$book" "$program_dir/stub.bin" || fail "the book does not start with the installed stub.bin"
tail -c +166401 "$book" >"$scratch/archive.cab"
[ "$(head -c 4 "$scratch/archive.cab")" = MSCF ] || fail "no cabinet at 166400"
cabextract -q -l "$scratch/archive.cab" | grep -q 'index.html' || fail "index.html not in the book"
[ -x "$book" ] || fail "the book is not executable"

# The installed Pagora, started from PATH on a private Xvfb display with the
# project as its argument (as the desktop entry starts it): its window shows
# the project with the window class the desktop entry names, it keeps
# running, reports no error, and ends with status 0 on Alt+F4 (File > Exit),
# having saved its settings.
cat >"$scratch/gui.sh" <<'EOF'
set -u
cd "$scratch"
PATH="$prefix/bin:$PATH" Pagora Garden/Garden.hbp >"$scratch/pagora.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
window=
for _ in $(seq 1 120); do
  window=$(xdotool search --name '^Garden\.hbp - Pagora$' 2>/dev/null | head -n1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "Pagora ended before its window showed"; exit 1; }
  sleep 0.5
done
[ -n "$window" ] || { echo "no window captioned 'Garden.hbp - Pagora'"; exit 1; }
class=$(xprop -id "$window" WM_CLASS)
[ "$class" = 'WM_CLASS(STRING) = "Pagora", "Pagora"' ] || { echo "window class: $class"; exit 1; }
sleep 2
kill -0 "$pid" 2>/dev/null || { echo "Pagora ended on its own"; exit 1; }
visible=$(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null)
[ "$visible" = "Garden.hbp - Pagora" ] || { echo "windows shown: $visible"; exit 1; }
xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4
for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
kill -0 "$pid" 2>/dev/null && { echo "Pagora did not end on Alt+F4"; exit 1; }
wait "$pid"; status=$?
trap - EXIT
[ "$status" = 0 ] || { echo "Pagora ended with status $status"; exit 1; }
EOF
mkdir -p -m 700 "$scratch/runtime"
scratch="$scratch" prefix="$prefix" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" \
  XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime" QTWEBENGINE_DISABLE_SANDBOX=1 \
  QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu" \
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$scratch/gui.sh" >"$scratch/gui.log" 2>&1 \
  || { cat "$scratch/gui.log" "$scratch/pagora.log"; fail "the installed Pagora did not start and end cleanly"; }
! grep -i -E '\b(error|fatal|cannot|could not|failed)\b' "$scratch/pagora.log" || fail "Pagora reported an error"
[ -s "$scratch/config/Vantro/Pagora.conf" ] || fail "Pagora did not save its settings on exit"

# The book compiled above, run as a program of its own on a private Xvfb
# display under twm (which closes the focused window on Alt+F4, as a desktop
# does), unpacking into a temporary folder of its own: its window shows the
# start page under the book's title with the book's window class, it ends
# with status 0 when closed, and leaves its temporary folder empty.
mkdir -p "$scratch/book-tmp" "$scratch/twm-home"
cat >"$scratch/twm-home/.twmrc" <<'EOF'
NoGrabServer
RandomPlacement
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
"F4" = m : window|frame|title : f.delete
EOF
cat >"$scratch/book.sh" <<'EOF'
set -u
HOME="$scratch/twm-home" twm >"$scratch/twm.log" 2>&1 &
twm=$!
TMPDIR="$scratch/book-tmp" "$book" >"$scratch/book.log" 2>&1 &
pid=$!
trap 'kill "$pid" "$twm" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
caption='Home - Garden Guide - Pagora'
window=
for _ in $(seq 1 120); do
  window=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "the book ended before its window showed"; exit 1; }
  sleep 0.5
done
[ -n "$window" ] || { echo "no window captioned '$caption'"; exit 1; }
[ "$(xdotool getwindowpid "$window")" = "$pid" ] || { echo "the window '$caption' is not the book's"; exit 1; }
class=$(xprop -id "$window" WM_CLASS)
[ "$class" = 'WM_CLASS(STRING) = "pagora-book", "pagora-book"' ] || { echo "window class: $class"; exit 1; }
[ -n "$(ls -A "$scratch/book-tmp")" ] || { echo "the book unpacked nothing into its TMPDIR"; exit 1; }
# Alt+F4 goes to twm once it has put the window into its frame.
framed() { ! xwininfo -id "$window" -tree | grep -q 'Parent window id: .*(the root window)'; }
for _ in $(seq 1 40); do framed && break; sleep 0.25; done
framed || { echo "twm did not frame the book's window"; exit 1; }
xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4
for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
kill -0 "$pid" 2>/dev/null && { echo "the book did not end on Alt+F4"; exit 1; }
wait "$pid"; status=$?
[ "$status" = 0 ] || { echo "the book ended with status $status"; exit 1; }
EOF
scratch="$scratch" book="$book" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" \
  XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime" QTWEBENGINE_DISABLE_SANDBOX=1 \
  QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu" \
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$scratch/book.sh" >"$scratch/book-run.log" 2>&1 \
  || { cat "$scratch/book-run.log" "$scratch/book.log"; grep -v 'is lacking' "$scratch/twm.log"; fail "the book did not start and end cleanly"; }
! grep -i -E '\b(error|fatal|cannot|could not|failed)\b' "$scratch/book.log" || fail "the book reported an error"
[ -z "$(ls -A "$scratch/book-tmp")" ] || { ls -lAR "$scratch/book-tmp" >&2; fail "the book left files in its TMPDIR"; }

# Uninstalling by the manifest leaves no command on PATH and no program folder
# contents behind.
xargs -d '\n' rm -f <"$scratch/manifest.txt"
for f in Pagora pagora-build; do
  [ ! -e "$prefix/bin/$f" ] && [ ! -L "$prefix/bin/$f" ] || fail "bin/$f left after uninstall"
done
[ -z "$(ls -A "$program_dir")" ] || fail "files left in $program_dir after uninstall"
echo "install_test: ok ($program_dir)"
