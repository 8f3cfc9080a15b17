#!/usr/bin/env bash
# The sample's picture terrain (a 33 x 33 ramp drawn with an unlit custom material) on the
# OpenGL core device, headless through SDL's offscreen driver and Mesa's software rasteriser:
# the capture program runs the player's start-up in its own process, screenshots the frame
# through the terrain's top-down camera and checks the terrain's colour inside its projected
# rectangle, the clear colour outside it, and no hole at patch seams. The PNG is kept at the
# path given last.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
capture=$5
picture=$6
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
export XDG_DATA_HOME="$work/userdata"
arguments=(-no-dialogs -nolog -force-glcore -screen-width 320 -screen-height 240)
cp "$capture" "$work/zelva_terrain_picture"
"$builder" "$work/zelva_terrain_picture_Data" --engine-assembly "$engine" --mono-runtime "$monolib" \
  --terrain-picture >/dev/null || fail "the builder failed"
rm -f "$picture"
ZELVA_TERRAIN_PICTURE="$picture" timeout 120 "$work/zelva_terrain_picture" "${arguments[@]}" >"$work/out.txt" 2>&1
rc=$?
grep "^terrain picture:" "$work/out.txt"
[ $rc -eq 0 ] || fail "capture: exit code $rc, expected 0"
grep -q "Shader error\|Failed to" "$work/out.txt" && fail "capture: errors while rendering"
[ -s "$picture" ] || fail "capture: the picture is missing"
echo "terrain picture: ok ($picture)"
