#!/usr/bin/env bash
# Windowed runs of the real player over the sample data folder on the legacy desktop OpenGL
# device ("-force-opengl"): once headless through SDL's offscreen driver (EGL on Mesa's
# llvmpipe) and, when xvfb-run is installed, once on a virtual X display (GLX). Each prints
# the "OpenGL:" block with the driver's version, renderer and vendor, runs frames and ends
# with exit code 0 on SIGTERM after one clean-up.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
# Mesa's software rasteriser, whatever GPU the machine has.
export LIBGL_ALWAYS_SOFTWARE=1
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"

check_opengl_run() {
  local name=$1
  out=$(cat "$work/out.txt")
  [ $rc -eq 0 ] || fail "$name: exit code $rc, expected 0"
  grep -qx "Forcing GfxDevice: OpenGL" <<<"$out" || fail "$name: no forcing line"
  grep -qx "OpenGL:" <<<"$out" || fail "$name: no \"OpenGL:\" block"
  grep -qE "^    Version:  OpenGL [0-9]+\.[0-9] \[[0-9]+\.[0-9].*Mesa.*\]$" <<<"$out" ||
    fail "$name: no version line with the driver's GL_VERSION"
  grep -q "^    Renderer: llvmpipe" <<<"$out" || fail "$name: no llvmpipe renderer line"
  grep -q "^    Vendor:   " <<<"$out" || fail "$name: no vendor line"
  frames=$(sed -n 's/^Message loop ended after \([0-9]*\) frames; the quit was accepted\.$/\1/p' <<<"$out")
  [ -n "$frames" ] && [ "$frames" -gt 0 ] || fail "$name: no frame ran or the quit was not accepted"
  [ "$(grep -c "^Player clean-up done\.$" <<<"$out")" -eq 1 ] || fail "$name: clean-up not once"
  echo "windowed $name: ok ($frames frames)"
}

SDL_VIDEODRIVER=offscreen run_until_term "^SamplePlayer: Update 1$" 1 offscreen -no-dialogs -nolog -force-opengl
check_opengl_run offscreen

if command -v xvfb-run >/dev/null; then
  # Under a virtual X display (xvfb-run -a takes a free display number) SDL uses its X11
  # driver and the context comes through GLX. The player runs as a child of the inner shell,
  # which sends it SIGTERM once it runs frames and hands back its exit code.
  # The offscreen run's output goes first, so that its lines are not taken for this run's. The
  # wait for the first frame is the shared one (a minute): a busy machine, or the thread
  # checker's build, takes well over the twenty seconds this wait once had.
  : >"$work/out.txt"
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    env -u SDL_VIDEODRIVER "$1/zelva_runner" -no-dialogs -nolog -force-opengl >"$1/out.txt" 2>&1 &
    player=$!
    for _ in $(seq "$2"); do
      grep -q "^SamplePlayer: Update 1$" "$1/out.txt" 2>/dev/null && break
      kill -0 $player 2>/dev/null || break
      sleep 0.1
    done
    sleep 1
    kill -0 $player 2>/dev/null || exit 99
    kill -TERM $player
    wait $player
  ' xvfb "$work" "$wait_steps"
  rc=$?
  [ $rc -ne 99 ] || fail "xvfb: the player ended before the quit request"
  check_opengl_run xvfb
fi
echo "player legacy OpenGL runs: ok"
