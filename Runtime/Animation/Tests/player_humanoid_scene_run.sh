#!/usr/bin/env bash
# The humanoid scene in two batch-mode runs of the player: "Sample Humanoid" (an Animator on a
# human avatar built by the sample builder) plays a looping 1 s muscle clip swinging the left
# arm on an IK-pass layer at a captured 50 frames per second. Its script logs (output_log.txt)
# at frames 5, 19 and 30 whether the avatar is human, how many OnAnimatorIK calls came (one per
# frame for the one IK-pass layer) and where the left hand is: the clip's muscle moves it by
# frame 19 ("moved"); from frame 20 on, OnAnimatorIK sets a left-hand goal through the script
# API, and at frame 30 the hand is on it and the IK step read the goal back ("goal distance
# 0.000 goal read 0.000"). The clip's foot goals (the right sole planted, the left one creeping
# forward 0.05 a second) are solved by the state's foot IK, so at frame 30 both feet are on the
# goals OnAnimatorIK read, and the script's stabilised feet held the creeping left foot where it
# was at frame 19 ("left foot held 0.000"); it then turns stabilising off, and by frame 40 the
# foot is back on its goal, which crept on while the foot was held ("left foot on goal 0.000
# moved 0.038"). Both runs log the same lines.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$log" ] && grep -F "SampleHumanoid" "$log"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
log="$data/output_log.txt"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --humanoid-scene >/dev/null ||
  fail "the builder failed"
reports=()
for run in 1 2; do
  run_batch_until_logged "run $run" "SampleHumanoid: frame 40"
  report=$(grep -E "^SampleHumanoid: " "$log")
  [ "$(grep -c . <<<"$report")" -eq 4 ] || fail "run $run: not four lines:
$report"
  grep -qE "^SampleHumanoid: frame 5 human True ik calls 4 hand -?[0-9.]+ [0-9.]+ -?[0-9.]+$" <<<"$report" ||
    fail "run $run: frame 5 is not a human with four IK calls:
$report"
  grep -qE "^SampleHumanoid: frame 19 human True ik calls 18 hand -?[0-9.]+ [0-9.]+ -?[0-9.]+ moved$" <<<"$report" ||
    fail "run $run: frame 19 is not a human with 18 IK calls whose hand the clip moved:
$report"
  grep -qE "^SampleHumanoid: frame 30 human True ik calls 29 hand -?[0-9.]+ [0-9.]+ -?[0-9.]+ goal distance 0.00[01] goal read 0.000 feet on goals 0.00[01] 0.00[01] stabilised True left foot held 0.000$" <<<"$report" ||
    fail "run $run: frame 30 is not a human with 29 IK calls whose hand and feet are on their IK goals, the left foot held:
$report"
  grep -qE "^SampleHumanoid: frame 40 stabilised False left foot on goal 0.00[01] moved 0.0[1-9][0-9]$" <<<"$report" ||
    fail "run $run: frame 40 does not show the unstabilised left foot following its goal:
$report"
  reports+=("$report")
done
[ "${reports[0]}" = "${reports[1]}" ] || fail "the two runs disagree"
echo "$report"
