#!/usr/bin/env bash
# The animator API scene in two batch-mode runs of the player: the script "SampleAnimatorApi"
# on an Animator without a controller logs its name hashes (null and "" give 0, "Größe" the
# CRC-32 of its UTF-8 bytes), the zero state info, no parameters and no clip infos, parameter
# calls that return without a message, the empty layer answers (weight -1), GetBehaviours(null)
# raising NullReferenceException "(null)", the unbound statistics, goal 4's neutral IK position
# and rotation, and the recorder's answers
# before any recording (times -1, a negative speed stored as 0 while offline); with the animator scene
# alongside, the cube's Animator and a controller playable over "Sample Controller" give its
# parameter "Speed" and the cube's clip infos. The log file (the data folder's output_log.txt)
# holds the same lines in both runs.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$log" ] && cat "$log"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
log="$data/output_log.txt"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --animator-api --animator-scene >/dev/null ||
  fail "the builder failed"
expected=$(cat <<'LINES'
SampleAnimatorApi: StringToHash(null) 0 ("") 0 ("Größe") -1804693483 ("Speed") -823668238
SampleAnimatorApi: state info 0 0 0 0 0 0 0 0 False
SampleAnimatorApi: parameterCount 0 parameters 0 clip infos 0 next 0
SampleAnimatorApi: SetFloatString returned, GetFloat 0 GetBool False curve False
SampleAnimatorApi: layers 0 weight -1 index -1 name '' in transition False has state False
SampleAnimatorApi: GetBehaviours(null) raised NullReferenceException "(null)"
SampleAnimatorApi: stats Not initialized, initialized False human False optimizable False human scale 1 feet pivot 1 root rotation 1 avatar root Sample Animator Api bone null controlled False
SampleAnimatorApi: GetIKPositionInternal(4) (0, 0, 0) GetIKRotationInternal(4) (0, 0, 0, 1) body rotation w 1 matching False pivot weight 0
SampleAnimatorApi: recorder Offline start -1 stop -1 playback -1 speed -1 stored as 0
SampleAnimatorApi: cube parameters 1 Speed Float 0 0 False hash -823668238 clip infos 1 Sample Idle 1 behaviours 1
SampleAnimatorApi: playable parameters 1 Speed Float 0 0 False hash -823668238 clip infos 0 next 0
Invalid Layer Index '3'
Invalid Layer Index '-2'
Invalid Layer Index '3'
SampleAnimatorApi: cube layer 3 weight 0 layer 0 1
SampleAnimatorApi: GetIKHintPosition(4) (0, 0, 0) weight 0
SampleAnimatorApi: dead animator raised NullReferenceException ""
SampleAnimatorApi: done
LINES
)
reports=()
for run in 1 2; do
  run_batch_until_logged "run $run" "SampleAnimatorApi: done"
  report=$(grep -E "^(SampleAnimatorApi: |Parameter |Animator has not been initialized|Invalid Layer Index)" "$log")
  [ "$report" = "$expected" ] || fail "run $run logged:
$report"
  reports+=("$report")
done
[ "${reports[0]}" = "${reports[1]}" ] || fail "the two runs disagree"
echo "$report"
