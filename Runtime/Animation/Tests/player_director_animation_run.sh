#!/usr/bin/env bash
# The director animation scene in two batch-mode runs of the player: the script
# "SampleDirectorAnimation" makes a clip playable over the sample's "EventClip" (its clip and
# speed, a negative speed kept as set), one over no clip (clip null), a mixer over both and an
# animation playable over the mixer, then reads the speed of the released null-clip playable,
# which raises "GetRef", as does a mixer whose constructor never ran; with the animator scene alongside, it makes a controller playable over
# the cube's "Sample Controller", reads its layers and parameters, sets the missing parameter "x"
# by name and by hash 123 (each logs its "does not exist." warning, naming the hash as
# "Hash 123") and compares its StringToHash with the Animator's; a controller playable over no
# controller answers no layers and warns that it is not initialized. The log file (the data folder's output_log.txt) holds the same lines
# in both runs.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$log" ] && cat "$log"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
log="$data/output_log.txt"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --director-animation-scene --animator-scene >/dev/null ||
  fail "the builder failed"
expected="SampleDirectorAnimation: clip EventClip speed 1
SampleDirectorAnimation: speed set to -2.5
SampleDirectorAnimation: null clip gives clip null
SampleDirectorAnimation: mixer inputs 0 1 count 2 weight 0.25
SampleDirectorAnimation: root inputs 1 mixer outputs 1 same mixer True
SampleDirectorAnimation: released playable: GetRef
SampleDirectorAnimation: never-created playable: GetRef
SampleDirectorAnimation: controller Sample Controller layers 1 layer 0 Base Layer parameters 1
Parameter 'x' does not exist.
Parameter 'Hash 123' does not exist.
SampleDirectorAnimation: Speed 0.75 by hash 0.75
SampleDirectorAnimation: hash 1718862356 same as animator True has Move True has x False
Animator has not been initialized.
Animator has not been initialized.
SampleDirectorAnimation: no controller: null layers 0 x False
SampleDirectorAnimation: done"
reports=()
for run in 1 2; do
  run_batch_until_logged "run $run" "SampleDirectorAnimation: done"
  report=$(grep -E "^(SampleDirectorAnimation: |Parameter '|Animator has not been initialized)" "$log")
  [ "$report" = "$expected" ] || fail "run $run logged:
$report"
  reports+=("$report")
done
[ "${reports[0]}" = "${reports[1]}" ] || fail "the two runs disagree"
echo "$report"
