#!/usr/bin/env bash
# The sample script's levels of detail and culling group in a batch-mode run of the real
# player: nine levels (the builder's damaged objects make the script set nine) log the clamping
# warning and eight remain; the main camera's cull sends
# the sphere in front of it to the script's onStateChanged; exit code 0.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --damaged-objects >/dev/null || fail "the builder failed"

run_until_term "SampleVisibility: sphere " 1 "run" -batchmode -nolog
out=$(cat "$work/out.txt")
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
grep -qx "SetLODs: Attempting to set more then the maximum number of LODS (8) clamping" <<<"$out" ||
  fail "no clamping warning"
grep -qx "SampleVisibility: lodCount 8" <<<"$out" || fail "the group does not keep eight levels"
grep -qx "SampleVisibility: sphere 0 visible True" <<<"$out" || fail "no culling event reached the script"
grep -e "^SetLODs: " -e "^SampleVisibility: " <<<"$out"
echo "PASS"
