#!/usr/bin/env bash
# The sample's effects scene ("--effects-scene": a halo, a lens flare with its flare asset and
# a projector in front of the camera, the camera's halo and flare layers, the halo and flare
# shaders in the shader map). The player, started in batch mode, loads them without an error,
# the projector's stored clip planes 0 and 0.005 load as 0.01 and 0.02, the lens flare keeps
# its flare and brightness, the scene's foreign occlusion data (the builder's damaged objects)
# gives the rebake warning, and
# the run ends with exit code 0 on SIGTERM.
#   player_effects_scene.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --effects-scene --damaged-objects \
  >/dev/null || fail "the builder failed"
run_until_term "^SampleEffectsReport: lens flare" 1 "effects scene" -batchmode -nolog
out=$(cat "$work/out.txt")
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
grep -qx "SampleEffectsReport: projector near 10 far 20 fov 60000 (milli)" <<<"$out" ||
  fail "the projector did not load with its clip planes lifted to 0.01 and 0.02"
grep -qx "SampleEffectsReport: lens flare Sample Flare brightness 800 (milli)" <<<"$out" ||
  fail "the lens flare did not load with its flare and brightness"
grep -qx "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data." \
  <<<"$out" || fail "the scene's foreign occlusion data gave no rebake warning"
for word in Halo Flare Projector; do
  bad=$(grep -i "$word" <<<"$out" | grep -iv "^SampleEffectsReport:" | grep -iE "error|fail|missing|cannot|unknown" || true)
  [ -z "$bad" ] || fail "the player reported a problem with the ${word}: $bad"
done
grep -qx "Player clean-up done." <<<"$out" || fail "the clean-up did not run"
grep "^SampleEffectsReport:" <<<"$out"
echo "PASS: effects scene"
