#!/usr/bin/env bash
# The player's first steps, black box: a copy of zelva_runner alone in an empty folder ends
# with exit code 1 and the detail line on the console (the fatal message itself is the
# dialog's, and there is none), shows no dialog with
# "-no-dialogs" and deletes no "output_log.txt" of the working folder; with a data folder the
# log path is chosen as the command line and the environment say ("nolog" wins over
# ZELVA_LOG_FILE, "logfile" without a value falls back to the data folder's output_log.txt),
# and the data folder is found as "<exe>_Data", "DataSource" or "Data", each only with a
# regular file "mainData". These data folders have no managed runtime, so the runs end at
# the runtime library's load error (exit code 1) after the log path was chosen.
set -u
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$runner" "$work/zelva_runner"
fail() { echo "FAIL: $*"; exit 1; }
unset ZELVA_LOG_FILE

# No data folder. A display that does not exist: a dialog attempt would fail loudly or hang.
echo "keep me" >"$work/output_log.txt"
out=$(cd "$work" && DISPLAY=:97 timeout 20 ./zelva_runner -batchmode -no-dialogs 2>&1); rc=$?
[ $rc -eq 1 ] || fail "no data folder: exit code $rc, expected 1: $out"
grep -qF $'There should be \'zelva_runner_Data\'\r\nfolder next to the executable' <<<"$out" ||
  fail "no data folder: detail line missing: $out"
[ "$(cat "$work/output_log.txt")" = "keep me" ] || fail "no data folder: output_log.txt of the working folder was touched"
rm "$work/output_log.txt"

# A folder named after the executable but without "mainData" is skipped; "DataSource" and
# "Data" are tried in this order.
mkdir -p "$work/zelva_runner_Data" "$work/DataSource" "$work/Data"
: >"$work/Data/mainData"
mkdir "$work/DataSource/mainData" # a folder, not a file: skipped
out=$("$work/zelva_runner" -batchmode -no-dialogs 2>&1); rc=$?
[ $rc -eq 1 ] || fail "Data folder: exit code $rc"
grep -qF "Data folder: $work/Data" <<<"$out" || fail "\"Data\" beside the executable not taken: $out"
grep -q "Unable to load mono library" <<<"$out" || fail "Data folder: expected the runtime load to fail: $out"
rmdir "$work/DataSource/mainData" && : >"$work/DataSource/mainData"
out=$("$work/zelva_runner" -batchmode -no-dialogs 2>&1)
grep -qF "Data folder: $work/DataSource" <<<"$out" || fail "\"DataSource\" not preferred over \"Data\": $out"
: >"$work/zelva_runner_Data/mainData"
out=$("$work/zelva_runner" -batchmode -no-dialogs 2>&1)
grep -qF "Data folder: $work/zelva_runner_Data" <<<"$out" || fail "\"<exe>_Data\" not preferred: $out"

# The log path.
data="$work/zelva_runner_Data"
check_log() { # expected-line, description, arguments...
  local expected=$1 what=$2; shift 2
  local out; out=$("$work/zelva_runner" -batchmode -no-dialogs "$@" 2>&1)
  grep -qF "Log file: $expected" <<<"$out" || fail "$what: expected \"Log file: $expected\": $out"
}
echo "old run" >"$data/output_log.txt"
check_log "$data/output_log.txt" "default log"
grep -q "old run" "$data/output_log.txt" 2>/dev/null && fail "the old default log was not deleted"
check_log "$work/player.log" "logfile" -logfile "$work/player.log"
check_log "$data/output_log.txt" "logfile without a value" -logfile
check_log "(none)" "nolog" -nolog
ZELVA_LOG_FILE="$work/env.log" check_log "(none)" "nolog over ZELVA_LOG_FILE" -nolog
ZELVA_LOG_FILE="$work/env.log" check_log "$work/env.log" "ZELVA_LOG_FILE over logfile" -logfile "$work/player.log"
echo "player start: ok"
