#!/usr/bin/env bash
# A windowed run of the real player over the sample data folder on the Direct3D 11 device
# draws through the threaded device client: the start says so, the device worker thread runs beside the main thread
# while frames run, and at quit the worker stops with the device and the player ends with
# exit code 0 after one clean-up.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"

"$work/zelva_runner" -no-dialogs -nolog -force-d3d11 >"$work/out.txt" 2>&1 &
pid=$!
for _ in $(seq 200); do
  grep -q "^desktop: " "$work/out.txt" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "the player ended early"
  sleep 0.1
done
sleep 1
# The system keeps the first 15 characters of the thread name.
grep -qx "ZelvaGfxDeviceW" /proc/"$pid"/task/*/comm || fail "no device worker thread"
kill -TERM "$pid"
for _ in $(seq 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the player did not end within 20 s of SIGTERM"
wait "$pid"; rc=$?
pid=
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
out=$(cat "$work/out.txt")
[ "$(grep -c "^GfxDevice: creating device client; threaded=1$" <<<"$out")" -eq 1 ] || fail "no threaded client"
[ "$(grep -c "^Player clean-up done\.$" <<<"$out")" -eq 1 ] || fail "clean-up not once"
echo "player windowed run through the device worker: ok"
