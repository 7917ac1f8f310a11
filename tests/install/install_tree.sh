#!/usr/bin/env bash
# The install tree: `cmake --install` with DESTDIR lays out the program, its help file, the
# desktop entry, the icons, the AppStream metadata, the manual page and the documents where a
# desktop looks for them; the entry and the metadata pass their validators; the manual page names
# every option and script command the program knows; the installed program, moved elsewhere as a
# whole tree, still finds its help file from its own place; and the uninstall target removes the
# files and the folders the install made, and nothing else.
#
#   bash install_tree.sh BUILD_DIR RUN_DIR
set -u
build=$(realpath "$1")
run_dir=$2
rm -rf "$run_dir"
mkdir -p "$run_dir"
run_dir=$(realpath "$run_dir")
cd "$run_dir" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
note() { echo "  $*"; }

if ! DESTDIR="$run_dir/dest" cmake --install "$build" --prefix /usr > install.log 2>&1; then
  cat install.log
  echo "FAIL: cmake --install"
  exit 1
fi
usr=$run_dir/dest/usr
id=io.github.quaverbustermax.Quaverbustermax
# The program's folder under the prefix: bin, or games in Debian's package (QBM_INSTALL_BINDIR).
bindir=$(sed -n 's/^QBM_INSTALL_BINDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
bindir=${bindir:-bin}
licence=$(sed -n 's/^QBM_INSTALL_LICENSE:[A-Z]*=//p' "$build/CMakeCache.txt")

# ---- the tree ----------------------------------------------------------------------------------
expected=(
  "$bindir/quaverbustermax"
  share/quaverbustermax/quavr.hlp
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/man/man6/quaverbustermax.6.gz
  share/doc/quaverbustermax/README.md
  share/doc/quaverbustermax/copyright
  share/doc/quaverbustermax/docs/manual.md
  share/doc/quaverbustermax/docs/web.md
  share/doc/quaverbustermax/docs/departures.md
)
case $licence in OFF | NO | FALSE | 0) ;; *) expected+=(share/doc/quaverbustermax/LICENSE) ;; esac
for size in 16 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for file in "${expected[@]}"; do
  [ -f "$usr/$file" ] || fail "missing $file"
done
(cd "$usr" && find . -type f | sed 's|^\./||' | sort) > tree.txt
for file in $(cat tree.txt); do
  printf '%s\n' "${expected[@]}" | grep -qx "$file" || fail "unexpected file $file"
done
[ -x "$usr/$bindir/quaverbustermax" ] || fail "$bindir/quaverbustermax is not executable"
note "the tree holds the ${#expected[@]} files it should, nothing else"

# Each icon is a PNG of its size (the width and height stand at bytes 16-23).
for size in 16 32 48 64 128 256; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$png" ] || continue
  header=$(od -An -tx1 -j0 -N24 "$png" | tr -d ' \n')
  [ "${header:0:16}" = 89504e470d0a1a0a ] || fail "icon $size is no PNG"
  width=$((16#${header:32:8}))
  height=$((16#${header:40:8}))
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "icon $size is ${width}x${height}"
done
note "the icons are PNGs of 16 to 256 pixels"
svg=$usr/share/icons/hicolor/scalable/apps/$id.svg
if [ -f "$svg" ]; then
  head -c 200 "$svg" | grep -q '^<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 [0-9]* [0-9]*"' ||
    fail "the scalable icon is no SVG"
  [ "$(grep -o '<rect ' "$svg" | wc -l)" -gt 100 ] || fail "the scalable icon has almost no pixels"
fi

if [ -f /usr/share/common-licenses/GPL-3 ] && [ -f "$usr/share/doc/quaverbustermax/LICENSE" ]; then
  cmp -s /usr/share/common-licenses/GPL-3 "$usr/share/doc/quaverbustermax/LICENSE" ||
    fail "LICENSE is not the GPL-3 text as Debian ships it"
fi
# The install's prefix is /usr, so the entry names the program there (not on every PATH).
grep -qx "Exec=/usr/$bindir/quaverbustermax --drive-c-documents" "$usr/share/applications/$id.desktop" ||
  fail "the desktop entry does not start /usr/$bindir/quaverbustermax with drive C in the documents folder"
grep -q '^Categories=Education;Music;$' "$usr/share/applications/$id.desktop" ||
  fail "the desktop entry's categories are not Education and Music"
grep -q "^Icon=$id$" "$usr/share/applications/$id.desktop" || fail "the desktop entry names another icon"

# ---- the validators --------------------------------------------------------------------------
if command -v desktop-file-validate > /dev/null; then
  if desktop-file-validate "$usr/share/applications/$id.desktop" > desktop.log 2>&1 && [ ! -s desktop.log ]; then
    note "desktop-file-validate: no complaint"
  else
    cat desktop.log
    fail "desktop-file-validate"
  fi
else
  fail "desktop-file-validate is missing (install the packages in .ci/packages-test.txt)"
fi
if command -v appstreamcli > /dev/null; then
  if appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml" > appstream.log 2>&1 &&
    ! grep -q '^[EW]:' appstream.log; then
    note "appstreamcli validate: passed, no error and no warning"
  else
    cat appstream.log
    fail "appstreamcli validate"
  fi
else
  fail "appstreamcli is missing (install the packages in .ci/packages-test.txt)"
fi

# ---- the manual page names every option and every script command -------------------------------
program=$usr/$bindir/quaverbustermax
zcat "$usr/share/man/man6/quaverbustermax.6.gz" | sed 's/\\-/-/g; s/\\f[BIRP]//g' > man.txt
"$program" --help > help.txt 2>&1 || fail "--help failed"
options=$(grep -o -- '--[a-z][a-z0-9-]*' help.txt | sort -u)
[ -n "$options" ] || fail "--help lists no options"
for option in $options; do
  grep -q -- "$option" man.txt || fail "the manual page does not name $option"
done
for command in key type hold wait cycles mouse press release click text attrs screen vga expect; do
  grep -Eq "^\.(B|BI|BR) (.* )?$command( |$)" man.txt ||
    fail "the manual page does not describe the script command $command"
done
for status in 0 1 2 3 70; do
  grep -q -A0 "^\.B $status$" man.txt || fail "the manual page does not explain exit status $status"
done
note "the manual page names $(echo "$options" | wc -w) options, the script commands and the exit statuses"

# ---- the installed program, moved elsewhere, finds its own help file ---------------------------
mkdir -p moved
mv "$run_dir/dest/usr" moved/somewhere-else
moved=$run_dir/moved/somewhere-else
# A line of our own at the top of the moved tree's help file shows that this file was read.
printf 'MOVED TREE HELP\r\n' | cat - "$moved/share/quaverbustermax/quavr.hlp" > help.tmp
mv help.tmp "$moved/share/quaverbustermax/quavr.hlp"
mkdir -p drive
cat > help.qbs << 'SCRIPT'
wait 2
key f1
wait 6
expect 0 0 "MOVED TREE HELP"
text help.txt
key esc
wait 2
SCRIPT
(cd drive && "$moved/$bindir/quaverbustermax" --headless ../help.qbs --drive-c . --clock 2026-12-22T10:00:00 \
  > ../moved.out 2>&1)
status=$?
if [ "$status" = 0 ]; then
  note "the moved program shows its own help file"
else
  cat moved.out
  [ -f drive/help.txt ] && head -3 drive/help.txt
  fail "the moved program did not show its help file (status $status)"
fi

# ---- uninstalling ------------------------------------------------------------------------------
# A tree where some folders are there before the install: the uninstall target takes away the
# installed files and the folders the install made, and leaves the others with what they hold.
second=$run_dir/second
mkdir -p "$second/usr/share/applications" "$second/usr/share/man/man6"
echo "another program's entry" > "$second/usr/share/applications/other.desktop"
(cd "$second" && find . | sort) > before.txt
if DESTDIR="$second" cmake --install "$build" --prefix /usr > install2.log 2>&1 &&
  [ -f "$second/usr/$bindir/quaverbustermax" ]; then
  # Uninstalling with another DESTDIR than the install's is refused, with nothing removed.
  if DESTDIR="$run_dir/elsewhere" cmake --build "$build" --target uninstall > wrong.log 2>&1 ||
    [ ! -f "$second/usr/$bindir/quaverbustermax" ]; then
    fail "an uninstall with another DESTDIR was not refused"
  fi
  if DESTDIR="$second" cmake --build "$build" --target uninstall > uninstall.log 2>&1; then
    (cd "$second" && find . | sort) > after.txt
    if cmp -s before.txt after.txt; then
      note "uninstall: the tree is as it was before the install"
    else
      diff before.txt after.txt | head -20
      fail "uninstall left the tree otherwise than before the install"
    fi
  else
    cat uninstall.log
    fail "the uninstall target"
  fi
else
  cat install2.log
  fail "the second cmake --install"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all install checks passed"
