#!/usr/bin/env bash
# The sample, batch mode, under a file-size limit (ulimit -f), ended by SIGTERM: a write past the
# limit fails instead of ending the player by SIGXFSZ. The log file under a 1 KiB limit moves to
# the standard error with one line and the run goes on to its clean-up, the script's console
# lines with it (a console that takes no write throws nothing into the script); a screenshot
# past the limit leaves the earlier one whole; the WAV output under a 1 MiB limit stops growing
# on a whole block, its header matching it, with one line, while the player plays on; a
# preferences save past a 256 KiB limit is refused and loses nothing.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"

# Runs the player under a file-size limit of the given KiB until the ready line shows in its
# output, for the given seconds more, then sends SIGTERM; exit code in $rc. The output goes
# through a pipe to a reader outside the limit: the standard error is where the log moves, and
# a file there would meet the same limit.
run_limited() {
  local kib=$1 seconds=$2 name=$3
  shift 3
  : >"$work/out.txt"
  (
    ulimit -f "$kib"
    exec "$work/zelva_runner" "$@"
  ) > >(cat >"$work/out.txt") 2>&1 &
  pid=$!
  for _ in $(seq "$wait_steps"); do
    grep -q "^SamplePlayer: Update 1$" "$work/out.txt" "$data/output_log.txt" 2>/dev/null && break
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
  wait "$pid"
  rc=$?
  pid=
  # The reader ends with the player's output.
  for _ in $(seq "$wait_steps"); do
    grep -q "^Player clean-up done\.$" "$work/out.txt" "$data/output_log.txt" 2>/dev/null && break
    sleep 0.1
  done
}

# The log file: 1 KiB is reached within the first lines. The first frame's screenshot (about
# 4 KiB) does not fit either: the earlier one at its path stays whole, with its mode, and nothing
# is left beside it.
printf 'an earlier screenshot' >"$data/shot.png"
chmod 0640 "$data/shot.png"
before_names=$(ls -A "$data")
run_limited 1 0 "log under 1 KiB" -batchmode -logfile "$work/limited.log"
[ "$(cat "$data/shot.png")" = "an earlier screenshot" ] || fail "screenshot under 1 KiB: the earlier screenshot was cut"
[ "$(stat -c %a "$data/shot.png")" = 640 ] || fail "screenshot under 1 KiB: the earlier screenshot's mode changed"
[ "$(ls -A "$data")" = "$before_names" ] || fail "screenshot under 1 KiB: files were left in the data folder: $(ls -A "$data")"
grep -q "^Failed to store screen shot$" "$work/out.txt" "$work/limited.log" || fail "screenshot under 1 KiB: the failed store is not logged"
[ $rc -eq 0 ] || fail "log under 1 KiB: exit code $rc (a SIGXFSZ ends it with 153)"
[ "$(grep -c "^Writing the log file $work/limited.log failed (File too large): the rest of the log goes to the standard error$" "$work/out.txt")" -eq 1 ] ||
  fail "log under 1 KiB: the standard error does not say once that the log moved there"
grep -q "^Player clean-up done\.$" "$work/out.txt" || fail "log under 1 KiB: the standard error lacks the clean-up line"
# The script's console lines go through the log too: a failed write throws nothing into it.
grep -q "Exception: " "$work/out.txt" && fail "log under 1 KiB: an exception reached the script"
grep -q "^SamplePlayer: Awake$" "$work/out.txt" "$work/limited.log" || fail "log under 1 KiB: a console line of the script is lost"

# The WAV output: 1 MiB holds about 1.4 s of the mixer's stereo float output.
ZELVA_AUDIO_OUTPUT="wav:$work/limited.wav" run_limited 1024 3 "WAV under 1 MiB" -batchmode
[ $rc -eq 0 ] || fail "WAV under 1 MiB: exit code $rc (a SIGXFSZ ends it with 153)"
size=$(stat -c %s "$work/limited.wav")
[ "$size" -le 1048576 ] || fail "WAV under 1 MiB: the file is $size bytes"
# The block the limit cut short is cut off again: the file ends on a whole block of 1024 stereo
# float frames, and its header (RIFF size, frame count, data size) counts exactly what it holds.
header=$(od -A n -t u4 -j 4 -N 4 "$work/limited.wav"; od -A n -t u4 -j 46 -N 12 "$work/limited.wav")
read -r riff frames _ databytes <<<"$(echo $header)"
[ $(((size - 58) % 8192)) -eq 0 ] || fail "WAV under 1 MiB: $size bytes is no whole block"
[ "$riff" -eq $((size - 8)) ] && [ "$databytes" -eq $((size - 58)) ] && [ "$frames" -eq $(((size - 58) / 8)) ] ||
  fail "WAV under 1 MiB: the header (RIFF $riff, $frames frames, data $databytes) does not match the file's $size bytes"
[ "$(grep -c "^Writing the WAV file output \"$work/limited.wav\" failed (File too large): the file ends after [0-9.]* s of sound ($frames frames), and no more audio is written to it\.$" "$data/output_log.txt")" -eq 1 ] ||
  fail "WAV under 1 MiB: the log does not say once that the output stopped"
grep -q "^Player clean-up done\.$" "$data/output_log.txt" || fail "WAV under 1 MiB: the log lacks the clean-up line"
# A standard output that takes no write (/dev/full, the log on it with -nolog): the script's
# console lines go through the log's writer, whose failure throws nothing into the script (the
# cleaned log, on a file, holds what the script logged).
rm -f "$work/cleaned.log"
"$work/zelva_runner" -batchmode -nolog -cleanedLogFile "$work/cleaned.log" >/dev/full 2>"$work/out.txt" &
pid=$!
wait_for "$work/cleaned.log" "^SampleScriptApi: runs stored before " || fail "console on /dev/full: the script did not run"
stop "$pid" || fail "console on /dev/full: the player did not end within $wait_seconds s of SIGTERM"
wait "$pid"
rc=$?
pid=
[ $rc -eq 0 ] || fail "console on /dev/full: exit code $rc"
grep -q "Exception: " "$work/cleaned.log" && fail "console on /dev/full: a console write threw into the script: $(grep -m1 "Exception: " "$work/cleaned.log")"

# A preferences save under a 256 KiB limit: the store's file of 300 KiB is refused (the script is
# told), the earlier preferences stay as they were, and no temporary file is left. The run before
# stores the run count (each run counts itself); the run after reads it.
run_until_term "^SampleScriptApi: runs stored before " 0 "preferences before the limit" -batchmode -nolog
[ $rc -eq 0 ] || fail "preferences before the limit: exit code $rc"
before=$(sed -n 's/^SampleScriptApi: runs stored before \([0-9]*\)$/\1/p' "$work/out.txt")
[ -n "$before" ] || fail "preferences before the limit: no run count"
values=$(find "$XDG_CONFIG_HOME/zelva-registry" -name .values -path "*Zelva Sample*")
[ -n "$values" ] || fail "preferences before the limit: no preferences file"
rm -f "$data/output_log.txt"
ZELVA_SAMPLE_BIG_PREFERENCE_KIB=300 run_limited 256 0 "preferences under 256 KiB" -batchmode -nolog
[ $rc -eq 0 ] || fail "preferences under 256 KiB: exit code $rc (a SIGXFSZ ends it with 153)"
[ "$(grep -c "^SampleScriptApi: a preference of 300 KiB refused: Could not store preference value$" "$work/out.txt")" -eq 1 ] ||
  fail "preferences under 256 KiB: the script is not told once that the save was refused"
[ -z "$(find "$XDG_CONFIG_HOME/zelva-registry" -name ".values.tmp*")" ] || fail "preferences under 256 KiB: a temporary file is left"
[ "$(stat -c %s "$values")" -lt 262144 ] || fail "preferences under 256 KiB: the preferences file grew past the limit"
run_until_term "^SampleScriptApi: runs stored before " 0 "preferences after the limit" -batchmode -nolog
[ $rc -eq 0 ] || fail "preferences after the limit: exit code $rc"
grep -q "^SampleScriptApi: runs stored before $((before + 2))$" "$work/out.txt" || fail "preferences after the limit: the earlier preferences were lost"
echo "player file size limit: ok"
