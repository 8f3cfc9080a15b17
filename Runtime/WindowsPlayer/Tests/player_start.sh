#!/usr/bin/env bash
# Runs a copy of zelva_runner in a scratch folder: without a data folder it must end with
# exit code 1 and "Data folder not found"; with one it must come up through run-time
# initialisation, choose its log path (the log itself stays on standard output until the
# player settings exist), start the managed runtime from the data folder's "Mono" folder
# and stop with exit code 2.
set -u
# Under the address sanitizer: the managed runtime's own allocations cannot be named once
# the player has unloaded it, so leak checking is left to the unit tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
runner=$1
monolib=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$runner" "$work/zelva_runner"
fail() { echo "FAIL: $*"; exit 1; }

out=$("$work/zelva_runner" -batchmode 2>&1); rc=$?
[ $rc -eq 1 ] || fail "no data folder: exit code $rc, expected 1"
grep -q "Data folder not found" <<<"$out" || fail "no data folder: message missing: $out"

mkdir "$work/zelva_runner_Data" && : >"$work/zelva_runner_Data/mainData"
mkdir -p "$work/zelva_runner_Data/Managed" "$work/zelva_runner_Data/Mono/etc"
cp "$monolib" "$work/zelva_runner_Data/Mono/libmono.so"
ln -s /usr/lib/mono "$work/zelva_runner_Data/Managed/mono"
out=$("$work/zelva_runner" -batchmode -logfile "$work/player.log" 2>&1); rc=$?
[ $rc -eq 2 ] || fail "with data folder: exit code $rc, expected 2: $out"
grep -q "Log file: $work/player.log" <<<"$out" || fail "log path from -logfile not chosen: $out"
grep -q "Run-time initialised" <<<"$out" || fail "start-up lines missing: $out"
grep -q "not built beyond this point" <<<"$out" || fail "stop message missing: $out"

out=$("$work/zelva_runner" -batchmode 2>&1); rc=$?
[ $rc -eq 2 ] || fail "default log: exit code $rc"
grep -q "Log file: $work/zelva_runner_Data/output_log.txt" <<<"$out" || fail "default log path wrong: $out"

out=$("$work/zelva_runner" -batchmode -nolog 2>&1); rc=$?
[ $rc -eq 2 ] || fail "nolog: exit code $rc"
grep -q "Log file: (none)" <<<"$out" || fail "nolog still chose a log file: $out"
echo "player start: ok"
