#!/usr/bin/env bash
# The animator scene in two batch-mode runs of the player: "Sample Animated Cube" plays "Sample
# Controller" at a captured 50 frames per second; its script raises "Speed" at frame 10, which
# takes Idle to the looping Move (local x 0 to 2 over 1 s), and logs (output_log.txt) the state,
# its normalized time and x at frames 5, 20, 40 and 70; Move's behaviour logs its entry once.
# Frame 5 is Idle at x 0; later lines are Move with x twice the time's fraction, the times 0.4
# and 1.0 past frame 20's. Both runs log the same lines.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$log" ] && grep -F "SampleAnimator" "$log"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
log="$data/output_log.txt"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --animator-scene >/dev/null ||
  fail "the builder failed"
reports=()
for run in 1 2; do
  # Both cubes log in frame 70, in either order: the run stops once both lines are there.
  run_batch_until_logged "run $run" "SampleAnimator: frame 70" "SampleAnimator: physics cube frame 70"
  report=$(grep -E "^SampleAnimator: " "$log")
  frames=$(grep -E "^SampleAnimator: frame" <<<"$report")
  [ "$(grep -c . <<<"$frames")" -eq 4 ] || fail "run $run: not four frame lines"
  [ "$(grep -cF "SampleAnimator: enter Move" <<<"$report")" -eq 1 ] || fail "run $run: Move's entry not logged once"
  grep -qxF "SampleAnimator: frame 5 state Idle time 0.000 x 0.000" <<<"$frames" ||
    grep -qE "^SampleAnimator: frame 5 state Idle time [0-9.]+ x 0.000$" <<<"$frames" ||
    fail "run $run: frame 5 is not Idle at x 0"
  awk '
    / frame (20|40|70) / {
      if ($5 != "Move") { print "not Move: " $0; bad = 1 }
      t = $7 + 0; x = $9 + 0; f = t - int(t)
      d = x - 2 * f; if (d < 0) d = -d
      if (d > 0.0015 && (2 - d) > 0.0015) { print "x is not 2 x the fraction: " $0; bad = 1 }
      time[$3] = t
    }
    END {
      d40 = time[40] - time[20] - 0.4; d70 = time[70] - time[20] - 1.0
      if (d40 < -0.0015 || d40 > 0.0015) { print "frame 40 is not 0.4 past frame 20"; bad = 1 }
      if (d70 < -0.0015 || d70 > 0.0015) { print "frame 70 is not 1.0 past frame 20"; bad = 1 }
      exit bad
    }' <<<"$frames" || fail "run $run logged:
$report"
  # The animate-physics animator moves once per fixed step, and there are fewer of those than frames.
  physics=$(grep -E "^SampleAnimator: physics cube frame 70 fixed steps [0-9]+ moves [0-9]+$" <<<"$report") ||
    fail "run $run: no physics cube line"
  read -r steps moves <<<"$(awk '{ print $8, $10 }' <<<"$physics")"
  [ "$steps" -gt 20 ] && [ "$steps" -lt 50 ] || fail "run $run: $steps fixed steps in 70 frames"
  [ "$moves" -eq "$steps" ] || fail "run $run: $moves moves for $steps fixed steps"
  reports+=("$report")
done
[ "${reports[0]}" = "${reports[1]}" ] || fail "the two runs disagree"
echo "$report"
