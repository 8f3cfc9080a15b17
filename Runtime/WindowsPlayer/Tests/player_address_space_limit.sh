#!/usr/bin/env bash
# The sample, batch mode, under an address-space limit (ulimit -v): under 1 GiB it plays to its
# frames with every thread it asks for and ends on one SIGTERM; under 256 MiB, less than the
# player itself needs, it ends by itself at once with one clear line and exit code 1.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"

# Sanitizer builds reserve terabytes of shadow memory: a limit cannot apply to them.
if grep -q "__asan_init\|__tsan_init" "$runner" 2>/dev/null; then
  echo "SKIP: a sanitizer build cannot run under an address-space limit"
  exit 77
fi

(
  ulimit -v 1048576
  run_until_term "^SamplePlayer: Update 1$" 1 "1 GiB" -batchmode
  exit $rc
)
rc=$?
[ $rc -eq 0 ] || fail "1 GiB: exit code $rc"
grep -q "^SamplePlayer: Update 1$" "$data/output_log.txt" || fail "1 GiB: no frame was played"
grep -q "^Failed to create thread" "$data/output_log.txt" && fail "1 GiB: a thread could not be made"
grep -q "^Player clean-up done\.$" "$data/output_log.txt" || fail "1 GiB: the log lacks the clean-up line"

rm -f "$data/output_log.txt"
(
  ulimit -v 262144
  exec "$work/zelva_runner" -batchmode >"$work/out.txt" 2>&1
) &
pid=$!
for _ in $(seq "$wait_steps"); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "256 MiB: the player did not end by itself"
wait "$pid"
rc=$?
pid=
[ $rc -eq 1 ] || fail "256 MiB: exit code $rc"
[ "$(cat "$work/out.txt")" = "The address-space limit (256 MiB) is below the 384 MiB the player needs: it cannot start" ] ||
  fail "256 MiB: the output is not the one line"
echo "player address space limit: ok"
