#!/usr/bin/env bash
# "-cleanedLogFile" over a sample data folder, batch mode, ended by SIGTERM: the option follows
# the log file's rule. The game's data named by it (by name, by a hard or a symbolic link), a link
# to the player or a folder is left whole and the player plays, with one warning; a pipe without
# a reader does not hold the start-up; a fresh cleaned log begins as a log of this player, so the
# next run may replace it. A lock on a file decides nothing about what it is; another running
# player's log (or cleaned log) is neither replaced nor written into. /dev/full, the same path
# for both logs and a read-only folder: one line each, nothing lost. A refusal said before the
# player log opens is in it too.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"

before=$(sha256sum <"$data/mainData")
ln "$data/mainData" "$work/hard-link-to-mainData"
ln -s "$data/mainData" "$work/link-to-mainData"
ln -s "$work/zelva_runner" "$work/link-to-player"
mkfifo "$work/cleaned.fifo"
mkdir "$work/cleaned-folder"
for named in "$data/mainData" "$work/hard-link-to-mainData" "$work/link-to-mainData" "$work/link-to-player" \
  "$work/cleaned.fifo" "$work/cleaned-folder"; do
  # Each run replaces the log file: the ready line is looked for in a fresh one.
  rm -f "$data/output_log.txt"
  run_until_term "^SamplePlayer: Update 1$" 0 "-cleanedLogFile $named" -batchmode -cleanedLogFile "$named"
  [ $rc -eq 0 ] || fail "-cleanedLogFile $named: exit code $rc"
  [ "$(sha256sum <"$data/mainData")" = "$before" ] || fail "-cleanedLogFile $named: the game's data was changed"
  cmp -s "$runner" "$work/zelva_runner" || fail "-cleanedLogFile $named: the player was changed"
  [ "$(grep -c "^The cleaned log file \"$named\" " "$work/out.txt")" -eq 1 ] ||
    fail "-cleanedLogFile $named: the console does not warn once"
done

# Locks decide nothing about what a file is: the game's data held locked by another process is
# refused by both options and left whole. A lock only keeps another running player's log (here
# a holder of each file's lock) from being replaced or written into: one line each, and both
# files stay as they were.
holders=
trap 'kill $holders 2>/dev/null; cleanup' EXIT
hold_lock() {
  ( exec 9<"$1" && flock 9 && exec sleep 600 ) &
  holder=$!
  holders="$holders $holder"
  # The lock is held once the holder is its sleep.
  for _ in $(seq "$wait_steps"); do
    [ "$(readlink "/proc/$holder/exe" 2>/dev/null)" = "$(readlink -f "$(command -v sleep)")" ] && return 0
    sleep 0.1
  done
  fail "no holder for the lock of $1"
}
hold_lock "$data/mainData"
rm -f "$data/output_log.txt"
run_until_term "^SamplePlayer: Update 1$" 0 "a locked mainData" -batchmode -nolog -cleanedLogFile "$data/mainData"
[ $rc -eq 0 ] || fail "a locked mainData: exit code $rc"
[ "$(sha256sum <"$data/mainData")" = "$before" ] || fail "a locked mainData: the game's data was changed"
[ "$(grep -c "^The cleaned log file \"$data/mainData\" is a file of other contents, not a log of this player: " "$work/out.txt")" -eq 1 ] ||
  fail "a locked mainData: the console does not warn once"
run_until_term "^SamplePlayer: Update 1$" 0 "a locked mainData as the log" -batchmode -logfile "$data/mainData"
[ $rc -eq 0 ] || fail "a locked mainData as the log: exit code $rc"
[ "$(sha256sum <"$data/mainData")" = "$before" ] || fail "a locked mainData as the log: the game's data was changed"
kill "$holder"
wait "$holder" 2>/dev/null
printf 'Zelva player log\nthe running player'"'"'s line\n' >"$work/running.log"
cp "$work/running.log" "$work/running-cleaned.log"
hold_lock "$work/running.log"
held_log=$holder
hold_lock "$work/running-cleaned.log"
rm -f "$data/output_log.txt"
run_until_term "^SamplePlayer: Update 1$" 0 "logs in use" -batchmode -logfile "$work/running.log" -cleanedLogFile "$work/running-cleaned.log"
kill "$held_log" "$holder"
wait "$held_log" "$holder" 2>/dev/null
[ $rc -eq 0 ] || fail "logs in use: exit code $rc"
cmp -s "$work/running.log" "$work/running-cleaned.log" || fail "logs in use: a log in use was changed"
[ "$(cat "$work/running.log")" = "$(printf 'Zelva player log\nthe running player'"'"'s line')" ] || fail "logs in use: the log in use was changed"
[ "$(grep -c "^The log file $work/running.log is in use by another running player: it is left as it is, and the log stays on standard output$" "$work/out.txt")" -eq 1 ] ||
  fail "logs in use: the console does not say once that the log is in use"
[ "$(grep -c "^The cleaned log file \"$work/running-cleaned.log\" is in use by another running player: " "$work/out.txt")" -eq 1 ] ||
  fail "logs in use: the console does not say once that the cleaned log is in use"
grep -q "^Player clean-up done\.$" "$work/out.txt" || fail "logs in use: the console lacks the run's end"

rm -f "$work/cleaned.log" "$data/output_log.txt"
run_until_term "^SamplePlayer: Update 1$" 0 "-cleanedLogFile" -batchmode -cleanedLogFile "$work/cleaned.log"
[ $rc -eq 0 ] || fail "-cleanedLogFile: exit code $rc"
head -1 "$work/cleaned.log" | grep -q "^Zelva player log$" || fail "-cleanedLogFile: the cleaned log lacks its first line"
grep -q "^SamplePlayer: made Sample Child" "$work/cleaned.log" || fail "-cleanedLogFile: the cleaned log lacks the script's lines"
# /dev/full, which takes no write: each log says so once and the run goes on whole. The player
# log moves to the standard error; the cleaned log's failure is told in the player log, which
# holds its lines.
rm -f "$data/output_log.txt"
run_until_term "^SamplePlayer: Update 1$" 0 "-logfile /dev/full" -batchmode -logfile /dev/full
[ $rc -eq 0 ] || fail "-logfile /dev/full: exit code $rc"
[ "$(grep -c "^Writing the log file /dev/full failed (No space left on device): the rest of the log goes to the standard error$" "$work/out.txt")" -eq 1 ] ||
  fail "-logfile /dev/full: the standard error does not say once that the log moved there"
grep -q "^Player clean-up done\.$" "$work/out.txt" || fail "-logfile /dev/full: the run's end is lost"
rm -f "$data/output_log.txt"
run_until_term "^SamplePlayer: Update 1$" 0 "-cleanedLogFile /dev/full" -batchmode -cleanedLogFile /dev/full
[ $rc -eq 0 ] || fail "-cleanedLogFile /dev/full: exit code $rc"
[ "$(grep -c "^Writing the cleaned log file failed (No space left on device): no more of it is written; its lines are in the player log$" "$data/output_log.txt")" -eq 1 ] ||
  fail "-cleanedLogFile /dev/full: the player log does not say once that the cleaned log failed"
grep -q "^SamplePlayer: made Sample Child" "$data/output_log.txt" || fail "-cleanedLogFile /dev/full: the player log lacks the script's lines"
grep -q "^Player clean-up done\.$" "$data/output_log.txt" || fail "-cleanedLogFile /dev/full: the run's end is lost"

# The same path for both options: the cleaned log keeps it, the player log goes to the default
# log file with one warning, and neither loses a line.
rm -f "$work/both.log" "$data/output_log.txt"
run_until_term "^SamplePlayer: Update 1$" 0 "the same path twice" -batchmode -logfile "$work/both.log" -cleanedLogFile "$work/both.log"
[ $rc -eq 0 ] || fail "the same path twice: exit code $rc"
[ "$(grep -c "^The log file \"$work/both.log\" is the cleaned log file, not a log of this player: it is left as it is, and the log goes to $data/output_log.txt$" "$work/out.txt")" -eq 1 ] ||
  fail "the same path twice: the console does not warn once"
grep -q "^SamplePlayer: made Sample Child" "$work/both.log" || fail "the same path twice: the cleaned log lacks the script's lines"
grep -q "^Initialize engine version: " "$work/both.log" && fail "the same path twice: the player log went into the cleaned log"
grep -q "^Player clean-up done\.$" "$data/output_log.txt" || fail "the same path twice: the player log lacks the run's end"

# A cleaned log in a folder that does not exist: the refusal comes before the player log opens
# (the command line is read first), and the log holds it all the same, at its start, once.
rm -f "$work/player.log"
ready_log="$work/player.log" run_until_term "^SamplePlayer: Update 1$" 0 "a missing folder" -batchmode -logfile "$work/player.log" -cleanedLogFile "$work/no-such-folder/c.log"
[ $rc -eq 0 ] || fail "a missing folder: exit code $rc"
refusal="The cleaned log file \"$work/no-such-folder/c.log\" cannot be opened (No such file or directory): no cleaned log is written"
[ "$(grep -cxF "$refusal" "$work/out.txt")" -eq 1 ] || fail "a missing folder: the console does not say once that the cleaned log cannot be opened"
[ "$(grep -cxF "$refusal" "$work/player.log")" -eq 1 ] || fail "a missing folder: the player log does not hold the refusal once"
[ "$(sed -n 2p "$work/player.log")" = "$refusal" ] || fail "a missing folder: the refusal is not at the log's start"
[ ! -e "$work/no-such-folder" ] || fail "a missing folder: the folder was made"
grep -q "^Player clean-up done\.$" "$work/player.log" || fail "a missing folder: the player log lacks the run's end"

# A path in a folder that takes no new file: each log says so once and the run goes on. Run by
# root, whom permissions do not stop, the folder is made read-only for the player alone (a
# read-only bind mount in a mount namespace of its own); without one the rows are skipped.
locked="$work/locked"
mkdir -p "$locked"
run_prefix=()
if [ "$(id -u)" -eq 0 ]; then
  readonly_exec='mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"'
  if unshare -m --propagation private sh -c "$readonly_exec" "$locked" true 2>/dev/null; then
    run_prefix=(unshare -m --propagation private sh -c "$readonly_exec" "$locked")
  else
    locked=
    echo "player cleaned log: no mount namespace can be made here: the rows of a read-only folder are skipped"
  fi
else
  chmod 0500 "$locked"
fi
if [ -n "$locked" ]; then
  rm -f "$data/output_log.txt"
  run_until_term "^SamplePlayer: Update 1$" 0 "a read-only folder" -batchmode -logfile "$locked/player.log" -cleanedLogFile "$locked/cleaned.log"
  run_prefix=()
  [ $rc -eq 0 ] || fail "a read-only folder: exit code $rc"
  [ "$(grep -c "^The log file $locked/player.log cannot be opened (\(Read-only file system\|Permission denied\)): the log stays on standard output$" "$work/out.txt")" -eq 1 ] ||
    fail "a read-only folder: the console does not say once that the log file cannot be opened"
  [ "$(grep -c "^The cleaned log file \"$locked/cleaned.log\" cannot be opened (\(Read-only file system\|Permission denied\)): no cleaned log is written$" "$work/out.txt")" -eq 1 ] ||
    fail "a read-only folder: the console does not say once that the cleaned log cannot be opened"
  grep -q "^Player clean-up done\.$" "$work/out.txt" || fail "a read-only folder: the console lacks the run's end"
  [ -z "$(ls -A "$locked")" ] || fail "a read-only folder: a file was made in it"
  chmod 0700 "$locked"
fi
echo "player cleaned log: ok"
