#!/usr/bin/env bash
# The sample's splat terrain (two layers, red left and green right, and a grass patch) on the
# OpenGL core device, headless through SDL's offscreen driver and Mesa's software rasteriser:
# first the capture program runs the player's start-up in its own process and checks its own
# screenshot; then the real player runs windowed twice, its script takes a screenshot in frame
# 3 and prints "captured", and the capture program checks each PNG by the same pixel rules.
# The capture program's PNG is kept at the path given last.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
capture=$5
picture=$6
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
export XDG_DATA_HOME="$work/userdata"
arguments=(-no-dialogs -nolog -force-glcore -screen-width 320 -screen-height 240)
cp "$capture" "$work/zelva_splat_terrain_picture"
"$builder" "$work/zelva_splat_terrain_picture_Data" --engine-assembly "$engine" --mono-runtime "$monolib" \
  --splat-terrain >/dev/null || fail "the builder failed"
rm -f "$picture"
ZELVA_SPLAT_TERRAIN_PICTURE="$picture" timeout 120 "$work/zelva_splat_terrain_picture" "${arguments[@]}" \
  >"$work/out.txt" 2>&1
rc=$?
grep "^splat terrain picture:" "$work/out.txt"
[ $rc -eq 0 ] || fail "capture: exit code $rc, expected 0"
grep -q "Shader error\|Failed to\|Unable to find shaders" "$work/out.txt" && fail "capture: errors while rendering"
[ -s "$picture" ] || fail "capture: the picture is missing"

cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --splat-terrain \
  >/dev/null || fail "the builder failed"
for run in 1 2; do
  shot="$work/zelva_runner_Data/splat_terrain.png"
  rm -f "$shot"
  run_until_term "^captured$" 1.5 "splat terrain run $run" "${arguments[@]}"
  [ $rc -eq 0 ] || fail "run $run: exit code $rc"
  grep -qx "captured" "$work/out.txt" || fail "run $run: the script did not print captured"
  grep -q "Unable to find shaders" "$work/out.txt" && fail "run $run: the terrain shaders were not found"
  [ -s "$shot" ] || fail "run $run: no screenshot at $shot"
  "$work/zelva_splat_terrain_picture" --check-png "$shot" || fail "run $run: the screenshot is wrong"
done
echo "splat terrain: ok ($picture)"
