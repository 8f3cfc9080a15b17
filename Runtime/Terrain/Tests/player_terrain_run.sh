#!/usr/bin/env bash
# The sample's terrain in batch-mode runs of the player: the script on the terrain's game
# object keeps the terrain asset in a serialized field and destroys it on its second frame;
# every change message the asset sends its users reaches the script's OnTerrainChanged. On its
# first frame the script uses the terrain's script API (refused arguments, detail counts,
# heights and a tree written and read back). Two runs print the same, the last message the asset's clean-up (256).
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; exit 1; }
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null ||
  fail "the builder failed"
runs=()
for run in 1 2; do
  run_until_term "SampleTerrainScript: asset destroyed" 0.5 "terrain run $run" -batchmode -nolog
  [ $rc -eq 0 ] || fail "run $run: exit code $rc"
  grep -qxF "SampleTerrainScript: asset Sample Terrain Data" "$work/out.txt" ||
    fail "run $run: the script's field did not hold the asset"
  messages=$(grep -E "^SampleTerrainScript: OnTerrainChanged " "$work/out.txt")
  [ -n "$messages" ] || fail "run $run: no OnTerrainChanged"
  [ "$(tail -n 1 <<<"$messages")" = "SampleTerrainScript: OnTerrainChanged 256" ] || fail "run $run: last message: $(tail -n 1 <<<"$messages")"
  [ "$(grep -c "^SampleTerrainScript: OnTerrainChanged 256$" <<<"$messages")" -eq 1 ] || fail "run $run: 256 sent more than once"
  # The destruction is the last thing the script's frame 2 does; nothing follows the message.
  grep -A1 -xF "SampleTerrainScript: OnTerrainChanged 256" "$work/out.txt" | grep -qxF "SampleTerrainScript: asset destroyed" ||
    fail "run $run: the clean-up message did not come from the destruction"
  api=$(grep -E "^SampleTerrainScript: " "$work/out.txt" | grep -v "^SampleTerrainScript: asset")
  for expected in \
    "SampleTerrainScript: GetHeights past the width: Trying to access out-of-bounds terrain height information." \
    "SampleTerrainScript: splatPrototypes: Element 0 is null" \
    "SampleTerrainScript: splat layers 0" \
    "SampleTerrainScript: details 64, layers 1, counts 3 0 255" \
    "SampleTerrainScript: trees 1, first at y 0.500" \
    "SampleTerrainScript: SetTreeInstance: Cannot change the tree prototype." \
    "SampleTerrainScript: GetTreeInstance(1) is out of range: index" \
    "SampleTerrainScript: lightmapIndex -1" \
    "SampleTerrainScript: Tree.data null, wind asset False" \
    "SampleTerrainScript: heights after 2x2 0.250 0.500 0.750 1.000"; do
    grep -qxF "$expected" <<<"$api" || fail "run $run: missing \"$expected\"; the script printed: $api"
  done
  runs+=("$messages
$api")
done
[ "${runs[0]}" = "${runs[1]}" ] || fail "the two runs differ: ${runs[0]} / ${runs[1]}"
echo "${runs[1]}"
