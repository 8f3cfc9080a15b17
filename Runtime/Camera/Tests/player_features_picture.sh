#!/usr/bin/env bash
# The drawing-features scene ("--features-scene") on the OpenGL core device, headless through
# SDL's offscreen driver on Mesa: the frame-pictures program screenshots frames 1, 5 and 60 and
# finds, in the last, the red line renderer, the magenta that a second camera cleared its render
# texture to on the quad that shows that texture, the yellow particle system, the green sprite
# and the blue trail a script's moving object left, each where the scene puts it. The player made no target texture for a camera before, so the quad was black.
#   player_features_picture.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME FRAME_PICTURES
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
pictures=$5
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
arguments=(-no-dialogs -nolog -force-glcore -screen-width 320 -screen-height 240)

cp "$pictures" "$work/zelva_frame_pictures"
"$builder" "$work/zelva_frame_pictures_Data" --engine-assembly "$engine" --mono-runtime "$monolib" \
  --features-scene >/dev/null || fail "the builder failed"
ZELVA_FRAME_PICTURES="$work/features" ZELVA_FRAME_PICTURE_CHECK=features timeout 120 \
  "$work/zelva_frame_pictures" "${arguments[@]}" >"$work/out.txt" 2>&1
rc=$?
grep "^frame pictures:" "$work/out.txt"
[ $rc -eq 0 ] || fail "features pictures: exit code $rc, expected 0"
echo "features: line, render texture on a quad, particles, sprite and trail drawn in their colours and places"
