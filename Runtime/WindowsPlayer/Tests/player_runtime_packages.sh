#!/usr/bin/env bash
# README's "Shipping a game" lists the Debian packages a shipped player needs as
# Tools/runtime-packages makes the list from the player and its runtime layer: the test fails
# when the two differ (a library linked or opened by name added or dropped without the README).
#   player_runtime_packages.sh PLAYER RUNTIME_LAYER SOURCE_FOLDER
set -uo pipefail
player=$1
layer=$2
source=$3
listed=$("$source/Tools/runtime-packages" "$player" "$layer") || { echo "FAIL: Tools/runtime-packages failed"; exit 1; }
[ -n "$listed" ] || { echo "FAIL: Tools/runtime-packages listed nothing"; exit 1; }
# The section, its lines joined, and the first code span after the tool's command.
section=$(sed -n '/^## Shipping a game$/,/^## /p' "$source/README.md" | tr '\n' ' ' | tr -s ' ')
readme=$(sed -n 's/.*Tools\/runtime-packages build\/bin\/zelva_runner build\/lib\/libmono.so` lists them from the binaries: `\([^`]*\)`.*/\1/p' <<<"$section")
[ -n "$readme" ] || { echo "FAIL: README's \"Shipping a game\" holds no list after the Tools/runtime-packages command"; exit 1; }
if [ "$readme" != "$listed" ]; then
  echo "FAIL: README's runtime packages differ from what the binaries need (Tools/runtime-packages):"
  diff <(tr ' ' '\n' <<<"$readme") <(tr ' ' '\n' <<<"$listed") | sed -n 's/^</  only in README: /p; s/^>/  only in the binaries: /p'
  echo "  the list to put into README: $listed"
  exit 1
fi
echo "README's runtime packages match the binaries: $listed"
