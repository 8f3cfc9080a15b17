#!/usr/bin/env bash
# The player's log file over a sample data folder, batch mode, ended by SIGTERM: by default
# "output_log.txt" in the data folder holds the run from the player settings on (the engine
# version and the clean-up lines); "-logfile PATH" writes there instead; "-nolog" writes no
# file (also when ZELVA_LOG_FILE is set); ZELVA_LOG_FILE replaces a chosen path; an old log
# is replaced by the new run's; a run killed with SIGKILL leaves every line written before; a
# path that cannot be opened leaves the log on the console, which says so once.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"
default_log="$data/output_log.txt"

# The lines of a whole run, in the given file.
expect_whole_run() {
  local file=$1 name=$2
  [ -f "$file" ] || fail "$name: no log file at $file"
  grep -q "^Initialize engine version: " "$file" || fail "$name: no engine version line in $file"
  grep -q "^- Completed reload" "$file" || fail "$name: no script reload line in $file"
  grep -q "^Player clean-up done\.$" "$file" || fail "$name: no clean-up line in $file"
  grep -q "^Initialize engine version: " "$work/out.txt" && fail "$name: the log went to the console too"
  return 0
}

# 1. The default: the data folder's output_log.txt, fresh for each run.
echo "left over from an earlier run" >"$default_log"
# Ready at the first frame: a SIGTERM before the batch window routes it ends the player
# by the default action (exit 143), and a slow build under load took over 2 s past "Log file:".
run_until_term "^SamplePlayer: Update 1$" 1 "default log" -batchmode
[ $rc -eq 0 ] || fail "default log: exit code $rc"
grep -qF "Log file: $default_log" "$work/out.txt" || fail "default log: the console does not name the file"
expect_whole_run "$default_log" "default log"
grep -q "left over" "$default_log" && fail "default log: the old log was not replaced"

# 2. "-logfile PATH".
rm -f "$default_log"
ready_log="$work/plain.log" run_until_term "^SamplePlayer: Update 1$" 1 "-logfile" -batchmode -logfile "$work/plain.log"
[ $rc -eq 0 ] || fail "-logfile: exit code $rc"
expect_whole_run "$work/plain.log" "-logfile"
[ -e "$default_log" ] && fail "-logfile: output_log.txt was written as well"

# 3. "-nolog": no file anywhere, the environment's path is ignored, the console has it all.
rm -f "$work/plain.log"
ZELVA_LOG_FILE="$work/env.log" run_until_term "^SamplePlayer: Update 1$" 1 "-nolog" -batchmode -nolog
[ $rc -eq 0 ] || fail "-nolog: exit code $rc"
[ -e "$default_log" ] && fail "-nolog: output_log.txt was written"
[ -e "$work/env.log" ] && fail "-nolog: ZELVA_LOG_FILE was written"
grep -q "^Player clean-up done\.$" "$work/out.txt" || fail "-nolog: the console lacks the clean-up line"

# 4. ZELVA_LOG_FILE replaces the chosen path.
ZELVA_LOG_FILE="$work/env.log" ready_log="$work/env.log" run_until_term "^SamplePlayer: Update 1$" 1 "ZELVA_LOG_FILE" -batchmode -logfile "$work/plain.log"
[ $rc -eq 0 ] || fail "ZELVA_LOG_FILE: exit code $rc"
expect_whole_run "$work/env.log" "ZELVA_LOG_FILE"
[ -e "$work/plain.log" ] && fail "ZELVA_LOG_FILE: the -logfile path was written as well"

# 5. SIGKILL: nothing is buffered, so every line written before the kill is in the file.
rm -f "$default_log"
"$work/zelva_runner" -batchmode >"$work/out.txt" 2>&1 &
pid=$!
for _ in $(seq 200); do
  grep -q "Completed reload" "$default_log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "SIGKILL: the player ended early"
  sleep 0.1
done
kill -KILL "$pid"
wait "$pid" 2>/dev/null
pid=
grep -q "^Initialize engine version: " "$default_log" || fail "SIGKILL: the engine version line was lost"
grep -q "^- Completed reload" "$default_log" || fail "SIGKILL: the reload line was lost"

# 6. A "-logfile" that cannot be opened (its folder does not exist): the log stays on the
# console, which says so once, and the run is whole.
run_until_term "^SamplePlayer: Update 1$" 1 "unopenable -logfile" -batchmode -logfile "$work/none/x.log"
[ $rc -eq 0 ] || fail "unopenable -logfile: exit code $rc"
[ "$(grep -c "^The log file $work/none/x.log cannot be opened (No such file or directory): the log stays on standard output$" "$work/out.txt")" -eq 1 ] ||
  fail "unopenable -logfile: the console does not say once that the file cannot be opened"
grep -q "^Player clean-up done\.$" "$work/out.txt" || fail "unopenable -logfile: the console lacks the clean-up line"
# 7. A path naming a file that is not a log of this player (the game's data, the player
# itself): the file is left as it was, the console warns once, and the log goes to the
# default log file.
for named in "$data/mainData" "$work/zelva_runner"; do
  before=$(sha256sum "$named")
  for how in option environment; do
    # Each run starts the default log afresh: its ready line is looked for from the start.
    rm -f "$default_log"
    if [ $how = option ]; then
      run_until_term "^SamplePlayer: Update 1$" 1 "-logfile $named" -batchmode -logfile "$named"
    else
      ZELVA_LOG_FILE="$named" run_until_term "^SamplePlayer: Update 1$" 1 "ZELVA_LOG_FILE=$named" -batchmode
    fi
    [ $rc -eq 0 ] || fail "$how $named: exit code $rc"
    [ "$(sha256sum "$named")" = "$before" ] || fail "$how $named: the file was changed"
    [ "$(grep -c "^The log file \"$named\" is a file of other contents, not a log of this player: it is left as it is, and the log goes to $default_log$" "$work/out.txt")" -eq 1 ] ||
      fail "$how $named: the console does not warn once"
    expect_whole_run "$default_log" "$how $named"
  done
done
echo "player log file: ok"
