#!/usr/bin/env bash
# Player settings that ask for a single instance: while one batch-mode player of the
# executable runs, a second start of the same executable is refused after the engine read
# the settings, with exit code 1, and the first one runs on until SIGTERM ends it with 0.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; exit 1; }
# The lock lives in the runtime folder; a private one keeps other runs out of the way.
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR"
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" \
  --force-single-instance >/dev/null || fail "the builder failed"

"$work/zelva_runner" -batchmode -nolog >"$work/first.txt" 2>&1 &
pid=$!
for _ in $(seq 200); do
  grep -q "Completed reload" "$work/first.txt" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "the first player ended early: $(cat "$work/first.txt")"
  sleep 0.1
done
out=$(timeout 60 "$work/zelva_runner" -batchmode -nolog -no-dialogs 2>&1); rc=$?
[ $rc -eq 1 ] || fail "second instance: exit code $rc, expected 1: $out"
grep -q "Player settings read" <<<"$out" || fail "second instance: refused before the settings were read: $out"
grep -q "Initialize engine version" <<<"$out" && fail "second instance: started its graphics: $out"
kill -0 "$pid" 2>/dev/null || fail "the first player did not run on"
kill -TERM "$pid"
wait "$pid"; rc=$?
pid=
[ $rc -eq 0 ] || fail "first instance: exit code $rc after SIGTERM"
echo "player single instance: ok"
