#!/usr/bin/env bash
# A game script of one's own in place of the sample's, as the README's tour runs it: compiled
# against the engine assembly, given to the builder's plain scene as the game assembly, and run
# in batch mode. It starts on "Sample Player", quits after three frames and no script component
# of the scene misses its script (the plain scene has none but "Sample Player"'s), and nothing
# is logged as an error or a warning. The builder lists its options when it is given an unknown
# one (and exits with 2) and on --help.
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

# A scene the builder does not have: what it has is listed, and the exit code is 2.
"$builder" "$work/other_Data" --no-such-scene >"$work/usage.txt" 2>&1
code=$?
[ $code -eq 2 ] || fail "an unknown option: exit code $code, expected 2"
grep -q "unknown option --no-such-scene" "$work/usage.txt" || fail "the unknown option was not named: $(head -3 "$work/usage.txt")"
grep -q "^  --showcase-scene " "$work/usage.txt" || fail "the scenes were not listed"
[ ! -e "$work/other_Data" ] || fail "a folder was written for an unknown option"
"$builder" --help >"$work/help.txt" 2>&1 || fail "--help failed"
grep -q "^  --plain-scene " "$work/help.txt" || fail "--help does not list the plain scene"
echo "PASS: plain scene"
