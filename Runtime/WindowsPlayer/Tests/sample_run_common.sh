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
cleanup() {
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
  for _ in $(seq "$wait_steps"); do
    grep -q "$ready" "$work/out.txt" 2>/dev/null && break
    [ -f "$logged" ] && tail -c +$((before + 1)) "$logged" | grep -q "$ready" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  sleep "$seconds"
  kill -0 "$pid" 2>/dev/null || fail "$name: the player ended before the quit request"
  kill -TERM "$pid"
  for _ in $(seq "$wait_steps"); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "$name: the player did not end within $wait_seconds s of SIGTERM"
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
# Ends a player with SIGTERM and waits for it (up to a minute).
stop() {
  kill -TERM "$1" 2>/dev/null
  for _ in $(seq "$wait_steps"); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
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

# Sends SIGTERM to the player ($pid) and waits for it to end; the exit code is left in $rc and
# the milliseconds from the signal to the end in $took, and $pid is cleared. A guard ends a
# player that has not ended 20 s after the signal, and then this returns 1: the time is checked
# by the caller, a longer wait only tells a slow end from none. The guard is set up before the
# signal, so that nothing forked runs between the signal and the wait; the end is taken by
# waiting for the player (the shell wakes when it ends), and both times by the shell's own
# clock: a polling loop and a clock program forked at each end added their own start-up to
# the time, which on a busy machine came to more than the player's.
term_and_time() {
  local guard start end
  rm -f "$work/killed"
  (
    sleep 21 &
    trap 'kill $! 2>/dev/null; exit 0' TERM
    wait $!
    kill -KILL "$pid" 2>/dev/null && touch "$work/killed"
  ) >/dev/null 2>&1 &
  guard=$!
  kill -TERM "$pid"
  start=$EPOCHREALTIME
  wait "$pid"; rc=$?
  end=$EPOCHREALTIME
  kill "$guard" 2>/dev/null
  wait "$guard" 2>/dev/null
  pid=
  took=$(( (10#${end/./} - 10#${start/./}) / 1000 ))
  [ ! -e "$work/killed" ]
}
