#!/usr/bin/env bash
# With the builder's damaged objects the sample scene's quad renderer is listed by two LOD
# groups: the player, started in batch mode, warns once that the renderer is registered with
# more than one group, runs on and ends with exit code 0 on SIGTERM.
#   player_lod_groups.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --damaged-objects >/dev/null ||
  fail "the builder failed"
run_until_term "^SamplePlayer: Update 1$" 1 "LOD groups" -batchmode -nolog
out=$(cat "$work/out.txt")
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
near="Renderer 'Sample Quad' is registered with more than one LODGroup ('Sample LOD Far' and 'Sample LOD Near')."
far="Renderer 'Sample Quad' is registered with more than one LODGroup ('Sample LOD Near' and 'Sample LOD Far')."
count=$(grep -cxF -e "$near" -e "$far" <<<"$out")
[ "$count" -eq 1 ] || fail "the two-group warning was logged $count times, expected once"
grep -xF -e "$near" -e "$far" <<<"$out"
grep -qx "Player clean-up done." <<<"$out" || fail "the clean-up did not run"
echo "PASS: LOD groups"
