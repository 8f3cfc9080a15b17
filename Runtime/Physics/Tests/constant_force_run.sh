#!/usr/bin/env bash
# The real player over a sample data folder whose scene holds a ConstantForce on an object
# without a Rigidbody: in batch mode the missing body is reported at every fixed step, the
# physics kit starts, and SIGTERM ends the player with exit code 0.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --constant-force-without-body >/dev/null ||
  fail "the builder failed"
# From the first report (the frames start up to a second after the scene is loaded).
run_until_term "ConstantForce requires a Rigidbody component" 2 "constant force run" -batchmode -nolog
out=$(cat "$work/out.txt")
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
grep -qF "Couldn't load physics" <<<"$out" && fail "the physics kit did not start"
count=$(grep -cF "ConstantForce requires a Rigidbody component, but non is present." <<<"$out")
# Two seconds of frames at the 0.02 s fixed step.
[ "$count" -ge 20 ] || fail "the missing body was reported $count times"
echo "reported $count times; exit code $rc"
