#!/usr/bin/env bash
# The test programs' precompiled header and the compiler cache (cmake/clang-test-compile): a
# clone builds its precompiled header and an object with it through a fresh cache, a second
# clone of the same layout does the same once the first is gone, and its object must still
# compile. Clang's precompiled header names its source by its absolute path, so a header taken
# from the cache would name the removed clone's folder and the second compile would fail.
# Also: objects that use the header still go through the cache.
#   clang_pch_cache.sh CLANG CCACHE
set -uo pipefail
launcher=$(cd "$(dirname "$0")/.." && pwd)/clang-test-compile
clang=$1
ccache=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

export CCACHE_DIR=$work/cache CCACHE_BASEDIR=$work CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
unset CCACHE_DISABLE CCACHE_RECACHE

# One clone (a folder and the strings its source lists), compiled as CMake writes the commands: from its build folder, the header stub and
# its empty source named by absolute path, with a dependency file.
build_clone() {
  local build=$work/$1/build
  mkdir -p "$build/pch"
  printf '#pragma GCC system_header\n#include <vector>\n#include <string>\n' >"$build/pch/cmake_pch.hxx"
  echo '/* generated */' >"$build/pch/cmake_pch.hxx.cxx"
  printf 'int Count() { std::vector<std::string> v{%s}; return int(v.size()); }\n' "$2" >"$work/$1/use.cpp"
  (cd "$build" &&
    "$launcher" "$clang" "$ccache" -- g++ -std=c++20 -Winvalid-pch -x c++-header -include "$build/pch/cmake_pch.hxx" \
      -MD -MT pch/cmake_pch.hxx.gch -MF pch/cmake_pch.hxx.gch.d -o pch/cmake_pch.hxx.gch -c "$build/pch/cmake_pch.hxx.cxx" &&
    "$launcher" "$clang" "$ccache" -- g++ -std=c++20 -Winvalid-pch -include "$build/pch/cmake_pch.hxx" \
      -MD -MT use.o -MF use.o.d -o use.o -c "$work/$1/use.cpp") >"$work/$1.log" 2>&1
}

build_clone first '"a"' || fail "the first clone did not compile: $(cat "$work/first.log")"
rm -rf "$work/first"
# Its object is one the cache has not seen, so the compiler reads the header it was given.
build_clone second '"a", "b"' || fail "the second clone did not compile once the first was gone: $(cat "$work/second.log")"
[ -s "$work/second/build/use.o" ] || fail "the second clone wrote no object"

# The object of a third compile in the same clone comes from the cache.
before=$("$ccache" --print-stats | awk -F'\t' '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { n += $2 } END { print n + 0 }')
(cd "$work/second/build" && rm -f use.o &&
  "$launcher" "$clang" "$ccache" -- g++ -std=c++20 -Winvalid-pch -include "$work/second/build/pch/cmake_pch.hxx" \
    -MD -MT use.o -MF use.o.d -o use.o -c "$work/second/use.cpp") >"$work/third.log" 2>&1 || fail "the repeated compile failed: $(cat "$work/third.log")"
after=$("$ccache" --print-stats | awk -F'\t' '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { n += $2 } END { print n + 0 }')
[ "$after" -gt "$before" ] || fail "an object compiled with the precompiled header did not come from the cache ($before hits, then $after)"

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "clang_pch_cache: a second clone compiles with its own precompiled header; objects still come from the cache"
