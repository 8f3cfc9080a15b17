#!/usr/bin/env bash
# The sky scene, an image filter and a hard shadow on the OpenGL core device, headless through
# SDL's offscreen driver on Mesa's software rasteriser. 1. The real player runs the sky scene
# ("--sky-scene") and the shadow scene ("--shadow-scene") and ends each with exit code 0 on
# SIGTERM. 2. The capture program (the player's start-up in its own process) screenshots the sky
# scene: the centre shows the +z face's colour. 3. Over the plain sample it adds an inverting
# image filter to the camera: the picture is the exact inverse of the forward one, pixel for pixel
# (taken by the first-picture capture). 4. Over the shadow scene the
# quad's pixels in the cube's shadow are darker than those 2 pixels outside it. 5. Over the plain
# sample turned so the quad lies on +X, the camera's cube-map render shows the quad's lit colour
# at the centre of face 0 and the clear colour at the centre of face 1. 6. The shadow scene with
# 2 and 4 shadow cascades: the shadow is collected in screen space and still shows.
#   player_sky_picture.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME CAPTURE FIRST_PICTURE
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
capture=$5
first=$6
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
arguments=(-no-dialogs -nolog -force-glcore -screen-width 320 -screen-height 240)

cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --sky-scene \
  >/dev/null || fail "the builder failed"
run_until_term "^SamplePlayer: Update 1$" 1 player "${arguments[@]}"
[ $rc -eq 0 ] || fail "player: exit code $rc, expected 0"
grep -q "Shader error\|Failed to" "$work/out.txt" && fail "player: errors while rendering"
echo "player: sky scene rendered, exit code 0"

cp "$capture" "$work/zelva_sky_picture"
cp -r "$work/zelva_runner_Data" "$work/zelva_sky_picture_Data"
ZELVA_SKY_PICTURE="$work/sky.png" timeout 120 "$work/zelva_sky_picture" "${arguments[@]}" >"$work/out.txt" 2>&1
rc=$?
grep "^sky picture:" "$work/out.txt"
[ $rc -eq 0 ] || fail "sky capture: exit code $rc, expected 0"

rm -rf "$work/zelva_sky_picture_Data"
"$builder" "$work/zelva_sky_picture_Data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null ||
  fail "the builder failed"
# The forward picture of the same scene, which the filtered one must invert pixel for pixel.
cp "$first" "$work/zelva_first_picture"
cp -r "$work/zelva_sky_picture_Data" "$work/zelva_first_picture_Data"
ZELVA_FIRST_PICTURE="$work/forward.png" timeout 120 "$work/zelva_first_picture" "${arguments[@]}" \
  >"$work/out.txt" 2>&1 || fail "forward capture: exit code $?, expected 0"
ZELVA_SKY_PICTURE="$work/invert.png" ZELVA_SKY_PICTURE_INVERT=1 ZELVA_SKY_PICTURE_REFERENCE="$work/forward.png" \
  timeout 120 "$work/zelva_sky_picture" "${arguments[@]}" >"$work/out.txt" 2>&1
rc=$?
grep "^invert picture:" "$work/out.txt"
[ $rc -eq 0 ] || fail "invert capture: exit code $rc, expected 0"

ZELVA_SKY_PICTURE_CUBEMAP=1 timeout 120 "$work/zelva_sky_picture" "${arguments[@]}" >"$work/out.txt" 2>&1
rc=$?
grep "^cubemap picture:" "$work/out.txt"
[ $rc -eq 0 ] || fail "cubemap capture: exit code $rc, expected 0"

rm -rf "$work/zelva_runner_Data" "$work/zelva_sky_picture_Data"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --shadow-scene \
  >/dev/null || fail "the builder failed"
run_until_term "^SamplePlayer: Update 1$" 1 player "${arguments[@]}"
[ $rc -eq 0 ] || fail "player (shadow scene): exit code $rc, expected 0"
grep -q "Shader error\|Failed to" "$work/out.txt" && fail "player: errors while rendering the shadow scene"
echo "player: shadow scene rendered, exit code 0"
cp -r "$work/zelva_runner_Data" "$work/zelva_sky_picture_Data"
ZELVA_SKY_PICTURE="$work/shadow.png" ZELVA_SKY_PICTURE_SHADOW=1 timeout 120 "$work/zelva_sky_picture" \
  "${arguments[@]}" >"$work/out.txt" 2>&1
rc=$?
grep "^shadow picture:" "$work/out.txt"
[ $rc -eq 0 ] || fail "shadow capture: exit code $rc, expected 0"
# 6. The shadow scene with 2 and 4 cascades: the player collects the shadow in screen space.
for cascades in 2 4; do
  rm -rf "$work/zelva_sky_picture_Data"
  "$builder" "$work/zelva_sky_picture_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --shadow-scene \
    --shadow-cascades $cascades >/dev/null || fail "the builder failed"
  ZELVA_SKY_PICTURE="$work/shadow$cascades.png" ZELVA_SKY_PICTURE_SHADOW=1 ZELVA_SKY_PICTURE_CASCADES=$cascades \
    timeout 120 "$work/zelva_sky_picture" "${arguments[@]}" >"$work/out.txt" 2>&1
  rc=$?
  grep "^shadow picture:" "$work/out.txt"
  [ $rc -eq 0 ] || fail "shadow capture with $cascades cascades: exit code $rc, expected 0"
done
echo "sky, invert, cube-map and shadow pictures (default, 2 and 4 cascades): ok"
