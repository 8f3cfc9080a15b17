#!/usr/bin/env bash
# The canvas scene on the OpenGL core device, headless through SDL's offscreen driver on Mesa's
# software rasteriser: the capture program (the player's start-up in its own process) gives the
# canvas renderers quads and screenshots frame 4. The later overlay quad covers the earlier one,
# the quad under the half-transparent canvas group is the 50 % blend, the camera canvas's quad is
# drawn by its camera, and everything around is the clear colour. Then the real player runs the
# canvas scene twice in batch mode: the game script's "SendWillRenderCanvases" handler prints one
# line per frame, the same lines in both runs.
#   player_canvas_picture.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME CAPTURE
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
capture=$5
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
cp "$capture" "$work/zelva_canvas_picture"
"$builder" "$work/zelva_canvas_picture_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --canvas-scene \
  >/dev/null || fail "the builder failed"
ZELVA_CANVAS_PICTURE="$work/canvas.png" timeout 120 "$work/zelva_canvas_picture" -no-dialogs -nolog -force-glcore \
  -screen-width 320 -screen-height 240 >"$work/out.txt" 2>&1
rc=$?
grep "^canvas picture:" "$work/out.txt"
grep -q "Shader error\|Failed to" "$work/out.txt" && fail "errors while rendering"
[ $rc -eq 0 ] || fail "canvas capture: exit code $rc, expected 0"

# The real player, twice in batch mode on the canvas scene: the script's handler of
# "willRenderCanvases" prints one line per frame (its first 60), the same in both runs.
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --canvas-scene \
  >/dev/null || fail "the builder failed (player data)"
for run in 1 2; do
  run_until_term "SampleCanvasReport: canvases will render, frame [0-9]*, call 60$" 0 "batch run $run" -batchmode -nolog
  [ $rc -eq 0 ] || fail "batch run $run: exit code $rc, expected 0"
  grep "^SampleCanvasReport:" "$work/out.txt" >"$work/canvas_lines_$run.txt"
done
lines=$(wc -l <"$work/canvas_lines_1.txt")
[ "$lines" -eq 60 ] || fail "batch run 1: $lines lines from the canvases' handler, expected 60"
grep -q "frame 1, call 1$" "$work/canvas_lines_1.txt" || fail "the first line is not frame 1's"
cmp -s "$work/canvas_lines_1.txt" "$work/canvas_lines_2.txt" || fail "the two batch runs printed different lines"
head -2 "$work/canvas_lines_1.txt"
echo "batch runs: $lines lines from the canvases' handler, the same in both runs"
