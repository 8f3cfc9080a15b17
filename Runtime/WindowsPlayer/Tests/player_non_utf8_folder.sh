#!/usr/bin/env bash
# The player and its data folder in a folder whose name is not UTF-8 (Latin-1, and each
# malformed form: a lone continuation byte, an overlong form, an encoded surrogate, 0xFF), with
# the persistent data folder and the log file under such a folder too, in batch-mode runs of
# the real player started from inside that folder: the game script and the second assembly it
# uses load, the script is told the real folders (the current one included), the log is
# written where it was asked, and the game quits by itself.
# Arguments: player, the sample's data folder, mcs.
fail() { echo "FAIL: $*"; [ -f "${out:-}" ] && tail -30 "$out" | cat -v; exit 1; }
mcs=$3
source "$(dirname "$0")/../../Mono/Managed/Tests/game_script_common.sh"
scripts="$(dirname "$0")/GameScripts"
"$mcs" -nologo -target:library -out:"$data/Managed/FolderNameHelper.dll" "$scripts/FolderNameHelper.cs" \
  >"$work/mcs.txt" 2>&1 || { cat "$work/mcs.txt"; fail "the second assembly does not compile"; }
compile_game_script "$mcs" -r:"$data/Managed/FolderNameHelper.dll" "$scripts/FolderNameGame.cs"
# The lines hold the folders' own bytes: compared byte for byte.
export LC_ALL=C

run_in_folder() {
  local name=$1 bytes=$2
  local folder="$work/$name-$(printf "$bytes")"
  mkdir -p "$folder/data" "$folder/logs" || fail "$name: cannot make the folder"
  cp -a "$work/zelva_runner" "$data" "$folder/" || fail "$name: cannot copy the player"
  out="$work/$name.out"
  local log="$folder/logs/player log.txt"
  # Started from inside the folder, as a player is from a file manager.
  (cd "$folder" && XDG_DATA_HOME="$folder/data" timeout 120 ./zelva_runner -batchmode -logfile "$log" >"$out" 2>&1)
  local rc=$?
  [ -f "$log" ] && out="$log"
  [ $rc -eq 0 ] || fail "$name: exit code $rc, expected 0"
  [ -f "$log" ] || fail "$name: no log file in the folder"
  grep -q "giconv\|Crash!" "$log" && fail "$name: the runtime failed on the folder's name"
  grep -qxF "FolderNameGame: the second assembly answers" "$log" || fail "$name: the second assembly did not load"
  grep -qxF "FolderNameGame: dataPath $folder/zelva_runner_Data" "$log" ||
    fail "$name: Application.dataPath does not name the data folder"
  grep -qxF "FolderNameGame: persistentDataPath $folder/data/Zelva Samples/Zelva Sample" "$log" ||
    fail "$name: Application.persistentDataPath does not name the folder under XDG_DATA_HOME"
  [ -d "$folder/data/Zelva Samples/Zelva Sample" ] || fail "$name: the persistent folder was not made"
  grep -qxF "FolderNameGame: currentDirectory $folder" "$log" ||
    fail "$name: Environment.CurrentDirectory does not name the folder the player started in"
  grep -q "^Message loop ended after [0-9]* frames; the quit was accepted\.$" "$log" || fail "$name: the game did not quit"
  grep -qx "Player clean-up done\." "$log" || fail "$name: the clean-up did not end"
  echo "$name: ok"
}

run_in_folder utf8 'Spiele-M\xc3\xbcll'
run_in_folder latin1 'Spiele-M\xfcll'
run_in_folder latin1-pair 'g\xff\xfeame'
run_in_folder continuation 'lone-\x80-byte'
run_in_folder overlong 'over\xc0\xaflong'
run_in_folder surrogate 'sur\xed\xa0\x80rogate'
run_in_folder ff 'byte-\xff'
run_in_folder cut 'cut-\xe2\x82'
echo "PASS"
