#!/usr/bin/env bash
# Batch-mode runs of the real player over the sample game with "-vrmode": the split device is
# created; the head-set device without its kit library fails and the none device runs;
# a name outside the five gives the none device; with the kit layer in the data folder's
# "Plugins" the head-set device is created (the kit reports no head-set, so the device stays
# inactive). Every run goes on to run frames, quits on SIGTERM and ends with exit code 0.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
kit=$5
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"

# Runs the player with the mode; the output is left in $out.
run_mode() {
  local mode=$1
  run_until_term "^SamplePlayer: Update 1$" 1 "vrmode $mode" -batchmode -nolog -vrmode "$mode"
  out=$(cat "$work/out.txt")
  [ $rc -eq 0 ] || fail "vrmode $mode: exit code $rc, expected 0"
  grep -q "^Message loop ended after [1-9][0-9]* frames; the quit was accepted\.$" <<<"$out" ||
    fail "vrmode $mode: no frames ran or the quit was not accepted"
  [ "$(grep -c "^Player clean-up done\.$" <<<"$out")" -eq 1 ] || fail "vrmode $mode: the clean-up did not run once"
}

run_mode split
[ "$(grep -cx "\[VRDevice\] Successfully created device split\." <<<"$out")" -eq 1 ] ||
  fail "split: the device was not created once"

run_mode Oculus
grep -qx "\[VRDevice\] Initialization of device oculus failed\." <<<"$out" || fail "Oculus: no failure line"
grep -q "Successfully created device" <<<"$out" && fail "Oculus: a device was reported created without the kit"

run_mode holodeck
grep -q "^\[VRDevice\]" <<<"$out" && fail "holodeck: a device line for a name outside the five"

mkdir -p "$data/Plugins"
cp "$kit" "$data/Plugins/OVRPlugin.so"
run_mode oculus
grep -qx "\[VRDevice\] Successfully created device oculus\." <<<"$out" || fail "oculus with the kit: not created"
grep -q "could not be loaded" <<<"$out" && fail "oculus with the kit: an entry point was missing"
echo "player vr modes: ok"
