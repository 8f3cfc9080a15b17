#!/usr/bin/env bash
# The batching scene on the OpenGL core device, headless through SDL's offscreen driver on
# Mesa's software rasteriser. 1. The real player runs the scene ("--batching-scene": a row of
# small cubes drawn with the sample quad's material) and ends with exit code 0 on SIGTERM.
# 2. The capture program (the player's start-up in its own process) screenshots the scene with
# dynamic batching on and off: the same picture, and fewer device draw calls for the same
# meshes with batching on.
#   player_batching_picture.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME CAPTURE
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
capture=$5
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
arguments=(-no-dialogs -nolog -force-glcore -screen-width 320 -screen-height 240)

cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --batching-scene \
  >/dev/null || fail "the builder failed"
run_until_term "^SamplePlayer: Update 1$" 1 player "${arguments[@]}"
[ $rc -eq 0 ] || fail "player: exit code $rc, expected 0"
grep -q "Shader error\|Failed to" "$work/out.txt" && fail "player: errors while rendering"
echo "player: batching scene rendered, exit code 0"

cp "$capture" "$work/zelva_batching_picture"
cp -r "$work/zelva_runner_Data" "$work/zelva_batching_picture_Data"
ZELVA_BATCHING_PICTURE="$work/batching.png" timeout 120 "$work/zelva_batching_picture" "${arguments[@]}" \
  >"$work/out.txt" 2>&1
rc=$?
grep "^batching picture:" "$work/out.txt"
[ $rc -eq 0 ] || fail "batching capture: exit code $rc, expected 0"
echo "PASS"
