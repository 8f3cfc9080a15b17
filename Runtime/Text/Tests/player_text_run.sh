#!/usr/bin/env bash
# The text scene in two batch-mode runs of the player: the script sets its TextMesh's text to
# "Hello" and prints it back with the dynamic font's name and whether the installed fonts hold
# "DejaVu Sans", then makes a font from that family name (its size clamped to 500) and finds a
# requested glyph in it; both runs print the same lines.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; exit 1; }
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --text-scene >/dev/null ||
  fail "the builder failed"
expected="SampleText: text Hello font DejaVu Sans dynamic True installed DejaVu Sans True
SampleText: made size 500 has A True A at 20 True advance True"
lines=()
for run in 1 2; do
  run_until_term "SampleText: made" 0 "text run $run" -batchmode -nolog
  line=$(grep -F "SampleText: " "$work/out.txt")
  [ "$line" = "$expected" ] || fail "run $run: '$line'"
  grep -q "Failed to load font\|Could not initialize FreeType" "$work/out.txt" && fail "run $run: font errors logged"
  [ $rc -eq 0 ] || fail "run $run: exit code $rc"
  lines+=("$line")
done
[ "${lines[0]}" = "${lines[1]}" ] || fail "the two runs differ"
echo "${lines[0]}"
