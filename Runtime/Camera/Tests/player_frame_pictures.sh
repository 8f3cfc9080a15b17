#!/usr/bin/env bash
# Still scenes draw the same picture from their first frame on: the frame-pictures program
# (the player's start-up in its own process) screenshots frames 1, 5 and 60 of the plain
# sample (forward), the deferred shading scene, the legacy deferred lighting scene and the
# shadow scene on the OpenGL core device, headless through SDL's offscreen driver on Mesa, and
# checks that every picture is byte for byte the first one. Temporary render textures made in
# the first frame once sampled unlike the reused ones of later frames, which softened it.
#   player_frame_pictures.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME FRAME_PICTURES
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
pictures=$5
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
arguments=(-no-dialogs -nolog -force-glcore -screen-width 320 -screen-height 240)

cp "$pictures" "$work/zelva_frame_pictures"
for scene in forward --deferred-scene --legacy-deferred-scene --shadow-scene; do
  flags=()
  [ "$scene" = forward ] || flags=("$scene")
  rm -rf "$work/zelva_frame_pictures_Data"
  "$builder" "$work/zelva_frame_pictures_Data" --engine-assembly "$engine" --mono-runtime "$monolib" \
    "${flags[@]}" >/dev/null || fail "the builder failed ($scene)"
  ZELVA_FRAME_PICTURES="$work/${scene#--}" ZELVA_FRAME_PICTURE_CHECK=static timeout 120 \
    "$work/zelva_frame_pictures" "${arguments[@]}" >"$work/out.txt" 2>&1
  rc=$?
  grep "^frame pictures:" "$work/out.txt" | sed "s/^frame pictures:/${scene#--}:/"
  [ $rc -eq 0 ] || fail "$scene: exit code $rc, expected 0"
done
echo "frames 1, 5 and 60 are the same picture on the forward, deferred, legacy deferred and shadow scenes"
