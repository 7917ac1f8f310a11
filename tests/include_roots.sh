#!/usr/bin/env bash
# The layers' include roots (cmake/layers.cmake) let a library include its own headers and those
# of what it links, and nothing else. Compiles a one-line file against a library's root for each
# case of the table: headers that must be found, and headers from above, from a peer or private
# to another library that must not be.
#
#   bash include_roots.sh CXX INCLUDE_ROOTS_DIR
set -u
cxx=$1
roots=$2

# library      header                      found?
cases="
qbm_pc         pc/machine.h                yes
qbm_pc         pc/private/machine_impl.h   yes
qbm_pc         game/play.h                 no
qbm_graphics   pc/services.h               yes
qbm_graphics   pc/private/machine_impl.h   no
qbm_graphics   textui/menus.h              no
qbm_textui     graphics/sprites.h          no
qbm_sound      graphics/sprites.h          yes
qbm_sound      data/tunes.h                no
qbm_stats      data/stats_screens.h        yes
qbm_stats      game/tables.h               no
qbm_game       stats/statistics.h          yes
qbm_game       help/help_viewer.h          no
qbm_help       game/play.h                 no
qbm_frame      game/play.h                 yes
qbm_frame      help/help_viewer.h          yes
qbm_frame      host/options.h              no
qbm_host       host/render/render.h        yes
qbm_host       frame/program.h             no
qbm_host       host/headless/script.h      no
qbm_headless   frame/program.h             yes
qbm_headless   host/sdl/keymap.h           no
qbm_report     stats/statistics.h          yes
qbm_report     game/play.h                 no
"

wrong=0
checked=0
while read -r library header expected; do
  [ -n "$library" ] || continue
  checked=$((checked + 1))
  if [ ! -d "$roots/$library" ]; then
    echo "$library: no include root in $roots"
    wrong=$((wrong + 1))
    continue
  fi
  # Not found is the compiler's own message (GCC: "No such file or directory", Clang: "file not
  # found"); any other failure is a fault of the case or of the header.
  if message=$(printf '#include "%s"\n' "$header" |
    "$cxx" -std=c++20 -fsyntax-only -I"$roots/$library" -x c++ - 2>&1); then
    found=yes
  elif grep -qE "$header.*(No such file or directory|file not found)" <<< "$message"; then
    found=no
  else
    echo "$library: \"$header\" fails to compile:"
    echo "$message" | head -5
    wrong=$((wrong + 1))
    continue
  fi
  if [ "$found" != "$expected" ]; then
    if [ "$expected" = yes ]; then
      echo "$library: \"$header\" should be found and is not"
    else
      echo "$library: \"$header\" should not be found and is"
    fi
    wrong=$((wrong + 1))
  fi
done <<< "$cases"

if [ "$wrong" -gt 0 ]; then
  echo "include_roots.sh: $wrong of $checked cases wrong"
  exit 1
fi
echo "include_roots.sh: all $checked cases as the layers say"
