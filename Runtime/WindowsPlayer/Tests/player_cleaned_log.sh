#!/usr/bin/env bash
# "-cleanedLogFile" over a sample data folder, batch mode, ended by SIGTERM: the option follows
# the log file's rule. The game's data named by it (by name or by a hard link) is left whole and
# the player plays, with one warning; a pipe without a reader does not hold the start-up; a fresh
# cleaned log begins as a log of this player, so the next run may replace it.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"

before=$(sha256sum <"$data/mainData")
ln "$data/mainData" "$work/hard-link-to-mainData"
mkfifo "$work/cleaned.fifo"
for named in "$data/mainData" "$work/hard-link-to-mainData" "$work/cleaned.fifo"; do
  # Each run replaces the log file: the ready line is looked for in a fresh one.
  rm -f "$data/output_log.txt"
  run_until_term "^SamplePlayer: Update 1$" 0 "-cleanedLogFile $named" -batchmode -cleanedLogFile "$named"
  [ $rc -eq 0 ] || fail "-cleanedLogFile $named: exit code $rc"
  [ "$(sha256sum <"$data/mainData")" = "$before" ] || fail "-cleanedLogFile $named: the game's data was changed"
  [ "$(grep -c "^The cleaned log file \"$named\" " "$work/out.txt")" -eq 1 ] ||
    fail "-cleanedLogFile $named: the console does not warn once"
done

rm -f "$work/cleaned.log" "$data/output_log.txt"
run_until_term "^SamplePlayer: Update 1$" 0 "-cleanedLogFile" -batchmode -cleanedLogFile "$work/cleaned.log"
[ $rc -eq 0 ] || fail "-cleanedLogFile: exit code $rc"
head -1 "$work/cleaned.log" | grep -q "^Zelva player log$" || fail "-cleanedLogFile: the cleaned log lacks its first line"
grep -q "^SamplePlayer: made Sample Child" "$work/cleaned.log" || fail "-cleanedLogFile: the cleaned log lacks the script's lines"
echo "player cleaned log: ok"
