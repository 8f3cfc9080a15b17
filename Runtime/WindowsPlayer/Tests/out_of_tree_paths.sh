#!/usr/bin/env bash
# A build folder outside the clone (cmake -S . -B ../out, with Ninja and with Makefiles) names
# neither the clone's nor its own folder in what it compiles: one engine source that logs (so
# its object holds the source's name) is compiled there through the project's own compile
# command, compiler cache included, and its object is searched for both paths. Building the
# whole player in a second folder would cost CI minutes; this object takes the same flags.
#   out_of_tree_paths.sh SOURCE_FOLDER
set -uo pipefail
source_folder=$(cd "$1" && pwd)
fail() { echo "FAIL: $*"; exit 1; }
# Beside the clone's parent is outside the clone for any clone: the test's own TMPDIR is, as
# long as it does not lie inside the clone (the suite's lies in the build folder, which may).
base=${TMPDIR:-/tmp}
case "$(cd "$base" && pwd)/" in
  "$source_folder"/*) base=/tmp ;;
esac
work=$(mktemp -d "$base/zelva-out-of-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
object=Runtime/SceneLoading/CMakeFiles/zelva_SceneLoading.dir/ResourceManager.cpp.o

for generator in Ninja "Unix Makefiles"; do
  out="$work/out-${generator// /-}"
  cmake -S "$source_folder" -B "$out" -G "$generator" -DZELVA_TESTS=OFF -DZELVA_BENCHMARKS=OFF >"$work/configure.log" 2>&1 ||
    { tail -20 "$work/configure.log"; fail "$generator: the configuration outside the clone failed"; }
  if [ "$generator" = Ninja ]; then
    cmake --build "$out" --target "$object" >"$work/build.log" 2>&1
  else
    make -C "$out/Runtime/SceneLoading" "ResourceManager.cpp.o" >"$work/build.log" 2>&1
  fi
  [ $? -eq 0 ] && [ -f "$out/$object" ] || { tail -20 "$work/build.log"; fail "$generator: the source did not compile"; }
  grep -a -q "Runtime/SceneLoading/ResourceManager.cpp" "$out/$object" ||
    fail "$generator: the object names no source file: the search below would find nothing"
  for folder in "$source_folder" "$out"; do
    found=$(grep -a -o -F "$folder" "$out/$object" | wc -l)
    [ "$found" -eq 0 ] ||
      fail "$generator: the object holds $found paths of $folder, e.g. $(strings "$out/$object" | grep -F "$folder" | head -2 | tr '\n' ' ')"
  done
  # Relative spellings that climb out of the build folder into the clone ("../../<clone>/...").
  climbing=$(strings "$out/$object" | grep -E '(^|/)\.\./.*Runtime/SceneLoading/' | head -2)
  [ -z "$climbing" ] || fail "$generator: the object names the source through the folders above: $climbing"
  echo "$generator build outside the clone: ok ($(strings "$out/$object" | grep -m1 -E '^(\./)?Runtime/SceneLoading/ResourceManager\.cpp$'))"
done
