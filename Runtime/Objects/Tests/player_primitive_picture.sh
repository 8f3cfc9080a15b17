#!/usr/bin/env bash
# GameObject.CreatePrimitive from a game script in the real player: the primitive scene
# ("--primitive-scene", the script SamplePrimitives) on the OpenGL core device, headless through
# SDL's offscreen driver on Mesa. 1. The real player prints, for each of the six kinds, the
# built-in mesh and the default material ("Standard") the script finds. 2. The frame-pictures
# program checks every primitive's mesh, collider (the capsule and the cylinder 2 high) and
# material in the player, and that the cube shows the default material's white lit by the sun
# and the scene's ambient (the sky colour) in frames 1, 5 and 60.
#   player_primitive_picture.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME FRAME_PICTURES
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
pictures=$5
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
arguments=(-no-dialogs -nolog -force-glcore -screen-width 320 -screen-height 240)

cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --primitive-scene \
  >/dev/null || fail "the builder failed"
run_until_term "^SamplePlayer: Update 1$" 1 player "${arguments[@]}"
[ $rc -eq 0 ] || fail "player: exit code $rc, expected 0"
for kind in "Sphere New-Sphere" "Capsule New-Capsule" "Cylinder New-Cylinder" "Cube Cube" "Plane New-Plane" \
  "Quad Quad"; do
  read -r name mesh <<<"$kind"
  grep -qx "SamplePrimitives: $name mesh $mesh.fbx material Standard active True" "$work/out.txt" ||
    fail "the script's $name has not its mesh $mesh.fbx and the default material"
done
grep "^SamplePrimitives:" "$work/out.txt"

cp "$pictures" "$work/zelva_frame_pictures"
cp -r "$work/zelva_runner_Data" "$work/zelva_frame_pictures_Data"
ZELVA_FRAME_PICTURES="$work/primitives" ZELVA_FRAME_PICTURE_CHECK=primitives timeout 120 \
  "$work/zelva_frame_pictures" "${arguments[@]}" >"$work/out.txt" 2>&1
rc=$?
grep "^frame pictures:" "$work/out.txt"
[ $rc -eq 0 ] || fail "primitive pictures: exit code $rc, expected 0"
echo "primitives: every kind has its mesh, collider and the default material; the cube is drawn lit"
