#!/usr/bin/env bash
# The sample game's 2D bodies, black box: two batch-mode runs of the player over the sample
# data folder each print, for the box and for the polygon, exactly one "OnCollisionEnter2D"
# line of their script, with the normal (0, 1), and no "OnCollisionExit2D" line; both runs
# print the same lines.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; exit 1; }
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null ||
  fail "the builder failed"
lines=()
for n in 1 2; do
  run_until_term "SamplePlayer: Update 100" 1 "run $n" -batchmode -nolog
  all=""
  for body in "Sample 2D Box" "Sample 2D Polygon"; do
    enter=$(grep -F "SampleCollisions2D: $body OnCollisionEnter2D" "$work/out.txt")
    [ "$(grep -cF "SampleCollisions2D: $body OnCollisionEnter2D" "$work/out.txt")" -eq 1 ] ||
      fail "run $n: expected one enter line of $body: $(grep SampleCollisions2D "$work/out.txt")"
    grep -qF "normal (0, 1000)/1000" <<<"$enter" || fail "run $n: $body normal not (0, 1): $enter"
    all+="$enter"$'\n'
  done
  grep -q "OnCollisionExit2D" "$work/out.txt" && fail "run $n: an exit line"
  lines+=("$all")
done
[ "${lines[0]}" = "${lines[1]}" ] || fail "the runs differ: ${lines[0]} / ${lines[1]}"
echo "both runs: ${lines[0]}"
