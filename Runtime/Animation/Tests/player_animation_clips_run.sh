#!/usr/bin/env bash
# The sample's four animation clips in a batch-mode run of the player: the game script loads
# each from the resources table and prints its name, range, length and legacy flag; a run-time
# curve on the clip that is not legacy is refused with the engine's error (the builder's damaged
# objects make the script try it), and the sample's
# animator controller loads from the resources table. Two runs print the same report.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; exit 1; }
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --damaged-objects >/dev/null ||
  fail "the builder failed"
expected="SampleAnimationClips: EmptyClip 0.0000 1.0000 1.0000 True
SampleAnimationClips: FlipbookClip 0.0000 1.0333 1.0333 True
SampleAnimationClips: EventClip 0.5000 2.0000 2.0000 True
SampleAnimationClips: MuscleClip 0.0000 1.0000 1.0000 False
SampleAnimationClips: SetCurve done, length 1.0000"
reports=()
for run in 1 2; do
  run_until_term "SampleAnimationClips: SetCurve done" 0 "animation clips run $run" -batchmode -nolog
  report=$(grep -F "SampleAnimationClips: " "$work/out.txt")
  [ "$report" = "$expected" ] || fail "run $run reported:
$report"
  # The sample's animator controller is read from the resources like the clips.
  grep -qxF "SampleAnimatorController: Locomotion" "$work/out.txt" ||
    fail "run $run: the animator controller did not load"
  # The override controller over it (class 221) is read and loaded the same way.
  grep -qxF "SampleAnimatorOverrideController: Locomotion Override" "$work/out.txt" ||
    fail "run $run: the animator override controller did not load"
  grep -qxF "Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips" "$work/out.txt" ||
    fail "run $run: no refusal of the run-time curve on the muscle clip"
  [ $rc -eq 0 ] || fail "run $run: exit code $rc"
  reports+=("$report")
done
[ "${reports[0]}" = "${reports[1]}" ] || fail "the two runs disagree"
echo "$report"
