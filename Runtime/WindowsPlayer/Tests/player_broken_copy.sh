#!/usr/bin/env bash
# A shipped game copied badly (an interrupted copy, a file lost or replaced): each damage is
# named once, with the file or folder and the advice to copy the game again, and the player
# ends with an exit code, never a signal or a crash report.
# 1. The runtime layer Mono/libmono.so empty, cut short (where the loader would end the process
#    by SIGBUS) or of another architecture: one line, exit code 1.
# 2. mainData empty or cut short: one line, exit code 1.
# 3. The game assembly Managed/Assembly-CSharp.dll missing or a folder, level0 or
#    sharedassets0.assets cut short, the Resources folder missing: one line each, and the
#    player plays on until SIGTERM (exit code 0).
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
export XDG_DATA_HOME="$work/userdata"
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
good="$work/good_Data"
"$builder" "$good" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"
layer="$data/Mono/libmono.so"
again="the copy of the game is incomplete: copy the game again\.$"
# A library's class byte made ELFCLASS32: the file of a 32-bit build.
other_architecture() { printf '\001' | dd of="$1" bs=1 seek=4 conv=notrunc status=none; }

# name | damage | the line expected once
layers=(
  "empty layer|: >'$layer'|^Unable to load mono library from \"$layer\" (error = 8): the file is damaged (file too short: 0 bytes), $again"
  "layer cut short|truncate -s 4096 '$layer'|^Unable to load mono library from \"$layer\" (error = 8): the file is damaged (file cut short: 4096 bytes of at least [0-9]*), $again"
  "layer of another architecture|other_architecture '$layer'|^Unable to load mono library from \"$layer\" (error = 8): the file is damaged (a library of another architecture (32-bit)), $again"
)
for row in "${layers[@]}"; do
  IFS='|' read -r name damage expected <<<"$row"
  rm -rf "$data" && cp -r "$good" "$data"
  eval "$damage"
  timeout 60 "$work/zelva_runner" -batchmode -nolog >"$work/out.txt" 2>&1
  rc=$?
  [ $rc -eq 1 ] || fail "$name: exit code $rc, expected 1"
  grep -q "Crash!!!" "$work/out.txt" && fail "$name: the player crashed"
  ls -d "$data"/Crash_* >/dev/null 2>&1 && fail "$name: a crash folder was written"
  [ "$(grep -c "$expected" "$work/out.txt")" -eq 1 ] || fail "$name: not one line naming the damaged layer"
  grep -qx "Failed to load mono" "$work/out.txt" || fail "$name: no \"Failed to load mono\""
  echo "$name: ok"
done

damaged="the copy of the game is damaged, copy the game again"
# mainData, which the settings come from, empty or cut short: the start ends with exit code 1.
settings=(
  "empty mainData|: >'$data/mainData'|^The data file '$data/mainData' could not be read (it is empty): $damaged$"
  "mainData cut short|truncate -s 200 '$data/mainData'|^The data file '$data/mainData' could not be read (it is cut short or not this game's): $damaged$"
)
for row in "${settings[@]}"; do
  IFS='|' read -r name damage expected <<<"$row"
  rm -rf "$data" && cp -r "$good" "$data"
  eval "$damage"
  timeout 60 "$work/zelva_runner" -batchmode -nolog >"$work/out.txt" 2>&1
  rc=$?
  [ $rc -eq 1 ] || fail "$name: exit code $rc, expected 1"
  grep -q "Crash!!!" "$work/out.txt" && fail "$name: the player crashed"
  [ "$(grep -c "$expected" "$work/out.txt")" -eq 1 ] || fail "$name: not one line naming the damaged file"
  echo "$name: ok"
done

folder_for() { rm -f "$1" && mkdir "$1"; }
files=(
  "no game assembly|rm '$data/Managed/Assembly-CSharp.dll'|^Loading script assembly \"Managed/Assembly-CSharp.dll\" failed! The file is missing or not a regular file: $damaged\.$"
  "a folder for the game assembly|folder_for '$data/Managed/Assembly-CSharp.dll'|^Loading script assembly \"Managed/Assembly-CSharp.dll\" failed! The file is missing or not a regular file: $damaged\.$"
  "level0 cut short|truncate -s 100 '$data/level0'|^Unknown error occurred while loading 'level0'\. The file is damaged: $damaged\.$"
  "sharedassets0.assets cut short|truncate -s 100 '$data/sharedassets0.assets'|^Unknown error occurred while loading 'sharedassets0.assets'\. The file is damaged: $damaged\.$"
  "no Resources folder|rm -r '$data/Resources'|^The folder '$data/Resources' of the data folder is missing: $damaged (the built-in resources are missing)$"
)
for row in "${files[@]}"; do
  IFS='|' read -r name damage expected <<<"$row"
  rm -rf "$data" && cp -r "$good" "$data"
  eval "$damage"
  run_until_term "$expected" 1 "$name" -batchmode -nolog
  [ $rc -eq 0 ] || fail "$name: exit code $rc, expected 0"
  grep -q "Crash!!!" "$work/out.txt" && fail "$name: the player crashed"
  [ "$(grep -c "$expected" "$work/out.txt")" -eq 1 ] || fail "$name: not one line naming the damage"
  # No line repeats what the first said (a missing resource is reported once, not at each use).
  repeated=$(grep -v '^\s*$\|^(Filename' "$work/out.txt" | sort | uniq -d | grep -i "could not be loaded\|missing\|damaged" | head -1)
  [ -z "$repeated" ] || fail "$name: a line is said more than once: $repeated"
  grep "$expected" "$work/out.txt"
  echo "$name: ok"
done
echo "broken copies of a game: ok"
