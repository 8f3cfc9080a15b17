# Set-up shared by the black-box runs over a sample data folder (sourced): the arguments
# (player, sample builder, engine assembly, runtime layer), a scratch folder that is removed
# at exit together with a player still running, and preferences kept in the scratch folder.
set -u
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
runner=$1
builder=$2
engine=$3
monolib=$4
work=$(mktemp -d)
pid=
# The clean-up belongs to the shell that sets it up. Every copy the shell forks (a subshell, a
# command between its fork and its exec) keeps the EXIT trap until it resets its traps, and
# bash runs that trap when a signal ends the copy first (and says "wait_for: No record of
# process" for it): a copy sent SIGTERM as soon as it was forked would remove the scratch
# folder under the running test, and kill a player long gone. So no helper here sends a copy
# any signal but SIGKILL, which runs nothing.
cleanup_shell=$BASHPID
cleanup() {
  [ "$BASHPID" = "$cleanup_shell" ] || return 0
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
# How long a run may take to log a line or to end. Waits end as soon as they can, so only a
# failing run waits the whole time; it is long because many players start at once while the
# tests run, and on a busy machine one may take well over ten seconds to reach its frames.
wait_seconds=60
wait_steps=$((wait_seconds * 10))

# Starts the copied player with the given arguments (output in $work/out.txt), waits up to a
# minute for a line matching the pattern (in its output or in the default log file of the data
# folder beside it, where a run without -nolog writes), lets it run the given seconds, sends
# SIGTERM (as the end of a session does) and waits up to a minute for it to end; the exit code
# is left in $rc. The caller defines `fail` and names the run in its messages. A caller may set
# the array run_prefix to a command that execs the player (its process is the player's).
run_until_term() {
  local ready=$1 seconds=$2 name=$3
  shift 3
  # Emptied here, not only by the redirection: that runs in the child, which may start after
  # the first look for the ready line, and an earlier run's output would match it.
  : >"$work/out.txt"
  # The log file (the data folder's, or ready_log when the run logs elsewhere) appends: only
  # what this run adds to it counts.
  local logged="${ready_log:-$work/zelva_runner_Data/output_log.txt}" before
  before=$(stat -c %s "$logged" 2>/dev/null || echo 0)
  ${run_prefix[@]+"${run_prefix[@]}"} "$work/zelva_runner" "$@" >"$work/out.txt" 2>&1 &
  pid=$!
  local gone=
  for _ in $(seq "$wait_steps"); do
    grep -q "$ready" "$work/out.txt" 2>/dev/null && break
    [ -f "$logged" ] && tail -c +$((before + 1)) "$logged" | grep -q "$ready" && break
    ends_within "$pid" 0.1 && { gone=1; break; }
  done
  [ -z "$gone" ] && ! ends_within "$pid" "$seconds" || fail "$name: the player ended before the quit request"
  kill -TERM "$pid"
  ends_within "$pid" "$wait_seconds" || fail "$name: the player did not end within $wait_seconds s of SIGTERM"
  wait "$pid"; rc=$?
  pid=
}

# Waits up to a minute for a line matching the pattern in the file.
wait_for() {
  for _ in $(seq "$wait_steps"); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# Waits up to the given seconds for a process this shell started to end: 0 when it has ended
# (its exit code stays for `wait`), 1 when the time ran out. The shell's own wait for its child
# answers (a timer beside it ends the wait early), never a look at the process number: once the
# shell has reaped its child (it does so as soon as the child ends), the system may give that
# number to another process, which a look would take for the player, and a signal would hit.
# The wait takes the child's end: once this has answered 0 for a child, it is not asked again
# (it would wait the whole time).
ends_within() {
  local child=$1 seconds=$2 timer ended=
  sleep "$seconds" &
  timer=$!
  wait -n -p ended "$child" "$timer"
  [ "$ended" = "$child" ] || return 1
  # SIGKILL: the timer may still be the copy of this shell that starts it, where any other
  # signal runs this shell's traps.
  kill -KILL "$timer" 2>/dev/null
  wait "$timer" 2>/dev/null
  return 0
}

# Ends a player with SIGTERM and waits for it (up to a minute).
stop() {
  kill -TERM "$1" 2>/dev/null
  ends_within "$1" "$wait_seconds" && return 0
  kill -KILL "$1" 2>/dev/null
  return 1
}

# Starts the copied player in batch mode, waits up to a minute for each pattern in turn in its log
# file ($log, which the caller sets), then ends it with SIGTERM and requires exit code 0. The
# first argument names the run in the caller's `fail` messages.
run_batch_until_logged() {
  local name=$1 pattern
  shift
  rm -f "$log"
  "$work/zelva_runner" -batchmode >"$work/out.txt" 2>&1 &
  pid=$!
  for pattern in "$@"; do
    wait_for "$log" "$pattern" || fail "$name: \"$pattern\" was never logged"
  done
  stop "$pid" || fail "$name: the player did not end within $wait_seconds s of SIGTERM"
  wait "$pid"; rc=$?
  pid=
  [ $rc -eq 0 ] || fail "$name: exit code $rc"
}

# Waits up to 20 s for no SIGTERM to be pending for the process (bit 15 of ShdPnd).
delivered() {
  local pending
  for _ in $(seq 400); do
    pending=$(sed -n 's/^ShdPnd:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null) || return 0
    [ -z "$pending" ] && return 0
    (( (16#$pending & 0x4000) == 0 )) && return 0
    sleep 0.05
  done
  return 1
}

# A pipe that nobody writes: a read on it with a time-out waits that long without a fork.
exec {tick_fd}<> <(:)
# The start time of a process (field 22 of its stat; the name before it may hold spaces or
# brackets), empty when it is gone.
process_start_time() {
  local line fields
  { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 0
  read -r -a fields <<<"${line##*) }"
  echo "${fields[19]}"
}
# True when the process that has this number and start time has no running main thread left:
# a zombie, gone, or the number now another process's.
main_thread_ended() {
  local line fields
  { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 0
  read -r -a fields <<<"${line##*) }"
  [ "${fields[19]}" != "$2" ] || [ "${fields[0]}" = Z ] || [ "${fields[0]}" = X ]
}

# Sends SIGTERM to the player ($pid) and waits for it to end; the exit code is left in $rc and
# the milliseconds from the signal to the end in $took, and $pid is cleared. A player that has
# not ended 21 s after the signal (term_guard_seconds, when set) is killed, and then this
# returns 1: the time is checked by the caller, a longer wait only tells a slow end from none.
# The timer that ends that wait starts before the signal, so that nothing forked runs between
# the signal and the wait; the end is taken by waiting for the player (the shell wakes when it
# ends), and both times by the shell's own clock: a polling loop and a clock program forked at
# each end added their own start-up to the time, which on a busy machine came to more than the
# player's. The timer is a plain program and the wait the shell's own: a copy of this shell
# (a guard subshell) that a player ending at once had this signal before the copy had set its
# own traps ran this shell's EXIT trap, and with it the clean-up.
#
# The end is the player's own: its main thread gone (a zombie, or the process reaped). From then
# the kernel frees the process in whichever thread goes last, and beside busy processes that was
# the sound library's device hot-plug thread, which the library runs at the lowest priority: it
# took up to 2.5 s more to free a large heap, no part of the player's way out. The look is a
# builtin read of the process's stat every 5 ms (a read with a time-out on a pipe nobody writes:
# no fork), and its start time tells the player from a process given its number later.
term_and_time() {
  local player=$pid timer start end ended= status started guard
  started=$(process_start_time "$pid")
  guard=${term_guard_seconds:-21}
  sleep "$guard" &
  timer=$!
  kill -TERM "$pid"
  start=$EPOCHREALTIME
  while ! main_thread_ended "$pid" "$started" &&
    (((10#${EPOCHREALTIME/./} - 10#${start/./}) < guard * 1000000)); do
    read -r -t 0.005 -u "$tick_fd" _ || :
  done
  end=$EPOCHREALTIME
  wait -n -p ended "$pid" "$timer"; status=$?
  if [ "$ended" = "$pid" ]; then
    kill -KILL "$timer" 2>/dev/null # as in ends_within
  else
    # The timer ended first: the player was still running.
    kill -KILL "$pid" 2>/dev/null
    wait "$pid"; status=$?
  fi
  wait "$timer" 2>/dev/null
  rc=$status
  pid=
  took=$(( (10#${end/./} - 10#${start/./}) / 1000 ))
  [ "$ended" = "$player" ]
}
