#!/usr/bin/env bash
# Player settings that ask for a single instance: while one batch-mode player of the
# executable runs, a second start of the same executable is refused after the engine read
# the settings, says "Player is already running" on its console and ends with exit code 1,
# and the first one runs on until SIGTERM ends it with 0. The second start leaves the first
# one's log file alone (it neither deletes nor writes into it).
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; exit 1; }
# The lock lives in the runtime folder; a private one keeps other runs out of the way.
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR"
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" \
  --force-single-instance >/dev/null || fail "the builder failed"

log="$work/zelva_runner_Data/output_log.txt"
"$work/zelva_runner" -batchmode >"$work/first.txt" 2>&1 &
pid=$!
for _ in $(seq 200); do
  grep -q "Completed reload" "$log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "the first player ended early: $(cat "$work/first.txt")"
  sleep 0.1
done
# With the log file (the first player writes it) and with "-nolog": refused either way, with
# the message on the console.
for options in "" "-nolog -no-dialogs"; do
  # shellcheck disable=SC2086
  out=$(timeout 60 "$work/zelva_runner" -batchmode $options 2>&1); rc=$?
  [ $rc -eq 1 ] || fail "second instance ($options): exit code $rc, expected 1: $out"
  grep -q "Player settings read" <<<"$out" || fail "second instance ($options): refused before the settings were read: $out"
  grep -qx "Player is already running" <<<"$out" || fail "second instance ($options): no message on the console: $out"
  grep -q "Initialize engine version" <<<"$out" && fail "second instance ($options): started its graphics: $out"
done
grep -q "Completed reload" "$log" || fail "the first player's log file lost its lines"
grep -q "Player is already running" "$log" && fail "the second player wrote into the first one's log"
kill -0 "$pid" 2>/dev/null || fail "the first player did not run on"
kill -TERM "$pid"
wait "$pid"; rc=$?
pid=
[ $rc -eq 0 ] || fail "first instance: exit code $rc after SIGTERM"
echo "player single instance: ok"
