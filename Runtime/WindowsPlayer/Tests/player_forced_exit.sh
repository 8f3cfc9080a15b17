#!/usr/bin/env bash
# The second termination signal in batch-mode runs of the real player whose script never
# returns from an Update (GameScripts/EndlessUpdate.cs): a loop without end, and one that makes
# game objects without end. The first SIGTERM cannot be taken; the second ends the player
# within 2 s with exit code 1, "Forced exit" as the log file's last line and every line logged
# before kept. A healthy player sent one signal quits once, with exit code 0, also when its
# quit path (OnApplicationQuit) takes longer than the watchdog's second; a second signal that
# comes while that quit runs ends the player at once, as a stuck one. A quit the game asked for
# itself goes on through one signal that comes meanwhile (exit code 0, the clean-up done); two
# end it as a stuck player. A stuck player whose log
# is a pipe nobody reads any more ends the same way, without the line.
# Arguments: player, the sample's data folder, mcs.
fail() { echo "FAIL: $*"; [ -f "${log:-}" ] && tail -20 "$log"; exit 1; }
mcs=$3
source "$(dirname "$0")/../../Mono/Managed/Tests/game_script_common.sh"
compile_game_script "$mcs" "$(dirname "$0")/GameScripts/EndlessUpdate.cs"
log="$work/player_log.txt"

# Starts the player with the form, waits for its line and sends two SIGTERMs, the second once
# the first was delivered (or once the third argument's line is logged); the exit code is left
# in $rc and the milliseconds from the second signal to the end in $took.
run_two_signals() {
  local form=$1 ready=$2 second_ready=${3:-}
  rm -f "$log"
  "$work/zelva_runner" -batchmode -logfile "$log" -endless-form "$form" >"$work/out.txt" 2>&1 &
  pid=$!
  wait_for "$log" "$ready" || fail "$form: \"$ready\" was never logged"
  kill -TERM "$pid"
  # Two signals of one kind that are both pending count once: the second goes once the
  # first has been delivered (it has left the process's pending set).
  delivered "$pid" || fail "$form: the first SIGTERM was never delivered"
  if [ -n "$second_ready" ]; then
    wait_for "$log" "$second_ready" || fail "$form: \"$second_ready\" was never logged"
  fi
  term_and_time || fail "$form: the player did not end after two SIGTERMs"
}

# In the thread checker's build two things differ, neither of them the player's:
# - A handler for an asynchronous signal runs only when the thread the signal met next enters a
#   function the checker intercepts (or at once, when that thread waits in one); until then the
#   signal waits in the checker's own queue. The kernel gives a signal sent to the process to its
#   main thread when that thread is running, and the spin form's managed loop calls nothing:
#   neither signal ever reaches the player's handler there. The make form calls into the managed
#   runtime's allocator, and its signals are handled as in any other build.
# - The checker's exit sleeps a second (atexit_sleep_ms) while other threads still run, to catch
#   races at exit; a forced exit ends a process whose threads all run, and that second would be
#   counted as the player's. These runs measure the time to the end, so they leave it out.
forms="spin make"
if readelf -d "$1" 2>/dev/null | grep -q 'NEEDED.*libtsan'; then
  forms=make
  export TSAN_OPTIONS="${TSAN_OPTIONS:-}${TSAN_OPTIONS:+:}atexit_sleep_ms=0"
  echo "spin: left out in the thread checker's build (its signals wait for a call the loop never makes)"
fi
for form in $forms; do
  run_two_signals "$form" "^EndlessUpdate: entering the endless $form loop$"
  [ $rc -eq 1 ] || fail "$form: exit code $rc, expected 1"
  [ "$took" -le 2000 ] || fail "$form: the player ended ${took} ms after the second signal, expected 2 s at most"
  [ "$(tail -n 1 "$log")" = "Forced exit" ] || fail "$form: the log's last line is not \"Forced exit\""
  [ "$(grep -c "^Forced exit$" "$log")" -eq 1 ] || fail "$form: \"Forced exit\" written more than once"
  grep -q "^Initialize engine version: " "$log" || fail "$form: the start-up lines are lost"
  grep -qx "EndlessUpdate: entering the endless $form loop" "$log" || fail "$form: the script's line is lost"
  grep -q "^Player clean-up done\.$" "$log" && fail "$form: a stuck player ran its clean-up"
  echo "$form: forced exit ${took} ms after the second signal"
done

# The log on standard output, a pipe that nobody reads once the script's loop runs: the test fills
# it to the brim, so that any write there would wait for ever. Two signals still end the player,
# within 2 s and with exit code 1; the "Forced exit" line cannot be written and is left out.
form=${forms##* }
fifo="$work/output.fifo"
mkfifo "$fifo"
exec 3<>"$fifo" # the reading end stays open, and is read only up to the loop's line
"$work/zelva_runner" -batchmode -nolog -endless-form "$form" >"$fifo" 2>&1 &
pid=$!
entered=
while IFS= read -r -t "$wait_seconds" -u 3 line; do
  [ "$line" = "EndlessUpdate: entering the endless $form loop" ] && { entered=1; break; }
done
[ -n "$entered" ] || fail "full pipe: the $form loop's line never came"
python3 - "$fifo" <<'PY' || fail "full pipe: the pipe could not be filled"
import os, sys
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK)
for size in (4096, 256, 16, 1):
    while True:
        try:
            os.write(fd, b"x" * size)
        except BlockingIOError:
            break
PY
kill -TERM "$pid"
delivered "$pid" || fail "full pipe: the first SIGTERM was never delivered"
term_and_time || fail "full pipe: the player did not end after two SIGTERMs"
[ $rc -eq 1 ] || fail "full pipe: exit code $rc, expected 1"
[ "$took" -le 2000 ] || fail "full pipe: the player ended ${took} ms after the second signal, expected 2 s at most"
exec 3<&-
echo "full pipe: forced exit ${took} ms after the second signal"

# A healthy player sent one signal: its next frame takes the request, and the slow quit path
# that follows is left alone.
rm -f "$log"
"$work/zelva_runner" -batchmode -logfile "$log" -endless-form none >"$work/out.txt" 2>&1 &
pid=$!
wait_for "$log" "^EndlessUpdate: healthy frame 3$" || fail "healthy: its third frame was never logged"
stop "$pid" || fail "healthy: the player did not end after one SIGTERM"
wait "$pid"; rc=$?
pid=
[ $rc -eq 0 ] || fail "healthy: exit code $rc, expected 0"
grep -q "^Forced exit$" "$log" && fail "healthy: a forced exit"
grep -qx "EndlessUpdate: quit heard" "$log" || fail "healthy: the script did not hear OnApplicationQuit"
[ "$(grep -c "^Player clean-up done\.$" "$log")" -eq 1 ] || fail "healthy: the clean-up did not run once"
grep -q "^Message loop ended after [0-9]* frames; the quit was accepted\.$" "$log" || fail "healthy: the quit was not taken"

# A second signal while that slow quit runs ends the player at once.
run_two_signals none "^EndlessUpdate: healthy frame 3$" "^EndlessUpdate: quit heard$"
[ $rc -eq 1 ] || fail "second signal in the quit: exit code $rc, expected 1"
[ "$took" -le 2000 ] || fail "second signal in the quit: the player ended ${took} ms after it, expected 2 s at most"
[ "$(tail -n 1 "$log")" = "Forced exit" ] || fail "second signal in the quit: the log's last line is not \"Forced exit\""
grep -q "^Player clean-up done\.$" "$log" && fail "second signal in the quit: the slow quit ran on"
echo "second signal in the quit: forced exit ${took} ms after it"

# The game asks for the quit itself and its OnApplicationQuit waits for the release file: one
# signal that comes while it waits leaves the quit to go on once it is released.
release="$work/release"
rm -f "$log" "$release"
"$work/zelva_runner" -batchmode -logfile "$log" -endless-form self-quit -release-file "$release" >"$work/out.txt" 2>&1 &
pid=$!
wait_for "$log" "^EndlessUpdate: quit heard$" || fail "signal in the game's quit: OnApplicationQuit was never heard"
kill -TERM "$pid"
delivered "$pid" || fail "signal in the game's quit: the SIGTERM was never delivered"
touch "$release"
for _ in $(seq "$wait_steps"); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "signal in the game's quit: the player did not end"
wait "$pid"; rc=$?
pid=
[ $rc -eq 0 ] || fail "signal in the game's quit: exit code $rc, expected 0"
grep -q "^Forced exit$" "$log" && fail "signal in the game's quit: a forced exit"
[ "$(grep -c "^Player clean-up done\.$" "$log")" -eq 1 ] || fail "signal in the game's quit: the clean-up did not run once"
echo "signal in the game's quit: the quit went on"

# Two signals while the game's own quit waits without end: ended as a stuck player.
rm -f "$log" "$release"
"$work/zelva_runner" -batchmode -logfile "$log" -endless-form self-quit -release-file "$release" >"$work/out.txt" 2>&1 &
pid=$!
wait_for "$log" "^EndlessUpdate: quit heard$" || fail "two signals in the game's quit: OnApplicationQuit was never heard"
kill -TERM "$pid"
delivered "$pid" || fail "two signals in the game's quit: the first SIGTERM was never delivered"
term_and_time || fail "two signals in the game's quit: the player did not end"
[ $rc -eq 1 ] || fail "two signals in the game's quit: exit code $rc, expected 1"
[ "$took" -le 2000 ] || fail "two signals in the game's quit: the player ended ${took} ms after the second, expected 2 s at most"
[ "$(tail -n 1 "$log")" = "Forced exit" ] || fail "two signals in the game's quit: the log's last line is not \"Forced exit\""
echo "two signals in the game's quit: forced exit ${took} ms after the second"
echo "PASS"
