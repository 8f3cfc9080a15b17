#!/usr/bin/env bash
# Textures given per renderer reach the draw, in a windowed run of the real player on the
# OpenGL core device (headless through SDL's offscreen driver): the game script
# PropertyBlockPicture.cs, compiled against the engine assembly of the sample's data folder,
# draws a quad whose material has the red and blue checker, a quad whose material has a white
# texture and the checker in a property block, and a canvas element whose material is white
# and whose CanvasRenderer.SetTexture is the checker, then screenshots the frame. Each of the
# three screen rectangles the script prints must show the 8 x 8 checker (every cell red or
# blue, neighbours differing), and just outside each the clear colour. The picture stays at
# the path of the third argument for a person to look at.
#   player_property_block_picture.sh RUNNER SAMPLE_DATA MCS PICTURE
fail() { echo "FAIL: $*"; [ -f "${work:-}/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
mcs=$3
picture=$4
source "$(dirname "$0")/../../Mono/Managed/Tests/game_script_common.sh"
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
compile_game_script "$mcs" "$(dirname "$0")/PropertyBlockPicture.cs" "$(dirname "$0")/PictureShot.cs"

: >"$work/out.txt"
(cd "$work" && timeout 60 ./zelva_runner -no-dialogs -nolog -force-glcore -screen-width 640 -screen-height 480 \
  >"$work/out.txt" 2>&1)
rc=$?
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
lines=$(grep "^PropertyBlockPicture: " "$work/out.txt")
echo "$lines"
grep -qx "PropertyBlockPicture: the block holds the checker True" <<<"$lines" ||
  fail "GetPropertyBlock does not give the checker back"
grep -qx "PropertyBlockPicture: screenshot written" <<<"$lines" || fail "no screenshot"
shot="$data/property_block.png"
cp "$shot" "$picture" 2>/dev/null || true

rects=$(sed -n 's/^PropertyBlockPicture: \(material quad\|block quad\|canvas element\) /\1:/p' <<<"$lines")
result=$(PYTHONPATH="$(cd "$(dirname "$0")/../../WindowsPlayer/Tests" && pwd)" python3 - "$shot" "$rects" <<'PY'
import sys
from picture_pixels import load
width, height, pixel = load(sys.argv[1])
clear = pixel(0, 0)
def kind(p):
    r, g, b = p
    if r > 200 and g < 60 and b < 60: return "R"
    if b > 200 and r < 60 and g < 60: return "B"
    if r > 200 and g > 200 and b > 200: return "W"
    return "?"
for entry in sys.argv[2].splitlines():
    name, numbers = entry.split(":")
    x0, y0, x1, y1 = (float(v) for v in numbers.split())
    cells = [[kind(pixel(x0 + (i + 0.5) * (x1 - x0) / 8, y0 + (j + 0.5) * (y1 - y0) / 8)) for i in range(8)]
             for j in range(8)]
    flat = [c for row in cells for c in row]
    alternating = all(cells[j][i] != cells[j][i + 1] for j in range(8) for i in range(7)) and \
        all(cells[j][i] != cells[j + 1][i] for j in range(7) for i in range(8))
    outside = all(pixel(x, y) == clear for x, y in ((x0 - 4, (y0 + y1) / 2), (x1 + 4, (y0 + y1) / 2),
                                                    ((x0 + x1) / 2, y0 - 4), ((x0 + x1) / 2, y1 + 4)))
    print("%s: red %d blue %d white %d other %d alternating %s outside clear %s" %
          (name, flat.count("R"), flat.count("B"), flat.count("W"), flat.count("?"), alternating, outside))
PY
) || fail "the screenshot could not be read"
echo "$result"
for name in "material quad" "block quad" "canvas element"; do
  grep -qx "$name: red 32 blue 32 white 0 other 0 alternating True outside clear True" <<<"$result" ||
    fail "the $name does not show the checker"
done
echo "PASS: both quads and the canvas element show the checker"
