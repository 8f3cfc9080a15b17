#!/usr/bin/env bash
# The animation API scene in two batch-mode runs of the player: the script on "AnimationApi"
# calls the human tables, the curve edits, the legacy Animation holding the 3 s clip "ApiClip"
# and its state, and a human avatar build without a game object, and logs what it gets; the
# log file (the data folder's output_log.txt) holds these lines, the component's error for the
# missing state and the builder's message, the same in both runs.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$log" ] && cat "$log"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
log="$data/output_log.txt"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --animation-api >/dev/null ||
  fail "the builder failed"
expected='SampleAnimationApi: HumanTrait bones 54 (54 names), muscles 92 (92 names)
SampleAnimationApi: GetParentBone(54) -1, (-1) -1, (1) 0; RequiredBone(24) False, (0) True; required 15
SampleAnimationApi: curve keys 2, Evaluate(0.5) 1
SampleAnimationApi: AddKey(1, 5) -1, AddKey(2, 4) 2, keys 3
SampleAnimationApi: RemoveKey(-1) raised IndexOutOfRangeException "RemoveKey"
SampleAnimationApi: GetKey(key count) raised IndexOutOfRangeException "GetKey"
SampleAnimationApi: MoveKey(0) to 1.000005 lands at 0 time 0 value 9
SampleAnimationApi: after SmoothTangents(1) key 1 slopes -2.5 -2.5
SampleAnimationApi: new clip length 1 frame rate 60
SampleAnimationApi: clips 1, states 1
SampleAnimationApi: GetStateAtIndex(-1) raised ZelvaException "Animation State out of bounds!"
SampleAnimationApi: GetStateAtIndex(1) raised ZelvaException "Animation State out of bounds!"
SampleAnimationApi: GetState twice same object True, state 0 same True
SampleAnimationApi: cullingType 3 reads 1, animateOnlyIfVisible True
SampleAnimationApi: length 3, normalizedSpeed 2 reads speed 6
SampleAnimationApi: normalizedTime 0.5 reads time 1.5
SampleAnimationApi: localBounds after a set 0 0 0 / 0 0 0
The animation state Missing could not be played because it couldn'"'"'t be found!
SampleAnimationApi: Play("Missing") True
SampleAnimationApi: SampleAnimation at 1.5 s: local x 0.500
SampleAnimationApi: SampleAnimation(null) raised NullReferenceException ""
AvatarBuilder '"''"': No root game object
SampleAnimationApi: human build without a game object: avatar True valid False
SampleAnimationApi: OptimizeTransformHierarchy(null) raised NullReferenceException ""
SampleAnimationApi: optimise and de-optimise without an animator: children 0 then 0
SampleAnimationApi: done'
reports=()
for run in 1 2; do
  run_batch_until_logged "run $run" "SampleAnimationApi: done"
  report=$(grep -E "^(SampleAnimationApi: |AvatarBuilder ''|The animation state Missing)" "$log")
  [ "$report" = "$expected" ] || fail "run $run logged:
$report"
  reports+=("$report")
done
[ "${reports[0]}" = "${reports[1]}" ] || fail "the two runs disagree"
echo "$report"
