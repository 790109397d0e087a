#!/usr/bin/env bash
# Reproducible books. One small site in two copies, in other folders and with
# other file times (all later than the epoch, but for one style sheet that is
# older and alike in both), is built by pagora-build with the same
# SOURCE_DATE_EPOCH from another current folder, in another time zone and
# another locale (Danish collation puts "aa" after "z" and "æ"; C.UTF-8
# does not): the two books are the same byte for byte, made by --site and by
# a project with a site folder. Without the variable they differ, through
# the time zone, the file times and the locale each. A malformed value fails
# the build and writes no book.
set -euo pipefail
build=${PAGORA_BUILD_DIR:?}
tool="$build/bin/pagora-build"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/pagora-reproducible-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "reproducible_test: $*" >&2; exit 1; }
[ -x "$tool" ] || fail "no $tool"
umask 022

epoch=1700000000          # 2023-11-14 22:13:20 UTC
older=@1600000001         # 2020-09-13 12:26:41 UTC
names=(index.html aa.html b.html Zebra.html "æble.html" css/style.css "docs/øl.html" docs/deep/Aa.html
       docs/read-only.txt)

# make_copy FOLDER TIME ORDER: the site in FOLDER/site, its settings and
# project FOLDER/book.ini and FOLDER/book.hbp (SiteFolder=site, rows by
# absolute path, listed as given, or reversed for ORDER "reversed"). Every
# file has TIME, but css/style.css the older time; modes are set outright,
# as a copy with or without cp -p could leave them otherwise.
make_copy() {
  local top=$1 when=$2 order=$3 name i=0
  mkdir -p "$top/site/css" "$top/site/docs/deep"
  for name in "${names[@]}"; do
    printf '<html><body><p>%s</p></body></html>\n' "$name" >"$top/site/$name"
  done
  printf 'body { color: navy }\n' >"$top/site/css/style.css"
  printf '[Options]\r\nCaption=Site\r\nMainPage=index.html\r\n' >"$top/book.ini"
  local rows=("${names[@]}")
  if [ "$order" = reversed ]; then
    rows=()
    for ((i = ${#names[@]} - 1; i >= 0; i--)); do rows+=("${names[i]}"); done
  fi
  {
    printf '[Header]\r\nNumber=%d\r\nSiteFolder=site\r\n[Files]\r\n' "${#rows[@]}"
    i=0
    for name in "${rows[@]}"; do printf '%d=%s\r\n' $((i++)) "$top/site/$name"; done
    printf '[Sizes]\r\n'
    i=0
    for name in "${rows[@]}"; do printf '%d=%s\r\n' $((i++)) "$(stat -c %s "$top/site/$name")"; done
  } >"$top/book.hbp"
  find "$top" -type d -exec chmod 0755 {} +
  find "$top" -type f -exec chmod 0644 {} +
  chmod 0444 "$top/site/docs/read-only.txt"
  find "$top" -type f -exec touch -d "$when" {} +
  touch -d "$older" "$top/site/css/style.css"
}
make_copy "$scratch/one" @1800000000 listed
make_copy "$scratch/two" @1900000000 reversed

danish=(TZ=Pacific/Auckland LANG=da_DK.UTF-8 LC_ALL=da_DK.UTF-8)
plain=(TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8)
mkdir "$scratch/books"

# build RESULT COPY KIND EPOCH ENVIRONMENT...: builds copy "one" (from its
# own folder, by relative paths) or "two" (from the scratch folder, by
# absolute paths) by --site (KIND site) or its project (KIND project), with
# SOURCE_DATE_EPOCH=EPOCH or, for "-", without it; the book becomes
# books/RESULT.exe.
build() {
  local result=$1 copy=$2 kind=$3 value=$4 dir book
  shift 4
  local environment=(-u SOURCE_DATE_EPOCH "$@")
  [ "$value" = - ] || environment+=(SOURCE_DATE_EPOCH="$value")
  if [ "$copy" = one ]; then
    dir="$scratch/one"
    if [ "$kind" = site ]; then set -- --site site; book=site.exe; else set -- book.hbp; book=book.exe; fi
  else
    dir="$scratch"
    if [ "$kind" = site ]; then
      set -- --site "$scratch/two/site" -o "$scratch/two/site.exe"; book="$scratch/two/site.exe"
    else
      set -- "$scratch/two/book.hbp"; book="$scratch/two/book.exe"
    fi
  fi
  (cd "$dir" && env "${environment[@]}" "$tool" "$@") >"$scratch/build.log" 2>&1 \
    || { cat "$scratch/build.log" >&2; fail "$result: pagora-build failed"; }
  (cd "$dir" && mv "$book" "$scratch/books/$result.exe")
}

for kind in site project; do
  build "$kind-one" one "$kind" "$epoch" "${danish[@]}"
  build "$kind-two" two "$kind" "$epoch" "${plain[@]}"
  cmp "$scratch/books/$kind-one.exe" "$scratch/books/$kind-two.exe" \
    || fail "$kind: the two copies made different books with SOURCE_DATE_EPOCH"

  # Without the variable the same two builds differ; and so does the same
  # copy built once more in another time zone alone, or in another locale
  # alone (the order of the entries).
  build "$kind-one-local" one "$kind" - "${danish[@]}"
  build "$kind-two-local" two "$kind" - "${plain[@]}"
  build "$kind-one-utc" one "$kind" - TZ=UTC LANG=da_DK.UTF-8 LC_ALL=da_DK.UTF-8
  build "$kind-one-c" one "$kind" - TZ=Pacific/Auckland LANG=C.UTF-8 LC_ALL=C.UTF-8
  for other in two-local one-utc one-c; do
    ! cmp -s "$scratch/books/$kind-one-local.exe" "$scratch/books/$kind-$other.exe" \
      || fail "$kind: without SOURCE_DATE_EPOCH, one-local and $other made the same book"
  done
done

# What the reproducible book holds, as cabextract lists it: the settings
# file first, then the site's files in the byte order of their paths; every
# date the epoch in UTC, but the older style sheet's own (in UTC, two-second
# steps).
tail -c +166401 "$scratch/books/site-one.exe" >"$scratch/site.cab"
listing=$(cabextract -q -l "$scratch/site.cab") || fail "cabextract cannot list the book"
want=$({
  printf '14.11.2023 22:13:20 | site.ini\n'
  printf '%s\n' "${names[@]}" | LC_ALL=C sort | while IFS= read -r name; do
    when='14.11.2023 22:13:20'
    [ "$name" = css/style.css ] && when='13.09.2020 12:26:40'
    printf '%s | %s\n' "$when" "$name"
  done
})
got=$(sed -n 's/^ *[0-9][0-9]* | \(.*\)$/\1/p' <<<"$listing")
[ "$got" = "$want" ] || fail "the book's entries:"$'\n'"$got"$'\n'"expected:"$'\n'"$want"

# A malformed SOURCE_DATE_EPOCH fails the build: a message, status 1, no book.
for bad in "" abc 12x -1 99999999999999999999; do
  status=0
  (cd "$scratch/one" && env SOURCE_DATE_EPOCH="$bad" "$tool" --site site -o bad.exe) >"$scratch/bad.log" 2>&1 \
    || status=$?
  [ "$status" = 1 ] || { cat "$scratch/bad.log" >&2; fail "SOURCE_DATE_EPOCH=\"$bad\": status $status"; }
  grep -q "SOURCE_DATE_EPOCH" "$scratch/bad.log" || { cat "$scratch/bad.log" >&2; fail "no message for \"$bad\""; }
  [ ! -e "$scratch/one/bad.exe" ] || fail "SOURCE_DATE_EPOCH=\"$bad\" wrote a book"
done
echo "reproducible_test: ok"
