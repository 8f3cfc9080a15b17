#!/usr/bin/env bash
# The GUI text scene on the OpenGL core device, headless through SDL's offscreen driver on Mesa's
# software rasteriser: the capture program (the player's start-up in its own process)
# screenshots it; the GUI texture's rectangle holds its colour, the pixel-correct GUI text "GUI"
# is centred on the centre pixel and everything else is the clear colour. Then the real player
# runs the scene twice in batch mode: the game script prints what the GUI text's script members
# answer and its screen rectangle, the same lines in both runs.
#   player_gui_text_picture.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME CAPTURE
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
capture=$5
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
cp "$capture" "$work/zelva_gui_text_picture"
"$builder" "$work/zelva_gui_text_picture_Data" --engine-assembly "$engine" --mono-runtime "$monolib" \
  --gui-text-scene >/dev/null || fail "the builder failed"
ZELVA_GUI_TEXT_PICTURE="$work/gui_text.png" timeout 120 "$work/zelva_gui_text_picture" -no-dialogs -nolog \
  -force-glcore -screen-width 320 -screen-height 240 >"$work/out.txt" 2>&1
rc=$?
grep "^GUI text picture:" "$work/out.txt"
grep -q "Shader error\|Failed to\|Couldn't load default font" "$work/out.txt" && fail "errors while rendering"
[ $rc -eq 0 ] || fail "GUI text capture: exit code $rc, expected 0"

# The real player, twice in batch mode: the script's lines, the same in both runs.
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --gui-text-scene \
  >/dev/null || fail "the builder failed (player data)"
for run in 1 2; do
  run_until_term "SampleGUIText: screen" 0 "batch run $run" -batchmode -nolog -screen-width 320 -screen-height 240
  [ $rc -eq 0 ] || fail "batch run $run: exit code $rc, expected 0"
  grep "^SampleGUIText:" "$work/out.txt" >"$work/gui_text_lines_$run.txt"
done
cat "$work/gui_text_lines_1.txt"
expect() { grep -qF "$1" "$work/gui_text_lines_1.txt" || fail "missing: $1"; }
expect 'SampleGUIText: text "GUI" anchor MiddleCenter alignment Left font Arial'
expect "SampleGUIText: pixelOffset 3 -2 color 1 0.502 0 1 back 1"
expect "same twice True"
[ "$(wc -l <"$work/gui_text_lines_1.txt")" -eq 4 ] || fail "batch run 1: expected 4 lines from the script"
cmp -s "$work/gui_text_lines_1.txt" "$work/gui_text_lines_2.txt" || fail "the two batch runs printed different lines"
echo "batch runs: the same lines in both runs"
