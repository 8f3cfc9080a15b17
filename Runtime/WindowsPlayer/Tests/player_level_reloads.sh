#!/usr/bin/env bash
# A game that loads its first scene again every five frames (GameScripts/LevelReloads.cs), 40
# times: rigid bodies, wheel colliders, a character controller, a terrain collider, joints of
# every kind, audio sources and animators are destroyed by each load, their memory freed on the
# engine's deletion thread while the load sets up the new scene's game managers. The run ends
# by itself with exit code 0 after every load, one clean-up, and, in the thread checker's build,
# no report (a destructor on the deletion thread that reads a manager's slot or unlinks a body
# from a manager's list is one).
#   player_level_reloads.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME MCS
source "$(dirname "$0")/sample_run_common.sh"
mcs=$5
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -n 80 "$work/out.txt"; exit 1; }
# The sound goes to a file, so that the sources really play while they are destroyed.
export XDG_DATA_HOME="$work/data" ZELVA_AUDIO_OUTPUT="wav:$work/sound.wav"
mkdir -p "$work/game"
"$mcs" -nologo -target:library -r:"$engine" -out:"$work/LevelReloads.dll" \
  "$(dirname "$0")/GameScripts/LevelReloads.cs" >"$work/mcs.txt" 2>&1 || { cat "$work/mcs.txt"; fail "the script does not compile"; }
"$builder" "$work/game/zelva_runner_Data" --plain-scene --movers-scene --audio-scene --animator-scene \
  --engine-assembly "$engine" --mono-runtime "$monolib" --game-assembly "$work/LevelReloads.dll" >"$work/builder.txt" 2>&1 ||
  { cat "$work/builder.txt"; fail "the builder failed"; }
cp "$runner" "$work/game/zelva_runner"

loads=40
"$work/game/zelva_runner" -batchmode -nolog -level-loads $loads -load-every 5 >"$work/out.txt" 2>&1 &
pid=$!
# The thread checker's build takes a few seconds alone, several times that beside other tests.
for _ in $(seq $((wait_steps * 3))); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the player did not end within $((wait_seconds * 3)) s"
wait "$pid"; rc=$?
pid=
out=$(cat "$work/out.txt")
grep -q "ThreadSanitizer" <<<"$out" && fail "the thread checker reported: $(grep -m1 -A3 '^WARNING: ThreadSanitizer' <<<"$out")"
[ $rc -eq 0 ] || fail "exit code $rc"
grep -q "Exception" <<<"$out" && fail "the script met an exception: $(grep -m1 Exception <<<"$out")"
grep -qx "LevelReloads: loaded $loads times" <<<"$out" || fail "the script did not report its $loads loads"
unloads=$(grep -c "^UnloadTime: " <<<"$out")
[ "$unloads" -eq $loads ] || fail "$unloads previous scenes unloaded, expected $loads"
[ "$(grep -c "^Player clean-up done\.$" <<<"$out")" -eq 1 ] || fail "the clean-up did not run once"
[ "$(stat -c %s "$work/sound.wav" 2>/dev/null || echo 0)" -gt 44 ] || fail "no sound was mixed"
echo "PASS: $loads level loads"
