#!/usr/bin/env bash
# The GUI scene in two windowed runs of the real player on the OpenGL core device, headless
# through SDL's offscreen driver: two behaviours with OnGUI print every call (frame, event type,
# name): a layout pass (8) in list order, then the repaint (7) back to front, each frame; the one
# that raises at frame 3 has its exception logged for both passes and both print again at
# frame 4. A third script prints at frame 1 the line height of a font made from "DejaVu Sans" and
# of its font asset (line spacing 18.9: 18), a text generator's counts for "Hello", its records
# copied into lists (a larger backing array is kept) and arrays, and what a null result list and
# a disposed generator raise; it quits at frame 5. Both runs print the same.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --gui-scene >/dev/null ||
  fail "the builder failed"

expected=""
for frame in 1 2 3 4 5; do
  expected+="SampleGUI: frame $frame type 8 Sample GUI A
SampleGUI: frame $frame type 8 Sample GUI B
"
  [ $frame -eq 3 ] && expected+="InvalidOperationException: SampleGUI: thrown by Sample GUI B at frame 3
"
  expected+="SampleGUI: frame $frame type 7 Sample GUI B
"
  [ $frame -eq 3 ] && expected+="InvalidOperationException: SampleGUI: thrown by Sample GUI B at frame 3
"
  expected+="SampleGUI: frame $frame type 7 Sample GUI A
"
done
expected+="SampleGUIReport: frame 1 lineHeight 18 populated True characters 6 lines 1
SampleGUIReport: asset font lineHeight 18
SampleGUIReport: characters list capacity 100 count 6, lines list count 1 height 19, arrays 24 6
SampleGUIReport: null list raised The results list cannot be null
SampleGUIReport: disposed generator raised GetRef
SampleGUIReport: quit at frame 5"

transcripts=()
for run in 1 2; do
  : >"$work/out.txt"
  (cd "$work" && timeout 60 ./zelva_runner -no-dialogs -nolog >"$work/out.txt" 2>&1)
  rc=$?
  [ $rc -eq 0 ] || fail "run $run: exit code $rc"
  grep -qx "Message loop ended after 5 frames; the quit was accepted." "$work/out.txt" ||
    fail "run $run: the player did not quit after 5 frames"
  lines=$( (grep -E "^SampleGUI: |^InvalidOperationException: SampleGUI" "$work/out.txt"; grep "^SampleGUIReport: " "$work/out.txt"))
  [ "$lines" = "$expected" ] || fail "run $run: the GUI lines differ:
$lines"
  grep -q "GUI Error\|GUIClip" "$work/out.txt" && fail "run $run: a clip stack error was logged"
  transcripts+=("$lines")
done
[ "${transcripts[0]}" = "${transcripts[1]}" ] || fail "the two runs differ"
echo "player GUI runs: ok"
