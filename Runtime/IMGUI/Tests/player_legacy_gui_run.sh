#!/usr/bin/env bash
# The legacy GUI scene in two windowed runs of the real player (OnGUI runs only windowed),
# headless through SDL's offscreen driver: a script on a RectTransform prints its transform's
# type and the rectangle of its child rect transform as it sets the child's anchors, size
# delta, pivot and anchored position (a move within the setters' tolerance is ignored), then
# at its first OnGUI what the style and state classes answer (offset add and remove,
# a new style's flags, a null font, a null record's exception, a fresh and a used event, an
# empty tooltip, two permanent control IDs, the cursor flash speed for the 530 ms caret blink
# time, a pop on the empty queue), a group's clip conversions and the GUI matrix, two windows
# with their layout rectangles after a move and their bounds, a style's size for an image with
# padding, a clipboard round trip of a non-ASCII text; the window's function runs in the same
# layout pass; at the first repaint a label and a button over the whole screen set their
# tooltips, and a label with a red background at (20, 200), 40 x 50, is the only red in the
# screenshot "legacy_gui.png"; a green label, a blue button and a magenta toggle put their text
# inside their rectangles only; in a clip group at (300, 30), 60 x 30, a yellow text much wider
# than the group is cut at its edges, and in one at (300, 110), 60 x 30, a cyan background larger
# than the group fills exactly the group (the builder writes stand-ins of the GUI's clip and
# clip-text shaders for this scene); the orange 8 x 8 software cursor the script set with its hot
# spot at (2, 3) covers exactly its rectangle at the mouse, as far as it lies on the screen, at
# half opacity (the GUI texture colour 0.5). It quits at frame 3. Both runs print the same.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --legacy-gui-scene >/dev/null ||
  fail "the builder failed"

expected="SampleLegacyGUI: transform RectTransform
SampleLegacyGUI: stretched rect -50 -15 100 30 anchors 0 0 1 1 size delta -20 -10
SampleLegacyGUI: pivot 0 1 rect 0 -30 100 30 local -60 20
SampleLegacyGUI: anchored 5 -4 local -55 16 after a move within the tolerance 5 -4
SampleLegacyGUI: offset add 8 16 105 59 remove 10 20 100 50
SampleLegacyGUI: new style richText True stretchWidth True stretchHeight False wordWrap False fontSize 0
SampleLegacyGUI: font after null null
SampleLegacyGUI: null record raised NullReferenceException GetRef
SampleLegacyGUI: fresh commandName []
SampleLegacyGUI: used rawType 12 type 12
SampleLegacyGUI: empty tooltip reads null
SampleLegacyGUI: permanent IDs differ by 1
SampleLegacyGUI: cursor flash speed 1.88679242
SampleLegacyGUI: pop on empty queue False button 3 rawType 11
SampleLegacyGUI: current event type 8
SampleLegacyGUI: clip unclip 15 25 clip 5 5 10 10 top 10 20 200 100 visible 0 0 200 100
SampleLegacyGUI: matrix identity True doubled unclip 10 10 back True
SampleLegacyGUI: window 30 40 120 60 layout 30 40 120 60 none 0 0 0 0 modal False
SampleLegacyGUI: moved 50 60 120 60 bounds 0 10 170 110
SampleLegacyGUI: measured size 23 11 height 11 widths 23 23
SampleLegacyGUI: copy buffer [zelva copy \\u00e9]
SampleLegacyGUI: window function 7 event 8
SampleLegacyGUI: mouse 0 480 screen 640 480
SampleLegacyGUI: repaint drew label [label tip] button [button tip] pressed False
SampleLegacyGUI: quit at frame 3"

transcripts=()
for run in 1 2; do
  : >"$work/out.txt"
  (cd "$work" && timeout 60 ./zelva_runner -no-dialogs -nolog >"$work/out.txt" 2>&1)
  rc=$?
  [ $rc -eq 0 ] || fail "run $run: exit code $rc"
  lines=$(grep "^SampleLegacyGUI: " "$work/out.txt")
  [ "$lines" = "$expected" ] || fail "run $run: the lines differ:
$lines"
  # Each colour of the screenshot: how many pixels show it and their x and y ranges (image
  # rows from the top). Text is anti-aliased over the dark background, so a text colour is a
  # direction away from the background rather than one value.
  shot="$work/zelva_runner_Data/legacy_gui.png"
  [ -f "$shot" ] || fail "run $run: no screenshot"
  mouse=$(echo "$lines" | sed -n 's/^SampleLegacyGUI: mouse //p')
  pixels=$(PYTHONPATH="$(cd "$(dirname "$0")/../../WindowsPlayer/Tests" && pwd)" python3 - "$shot" $mouse <<'PY'
import sys
from picture_pixels import load
width, height, pixel = load(sys.argv[1])
kinds = [
    ("red", lambda r, g, b: r > 200 and g < 60 and b < 60),
    ("green", lambda r, g, b: g >= 90 and r < 40 and b < 70),
    ("blue", lambda r, g, b: b >= 110 and r < 40 and g < 60),
    ("magenta", lambda r, g, b: r >= 110 and b >= 110 and g < 50),
    ("yellow", lambda r, g, b: g >= 90 and b < 60 and abs(r - g) <= 30),
    ("cyan", lambda r, g, b: r < 40 and g > 200 and b > 200),
    ("orange", lambda r, g, b: r >= 120 and 60 <= g <= 120 and b < 60 and r - g > 30),
]
for name, test in kinds:
    found = [(x, y) for y in range(height) for x in range(width) if test(*pixel(x, height - 1 - y))]
    xs, ys = [p[0] for p in found], [p[1] for p in found]
    print(name, len(found), min(xs, default=-1), max(xs, default=-1), min(ys, default=-1), max(ys, default=-1))
# The cursor's rectangle: the mouse (origin bottom-left) moved left by the hot spot's x, the
# texture's top edge 3 above it; as image rows from the top, cut to the screen.
mx, my, sh = float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[6])
left, right = max(0, int(mx) - 2), min(width, int(mx) - 2 + 8)
top, bottom = max(0, sh - int(my) - 3), min(height, sh - int(my) - 3 + 8)
if right <= left or bottom <= top:
    print("cursor off screen")
else:
    print("cursor", (right - left) * (bottom - top), left, right - 1, top, bottom - 1)
PY
)
  get() { echo "$pixels" | sed -n "s/^$1 //p"; }
  [ "$(get red)" = "2000 20 59 200 249" ] || fail "run $run: the red label's pixels (count, x and y ranges) are $(get red)"
  [ "$(get cyan)" = "1800 300 359 110 139" ] ||
    fail "run $run: the clipped cyan background's pixels are $(get cyan), not the group's 60 x 30"
  # Text: enough pixels of each colour, all inside the control's rectangle (x0 x1 y0 y1, last
  # pixel included); the yellow text reaches the group's right part, where it is cut.
  inside() {
    local name=$1 x0=$2 x1=$3 y0=$4 y1=$5 reach=${6:-0}
    read -r count lx hx ly hy <<<"$(get "$name")"
    [ "$count" -ge 40 ] || fail "run $run: only $count $name text pixels"
    [ "$lx" -ge "$x0" ] && [ "$hx" -le "$x1" ] && [ "$ly" -ge "$y0" ] && [ "$hy" -le "$y1" ] ||
      fail "run $run: $name text pixels span x $lx-$hx y $ly-$hy, outside x $x0-$x1 y $y0-$y1"
    [ "$hx" -ge "$reach" ] || fail "run $run: $name text ends at x $hx, before $reach"
  }
  inside green 100 259 30 69
  inside blue 100 259 80 119
  inside magenta 100 259 130 169
  inside yellow 300 359 30 59 350
  cursor=$(get cursor)
  [ -n "$cursor" ] || fail "run $run: the mouse leaves no part of the cursor on the screen"
  [ "$(get orange)" = "$cursor" ] ||
    fail "run $run: the software cursor's pixels are $(get orange), expected $cursor"
  transcripts+=("$lines")
done
[ "${transcripts[0]}" = "${transcripts[1]}" ] || fail "the two runs differ"
echo "player legacy GUI runs: ok"
