#!/usr/bin/env bash
# Every #include under src/ goes down the layers, or stays in its own folder. Names each one that
# goes up or sideways, by file and line, and fails. The layers, from the machine up (folders on one
# line are peers: neither includes the other):
#
#   1  pc                   the virtual PC
#   2  graphics textui
#   3  sound
#   4  data
#   5  stats
#   6  game help
#   7  frame
#   8  host                 the parts every host shares (src/host, host/render, host/audio)
#   9  headless sdl web     the hosts (src/host/headless, host/sdl, host/web), and the second
#      report               modes of the program beside them (src/report)
#  10  main                 src/main.cpp
#
# SDL's headers belong to host/sdl alone and libpng's to host/headless.
#
# Every build runs it (the target layers_includes, whenever a file under src/ changes), and so
# does the test layers.includes.
#
#   bash check_includes.sh SRC_DIR
set -u
src=$(realpath "$1")

# The unit a path under src/ belongs to (its folder, or the group of shared host parts), or
# nothing when it lies in no layer.
unit_of() {
  case $1 in
    pc/*) echo pc ;;
    graphics/* | textui/* | sound/* | data/* | stats/* | game/* | help/* | frame/*) echo "${1%%/*}" ;;
    host/headless/*) echo headless ;;
    host/sdl/*) echo sdl ;;
    host/web/*) echo web ;;
    report/*) echo report ;;
    host/render/* | host/audio/*) echo host ;;
    host/*/*) ;;
    host/*) echo host ;;
    main.cpp) echo main ;;
  esac
}

layer_of() {
  case $1 in
    pc) echo 1 ;;
    graphics | textui) echo 2 ;;
    sound) echo 3 ;;
    data) echo 4 ;;
    stats) echo 5 ;;
    game | help) echo 6 ;;
    frame) echo 7 ;;
    host) echo 8 ;;
    headless | sdl | web | report) echo 9 ;;
    main) echo 10 ;;
  esac
}

problems=0
report() {
  echo "$1"
  problems=$((problems + 1))
}

files=0
includes=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  files=$((files + 1))
  unit=$(unit_of "$rel")
  if [ -z "$unit" ]; then
    report "src/$rel: lies in no layer (add its folder to tests/check_includes.sh)"
    continue
  fi
  layer=$(layer_of "$unit")
  while IFS=: read -r line text; do
    # The name between the quotes or the angle brackets.
    name=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]*)[">].*/\1/' <<< "$text")
    case $text in
      *'<'*)
        case $name in
          SDL*) [ "$unit" = sdl ] || report "src/$rel:$line: includes <$name>: SDL belongs to host/sdl alone" ;;
          png.h) [ "$unit" = headless ] || report "src/$rel:$line: includes <png.h>: libpng belongs to host/headless alone" ;;
        esac
        continue
        ;;
    esac
    includes=$((includes + 1))
    # A quoted name is looked up beside the file first, then from src/.
    if [ -e "$(dirname "$file")/$name" ]; then
      target=$(realpath -m "$(dirname "$file")/$name")
    else
      target=$(realpath -m "$src/$name")
    fi
    case $target in
      "$src"/*) ;;
      *) continue ;; # outside src/: generated or built-in data, in no layer
    esac
    target_rel=${target#"$src"/}
    target_unit=$(unit_of "$target_rel")
    if [ -z "$target_unit" ]; then
      report "src/$rel:$line: includes \"$name\", which lies in no layer"
      continue
    fi
    [ "$target_unit" = "$unit" ] && continue
    target_layer=$(layer_of "$target_unit")
    if [ "$target_layer" -gt "$layer" ]; then
      report "src/$rel:$line: includes \"$name\": $unit (layer $layer) may not include $target_unit (layer $target_layer), which lies above it"
    elif [ "$target_layer" -eq "$layer" ]; then
      report "src/$rel:$line: includes \"$name\": $unit and $target_unit are peers (layer $layer); neither includes the other"
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [ "$problems" -gt 0 ]; then
  echo "check_includes.sh: $problems against the layers ($files files, $includes quoted includes)"
  exit 1
fi
echo "check_includes.sh: $files files, $includes quoted includes, all going down the layers"
