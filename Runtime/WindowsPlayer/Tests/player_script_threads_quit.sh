#!/usr/bin/env bash
# Batch-mode runs of the real player whose game script starts foreground threads that never end
# (GameScripts/ForegroundThreads.cs): 1 and 100 of them, blocked in a sleep loop, a socket's
# accept, a lock and the C library's sleep. One SIGTERM ends the player within a second (3 s
# under the address checker, 4 s under the thread checker) with exit code 0, OnApplicationQuit
# heard, one line naming the threads left and the clean-up done. A foreground thread whose work
# at the quit fits the wait finishes it. (A second SIGTERM during the quit: player_forced_exit.sh.)
# Arguments: player, the sample's data folder, mcs.
fail() { echo "FAIL: $*"; [ -f "${log:-}" ] && tail -20 "$log"; exit 1; }
mcs=$3
source "$(dirname "$0")/../../Mono/Managed/Tests/game_script_common.sh"
compile_game_script "$mcs" "$(dirname "$0")/GameScripts/ForegroundThreads.cs"
log="$work/player_log.txt"

bound_ms=1000
if readelf -d "$1" 2>/dev/null | grep -q 'NEEDED.*libtsan'; then
  bound_ms=4000
  # The checker's exit sleeps a second while other threads run, to catch races at exit.
  export TSAN_OPTIONS="${TSAN_OPTIONS:-}${TSAN_OPTIONS:+:}atexit_sleep_ms=0"
elif readelf -d "$1" 2>/dev/null | grep -q 'NEEDED.*libasan'; then
  bound_ms=3000
fi

# Starts the player with the arguments, waits for the line, sends one SIGTERM and waits for the
# end (term_and_time: $rc and $took).
run_until_one_term() {
  local ready=$1
  shift
  rm -f "$log"
  "$work/zelva_runner" -batchmode -logfile "$log" "$@" >"$work/out.txt" 2>&1 &
  pid=$!
  wait_for "$log" "$ready" || fail "$*: \"$ready\" was never logged"
  term_and_time || fail "$*: the player did not end after one SIGTERM"
}

for form in sleep socket lock native; do
  for count in 1 100; do
    run_until_one_term "^ForegroundThreads: $count $form threads blocked$" -threads-form "$form" -thread-count "$count"
    name="$count $form"
    [ $rc -eq 0 ] || fail "$name: exit code $rc, expected 0"
    [ "$took" -le "$bound_ms" ] || fail "$name: the player ended ${took} ms after SIGTERM, expected $bound_ms ms at most"
    grep -qx "ForegroundThreads: quit heard" "$log" || fail "$name: OnApplicationQuit was not heard"
    [ "$(grep -c "script threads\? \(is\|are\) still running" "$log")" -eq 1 ] || fail "$name: the threads left are not named once"
    grep -q "^$count script threads\? \(is\|are\) still running [0-9]* ms after OnApplicationQuit; the player ends without waiting for \(it\|them\): \"Blocked $form 0\" (managed id [0-9]*)" "$log" ||
      fail "$name: the line does not name the threads left"
    if [ "$count" -gt 16 ]; then
      grep -q " and $((count - 16)) more$" "$log" || fail "$name: the line does not count the threads past 16"
    fi
    grep -qx "Player clean-up done\." "$log" || fail "$name: the clean-up did not end"
    grep -q "^Forced exit$" "$log" && fail "$name: a forced exit"
    echo "$name: ended ${took} ms after SIGTERM"
  done
done

# Finite work at the quit: a foreground thread started in OnApplicationQuit finishes within the
# wait, and nothing is left.
run_until_one_term "^ForegroundThreads: finite form ready$" -threads-form finite -finite-file "$work/finite.txt"
[ $rc -eq 0 ] || fail "finite: exit code $rc, expected 0"
[ "$(cat "$work/finite.txt" 2>/dev/null)" = "finished" ] || fail "finite: the thread's work at the quit was cut short"
grep -q "still running" "$log" && fail "finite: a thread that ended was named as left"
grep -qx "Player clean-up done\." "$log" || fail "finite: the clean-up did not end"
echo "finite: the work at the quit finished, ended ${took} ms after SIGTERM"

echo "PASS"
