#!/usr/bin/env bash
# The sample game's 2D joints, black box: with the builder's joints scene, two batch-mode runs
# of the player each print the pendulum script's line at fixed step 100; the pendulum's arm
# stays 2 (within 0.010) from its pivot, the rope at most 2.010 from its anchor, and both
# runs print the same line.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -20 "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --joints-2d-scene \
  >/dev/null || fail "the builder failed"
lines=()
for n in 1 2; do
  run_until_term "SampleJoints2D: step 100" 1 "run $n" -batchmode -nolog
  line=$(grep "^SampleJoints2D: step 100 " "$work/out.txt")
  [ "$(grep -c "^SampleJoints2D: step 100 " "$work/out.txt")" -eq 1 ] || fail "run $n: expected one line: $line"
  [[ $line =~ ^SampleJoints2D:\ step\ 100\ angle\ (-?[0-9]+)\ arm\ (-?[0-9]+)\ rope\ (-?[0-9]+)$ ]] ||
    fail "run $n: malformed line: $line"
  angle=${BASH_REMATCH[1]} arm=${BASH_REMATCH[2]} rope=${BASH_REMATCH[3]}
  [ "$arm" -ge 1990 ] && [ "$arm" -le 2010 ] || fail "run $n: arm $arm/1000 is not 2.000 +- 0.010"
  [ "$rope" -le 2010 ] || fail "run $n: rope $rope/1000 is longer than 2.010"
  [ "$rope" -gt 1000 ] || fail "run $n: rope $rope/1000: the body did not fall"
  [ "$angle" -ne 0 ] || fail "run $n: the pendulum did not swing"
  lines+=("$line")
done
[ "${lines[0]}" = "${lines[1]}" ] || fail "the runs differ: ${lines[0]} / ${lines[1]}"
echo "both runs: ${lines[0]}"
