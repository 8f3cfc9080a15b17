#!/usr/bin/env bash
# A game script of one's own in place of the sample's, as the README's tour runs it: compiled
# against the engine assembly, given to the builder's plain scene as the game assembly, and run
# in batch mode. It starts on "Sample Player", quits after three frames and no script component
# of the scene misses its script (the plain scene has none but "Sample Player"'s), and nothing
# is logged as an error or a warning. The builder refuses a bad option or value with one line
# and exit code 2, lists its options on --help, and without runtime options takes its own build's.
#   player_plain_scene.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME MCS
source "$(dirname "$0")/../../../Runtime/WindowsPlayer/Tests/sample_run_common.sh"
mcs=$5
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
cat >"$work/MyScript.cs" <<'CS'
using ZelvaEngine;
public class SamplePlayer : MonoBehaviour
{
    int frames;
    void Start() { Debug.Log("MyScript: Start on " + gameObject.name); }
    void Update() { if (++frames == 3) Application.Quit(); }
}
CS
"$mcs" -nologo -target:library -r:"$engine" -out:"$work/Assembly-CSharp.dll" "$work/MyScript.cs" ||
  fail "the script does not compile"
"$builder" "$work/zelva_runner_Data" --plain-scene --engine-assembly "$engine" --mono-runtime "$monolib" \
  --game-assembly "$work/Assembly-CSharp.dll" >"$work/builder.txt" 2>&1 || { cat "$work/builder.txt"; fail "the builder failed"; }
(cd "$work" && ZELVA_AUDIO_OUTPUT=none timeout -s TERM 60 ./zelva_runner -batchmode -nolog >"$work/out.txt" 2>&1)
rc=$?
out=$(cat "$work/out.txt")
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
grep -qx "MyScript: Start on Sample Player" <<<"$out" || fail "the script did not start on Sample Player"
grep -qx "Message loop ended after 3 frames; the quit was accepted." <<<"$out" || fail "the script did not quit after three frames"
grep -q "The referenced script on this Behaviour is missing" <<<"$out" && fail "a script component of the plain scene lost its script"
bad=$(grep -vE "^MyScript: " <<<"$out" |
  grep -iE "error|warning|fail|missing|corrupt|unknown|not supported|can't|couldn't|cannot|invalid" |
  grep -v "^Audio output: none, the player runs without sound (ZELVA_AUDIO_OUTPUT is \"none\")$" || true)
[ -z "$bad" ] || fail "the plain scene's run logged: $bad"

# Bad options and values: each is refused with one line that names it, exit code 2, and no
# folder is written.
bad_cases=(
  "unknown option|--no-such-scene|unknown option --no-such-scene"
  "word not in its list|--navmesh-agent middle|one of near,far, not 'middle'"
  "word for a number|--many-objects lots|whole number from 0 to 10000000, not 'lots'"
  "negative number|--many-objects -1|not '-1'"
  "missing value|--skinned-quad|--skinned-quad needs a value"
  "empty value|--game-assembly=|the value is empty"
  "path that does not exist|--engine-assembly $work/none.dll|no file $work/none.dll"
  "output in a missing folder|--web-bundle $work/none/b.bundle|no folder $work/none"
  "player beside a folder not named _Data|--with-player|must be <player>_Data"
)
for row in "${bad_cases[@]}"; do
  IFS='|' read -r what args expected <<<"$row"
  folder="$work/other_Data"
  [ "$what" = "player beside a folder not named _Data" ] && folder="$work/other"
  read -r -a argv <<<"$args"
  # "--option=" stands for the option followed by an empty string.
  [ "${argv[0]%=}" != "${argv[0]}" ] && argv=("${argv[0]%=}" "")
  "$builder" "$folder" "${argv[@]}" >"$work/usage.txt" 2>&1
  code=$?
  [ $code -eq 2 ] || fail "$what: exit code $code, expected 2"
  [ "$(wc -l <"$work/usage.txt")" -eq 1 ] || fail "$what: more than one line: $(head -3 "$work/usage.txt")"
  grep -qF -- "$expected" "$work/usage.txt" || fail "$what: expected '$expected', got: $(cat "$work/usage.txt")"
  [ ! -e "$folder" ] || fail "$what: a folder was written"
done
"$builder" --help >"$work/help.txt" 2>&1 || fail "--help failed"
grep -q "^  --plain-scene " "$work/help.txt" || fail "--help does not list the plain scene"
grep -q "^  --showcase-scene " "$work/help.txt" || fail "--help does not list the showcase scene"
grep -q "needs the engine assembly and the runtime layer" "$work/help.txt" ||
  fail "--help does not say what a runnable folder needs"

# Without --engine-assembly and --mono-runtime the builder takes its own build's, and with
# --with-player the folder runs as it is.
"$builder" "$work/own/game_Data" --plain-scene --game-assembly "$work/Assembly-CSharp.dll" --with-player \
  >"$work/builder.txt" 2>&1 || { cat "$work/builder.txt"; fail "the builder without runtime options failed"; }
cmp -s "$work/own/game" "$runner" || fail "--with-player did not copy this build's player"
(cd "$work/own" && ZELVA_AUDIO_OUTPUT=none timeout -s TERM 60 ./game -batchmode -nolog >"$work/out.txt" 2>&1) ||
  fail "the folder written with the defaults does not run"
grep -qx "MyScript: Start on Sample Player" "$work/out.txt" || fail "the defaults' folder did not run the script"
echo "PASS: plain scene"
