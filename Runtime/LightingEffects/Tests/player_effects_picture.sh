#!/usr/bin/env bash
# The effects scene drawn, headless on Mesa's software rasteriser through SDL's offscreen
# driver on the OpenGL core device. 1. The frame-pictures program (the player's start-up in its
# own process) screenshots frames 1, 5 and 60 of "--effects-scene": in each the halo's orange
# lies over the clear colour at the halo's place, and both images of the lens flare (at the
# source, and halfway to the centre of the view) brighten what lies under them. 2. The same
# scene without the halo and flare shaders and without the flare's texture
# ("--effects-scene-missing"): the first-picture capture still finds the lit quad with the
# clear colour around it, and the player reports no error about the halo or the flare.
#   player_effects_picture.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME FRAME_PICTURES FIRST_PICTURE
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
pictures=$5
first=$6
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
arguments=(-no-dialogs -nolog -force-glcore -screen-width 320 -screen-height 240)

cp "$pictures" "$work/zelva_frame_pictures"
"$builder" "$work/zelva_frame_pictures_Data" --engine-assembly "$engine" --mono-runtime "$monolib" \
  --effects-scene >/dev/null || fail "the builder failed"
ZELVA_FRAME_PICTURES="$work/effects" ZELVA_FRAME_PICTURE_CHECK=effects timeout 120 \
  "$work/zelva_frame_pictures" "${arguments[@]}" >"$work/out.txt" 2>&1
rc=$?
grep "^frame pictures:" "$work/out.txt"
[ $rc -eq 0 ] || fail "effects pictures: exit code $rc, expected 0"

cp "$first" "$work/zelva_first_picture"
"$builder" "$work/zelva_first_picture_Data" --engine-assembly "$engine" --mono-runtime "$monolib" \
  --effects-scene-missing >/dev/null || fail "the builder failed"
ZELVA_FIRST_PICTURE="$work/missing.png" timeout 120 "$work/zelva_first_picture" "${arguments[@]}" \
  >"$work/out.txt" 2>&1
rc=$?
grep "^first picture:" "$work/out.txt"
[ $rc -eq 0 ] || fail "effects scene without its resources: exit code $rc, expected 0"
for word in Halo Flare; do
  bad=$(grep -i "$word" "$work/out.txt" | grep -iv "^SampleEffectsReport:" | grep -iE "error|exception|fault" || true)
  [ -z "$bad" ] || fail "the player reported a problem with the ${word}: $bad"
done
echo "effects pictures: halo and lens flare drawn in frames 1, 5 and 60; without their resources the rest is drawn"
