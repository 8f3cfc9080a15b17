#!/usr/bin/env bash
# Batch-mode runs of the real player over the sample game with its movie scene: the game
# script reads the movie's duration from its "DURATION=1" comment, plays it at a capture frame
# rate of 25 (the movie lasts 25 frames) and sees it playing at once and stopped at frame 60;
# it catches the clip's refusals of an empty array and of an offset at the end, and reads back
# an echo filter's delay set to 499.7 as 499; a camera texture that is not playing names the
# first camera (or none), refuses its pixels with (0, 0, 0, 0) and a colour array of the wrong
# length with null. Two runs print the same report.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --movie-scene >/dev/null ||
  fail "the builder failed"

# Without a camera on the machine the camera texture's name says so; a machine with cameras
# names its first one, which this check does not know.
cameras=no
ls /dev/video* >/dev/null 2>&1 && cameras=yes
expected='SampleMovie: duration 1.00
SampleMovie: playing True
SampleMovie: AudioClip.SetData failed; invalid data
SampleMovie: AudioClip.SetData failed; invalid offsetSamples
SampleMovie: echo 499
SampleMovie: webcam device no camera available., cameras 0
SampleMovie: webcam pixel 0 0 0 0
SampleMovie: webcam GetPixels32 null
SampleMovie: frame 60 playing False'
for run in 1 2; do
  ZELVA_AUDIO_OUTPUT=none run_until_term "SampleMovie: frame 60" 0 "run $run" -batchmode -nolog
  [ $rc -eq 0 ] || fail "run $run: exit code $rc, expected 0"
  report=$(grep "^SampleMovie: " "$work/out.txt")
  [ $cameras = yes ] && report=$(sed 's/^SampleMovie: webcam device .*/SampleMovie: webcam device no camera available., cameras 0/' <<<"$report")
  [ "$report" = "$expected" ] || fail "run $run: the report differs:
$report"
  grep -q "Cannot get pixels when webcam is not running" "$work/out.txt" || fail "run $run: no read-back refusal"
  grep -qF "Input color array length needs to match width * height, but 5 != 16 * 16" "$work/out.txt" ||
    fail "run $run: no array length message"
  grep -q "End of file while searching\|corrupt stream\|integer overflow" "$work/out.txt" &&
    fail "run $run: the movie was refused"
  cp "$work/out.txt" "$work/out$run.txt"
done
[ "$(grep '^SampleMovie: ' "$work/out1.txt")" = "$(grep '^SampleMovie: ' "$work/out2.txt")" ] ||
  fail "the two runs disagree"
echo "PASS"
