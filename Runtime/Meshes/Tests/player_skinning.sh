#!/usr/bin/env bash
# The skinned sample quad on the OpenGL core device, headless through SDL's offscreen driver
# on Mesa's software rasteriser. 1. Bad data: a mesh whose vertices name bone 3 of 3 bind
# poses makes the real player log "Bone influences do not match bones." and still end with
# exit code 0 on SIGTERM. 2. The picture: the capture program (the player's start-up in its
# own process) draws the quad skinned to one bone that moves it right, once with the player
# setting "gpuSkinning" on and once off; both cover the moved place and not the unskinned
# one, and both cover the same pixels.
#   player_skinning.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME CAPTURE
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
capture=$5
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
arguments=(-no-dialogs -nolog -force-glcore -screen-width 320 -screen-height 240)

cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --skinned-quad 3 \
  >/dev/null || fail "the builder failed"
run_until_term "^SamplePlayer: Update 1$" 1 player "${arguments[@]}"
[ $rc -eq 0 ] || fail "player: exit code $rc, expected 0"
grep -q "^Bone influences do not match bones\.$" "$work/out.txt" || fail "player: no bone influence error"
echo "player: bone influences error logged, exit code 0"

hashes=()
for gpu in on off; do
  rm -rf "$work/zelva_skinning_picture_Data"
  cp "$capture" "$work/zelva_skinning_picture"
  flag=()
  [ $gpu = on ] && flag=(--gpu-skinning)
  "$builder" "$work/zelva_skinning_picture_Data" --engine-assembly "$engine" --mono-runtime "$monolib" \
    --skinned-quad 0 "${flag[@]}" >/dev/null || fail "the builder failed"
  ZELVA_SKINNING_PICTURE="$work/skinning_$gpu.png" timeout 120 "$work/zelva_skinning_picture" "${arguments[@]}" \
    >"$work/out.txt" 2>&1
  rc=$?
  grep "^skinning picture:" "$work/out.txt"
  [ $rc -eq 0 ] || fail "capture with gpuSkinning $gpu: exit code $rc, expected 0"
  skinner="the CPU"
  [ $gpu = on ] && skinner="stream output"
  grep -q "^skinning picture: gpu skinning $gpu; skinned by $skinner;" "$work/out.txt" ||
    fail "gpuSkinning $gpu: not skinned by $skinner"
  hashes+=("$(sed -n 's/^skinning picture: covered \(.*\)$/\1/p' "$work/out.txt")")
done
[ "${hashes[0]}" = "${hashes[1]}" ] || fail "GPU and CPU skinning cover different pixels: ${hashes[0]} / ${hashes[1]}"
echo "skinning picture: GPU and CPU skinning cover the same pixels (${hashes[0]})"
