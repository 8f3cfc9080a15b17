#!/usr/bin/env bash
# The avatar scene in two batch-mode runs of the player: the script on "Rig" builds generic
# avatars of "Rig" > "Body" > "Pelvis" through the script API and logs what it gets; the log
# file (the data folder's output_log.txt) holds the builder's error for the missing root-motion
# transform "Nope" (the avatar comes back, not valid), a valid, non-human avatar for "Pelvis"
# and for no root-motion transform, and the caught "go is null" of a null game object. Both
# runs log the same lines.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$log" ] && cat "$log"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
log="$data/output_log.txt"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --avatar-scene >/dev/null ||
  fail "the builder failed"
expected="AvatarBuilder 'Rig': Cannot find root motion transform 'Nope'
SampleAvatarBuilder: Nope valid False human False
SampleAvatarBuilder: Pelvis valid True human False
SampleAvatarBuilder: no root motion valid True human False
SampleAvatarBuilder: null game object: go is null"
reports=()
for run in 1 2; do
  run_batch_until_logged "run $run" "SampleAvatarBuilder: null game object"
  report=$(grep -E "^(AvatarBuilder '|SampleAvatarBuilder: )" "$log")
  [ "$report" = "$expected" ] || fail "run $run logged:
$report"
  reports+=("$report")
done
[ "${reports[0]}" = "${reports[1]}" ] || fail "the two runs disagree"
echo "$report"
