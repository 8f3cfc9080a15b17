#!/usr/bin/env bash
# Every device the player can be forced to, windowed over SDL's offscreen driver, runs a game
# that draws through every path a game reaches: OnGUI controls (the GUI draw queue), a canvas,
# particles, a line and a trail, a sprite and dynamically batched cubes (the built-in check,
# features and batching scenes in one data folder). Each run reaches the scene's screenshot,
# runs frames after it and on SIGTERM ends with exit code 0, no signal and no crash report. The
# Direct3D devices run behind the threaded device client (their default) and, for Direct3D 11,
# single-threaded and direct too; batch mode keeps the null device.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -80 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
export XDG_DATA_HOME="$work/userdata"
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" \
  --builtin-check-scene --features-scene --batching-scene >/dev/null || fail "the builder failed"

# name | the player's arguments | the device line the start prints
rows=(
  "OpenGL core|-force-glcore|Forcing GfxDevice: OpenGL Core"
  "OpenGL core 3.2|-force-glcore32|Forcing GfxDevice: OpenGL Core"
  "OpenGL ES 2|-force-gles20|Forcing GfxDevice: OpenGL ES 2"
  "OpenGL ES 3|-force-gles30|Forcing GfxDevice: OpenGL ES 3"
  "legacy OpenGL|-force-opengl|Forcing GfxDevice: OpenGL"
  "Direct3D 9|-force-d3d9|Forcing GfxDevice: Direct3D 9"
  "Direct3D 11|-force-d3d11|Forcing GfxDevice: Direct3D 11"
  "Direct3D 12|-force-d3d12|Forcing GfxDevice: Direct3D 12"
  "Direct3D 11, one thread|-force-d3d11 -force-gfx-st|Forcing GfxDevice: Direct3D 11"
  "Direct3D 11, direct|-force-d3d11 -force-gfx-direct|Forcing GfxDevice: Direct3D 11"
  "batch mode|-batchmode|Forcing GfxDevice: Null"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name options device <<<"$row"
  rm -rf "$XDG_CONFIG_HOME" "$data"/Crash_* "$data/builtins.png"
  # shellcheck disable=SC2086 # the options are words
  run_until_term "^captured$" 1 "$name" -no-dialogs -nolog -screen-width 320 -screen-height 240 $options
  out=$(cat "$work/out.txt")
  [ $rc -eq 0 ] || fail "$name: exit code $rc, expected 0"
  grep -qx "$device" <<<"$out" || fail "$name: not on the forced device (\"$device\")"
  grep -q "Crash!!!" <<<"$out" && fail "$name: the player crashed"
  ls -d "$data"/Crash_* >/dev/null 2>&1 && fail "$name: a crash folder was written"
  grep -qx "captured" <<<"$out" || fail "$name: the scene's screenshot was never taken"
  frames=$(sed -n 's/^Message loop ended after \([0-9]*\) frames; the quit was accepted\.$/\1/p' <<<"$out")
  [ -n "$frames" ] && [ "$frames" -gt 5 ] || fail "$name: no frames ran after the screenshot"
  [ "$(grep -c "^Player clean-up done\.$" <<<"$out")" -eq 1 ] || fail "$name: clean-up not once"
  echo "$name: ok ($frames frames)"
done
echo "every device draws the GUI, canvas, particles, lines and batches: ok"
