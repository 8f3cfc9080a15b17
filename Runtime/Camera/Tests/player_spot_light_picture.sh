#!/usr/bin/env bash
# The spot light's pictures in the real player: the spot-light scene ("--spot-light-scene", a
# floor that crosses the light's own plane in view) on the OpenGL core device at 320 x 200,
# headless through SDL's offscreen driver on Mesa, against the pictures the scene drew before
# the cookie's sample was clamped and the default cookie lost its anisotropy
# (Runtime/Camera/Tests/Reference). 1. A cookie of the light's own: byte for byte the same.
# 2. The default cookie, and the default cookie with shadows: within what the default cookie's
# anisotropy alone changes (847 of the 192,000 channel values, each by 1).
#   player_spot_light_picture.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME FRAME_PICTURES
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
pictures=$5
references="$(dirname "$0")/Reference"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
arguments=(-no-dialogs -nolog -force-glcore -screen-width 320 -screen-height 200)

for row in "explicit SpotLightExplicitCookie 0 0" "default SpotLightDefaultCookie 1 847" \
  "shadows SpotLightDefaultCookie 1 847"; do
  read -r kind reference difference count <<<"$row"
  rm -rf "$work/zelva_frame_pictures_Data"
  "$builder" "$work/zelva_frame_pictures_Data" --engine-assembly "$engine" --mono-runtime "$monolib" \
    --plain-scene --spot-light-scene "$kind" >/dev/null || fail "the builder failed for the $kind scene"
  cp "$pictures" "$work/zelva_frame_pictures"
  ZELVA_FRAME_PICTURES="$work/$kind" ZELVA_FRAME_PICTURE_FRAMES="1 2" ZELVA_FRAME_PICTURE_CHECK=matches-reference \
    ZELVA_FRAME_PICTURE_REFERENCE="$references/$reference.png" ZELVA_FRAME_PICTURE_TOLERANCE="$difference $count" \
    timeout 120 "$work/zelva_frame_pictures" "${arguments[@]}" >"$work/out.txt" 2>&1
  rc=$?
  grep "^frame pictures:" "$work/out.txt" | sed "s/^/$kind: /"
  [ $rc -eq 0 ] || fail "the $kind cookie's picture is not the reference's (exit code $rc)"
done
echo "spot light: a cookie of its own draws the same picture byte for byte, the default cookie within its anisotropy's change"
