#!/usr/bin/env bash
# The optimised animator scene in two batch-mode runs of the player: "Sample Optimized
# Character"'s script builds a generic avatar of its bone chain, optimises the hierarchy keeping
# "Hips/Spine/Chest", and logs (output_log.txt) the children left, then at frames 20 and 40 of
# a captured 50 per second the state's time and Chest's local position. Only Chest is left
# (Hips, Spine and Hand are gone); Chest, now a child of the character, still follows the
# looping clip: x twice the time's fraction, y 0.3; frame 40 is 0.4 s past frame 20. Both runs
# log the same lines.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$log" ] && grep -F "SampleOptimizedCharacter" "$log"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
log="$data/output_log.txt"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --optimized-animator-scene >/dev/null ||
  fail "the builder failed"
reports=()
for run in 1 2; do
  run_batch_until_logged "run $run" "SampleOptimizedCharacter: frame 40"
  report=$(grep -E "^SampleOptimizedCharacter: " "$log")
  grep -qxF "SampleOptimizedCharacter: children Chest hips False" <<<"$report" ||
    fail "run $run: the removed bones are not gone:
$report"
  frames=$(grep -E "^SampleOptimizedCharacter: frame" <<<"$report")
  [ "$(grep -c . <<<"$frames")" -eq 2 ] || fail "run $run: not two frame lines"
  awk '
    {
      if ($5 != "Sway") { print "not Sway: " $0; bad = 1 }
      t = $7 + 0; x = $10 + 0; y = $12 + 0; f = t - int(t)
      d = x - 2 * f; if (d < 0) d = -d
      if (d > 0.0015 && (2 - d) > 0.0015) { print "x is not 2 x the fraction: " $0; bad = 1 }
      if (y < 0.2985 || y > 0.3015) { print "y is not 0.3: " $0; bad = 1 }
      if (x <= 0.0015) { print "Chest did not move: " $0; bad = 1 }
      time[$3] = t
    }
    END {
      d = time[40] - time[20] - 0.4
      if (d < -0.0015 || d > 0.0015) { print "frame 40 is not 0.4 past frame 20"; bad = 1 }
      exit bad
    }' <<<"$frames" || fail "run $run logged:
$report"
  reports+=("$report")
done
[ "${reports[0]}" = "${reports[1]}" ] || fail "the two runs disagree"
echo "$report"
