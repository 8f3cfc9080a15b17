#!/usr/bin/env bash
# Still scenes draw the same picture from their first frame on: the frame-pictures program
# (the player's start-up in its own process) screenshots frames 1, 5 and 60 of the plain
# sample (forward), the deferred shading scene, the legacy deferred lighting scene and the
# shadow scene on the OpenGL core device, headless through SDL's offscreen driver on Mesa, and
# checks that every picture is byte for byte the first one. Temporary render textures made in
# the first frame once sampled unlike the reused ones of later frames, which softened it. The
# deferred pictures also have the size of the forward one without anti-aliasing, and their quad
# covers the same pixels.
#   player_frame_pictures.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME FRAME_PICTURES
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
pictures=$5
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
arguments=(-no-dialogs -nolog -force-glcore -screen-width 320 -screen-height 240)

cp "$pictures" "$work/zelva_frame_pictures"
# Runs the frame pictures over a data folder built with the given builder flags: pictures
# "$work/NAME_N.png", the checks in $checks.
pictures_of() {
  local name=$1
  shift
  rm -rf "$work/zelva_frame_pictures_Data"
  "$builder" "$work/zelva_frame_pictures_Data" --engine-assembly "$engine" --mono-runtime "$monolib" \
    "$@" >/dev/null || fail "the builder failed ($name)"
  ZELVA_FRAME_PICTURES="$work/$name" ZELVA_FRAME_PICTURE_CHECK="$checks" timeout 120 \
    "$work/zelva_frame_pictures" "${arguments[@]}" >"$work/out.txt" 2>&1
  rc=$?
  grep "^frame pictures:" "$work/out.txt" | sed "s/^frame pictures:/$name:/"
  [ $rc -eq 0 ] || fail "$name: exit code $rc, expected 0"
}
checks=static
pictures_of forward
pictures_of shadow --shadow-scene
# The deferred paths draw without multisampling: their quad covers the very pixels of the
# forward frame drawn without it, in a picture of the same size.
pictures_of forward-one-sample --no-anti-aliasing
export ZELVA_FRAME_PICTURE_REFERENCE="$work/forward-one-sample_5.png"
checks="static reference"
pictures_of deferred --deferred-scene
pictures_of legacy-deferred --legacy-deferred-scene
echo "frames 1, 5 and 60 are the same picture on the forward, deferred, legacy deferred and shadow scenes;"
echo "the deferred quads cover the forward one's pixels"
