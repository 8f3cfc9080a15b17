#!/usr/bin/env bash
# The sample script's mesh report in a batch-mode run of the real player: a quad built from
# script on a game object with a MeshFilter and a MeshRenderer logs its vertex count and
# bounds and is queued with Graphics.DrawMesh; the run ends with exit code 0.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"

run_until_term "SampleMeshApi: Graphics.DrawMesh queued" 1 "mesh run" -batchmode -nolog
out=$(cat "$work/out.txt")
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
grep -qx "SampleMeshApi: vertexCount 4" <<<"$out" || fail "no vertex count"
grep -qx "SampleMeshApi: bounds center (1000, 500, 0) extents (1000, 500, 0)/1000" <<<"$out" || fail "no bounds"
grep -q "^SampleMeshApi: Graphics.DrawMesh queued" <<<"$out" || fail "no draw"
grep "^SampleMeshApi: " <<<"$out"
echo "PASS"
