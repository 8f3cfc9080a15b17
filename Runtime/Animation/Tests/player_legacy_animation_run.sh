#!/usr/bin/env bash
# The sample's "Mover" in a batch-mode run of the player: its Animation plays the legacy loop
# clip "Slide" automatically; at a captured 50 frames per second its script reports the time
# and the local position at frames 10, 25 and 60, and the clip's event at 0.5 s once per loop.
# Two runs print the same report.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; exit 1; }
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null ||
  fail "the builder failed"
expected="SampleMover: t=0.2000 x=0.4000
SampleMover: event 7
SampleMover: t=0.5000 x=1.0000
SampleMover: t=1.2000 x=0.4000"
reports=()
for run in 1 2; do
  run_until_term "SampleMover: t=1.2000" 0 "legacy animation run $run" -batchmode -nolog
  # The report up to frame 60 (later loops keep firing the event).
  report=$(grep -F "SampleMover: " "$work/out.txt" | sed '/t=1.2000/q')
  [ "$report" = "$expected" ] || fail "run $run reported:
$report"
  grep -qF "Unknown wrapMode" "$work/out.txt" && fail "run $run: the loop clip's wrap mode was refused"
  grep -qF "must be marked as Legacy" "$work/out.txt" && fail "run $run: the clip was refused as not legacy"
  [ $rc -eq 0 ] || fail "run $run: exit code $rc"
  reports+=("$report")
done
[ "${reports[0]}" = "${reports[1]}" ] || fail "the two runs disagree"
echo "$report"
