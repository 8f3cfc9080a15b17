#!/usr/bin/env bash
# The sample game's two scenes hold one lightmap each, with the builder's damaged objects in
# lightmaps modes 1 and 2; a script of the first scene loads the second additively. The merge of the loaded scene's lightmap
# manager warns about the other mode and keeps the current one; the player runs on and ends
# with exit code 0 on SIGTERM.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --damaged-objects >/dev/null || fail "the builder failed"
[ -f "$data/level0" ] || fail "the builder wrote no second scene"

run_until_term "SampleSceneLoader: the second scene is loaded" 1 "lightmap scenes" -batchmode -nolog
out=$(cat "$work/out.txt")
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
grep -qx "SampleSceneLoader: loading the second scene started" <<<"$out" || fail "the script did not start the load"
warning="The loaded level has a different lightmaps mode than the current one. Current: 1. Loaded: 2. Will use: 1."
[ "$(grep -cxF "$warning" <<<"$out")" -eq 1 ] || fail "the lightmaps-mode warning was not logged once"
loaded=$(grep -nx "SampleSceneLoader: the second scene is loaded" <<<"$out" | cut -d: -f1)
warned=$(grep -nxF "$warning" <<<"$out" | cut -d: -f1)
[ -n "$loaded" ] && [ "$warned" -lt "$loaded" ] || fail "the load did not finish after the merge"
grep -q "Multiple managers are loaded" <<<"$out" && fail "the second scene's lightmap manager was kept"
grep -qx "Player clean-up done." <<<"$out" || fail "the clean-up did not run"
echo "PASS: lightmap scenes"
