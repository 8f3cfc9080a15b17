#!/usr/bin/env bash
# A game script written without the samples (GameScript.cs), compiled against the engine
# assembly of the sample's data folder and placed in a copy of that folder elsewhere, in a
# batch-mode run of the real player: the class library formats numbers, tells the time and
# writes files; the value types add, multiply and print; a destroyed clone equals null.
# Arguments: player, the sample's data folder, mcs.
fail() { echo "FAIL: $*"; [ -f "${work:-}/out.txt" ] && cat "$work/out.txt"; exit 1; }
mcs=$3
source "$(dirname "$0")/game_script_common.sh"
compile_game_script "$mcs" "$(dirname "$0")/GameScript.cs"

run_until_term "^GameScript: done" 1 "the game script's run" -batchmode -nolog
out=$(grep "^GameScript: " "$work/out.txt")
echo "$out"
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
expect() { grep -qxF "GameScript: $1" <<<"$out" || fail "no line \"GameScript: $1\""; }
! grep -q " threw " <<<"$out" || fail "the class library threw"
! grep -q "DllNotFoundException\|TypeInitializationException" "$work/out.txt" || fail "the class library's native helper is missing"
expect "x=1.5"
expect "3.14"
expect "quarter 0.25"
expect "interpolated 2.5"
expect "year $(date +%Y)"
expect "read back written at $(date +%Y)"
[ -n "$(find "$XDG_DATA_HOME" -name game-script-note.txt)" ] || fail "the file is not under Application.persistentDataPath"
expect "sum (5.0, 7.0, 9.0)"
expect "dot 32"
expect "cross (0.0, 0.0, 1.0)"
expect "magnitude 5"
expect "rotated (1.0, 0.0, 0.0)"
expect "difference (3.0, 3.0, 3.0) scaled (2.0, 4.0, 6.0) equal True"
expect "normalized (0.00, 0.60, 0.80) distance 5.196"
expect "lerp (2.5, 3.5, 4.5) (0.0, 1.0, 0.0)"
expect "quaternion (0.0, 90.0, 0.0) angle 90"
expect "mathf 2.5 4 5 2.5 3.1416 1"
expect "LogFormat 1 and two"
expect "clone alive: == null False, if (clone) True"
expect "clone destroyed: == null True, if (clone) False"
echo "PASS"
