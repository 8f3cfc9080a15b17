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
# tooltips, and a label with a red background at (20, 30), 40 x 50, is the only red in the
# screenshot "legacy_gui.png" (the builder writes a stand-in of the GUI's clip shader for this
# scene); it quits at frame 3. Both runs print the same.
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
  # The red label's background, and nothing else, is red in the screenshot.
  shot="$work/zelva_runner_Data/legacy_gui.png"
  [ -f "$shot" ] || fail "run $run: no screenshot"
  red=$(python3 - "$shot" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
at, idat = 8, b""
while at < len(data):
    size, = struct.unpack(">I", data[at:at + 4])
    kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + size]
    at += 12 + size
    if kind == b"IHDR":
        width, height, depth, colour = struct.unpack(">IIBB", body[:10])
    elif kind == b"IDAT":
        idat += body
raw, step = zlib.decompress(idat), {2: 3, 6: 4}[colour]
stride, previous, at, reds = width * step, bytearray(width * step), 0, []
for y in range(height):
    kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
    at += 1 + stride
    for x in range(stride):
        a = line[x - step] if x >= step else 0
        b, c = previous[x], previous[x - step] if x >= step else 0
        if kind == 1: line[x] = (line[x] + a) & 255
        elif kind == 2: line[x] = (line[x] + b) & 255
        elif kind == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif kind == 4:
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    reds += [(x, y) for x in range(width) if line[x * step] > 200 and line[x * step + 1] < 60 and line[x * step + 2] < 60]
    previous = line
xs, ys = [p[0] for p in reds], [p[1] for p in reds]
print(len(reds), min(xs, default=-1), max(xs, default=-1), min(ys, default=-1), max(ys, default=-1))
PY
)
  [ "$red" = "2000 20 59 30 79" ] || fail "run $run: the red label's pixels (count, x and y ranges) are $red"
  transcripts+=("$lines")
done
[ "${transcripts[0]}" = "${transcripts[1]}" ] || fail "the two runs differ"
echo "player legacy GUI runs: ok"
