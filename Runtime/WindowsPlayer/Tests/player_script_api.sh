#!/usr/bin/env bash
# The sample script's script-API report in two batch-mode runs of the real player over one
# data folder: the main camera's field of view, the screen width, the operating system and
# a warning (the builder's damaged objects make the script log it) are logged; the run counter kept in the preferences survives the first run; both
# runs end with exit code 0.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --damaged-objects >/dev/null || fail "the builder failed"

for run in 0 1; do
  run_until_term "SampleScriptApi: runs stored before" 1 "run $run" -batchmode -nolog
  out=$(cat "$work/out.txt")
  [ $rc -eq 0 ] || fail "run $run: exit code $rc, expected 0"
  grep -q "^SampleScriptApi: Camera.main.fieldOfView [0-9][0-9]*$" <<<"$out" || fail "run $run: no field of view"
  grep -q "^SampleScriptApi: Screen.width [0-9][0-9]*$" <<<"$out" || fail "run $run: no screen width"
  grep -q "^SampleScriptApi: SystemInfo.operatingSystem Linux " <<<"$out" || fail "run $run: no operating system"
  grep -qx "SampleScriptApi: a warning from the sample script" <<<"$out" || fail "run $run: no warning"
  grep -qx "SampleScriptApi: runs stored before $run" <<<"$out" || fail "run $run: the stored run count is not $run"
  echo "run $run:"
  grep "^SampleScriptApi: " <<<"$out"
done
echo "PASS"
