#!/usr/bin/env bash
# A machine whose GL libraries are missing or broken, made with a folder first on the library
# path that holds a damaged copy of one of them: the windowed player says once which library
# is at fault, why, and Debian's package that holds it, that the OpenGL devices are off, and
# once that the Direct3D device it falls back to draws nothing; it plays on and ends with exit
# code 0 on SIGTERM, without a signal or a crash report. A library of another architecture on
# the path is passed over by the loader, which takes the system's: the OpenGL device runs. The
# Theora decoder and the polygon tessellator, opened when a game first plays a movie or makes a
# polygon collider, say the same and that their feature is off (a batch run).
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -60 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
export XDG_DATA_HOME="$work/userdata"
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"
glew=$(ldconfig -p | sed -n 's/^\s*libGLEW\.so\.2\.2 (libc6,x86-64) => //p' | head -1)
[ -f "$glew" ] || fail "the test needs the system's libGLEW.so.2.2 (Debian's libglew2.2)"
libs="$work/libs"
d3d="^Direct3D 11: this player's Direct3D devices check what they are given but draw nothing, so the window stays empty (the OpenGL device could not be made: see above)$"

# name | file put first on the library path | how it is made | the line expected once
rows=(
  "empty GLEW|libGLEW.so.2.2|empty|^OpenGL: cannot load the OpenGL library: the library libGLEW.so.2.2 at $libs/libGLEW.so.2.2 is damaged or not a library of this machine (file too short: 0 bytes): install Debian's package libglew2.2 again; the OpenGL devices are off$"
  "GLEW cut short|libGLEW.so.2.2|truncated|^OpenGL: cannot load the OpenGL library: the library libGLEW.so.2.2 at $libs/libGLEW.so.2.2 is damaged or not a library of this machine (file cut short: 65536 bytes of at least [0-9]*): install Debian's package libglew2.2 again; the OpenGL devices are off$"
  "empty EGL|libEGL.so.1|empty|^OpenGL: no OpenGL surface can be made (.*): the library libEGL.so.1 is missing or cannot be loaded: install Debian's package libegl1; the OpenGL devices are off$"
  "GLEW of another architecture|libGLEW.so.2.2|32-bit|"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name file how expected <<<"$row"
  rm -rf "$libs" "$XDG_CONFIG_HOME" "$data"/Crash_*
  mkdir -p "$libs"
  case "$how" in
    empty) : >"$libs/$file" ;;
    truncated) head -c 65536 "$glew" >"$libs/$file" ;;
    32-bit) cp "$glew" "$libs/$file" && printf '\001' | dd of="$libs/$file" bs=1 seek=4 conv=notrunc status=none ;;
  esac
  run_prefix=(env LD_LIBRARY_PATH="$libs")
  run_until_term "^SamplePlayer: Update 1$" 0.5 "$name" -no-dialogs -nolog
  out=$(cat "$work/out.txt")
  [ $rc -eq 0 ] || fail "$name: exit code $rc, expected 0"
  grep -q "Crash!!!" <<<"$out" && fail "$name: the player crashed"
  ls -d "$data"/Crash_* >/dev/null 2>&1 && fail "$name: a crash folder was written"
  if [ -n "$expected" ]; then
    [ "$(grep -c "$expected" <<<"$out")" -eq 1 ] || fail "$name: not one line naming the library and its package"
    [ "$(grep -c "$d3d" <<<"$out")" -eq 1 ] || fail "$name: not one line saying the Direct3D device draws nothing"
    grep "$expected" <<<"$out"
  else
    grep -q "^Renderer: " <<<"$out" || fail "$name: the OpenGL device did not run on the system's library"
    grep -q "OpenGL devices are off" <<<"$out" && fail "$name: the OpenGL devices were turned off"
  fi
  echo "$name: ok"
done

# The libraries the movie decoder and the polygon tessellator open when a game first needs
# them: a game playing a movie and making 2D polygon colliders, in batch mode.
rm -rf "$data" "$libs" "$XDG_CONFIG_HOME"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --movie-scene --joints-2d-scene >/dev/null ||
  fail "the builder failed (movie and 2D joints)"
mkdir -p "$libs"
: >"$libs/libtheora.so.0"
: >"$libs/libGLU.so.1"
run_prefix=(env LD_LIBRARY_PATH="$libs")
theora="^Movies cannot be played: the Theora decoder could not be loaded: the library libtheora.so.0 at $libs/libtheora.so.0 is damaged or not a library of this machine (file too short: 0 bytes): install Debian's package libtheora0 again; movie playback is off$"
glu="^Cannot load the polygon tessellator: the library libGLU.so.1 at $libs/libGLU.so.1 is damaged or not a library of this machine (file too short: 0 bytes): install Debian's package libglu1-mesa again; polygon tessellation is off$"
ready_log=/dev/null run_until_term "polygon tessellation is off" 1 "empty Theora and GLU" -batchmode -nolog
[ $rc -eq 0 ] || fail "empty Theora and GLU: exit code $rc, expected 0"
grep -q "Crash!!!" "$work/out.txt" && fail "empty Theora and GLU: the player crashed"
[ "$(grep -c "$theora" "$work/out.txt")" -eq 1 ] || fail "empty Theora: not one line naming the library and its package"
[ "$(grep -c "$glu" "$work/out.txt")" -eq 1 ] || fail "empty GLU: not one line naming the library and its package"
echo "empty Theora and GLU: ok"
run_prefix=()
echo "missing and damaged libraries: ok"
