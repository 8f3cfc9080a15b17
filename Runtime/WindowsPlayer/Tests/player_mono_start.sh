#!/usr/bin/env bash
# The player's start of the managed runtime: a data folder without the runtime library ends
# with the load error and exit code 1 (the fatal message "Failed to load mono" is the
# dialog's; without one only the details reach the console); a runtime that lacks three
# functions names each, in table order, without "mono: initialization failed"; a complete
# one prints its folders and comes up, and the empty "mainData" of this folder then ends the
# start at the engine's initialisation (its settings error, exit code 1), also with arguments
# that are not UTF-8 and from a folder whose path has a ':'. A pipe in place of a file the
# runtime reads (the library, the configuration, the class library) is refused with one line and
# exit code 1 instead of blocking the start.
set -u
# Under the address sanitizer: the managed runtime's own allocations cannot be named once
# the player has unloaded it, so leak checking is left to the unit tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
runner=$1
monolib=$2
incomplete=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
# The folder's own runtime configuration; the class libraries are the runtime package's.
mkdir -p "$data/Managed" "$data/Mono/etc/mono" && : >"$data/mainData"
printf '<configuration>\n</configuration>\n' >"$data/Mono/etc/mono/config"
fail() { echo "FAIL: $*"; exit 1; }

out=$("$work/zelva_runner" -batchmode -nolog 2>&1); rc=$?
[ $rc -eq 1 ] || fail "no runtime library: exit code $rc, expected 1: $out"
grep -Eq "Unable to load mono library from \"$data/Mono/libmono.so\" \(error = [0-9]+\)\." <<<"$out" ||
  fail "no runtime library: load error missing: $out"

cp "$incomplete" "$data/Mono/libmono.so"
out=$("$work/zelva_runner" -batchmode -nolog 2>&1); rc=$?
[ $rc -eq 1 ] || fail "incomplete runtime: exit code $rc, expected 1: $out"
expected="mono: function mono_verifier_set_mode not found
mono: function mono_security_set_mode not found
mono: function mono_zelva_set_embeddinghostname not found"
first=$(grep -o "mono: function [a-z_]* not found" <<<"$out" | awk '!seen[$0]++')
[ "$first" = "$expected" ] || fail "incomplete runtime: not-found lines wrong: $out"
grep -q "mono: initialization failed" <<<"$out" && fail "incomplete runtime: initialization was attempted: $out"

cp "$monolib" "$data/Mono/libmono.so"
out=$("$work/zelva_runner" -batchmode -nolog 2>&1); rc=$?
[ $rc -eq 1 ] || fail "complete runtime: exit code $rc, expected 1: $out"
grep -qF "Mono path[0] = '$data/Managed'" <<<"$out" || fail "complete runtime: path[0] missing: $out"
grep -qF "Mono path[1] = '$data/Mono'" <<<"$out" || fail "complete runtime: path[1] missing: $out"
grep -qF "Mono config path = '$data/Mono/etc'" <<<"$out" || fail "complete runtime: config path missing: $out"
grep -q "Begin MonoManager ReloadAssembly" <<<"$out" && fail "complete runtime: the empty main data was not refused: $out"
grep -q "PlayerInitEngineNoGraphics settings: " <<<"$out" || fail "complete runtime: the empty main data was not refused: $out"
# An argument that is not UTF-8 reaches the runtime with its stray bytes replaced, said once,
# and the start goes on to the engine.
out=$("$work/zelva_runner" -batchmode -nolog $'caf\xe9' $'\xff\xfe' 2>&1); rc=$?
[ $rc -eq 1 ] || fail "argument not UTF-8: exit code $rc, expected 1: $out"
grep -q "Cannot determine the text encoding" <<<"$out" && fail "argument not UTF-8: the runtime refused it: $out"
[ "$(grep -c "^Command-line argument [34] is not UTF-8 text" <<<"$out")" = 2 ] ||
  fail "argument not UTF-8: one warning for each of the two arguments expected: $out"
grep -q "PlayerInitEngineNoGraphics settings: " <<<"$out" || fail "argument not UTF-8: the start did not reach the engine: $out"
# The same game installed under a folder with a ':' (which the runtime's search list cannot
# hold) starts the runtime all the same.
colon="$work/game:copy"
mkdir "$colon" && cp -a "$work/zelva_runner" "$data" "$colon/"
out=$("$colon/zelva_runner" -batchmode -nolog 2>&1); rc=$?
[ $rc -eq 1 ] || fail "folder with a ':': exit code $rc, expected 1: $out"
grep -qF "Mono path[0] = '$colon/zelva_runner_Data/Managed'" <<<"$out" || fail "folder with a ':': path[0] missing: $out"
grep -q "Failed to load mono\|mono: initialization failed" <<<"$out" && fail "folder with a ':': the runtime did not start: $out"
grep -q "PlayerInitEngineNoGraphics settings: " <<<"$out" || fail "folder with a ':': the start did not reach the engine: $out"
grep -qF "Mono class libraries: '/usr/lib/mono/4.5' (the runtime package's); configuration: '$colon/zelva_runner_Data/Mono/etc/mono/config' (the data folder's)" <<<"$out" ||
  fail "complete runtime: the line naming the class libraries and the configuration is missing: $out"

# A pipe in each place the runtime's files are looked for: nothing reads it (which would block
# until a writer came), the start ends with one line naming it and exit code 1.
fifo_cases=(
  "runtime library|Mono/libmono.so|The runtime library"
  "configuration|Mono/etc/mono/config|The runtime configuration"
  "machine configuration|Mono/etc/mono/4.5/machine.config|The runtime configuration"
  "shipped class library|Managed/mono/4.5/mscorlib.dll|The class library"
)
for row in "${fifo_cases[@]}"; do
  IFS='|' read -r name place what <<<"$row"
  copy="$work/fifo/zelva_runner_Data"
  rm -rf "$work/fifo" && mkdir -p "$work/fifo" && cp -a "$work/zelva_runner" "$work/fifo/" && cp -a "$data" "$copy"
  mkdir -p "$(dirname "$copy/$place")" && rm -f "$copy/$place" && mkfifo "$copy/$place"
  out=$(timeout 20 "$work/fifo/zelva_runner" -batchmode -nolog 2>&1); rc=$?
  [ $rc -ne 124 ] || fail "pipe as the $name: the start hung: $out"
  [ $rc -eq 1 ] || fail "pipe as the $name: exit code $rc, expected 1: $out"
  [ "$(grep -cF "$what '$copy/$place' is a pipe, not a regular file" <<<"$out")" = 1 ] ||
    fail "pipe as the $name: not one line naming it: $out"
  grep -q "Begin MonoManager ReloadAssembly\|PlayerInitEngineNoGraphics" <<<"$out" &&
    fail "pipe as the $name: the start went on: $out"
done
echo "player mono start: ok"
