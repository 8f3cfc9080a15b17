#!/usr/bin/env bash
# The sample game's 3D falling box, black box: two batch-mode runs of the player over the
# sample data folder each print exactly one "OnCollisionEnter" line of the box's script, with
# at least one contact, the floor's upward normal and the floor as the other collider; both
# runs print the same line.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null ||
  fail "the builder failed"
lines=()
for n in 1 2; do
  run_until_term "SamplePlayer: Update 100" 1 "run $n" -batchmode -nolog
  pattern="SampleCollisions3D: Sample Falling Box OnCollisionEnter"
  [ "$(grep -cF "$pattern" "$work/out.txt")" -eq 1 ] ||
    fail "run $n: expected one enter line: $(grep SampleCollisions3D "$work/out.txt")"
  enter=$(grep -F "$pattern" "$work/out.txt")
  [[ "$enter" =~ contacts\ ([0-9]+)\ normal\ \(([-0-9]+),\ ([-0-9]+),\ ([-0-9]+)\)/1000\ relative\ velocity\ \(([-0-9]+),\ ([-0-9]+),\ ([-0-9]+)\)/1000\ other\ (.*)$ ]] ||
    fail "run $n: unreadable line: $enter"
  [ "${BASH_REMATCH[1]}" -ge 1 ] || fail "run $n: no contacts: $enter"
  # The contact normal points from the floor into the box, give or take the contact's tilt.
  [ "${BASH_REMATCH[3]}" -ge 990 ] && [ "${BASH_REMATCH[3]}" -le 1000 ] || fail "run $n: normal not up: $enter"
  [ "${BASH_REMATCH[8]}" = "Sample Floor" ] || fail "run $n: other collider not the floor: $enter"
  lines+=("$enter")
done
[ "${lines[0]}" = "${lines[1]}" ] || fail "the runs differ: ${lines[0]} / ${lines[1]}"
echo "both runs: ${lines[0]}"
