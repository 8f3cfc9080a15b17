#!/usr/bin/env bash
# The real player in batch mode over a sample data folder with a procedural material: the
# processor's worker thread runs under its name ("ZelvaSubstanceThread", which the kernel
# keeps as its first 15 characters), the material links and generates without an error (its
# output lands in the output cache under the user's data folder), and SIGTERM ends the
# player with exit code 0.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
export XDG_DATA_HOME="$work/userdata"
cache="$XDG_DATA_HOME/Zelva/VorArozaz/Cache/90000000000000000/2.cache"
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --procedural-material >/dev/null ||
  fail "the builder failed"
"$work/zelva_runner" -batchmode -nolog >"$work/out.txt" 2>&1 &
pid=$!
for _ in $(seq 200); do
  grep -q "Completed reload" "$work/out.txt" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "the player ended at start-up"
  sleep 0.1
done
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the player ended before the quit request"
grep -qx "ZelvaSubstanceT" /proc/"$pid"/task/*/comm || fail "no thread ZelvaSubstanceT in /proc/$pid/task/*/comm"
echo "thread: $(grep -lx "ZelvaSubstanceT" /proc/"$pid"/task/*/comm | head -1)"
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
grep -q "Failed to pack\|[Ss]ubstance.*Error Code\|Unsupported substance" <<<"$out" &&
  fail "$(grep "Failed to pack\|[Ss]ubstance.*Error Code\|Unsupported substance" <<<"$out" | head -1)"
grep -q "Could not produce class" <<<"$out" && fail "$(grep "Could not produce class" <<<"$out" | head -1)"
# 12 header bytes and 16 x 16 RGBA pixels of the colour (0.2, 0.6, 1.0, 1.0).
[ -f "$cache" ] || fail "the generated output was not cached at $cache"
[ "$(stat -c %s "$cache")" -eq 1036 ] || fail "the cache file has $(stat -c %s "$cache") bytes, expected 1036"
[ "$(od -An -tx1 -j12 -N4 "$cache" | tr -d ' \n')" = "3399ffff" ] || fail "the cached pixel is not the input colour"
echo "player_procedural: passed"
