#!/usr/bin/env bash
# The sample script's mesh report in a batch-mode run of the real player: a quad built from
# script on a game object with a MeshFilter and a MeshRenderer logs its vertex count and
# bounds and is queued with Graphics.DrawMesh; its lighting report shows the scene settings,
# the light's intensity limit, the quality level kept in the preferences, a reflection probe's
# bounds and (with the builder's damaged objects) a refused render target; the run ends with exit code 0.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --damaged-objects >/dev/null || fail "the builder failed"

run_until_term "SampleLightingApi: mixed render target" 1 "mesh run" -batchmode -nolog
out=$(cat "$work/out.txt")
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
grep -qx "SampleMeshApi: vertexCount 4" <<<"$out" || fail "no vertex count"
grep -qx "SampleMeshApi: bounds center (1000, 500, 0) extents (1000, 500, 0)/1000" <<<"$out" || fail "no bounds"
grep -q "^SampleMeshApi: Graphics.DrawMesh queued" <<<"$out" || fail "no draw"
grep -qx "SampleLightingApi: fog True density 250/1000" <<<"$out" || fail "no fog"
grep -qx "SampleLightingApi: lightmapsMode 3 refused: Invalid value for lightmaps mode" <<<"$out" || fail "no mode check"
grep -qx "SampleLightingApi: light intensity 12 stored as 8000/1000" <<<"$out" || fail "no intensity limit"
grep -qE "^SampleLightingApi: quality level 100 of ([0-9]+) selects ([0-9]+), preference \2$" <<<"$out" || fail "no quality level"
grep -qx "SampleLightingApi: probe bounds center y 5000/1000 extents x 2000/1000" <<<"$out" || fail "no probe bounds"
grep -q "SetRenderTarget can only mix color & depth buffers from RenderTextures. You're trying to set depth buffer from the screen." <<<"$out" || fail "no mixing message"
grep -qx "SampleLightingApi: mixed render target refused, active screen" <<<"$out" || fail "no refused target"
grep -E "^Sample(Mesh|Lighting)Api: " <<<"$out"
echo "PASS"
