#!/usr/bin/env bash
# Frames full of scripted objects in batch-mode runs of the real player under the runtime's
# default settings (GameScripts/ManyObjects.cs): 10,000 and 100,000 game objects made in Start,
# each with a behaviour, and as many copies of one object instantiated and destroyed per
# Update. The collector runs in each of them (the script reports how often), and each run must
# end by itself through Application.Quit with exit code 0 and one clean-up, not freeze in a
# collection that waits for a thread blocked in engine code.
# Arguments: player, the sample's data folder, mcs.
fail() { echo "FAIL: $*"; [ -f "${work:-}/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
mcs=$3
source "$(dirname "$0")/../../Mono/Managed/Tests/game_script_common.sh"
unset MONO_THREADS_SUSPEND
compile_game_script "$mcs" "$(dirname "$0")/GameScripts/ManyObjects.cs"

# The processor time the player has used so far, in clock ticks (all its threads); fails once
# the player has ended.
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  read -r -a fields <<<"$stat"
  [ "${fields[0]}" != Z ] || return 1
  echo $((fields[11] + fields[12]))
}

# One run. A frozen player (a collection that waits for a thread blocked in engine code) uses
# no processor time; a slow one keeps using it: a run takes about two seconds on an idle
# machine, but the thread checker's build takes over half a minute for 100,000 objects alone,
# and several times that beside the other tests. So the run is taken for frozen once it has
# used less than half a second of processor time in 15 s, however long it has run.
run_many() {
  local form=$1 count=$2 name="$1 $2"
  : >"$work/out.txt"
  "$work/zelva_runner" -batchmode -nolog -many-form "$form" -many-objects "$count" >"$work/out.txt" 2>&1 &
  pid=$!
  local hz ticks last steps=0
  hz=$(getconf CLK_TCK)
  last=$(cpu_ticks "$pid") || last=0
  while kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
    if (( ++steps % 150 == 0 )); then
      ticks=$(cpu_ticks "$pid") || break
      if (( (ticks - last) * 2 < hz )); then
        kill -KILL "$pid"
        fail "$name: the player froze (under half a second of processor time in 15 s, after $((steps / 10)) s)"
      fi
      last=$ticks
    fi
  done
  wait "$pid"; rc=$?
  pid=
  local out
  out=$(cat "$work/out.txt")
  [ $rc -eq 0 ] || fail "$name: exit code $rc"
  if [ "$form" = make ]; then
    grep -qx "ManyObjects: made $count" <<<"$out" || fail "$name: the objects were not made"
  else
    grep -qx "ManyObjects: cloned and destroyed $count in frame 1" <<<"$out" || fail "$name: the copies were not made"
  fi
  grep -qx "ManyObjects: behaviours updated True" <<<"$out" || fail "$name: the behaviours did not run"
  local collections
  collections=$(sed -n 's/^ManyObjects: collections \([0-9]*\)$/\1/p' <<<"$out")
  [ -n "$collections" ] && [ "$collections" -ge 1 ] || fail "$name: the collector never ran (${collections:-no count})"
  grep -q "^Message loop ended after [0-9]* frames; the quit was accepted\.$" <<<"$out" || fail "$name: the quit was not taken"
  [ "$(grep -c "^Player clean-up done\.$" <<<"$out")" -eq 1 ] || fail "$name: the clean-up did not run once"
  echo "$name: ended with $collections collections"
}

for form in make clone; do
  for count in 10000 100000; do
    run_many "$form" "$count"
  done
done
echo "PASS"
