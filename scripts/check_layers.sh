#!/usr/bin/env bash
# The layer check: every include of the project's own headers names its
# folder from the repository root, and a folder includes only its own
# headers and those of the layers below it.
#
#   scripts/check_layers.sh [ROOT]
#
# The order is read from the block between "<!-- layers begin -->" and
# "<!-- layers end -->" in ROOT/docs/architecture.md: one layer a line,
# lowest first, the folders of a layer separated by blanks. Folders of one
# layer do not include each other. Prints one line per include against the
# order ("file:line: includes "x/y.h" (layer n) from layer m (folder)") or
# folder of C++ sources outside it, and ends with status 1 when there is
# one, 0 when there is none, 2 when the order cannot be read.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
doc=$root/docs/architecture.md

declare -A rank=()
layer=0
in_block=0
while IFS= read -r line; do
  case $line in
    '<!-- layers begin -->') in_block=1; continue ;;
    '<!-- layers end -->') in_block=0; continue ;;
  esac
  [[ $in_block == 1 && $line != '```'* && -n ${line// /} ]] || continue
  for folder in $line; do rank[$folder]=$layer; done
  layer=$((layer + 1))
done < "$doc" || { echo "check_layers: cannot read $doc" >&2; exit 2; }
if ((${#rank[@]} == 0)); then
  echo "check_layers: no layer order between the markers in $doc" >&2
  exit 2
fi

faults=0
# A folder of C++ sources needs a place in the order.
for dir in "$root"/*/; do
  folder=$(basename "$dir")
  [[ $folder == build* || -n ${rank[$folder]+set} ]] && continue
  if [[ -n $(find "$dir" \( -name '*.h' -o -name '*.cpp' \) -print -quit) ]]; then
    echo "$folder/: holds C++ sources but has no place in the layer order of $doc"
    faults=$((faults + 1))
  fi
done
for folder in "${!rank[@]}"; do
  [[ -d $root/$folder ]] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    number=${rest%%:*}
    [[ ${rest#*:} =~ \"([^\"]*)\" ]] && target=${BASH_REMATCH[1]}
    used=${target%%/*}
    where="${file#"$root"/}:$number"
    if [[ $target != */* || -z ${rank[$used]+set} ]]; then
      echo "$where: includes \"$target\", which does not name a folder of the layer order"
      faults=$((faults + 1))
    elif [[ $used != "$folder" ]] && ((rank[$used] >= rank[$folder])); then
      echo "$where: includes \"$target\" (layer ${rank[$used]}) from layer ${rank[$folder]} ($folder)"
      faults=$((faults + 1))
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
             "$root/$folder" || true)
done
((faults == 0)) || exit 1
