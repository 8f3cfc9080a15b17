#!/usr/bin/env bash
# The default material draws its main texture and takes part in shadows, in a windowed run of the
# real player on the OpenGL core device (headless through SDL's offscreen driver): the game script
# DefaultMaterialPicture.cs, compiled against the engine assembly of the sample's data folder,
# puts a cube and a plane made with GameObject.CreatePrimitive on their default material, gives
# the cube's material instance the red and blue checker, lets the sun throw hard shadows and
# screenshots the frame. The materials must answer alike for "_MainTex" and give the checker
# back; the cube's front face must show the 4 x 4 checker (every cell red or blue, neighbours
# differing), the plane must be dark inside the cube's shadow and lit beside it (in the shadow only the
# scene's ambient lights it: the default sky colour, about 54, 58, 66 on the white plane). The top-down
# view of a second camera, a render texture drawn with GUI.DrawTexture at the top left, must show
# the cube's checkered top on the grey plane, the right way up: the checker's first (red) cell at
# the lower left of the top, blue cells beside it and above it, and blue at the upper left. The picture
# stays at the path of the third argument for a person to look at.
#   player_default_material_picture.sh RUNNER SAMPLE_DATA MCS PICTURE
fail() { echo "FAIL: $*"; [ -f "${work:-}/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
mcs=$3
picture=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../Mono/Managed/Tests/game_script_common.sh"
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
compile_game_script "$mcs" "$here/DefaultMaterialPicture.cs" "$here/PictureShot.cs"

: >"$work/out.txt"
(cd "$work" && timeout 60 ./zelva_runner -no-dialogs -nolog -force-glcore -screen-width 640 -screen-height 480 \
  >"$work/out.txt" 2>&1)
rc=$?
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
lines=$(grep "^DefaultMaterialPicture: " "$work/out.txt")
echo "$lines"
for answer in "a new Standard material has _MainTex True" "its mainTexture is the checker True" \
  "SetTexture gives it back True" "the primitive's shared material is Standard with _MainTex True" \
  "the primitive's material instance has _MainTex True" "the instance's mainTexture is the checker True" \
  "screenshot written"; do
  grep -qx "DefaultMaterialPicture: $answer" <<<"$lines" || fail "not \"$answer\""
done
shot="$data/default_material.png"
cp "$shot" "$picture" 2>/dev/null || true

points=$(sed -n 's/^DefaultMaterialPicture: \(cell [0-9] [0-9]\|shadow\|lit\|inset\) /\1:/p' <<<"$lines")
result=$(PYTHONPATH="$here/../../WindowsPlayer/Tests" python3 - "$shot" "$points" <<'PY'
import sys
from picture_pixels import load
width, height, pixel = load(sys.argv[1])
def kind(p):
    r, g, b = p
    return "R" if r > 90 and g < 30 and b < 30 else "B" if b > 90 and r < 30 and g < 30 else "?"
cells, shadow, lit = {}, [], []
for entry in sys.argv[2].splitlines():
    name, numbers = entry.split(":")
    if name == "inset":
        inset = [int(float(v)) for v in numbers.split()]
        continue
    x, y = (float(v) for v in numbers.split())
    p = pixel(x, y)
    if name.startswith("cell"):
        _, i, j = name.split()
        cells[(int(i), int(j))] = kind(p)
    else:
        (shadow if name == "shadow" else lit).append(p)
flat = [cells[(i, j)] for j in range(4) for i in range(4)]
alternating = all(cells[(i, j)] != cells[(i + 1, j)] for j in range(4) for i in range(3)) and \
    all(cells[(i, j)] != cells[(i, j + 1)] for j in range(3) for i in range(4))
print("cube face: red %d blue %d other %d alternating %s" % (flat.count("R"), flat.count("B"), flat.count("?"),
                                                              alternating))
print("shadow: %s dark %s" % (shadow, all(max(p) < 80 for p in shadow)))
print("lit: %s bright %s" % (lit, all(min(p) > 90 for p in lit)))
x0, y0, x1, y1 = inset
kinds = {"R": [], "B": [], "W": []}
for y in range(y0 + 1, y1 - 1):
    for x in range(x0 + 1, x1 - 1):
        r, g, b = pixel(x, y)
        # The plane is grey, tinted a little towards blue by the sky colour of the ambient.
        k = "R" if r > 90 and g < 30 and b < 30 else "B" if b > 90 and r < 30 and g < 30 else \
            "W" if min(r, g, b) > 90 and max(r, g, b) - min(r, g, b) < 16 else None
        if k:
            kinds[k].append((x, y))
top = kinds["R"] + kinds["B"]
left, right = min(p[0] for p in top), max(p[0] for p in top)
bottom, high = min(p[1] for p in top), max(p[1] for p in top)
at = lambda i, j: kind(pixel(left + (i + 0.5) * (right - left) / 4, bottom + (j + 0.5) * (high - bottom) / 4))
print("inset: red %s blue %s plane %s, the top's cells from its lower left %s%s%s%s" %
      (len(kinds["R"]) > 100, len(kinds["B"]) > 100, len(kinds["W"]) > 1000, at(0, 0), at(1, 0), at(0, 1),
       at(0, 3)))
PY
) || fail "the screenshot could not be read"
echo "$result"
grep -qx "cube face: red 8 blue 8 other 0 alternating True" <<<"$result" || fail "the cube does not show the checker"
grep -q "^shadow: .* dark True$" <<<"$result" || fail "no shadow of the cube on the plane"
grep -q "^lit: .* bright True$" <<<"$result" || fail "the plane is not lit beside the shadow"
grep -qx "inset: red True blue True plane True, the top's cells from its lower left RBBB" <<<"$result" ||
  fail "the render texture drawn by GUI.DrawTexture does not show the top-down view"
echo "PASS: the default material shows the checker and casts and receives the shadow; GUI.DrawTexture draws the render texture"
