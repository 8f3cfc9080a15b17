#!/usr/bin/env bash
# Tools/check-library-symbols on a small CMake project of static libraries, each group a case:
# a library calling up to one that links it, or across to one it does not link, is listed; calls
# down (directly or through another library), inside one archive, to the system's libraries, to
# a replaced global operator new or to an SDL function the window layer defines are not. The same
# project without the faulty calls passes, and a folder that is no build folder is refused.
set -uo pipefail
tools=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$1]: $2"; failures=$((failures + 1)); }

src=$work/src
mkdir -p "$src"
put() { printf '%s\n' "$2" >"$src/$1"; }
put CMakeLists.txt 'cmake_minimum_required(VERSION 3.16)
project(symbols CXX)
option(WITH_FAULTS "the faulty calls" ON)
if(WITH_FAULTS)
  add_compile_definitions(WITH_FAULTS)
endif()
add_library(zelva_up_low STATIC up_low.cpp)
add_library(zelva_up_high STATIC up_high.cpp)
target_link_libraries(zelva_up_high PUBLIC zelva_up_low)
add_library(zelva_base STATIC base.cpp)
add_library(zelva_mid STATIC mid.cpp)
target_link_libraries(zelva_mid PUBLIC zelva_base)
add_library(zelva_top STATIC top.cpp)
target_link_libraries(zelva_top PRIVATE zelva_mid)
add_library(zelva_side STATIC side.cpp)
target_link_libraries(zelva_side PUBLIC zelva_base)
add_library(zelva_pair STATIC pair_a.cpp pair_b.cpp)
add_library(zelva_alloc_user STATIC alloc_user.cpp)
add_library(zelva_allocator STATIC allocator.cpp)
target_link_libraries(zelva_allocator PUBLIC zelva_alloc_user)
add_library(zelva_platform_win32 STATIC window_layer.cpp)
add_library(zelva_sdl_user STATIC sdl_user.cpp)
add_library(zelva_layer_user STATIC layer_user.cpp)'
put up_low.cpp 'int UpHigh();
int UpLow()
{
#ifdef WITH_FAULTS
    return UpHigh() + 1;
#else
    return 1;
#endif
}'
put up_high.cpp 'int UpLow();
int UpHigh() { return UpLow() * 2; }'
put base.cpp '#include <cstring>
int Base(const char* s) { return int(std::strlen(s)); }'
put mid.cpp 'int Base(const char* s);
int Mid() { return Base("mid"); }'
put top.cpp 'int Base(const char* s);
int Mid();
int Top() { return Mid() + Base("top"); }'
put side.cpp 'int Mid();
int Base(const char* s);
int Side()
{
#ifdef WITH_FAULTS
    return Mid() + Base("side");
#else
    return Base("side");
#endif
}'
put pair_a.cpp 'int PairB();
int PairA() { return PairB() + 1; }'
put pair_b.cpp 'int PairB() { return 2; }'
put alloc_user.cpp 'int* MakeInt() { return new int(3); }
void FreeInt(int* p) { delete p; }'
put allocator.cpp '#include <cstdlib>
#include <new>
void* operator new(std::size_t size) { if (void* p = std::malloc(size ? size : 1)) return p; throw std::bad_alloc(); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }'
# The window layer defines SDL functions in SDL2's stead; a library calling them without the layer
# links SDL2 itself. Another of the layer's functions called that way is still an upward call.
put window_layer.cpp 'extern "C" int SDL_StandIn() { return 4; }
int LayerOwn() { return 5; }'
put sdl_user.cpp 'extern "C" int SDL_StandIn();
int SdlUser() { return SDL_StandIn(); }'
put layer_user.cpp 'int LayerOwn();
int LayerUser()
{
#ifdef WITH_FAULTS
    return LayerOwn();
#else
    return 5;
#endif
}'

build() {
  cmake -S "$src" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release "${@:2}" >"$work/configure.log" 2>&1 &&
    cmake --build "$1" >"$work/build.log" 2>&1
}

if ! build "$work/faulty" -DWITH_FAULTS=ON; then
  cat "$work/configure.log" "$work/build.log"
  echo "the small project did not build"
  exit 1
fi
out=$("$tools/check-library-symbols" "$work/faulty" 2>&1)
code=$?
[ $code -eq 1 ] || fail "faulty project" "exit code $code, expected 1: $out"

# name | line the check prints for the case, or the library that must not appear
rows=(
  "call up to a library that links this one|listed|zelva_up_low -> zelva_up_high: UpHigh()"
  "call across to a library not linked|listed|zelva_side -> zelva_mid: Mid()"
  "call down to a linked library|absent|zelva_up_high ->"
  "call down through another library|absent|zelva_top ->"
  "call to the system's library|absent|zelva_base ->"
  "call inside one archive|absent|zelva_pair ->"
  "global operator new replaced above|absent|zelva_alloc_user ->"
  "SDL function the window layer defines in SDL2's stead|absent|zelva_sdl_user ->"
  "the window layer's own function, not linked|listed|zelva_layer_user -> zelva_platform_win32: LayerOwn()"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name kind line <<<"$row"
  if [ "$kind" = listed ]; then
    grep -qxF -- "$line" <<<"$out" || fail "$name" "no line \"$line\" in: $out"
  else
    if grep -qF -- "$line" <<<"$out"; then fail "$name" "listed: $out"; fi
  fi
done

if ! build "$work/sound" -DWITH_FAULTS=OFF; then
  cat "$work/configure.log" "$work/build.log"
  echo "the small project without faults did not build"
  exit 1
fi
out=$("$tools/check-library-symbols" "$work/sound" 2>&1)
[ $? -eq 0 ] || fail "project without faulty calls" "not passed: $out"

mkdir -p "$work/plain"
"$tools/check-library-symbols" "$work/plain" >/dev/null 2>&1
code=$?
[ $code -eq 2 ] || fail "no build folder" "exit code $code, expected 2"

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "check-library-symbols: all cases passed"
