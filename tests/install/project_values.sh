#!/usr/bin/env bash
# The values the project's owners decide live in packaging/project.env: every file that names
# them says the same (debian/control, debian/changelog, debian/copyright, the AppStream metadata
# the build made, the manual page, the program's --help). And the releases: each one of
# CHANGELOG.md has its entry, with the same version and date, in debian/changelog and in the
# AppStream metadata, and the newest is the version the program and CMake's project give.
#
#   bash project_values.sh SOURCE_DIR BUILD_DIR PROGRAM PROJECT_VERSION
set -u
source_dir=$(realpath "$1")
build=$(realpath "$2")
program=$(realpath "$3")
project_version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
note() { echo "  $*"; }

# ---- packaging/project.env -----------------------------------------------------------------------
env_file=$source_dir/packaging/project.env
value() { sed -n "s/^$1=\"\\([^\"]*\\)\"\$/\\1/p" "$env_file"; }
maintainer=$(value QBM_MAINTAINER)
homepage=$(value QBM_HOMEPAGE)
repository=$(value QBM_REPOSITORY)
bug_tracker=$(value QBM_BUG_TRACKER)
for key in maintainer homepage repository bug_tracker; do
  [ -n "${!key}" ] || fail "packaging/project.env gives no value for $key"
done
case $homepage in https://*/) ;; *) fail "the home page '$homepage' is no https address ending in /" ;; esac
case $maintainer in *" <"*@*.*">") ;; *) fail "the maintainer '$maintainer' is no 'Name <address>'" ;; esac

# A field of a deb822 file (the first paragraph that has it).
field() { sed -n "s/^$2: *//p" "$1" | head -1; }
same() { # WHAT FOUND WANTED
  if [ "$2" = "$3" ]; then
    note "$1: $2"
  else
    fail "$1 is '$2', not '$3'"
  fi
}

control=$source_dir/debian/control
same "debian/control's Maintainer" "$(field "$control" Maintainer)" "$maintainer"
same "debian/control's Homepage" "$(field "$control" Homepage)" "$homepage"
same "debian/control's Vcs-Browser" "$(field "$control" Vcs-Browser)" "$repository"
same "debian/control's Vcs-Git" "$(field "$control" Vcs-Git)" "$repository.git"

copyright=$source_dir/debian/copyright
same "debian/copyright's Upstream-Contact" "$(field "$copyright" Upstream-Contact)" "$maintainer"
same "debian/copyright's Source" "$(field "$copyright" Source)" "$repository"

changelog=$source_dir/debian/changelog
same "the newest debian/changelog entry's maintainer" \
  "$(sed -n 's/^ -- \(.*>\)  .*$/\1/p' "$changelog" | head -1)" "$maintainer"

"$program" --help > help.txt 2>&1 || fail "--help failed"
grep -qxF "Report bugs at $bug_tracker" help.txt || fail "--help does not name $bug_tracker for bugs"
grep -qxF "Home page: $homepage" help.txt || fail "--help does not name the home page $homepage"

man_page=$source_dir/packaging/quaverbustermax.6
grep -qF "$bug_tracker" "$man_page" || fail "the manual page does not name $bug_tracker"
grep -qF "$homepage" "$man_page" || fail "the manual page does not name the home page $homepage"

# ---- the AppStream metadata the build made from it -----------------------------------------------
metainfo=$build/io.github.quaverbustermax.Quaverbustermax.metainfo.xml
if [ -f "$metainfo" ]; then
  same "the metainfo's homepage" "$(sed -n 's|.*<url type="homepage">\(.*\)</url>.*|\1|p' "$metainfo")" "$homepage"
  same "the metainfo's bug tracker" "$(sed -n 's|.*<url type="bugtracker">\(.*\)</url>.*|\1|p' "$metainfo")" "$bug_tracker"
  grep -q '@QBM_' "$metainfo" && fail "the metainfo keeps a placeholder: $(grep -o '@QBM_[A-Z_]*@' "$metainfo" | head -1)"
  # Each screenshot is a PNG of docs/screenshots, published under the home page, of the size the
  # metadata gives.
  shots=0
  while read -r width height url; do
    shots=$((shots + 1))
    name=${url#"${homepage}screenshots/"}
    if [ "$name" = "$url" ]; then
      fail "the screenshot $url is not under ${homepage}screenshots/"
      continue
    fi
    png=$source_dir/docs/screenshots/$name
    if [ ! -f "$png" ]; then
      fail "the screenshot $url is no file of docs/screenshots"
      continue
    fi
    header=$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')
    [ "$((16#${header:0:8}))x$((16#${header:8:8}))" = "${width}x$height" ] ||
      fail "docs/screenshots/$name is $((16#${header:0:8}))x$((16#${header:8:8})), the metainfo says ${width}x$height"
  done < <(sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">\(.*\)</image>.*|\1 \2 \3|p' "$metainfo")
  [ "$shots" -gt 0 ] || fail "the metainfo has no screenshots"
  grep -q '<screenshot type="default">' "$metainfo" || fail "the metainfo has no default screenshot"
  note "the metainfo's $shots screenshots are the PNGs of docs/screenshots, under $homepage"
else
  fail "the build made no $metainfo"
fi

# ---- the releases ------------------------------------------------------------------------------
# VERSION DATE lines, newest first, from each of the three.
sed -n 's/^## \([0-9][0-9.]*\) (\([0-9-]*\))$/\1 \2/p' "$source_dir/CHANGELOG.md" > releases.project
while read -r version date; do
  echo "$version $(date -u -d "$date" +%F)"
done < <(paste -d' ' \
  <(sed -n 's/^quaverbustermax (\([^)]*\)) .*/\1/p' "$changelog") \
  <(sed -n 's/^ -- .*>  \(.*\)$/\1/p' "$changelog")) > releases.debian
sed -n 's|.*<release version="\([^"]*\)" date="\([0-9-]*\)".*|\1 \2|p' \
  "$source_dir/packaging/io.github.quaverbustermax.Quaverbustermax.metainfo.xml.in" > releases.metainfo
if [ ! -s releases.project ]; then
  fail "CHANGELOG.md has no release heading '## VERSION (YYYY-MM-DD)'"
fi
for other in debian metainfo; do
  if ! cmp -s releases.project "releases.$other"; then
    echo "CHANGELOG.md's releases, then those of the $other file:"
    diff releases.project "releases.$other"
    fail "the releases of CHANGELOG.md and of the $other file differ"
  fi
done
newest=$(head -1 releases.project | cut -d' ' -f1)
same "the program's version" "$("$program" --version)" "quaverbustermax $newest"
same "CMake's project version" "$project_version" "$newest"
note "$(wc -l < releases.project) release(s), the newest $newest, alike in all three"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all project values agree with packaging/project.env"
