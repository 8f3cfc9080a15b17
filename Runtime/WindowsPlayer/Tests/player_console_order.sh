#!/usr/bin/env bash
# Batch-mode runs of the real player whose game script writes to the console before its first
# frame (GameScripts/ConsoleOrder.cs): from a field initializer and the constructor, which run
# while the first scene is read, from Awake, from Start on the error stream, and in the first
# Update. Every line reaches the log file, in that order, and none reaches the standard output:
# the console is redirected to the log before any script code runs, on whichever thread. In the
# thread checker's build no run reports a race.
# Arguments: player, the sample's data folder, mcs.
fail() { echo "FAIL: $*"; [ -f "${log:-}" ] && tail -20 "$log"; exit 1; }
mcs=$3
source "$(dirname "$0")/../../Mono/Managed/Tests/game_script_common.sh"
compile_game_script "$mcs" "$(dirname "$0")/GameScripts/ConsoleOrder.cs"
log="$work/player_log.txt"

expected="ConsoleOrder: field initializer
ConsoleOrder: constructor
ConsoleOrder: Awake after the field initializer
ConsoleOrder: Start on the error stream
ConsoleOrder: Update 1"
# A few runs: the loading thread meets the redirection at different points.
for run in 1 2 3; do
  rm -f "$log"
  "$work/zelva_runner" -batchmode -logfile "$log" >"$work/out.txt" 2>&1 &
  pid=$!
  wait_for "$log" "^ConsoleOrder: Update 1$" || fail "run $run: the first Update's line was never logged"
  stop "$pid" || fail "run $run: the player did not end after SIGTERM"
  wait "$pid"
  rc=$?
  pid=
  [ $rc -eq 0 ] || fail "run $run: exit code $rc"
  # In the thread checker's build: no report (the loading thread waits for the main thread's set-up).
  grep -q "ThreadSanitizer" "$log" "$work/out.txt" && fail "run $run: the thread checker reported: $(grep -h -m1 -A3 'WARNING: ThreadSanitizer' "$log" "$work/out.txt")"
  grep -q "ConsoleOrder" "$work/out.txt" && fail "run $run: a line went to the standard output: $(grep -m1 ConsoleOrder "$work/out.txt")"
  # The script's lines in the log, each once (the scene's one behaviour is constructed once).
  got=$(grep "^ConsoleOrder: " "$log")
  [ "$got" = "$expected" ] || fail "run $run: the log holds
$got
expected
$expected"
done
echo "ok: every console line of the script reached the log file, in order, in 3 runs"
