#!/usr/bin/env bash
# The sample game's 2D box, black box: two batch-mode runs of the player over the sample
# data folder each print exactly one "OnCollisionEnter2D" line of the box's script, with the
# normal (0, 1), and no "OnCollisionExit2D" line; both runs print the same line.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; exit 1; }
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null ||
  fail "the builder failed"
lines=()
for n in 1 2; do
  run_until_term "SamplePlayer: Update 100" 1 "run $n" -batchmode -nolog
  enter=$(grep "SampleBox2D: OnCollisionEnter2D" "$work/out.txt")
  [ "$(grep -c "SampleBox2D: OnCollisionEnter2D" "$work/out.txt")" -eq 1 ] ||
    fail "run $n: expected one enter line: $(grep SampleBox2D "$work/out.txt")"
  grep -q "SampleBox2D: OnCollisionExit2D" "$work/out.txt" && fail "run $n: an exit line"
  grep -qF "normal (0, 1000)/1000" <<<"$enter" || fail "run $n: normal not (0, 1): $enter"
  lines+=("$enter")
done
[ "${lines[0]}" = "${lines[1]}" ] || fail "the runs differ: ${lines[0]} / ${lines[1]}"
echo "both runs: ${lines[0]}"
