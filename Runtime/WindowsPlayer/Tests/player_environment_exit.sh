#!/usr/bin/env bash
# Environment.Exit called by a game's script (GameScripts/EnvironmentExit.cs) in the real
# player: from each place a script runs (a field initializer, Awake, Start, Update, a coroutine,
# a thread of its own, OnApplicationQuit, OnDestroy, a handler of the log's messages), in batch
# mode and in a window (SDL's offscreen driver). The player ends by itself within the bound with the code given, says so in
# a line, runs nothing of the script after the call, and keeps the preferences written
# before it. AppDomain.ProcessExit handlers run first, as on the runtime's own exit; one that never
# returns is left after its wait, and two SIGTERMs while it runs still force the exit at once (code
# 1, as for a stuck player). A run that does not end is killed when the bound has passed.
# Arguments: player, the sample's data folder, mcs.
fail() { echo "FAIL: $*"; [ -f "${out:-}" ] && tail -20 "$out"; exit 1; }
mcs=$3
source "$(dirname "$0")/../../Mono/Managed/Tests/game_script_common.sh"
compile_game_script "$mcs" "$(dirname "$0")/GameScripts/EnvironmentExit.cs"
export ZELVA_AUDIO_OUTPUT=none
# A run ends in well under a second on a quiet machine; many players start at once while the
# tests run.
bound_seconds=30

# Runs the player in the mode with the arguments; leaves the exit code in $rc and the output in
# $out (124 or 137: still running at the bound).
run_player() {
  local mode=$1
  shift
  out="$work/out.txt"
  if [ "$mode" = windowed ]; then
    (cd "$work" && SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 \
      timeout -k 5 -s TERM "$bound_seconds" ./zelva_runner -no-dialogs -nolog "$@" >"$out" 2>&1)
  else
    (cd "$work" && timeout -k 5 -s TERM "$bound_seconds" ./zelva_runner -batchmode -nolog "$@" >"$out" 2>&1)
  fi
  rc=$?
}

# Each row: place, mode, exit code, the ProcessExit handler (none, log, endless or throw).
rows=(
  "constructor batch 7"
  "awake batch 3"
  "start batch 0"
  "update batch 7"
  "coroutine batch 9"
  "thread batch 5"
  "quit batch 4"
  "destroy batch 6"
  "update windowed 7"
  "awake windowed 3"
  "thread windowed 5"
  "log-callback batch 4"
  "log-callback-threaded batch 4"
  "update batch 2 log"
  "thread batch 2 log"
  "update batch 8 endless"
  "update batch 6 throw"
  "update batch 5 exit"
  "background-thread batch 6 slow"
  "foreground-thread batch 6 slow"
)
for row in "${rows[@]}"; do
  read -r place mode code handler <<<"$row"
  handler=${handler:-none}
  name="$place ($mode, handler $handler)"
  run_player "$mode" -exit-from "$place" -exit-code "$code" -exit-handler "$handler"
  case $rc in
    124 | 137) fail "$name: still running after ${bound_seconds} s" ;;
  esac
  [ "$rc" -eq "$code" ] || fail "$name: exit code $rc, expected $code"
  # The log's handlers hear a message before it is written, and what they log is not logged
  # again: the exit's own line shows that they ran.
  if [[ "$place" != log-callback* ]]; then
    grep -qx "EnvironmentExit: $place" "$out" || fail "$name: the script did not reach its call"
  fi
  grep -q "Environment.Exit returned" "$out" && fail "$name: Environment.Exit returned to the script"
  expected="Environment.Exit($code) called by a script: the player ends with exit code $code, without its clean-up."
  # The engine's other threads may still log after the line; the handler's lines follow it.
  at=$(grep -nxF "$expected" "$out" | head -1 | cut -d: -f1)
  [ -n "$at" ] || fail "$name: no line \"$expected\""
  case $handler in
    log | exit | slow) after="EnvironmentExit: ProcessExit ran" ;;
    endless) after="Environment.Exit($code): the ProcessExit handlers did not return within 5 s." ;;
    throw) after="InvalidOperationException: thrown by the ProcessExit handler" ;;
    *) after= ;;
  esac
  if [ -n "$after" ]; then
    tail -n +"$at" "$out" | grep -qxF "$after" || fail "$name: no line \"$after\" after the exit's"
    [ "$(grep -cxF "$after" "$out")" -eq 1 ] || fail "$name: the line \"$after\" is not there once"
  fi
  if [ "$handler" != endless ] && grep -q "the ProcessExit handlers did not return" "$out"; then
    fail "$name: the exit waited out the handlers' bound"
  fi
  if [[ "$place" != *thread ]]; then
    run_player batch -exit-from read -read-place "$place"
    [ "$rc" -eq 0 ] || fail "$name: the run that reads the preferences ended with $rc"
    grep -qx "EnvironmentExit: kept $code" "$out" || fail "$name: the preference written before the call is lost"
  fi
  echo "$name: exit code $code"
done
# Application.Quit(exitCode), for comparison: the clean-up runs and the process ends with the
# code, which is the process's Environment.ExitCode (a game may set it itself; a cancelled
# request leaves it set).
for row in "application-quit 3 3" "application-quit 0 0" "application-quit-cancelled 5 5" "environment-exit-code 6 6"; do
  read -r place code expected <<<"$row"
  run_player batch -exit-from "$place" -exit-code "$code"
  case $rc in
    124 | 137) fail "$place $code: still running after ${bound_seconds} s" ;;
  esac
  [ "$rc" -eq "$expected" ] || fail "$place $code: exit code $rc, expected $expected"
  grep -qx "EnvironmentExit: $place" "$out" || fail "$place $code: the script did not reach its call"
  grep -qx "EnvironmentExit: OnApplicationQuit" "$out" || fail "$place $code: no OnApplicationQuit"
  grep -qx "Player clean-up done." "$out" || fail "$place $code: the clean-up did not run"
  echo "$place $code: exit code $rc"
done
# A ProcessExit handler that calls Environment.Exit while the clean-up after Application.Quit
# runs the handlers: it ends the player with its own code, and no handler runs twice.
run_player batch -exit-from application-quit -exit-code 3 -exit-handler exit
case $rc in
  124 | 137) fail "exit in the clean-up's handler: still running after ${bound_seconds} s" ;;
esac
[ "$rc" -eq 4 ] || fail "exit in the clean-up's handler: exit code $rc, expected 4"
grep -qx "EnvironmentExit: OnApplicationQuit" "$out" || fail "exit in the clean-up's handler: no OnApplicationQuit"
grep -qxF "Environment.Exit(4) called by a script: the player ends with exit code 4, without its clean-up." "$out" ||
  fail "exit in the clean-up's handler: no exit line"
[ "$(grep -cx "EnvironmentExit: ProcessExit ran" "$out")" -eq 1 ] || fail "exit in the clean-up's handler: the handler did not run once"
echo "exit in the clean-up's handler: exit code $rc"
# Two signals while the ProcessExit handler that never returns holds the exit.
out="$work/out.txt"
(cd "$work" && exec ./zelva_runner -batchmode -nolog -exit-from update -exit-code 8 -exit-handler endless >"$out" 2>&1) &
pid=$!
wait_for "$out" "^Environment.Exit(8) called by a script" || fail "signals in the exit: the exit's line never came"
kill -TERM "$pid"
delivered "$pid" || fail "signals in the exit: the first SIGTERM was never delivered"
term_and_time || fail "signals in the exit: the player did not end"
[ "$rc" -eq 1 ] || fail "signals in the exit: exit code $rc, expected 1 (8: the handler's wait ran out first)"
[ "$took" -le 2000 ] || fail "signals in the exit: the player ended ${took} ms after the second signal, expected 2 s at most"
echo "signals in the exit: forced exit ${took} ms after the second"
echo "PASS"
