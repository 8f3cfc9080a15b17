#!/usr/bin/env bash
# The animator sampling scene in two batch-mode runs of the player: the script on "Sampling
# With Controller" samples the non-legacy "SampledClip" on its object (the animator poses it
# from the clip's muscle data; the clip's legacy curve on "Arm" stays unwritten) and on
# "Sampling Without Controller" (its animator refuses the clip, with and without an avatar,
# and the legacy curve is written instead), then the legacy "ZeroTurn" with rotation keys
# (0, 0, 0, 0), and after two frames what the animator's own frames made of the sampled pose;
# the log file (the data folder's output_log.txt) holds the same lines in both runs.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$log" ] && cat "$log"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
log="$data/output_log.txt"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --animator-sampling >/dev/null ||
  fail "the builder failed"
expected='SampleAnimatorSampling: clips 3, SampledClip legacy False, ZeroTurn legacy True
SampleAnimatorSampling: with a controller at 0.25 s: x 0.500, arm x 0.000 z 1.000
SampleAnimatorSampling: with a controller at 0.75 s: x 1.500, arm x 0.000 z 3.000
SampleAnimatorSampling: without a controller at 0.25 s: x 0.000, arm x 5.000 z 0.000
SampleAnimatorSampling: without a controller, with an avatar (valid True) at 0.5 s: x 0.000, arm x 5.000 z 0.000
SampleAnimatorSampling: ZeroTurn samples the rotation (0.000, 0.000, 0.000, 1.000)
SampleAnimatorSampling: after the animator'"'"'s frames: x 0.000, arm x 0.000 z 0.000
SampleAnimatorSampling: done'
reports=()
for run in 1 2; do
  run_batch_until_logged "run $run" "SampleAnimatorSampling: done"
  report=$(grep -E "^SampleAnimatorSampling: " "$log")
  [ "$report" = "$expected" ] || fail "run $run logged:
$report"
  reports+=("$report")
done
[ "${reports[0]}" = "${reports[1]}" ] || fail "the two runs disagree"
echo "$report"
