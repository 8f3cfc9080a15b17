#!/usr/bin/env bash
# Fatal signals sent to a running batch-mode player: each one leaves a crash report folder
# "Crash_<time>" beside the executable whose error.log is complete, holds a raw stack dump of
# at most 2048 words that shows none of the environment, names the signal's sender, and the
# player then ends with the signal itself (a crash inside the crash path would end it with
# SIGSEGV instead). A run with a log file also gets the log copied into the folder.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; exit 1; }
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null ||
  fail "the builder failed"
# The environment strings sit at the top of the main thread's stack: none may reach the dump.
export ZELVA_CRASH_MARKER="env-secret-$RANDOM$RANDOM"

# Starts the player with the given arguments (its output in $work/<name>.txt, its log lines
# there or in the given log file), waits until it runs, sends the signal and waits for the
# end; the exit code is left in $rc and the report folder in $folder.
crash_player() {
  local signal=$1 name=$2 log=$3
  shift 3
  [ -n "$log" ] || log="$work/$name.txt"
  rm -rf "$work"/Crash_*
  # No earlier run's lines may be taken for this run's.
  rm -f "$log"
  # Started in the scratch folder: the managed runtime's own crash notes land in the working
  # folder.
  # $preload goes to the player alone, not to the commands of this script.
  if [ -n "${preload:-}" ]; then
    (cd "$work" && LD_PRELOAD="$preload" exec ./zelva_runner "$@") >"$work/$name.txt" 2>&1 &
  else
    (cd "$work" && exec ./zelva_runner "$@") >"$work/$name.txt" 2>&1 &
  fi
  pid=$!
  pid_of_run=$pid
  # The signal waits for the frames after the script's Start: while managed code runs (the
  # loading and Start do much of it), the managed runtime takes a fault signal for itself.
  for _ in $(seq 200); do
    grep -q "SamplePlayer: Update 3" "$log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || fail "$name: the player ended before the signal: $(cat "$work/$name.txt")"
    sleep 0.1
  done
  grep -q "SamplePlayer: Update 3" "$log" 2>/dev/null || fail "$name: the player did not run its frames within 20 s"
  # With $thread set, the signal goes to the thread of that name: a thread's ID given to kill
  # makes that thread take the process's signal.
  local target=$pid
  if [ -n "${thread:-}" ]; then
    for task in /proc/"$pid"/task/*; do
      [ "$(cat "$task/comm" 2>/dev/null)" = "$thread" ] && target=${task##*/}
    done
    [ "$target" != "$pid" ] || fail "$name: no thread named $thread"
  fi
  # With $trigger set, the player's own allocator raises the fault once that file exists, at
  # its next allocation; a player that allocates nothing in its frames is asked to quit (the
  # quit path allocates and frees) after two seconds.
  if [ -n "${trigger:-}" ]; then
    touch "$trigger"
    for _ in $(seq 20); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null
  else
    kill "-$signal" "$target"
  fi
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "$name: the player did not end within 60 s of SIG$signal"
  wait "$pid"; rc=$?
  pid=
  local folders=("$work"/Crash_*)
  [ -d "${folders[0]}" ] || fail "$name: no Crash_ folder beside the executable (exit code $rc): $(tail -20 "$work/$name.txt")"
  [ ${#folders[@]} -eq 1 ] || fail "$name: ${#folders[@]} Crash_ folders"
  folder=${folders[0]}
}

# The words of the raw stack dump ("0x<address>: " then four fields of nine characters, then
# the words' bytes as characters), one a line, and the characters joined into one text.
stack_words() { awk '/^Stack:\r?$/ {on=1; next} on && /^0x/ {print substr($0, index($0, ": ") + 2, 36)} on && !/^0x/ {exit}' "$1" | tr -s ' ' '\n' | grep -c .; }
stack_text() { awk '/^Stack:\r?$/ {on=1; next} on && /^0x/ {sub(/\r$/, ""); printf "%s", substr($0, index($0, ": ") + 38)} on && !/^0x/ {exit}' "$1"; }

check_report() {
  local signal=$1 name=$2 description=$3
  local log="$folder/error.log"
  [ -f "$log" ] || fail "$name: no error.log in $folder"
  [ "$(tail -n 1 "$log")" = $'== [end of error.log] ==\r' ] || fail "$name: error.log does not end with its end line: $(tail -n 3 "$log")"
  grep -q " caused $description (0x" "$log" || fail "$name: error.log does not name $description: $(head -5 "$log")"
  local sender=${sender:-$$}
  grep -qF "Signal sent by process $sender (user $(id -u))." "$log" || fail "$name: error.log does not name the sender $sender"
  grep -q "caused an access violation" "$log" && fail "$name: a sent signal reported as an access violation"
  grep -q $'^Stack:\r$' "$log" || fail "$name: error.log has no raw stack dump"
  local words
  words=$(stack_words "$log")
  [ "$words" -ge 1 ] && [ "$words" -le 2048 ] || fail "$name: the raw stack dump holds $words words (1 to 2048 expected)"
  grep -qF "$ZELVA_CRASH_MARKER" "$log" && fail "$name: error.log holds the environment"
  stack_text "$log" | grep -qF "$ZELVA_CRASH_MARKER" && fail "$name: the raw stack dump shows the environment"
  # The folder is named after the local time with the seconds rounded down to even.
  [[ "$(basename "$folder")" =~ ^Crash_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{4}[0-9][02468]$ ]] ||
    fail "$name: the report folder is named $(basename "$folder")"
  head -n 1 "$log" | grep -q "^Zelva Player \[version: " || fail "$name: error.log begins $(head -n 1 "$log")"
  [ -e "$folder/crash.dmp" ] && fail "$name: a crash.dmp was written (no minidump here)"
  local output=${4:-$work/$name.txt}
  grep -q "Crash in winutils::ProcessInternalCrash" "$output" && fail "$name: the crash path crashed"
  grep -q "Crash!!!" "$output" || fail "$name: no crash trace in the output"
  grep -qF "**** Crash! ****" "$output" || fail "$name: the crash callback's line is missing from the output"
  # At least one frame between the stack trace's markers.
  local frames
  frames=$(awk '/========== OUTPUTING STACK TRACE ==================/ {on=1; next}
                /========== END OF STACKTRACE ===========/ {on=0} on && NF' "$output" | grep -c .)
  [ "$frames" -ge 1 ] || fail "$name: no frames between the stack trace's markers"
  # Killed by a signal (exit code above 128): the one that was sent, or the abort of a handler
  # the signal was handed on to; a sanitizer build's own handler may end the process with an
  # error code instead. SIGSEGV after another signal means the crash path itself crashed.
  [ $rc -ne 0 ] || fail "$name: exit code 0"
  if [ $rc -gt 128 ]; then
    [ $rc -eq $((128 + $(kill -l "$signal"))) ] || [ $rc -eq $((128 + $(kill -l ABRT))) ] ||
      fail "$name: ended with signal $(kill -l $((rc - 128))), expected SIG$signal"
  fi
  return 0
}

for entry in "QUIT:a Control-Break" "SEGV:an Access Violation" "FPE:an Integer Divide by Zero" \
  "BUS:a Datatype Misalignment" "ILL:an Illegal Instruction" "ABRT:an Unknown exception type"; do
  signal=${entry%%:*}
  crash_player "$signal" "$signal" "" -batchmode -nolog -no-dialogs
  check_report "$signal" "$signal" "${entry#*:}"
done

# A signal that meets a thread the managed runtime does not know (the runtime's own SIGFPE
# handler faulted there, and the report told of an access violation in the runtime).
thread=BatchDeleteObje crash_player FPE worker-FPE "" -batchmode -nolog -no-dialogs
check_report FPE worker-FPE "an Integer Divide by Zero"
# Signals sent to the managed runtime's finalizer thread: the runtime runs SIGSEGV on the small
# signal stack it gives its threads, too small for the stack walk and the report; its abort
# handler hands the signal on to the crash path.
thread=Finalizer crash_player SEGV finalizer-SEGV "" -batchmode -nolog -no-dialogs
check_report SEGV finalizer-SEGV "an Access Violation"
thread=Finalizer crash_player ABRT finalizer-ABRT "" -batchmode -nolog -no-dialogs
check_report ABRT finalizer-ABRT "an Unknown exception type"

# With a log file (the data folder's "output_log.txt") the crash callback copies it in.
log="$work/zelva_runner_Data/output_log.txt"
crash_player SEGV with-log "$log" -batchmode -no-dialogs
check_report SEGV with-log "an Access Violation" "$log"
[ -f "$folder/output_log.txt" ] || fail "with-log: the log was not copied into $folder"
grep -q "Completed reload" "$folder/output_log.txt" || fail "with-log: the copied log misses the run's lines"
# A fault raised inside malloc and inside free (the test allocator preloaded into the player):
# the crash path takes no heap memory, so the report is written as for any other fault. A
# sanitizer build's allocator cannot be replaced: there the runs are left out.
shim=${5:-}
if [ -n "$shim" ] && ! ldd "$runner" | grep -qE 'lib(a|t)san'; then
  for function in malloc free; do
    rm -f "$work/go"
    trigger="$work/go" ZELVA_ALLOC_CRASH=$function ZELVA_ALLOC_CRASH_TRIGGER="$work/go" preload="$shim" \
      crash_player SEGV "in-$function" "" -batchmode -nolog -no-dialogs
    grep -q "allocator crash shim" "$work/in-$function.txt" && fail "in-$function: $(grep "allocator crash shim" "$work/in-$function.txt")"
    sender=$pid_of_run check_report SEGV "in-$function" "an Access Violation"
  done
fi
echo "player crash report: ok"
