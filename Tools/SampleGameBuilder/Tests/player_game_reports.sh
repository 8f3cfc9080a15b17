#!/usr/bin/env bash
# What a game of one's own is told where it goes wrong, as a developer meets it:
# - a script exception names the script's file and line when the assembly was compiled with
#   "mcs -debug" (its .mdb beside it, which the builder copies with it), and the player says it
#   found the symbols; without them nothing of that is printed;
# - DontDestroyOnLoad on an object that is not a root ("Sample Player", under "Sample World")
#   warns once, naming the object and its root; on a root it says nothing;
# - the builder refuses a game assembly without the class SamplePlayer with one line and exit
#   code 2, and a folder written anyway (--no-script-fields, which does not start the runtime)
#   reports the missing script once, naming the object and the class;
# - --company and --product name the player settings' company and product.
#   player_game_reports.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME MCS
source "$(dirname "$0")/../../../Runtime/WindowsPlayer/Tests/sample_run_common.sh"
mcs=$5
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
export XDG_DATA_HOME="$work/data" HOME="$work/home" ZELVA_AUDIO_OUTPUT=none
mkdir -p "$HOME"

cat >"$work/Thrower.cs" <<'CS'
using ZelvaEngine;
public class SamplePlayer : MonoBehaviour
{
    int frames;
    void Start()
    {
        DontDestroyOnLoad(gameObject);
        DontDestroyOnLoad(gameObject);
        DontDestroyOnLoad(new GameObject("Kept Root"));
        PlayerPrefs.SetInt("runs", 1);
        PlayerPrefs.Save();
    }
    void Update()
    {
        if (++frames == 2)
            Fail();
        if (frames == 4)
            Application.Quit();
    }
    void Fail()
    {
        throw new System.InvalidOperationException("thrown on purpose");
    }
}
CS
throw_line=$(grep -n "throw new" "$work/Thrower.cs" | cut -d: -f1)
call_line=$(grep -n "            Fail();" "$work/Thrower.cs" | cut -d: -f1)

# Builds a folder with the given assembly and runs it to its quit (a folder without the game's
# script, which never quits, until SIGTERM after `seconds`); the output in $work/NAME.txt.
play() {
  local name=$1 assembly=$2
  shift 2
  mkdir -p "$work/$name"
  "$builder" "$work/$name/zelva_runner_Data" --plain-scene --engine-assembly "$engine" --mono-runtime "$monolib" \
    --game-assembly "$assembly" --with-player "$@" >"$work/$name-builder.txt" 2>&1 ||
    { cat "$work/$name-builder.txt"; fail "$name: the builder failed"; return 1; }
  local code=0
  (cd "$work/$name" && timeout -s TERM "${seconds:-60}" ./zelva_runner -batchmode -nolog >"$work/$name.txt" 2>&1) ||
    code=$?
  [ $code -eq 0 ] || { [ -n "${seconds:-}" ] && [ $code -eq 124 ]; } || fail "$name: the player exited with $code"
}

# With symbols: the trace and the log trailer name the file and line of the throw or of the call
# the runtime inlined it into.
mkdir -p "$work/symbols-src"
"$mcs" -nologo -debug -target:library -r:"$engine" -out:"$work/symbols-src/Assembly-CSharp.dll" "$work/Thrower.cs" ||
  fail "the script does not compile with -debug"
[ -f "$work/symbols-src/Assembly-CSharp.dll.mdb" ] || fail "mcs -debug wrote no .mdb"
play symbols "$work/symbols-src/Assembly-CSharp.dll"
[ -f "$work/symbols/zelva_runner_Data/Managed/Assembly-CSharp.dll.mdb" ] || fail "the builder did not copy the .mdb"
out=$(cat "$work/symbols.txt")
grep -q "^Mono: script symbols found (.*Assembly-CSharp.dll.mdb)" <<<"$out" || fail "symbols: the player did not say it found them"
grep -qx "InvalidOperationException: thrown on purpose" <<<"$out" || fail "symbols: the exception was not logged"
grep -qE "^SamplePlayer:(Fail|Update) \(\) \(at $work/Thrower.cs:($throw_line|$call_line)\)$" <<<"$out" ||
  fail "symbols: the stack trace names no file and line: $(grep -A3 "thrown on purpose" <<<"$out" | head -4)"
grep -qE "^\(Filename: $work/Thrower.cs Line: ($throw_line|$call_line)\)$" <<<"$out" ||
  fail "symbols: the log trailer names no file and line"

# DontDestroyOnLoad: one warning for the child, called twice; none for the new root.
warnings=$(grep -c "^DontDestroyOnLoad keeps only a root object and its children" <<<"$out")
[ "$warnings" -eq 1 ] || fail "DontDestroyOnLoad: $warnings warnings for the child called twice, expected 1"
grep -q "^DontDestroyOnLoad keeps only a root object and its children: \"Sample Player\" is under the root \"Sample World\"" <<<"$out" ||
  fail "DontDestroyOnLoad: the warning does not name the object and its root"
grep -q "\"Kept Root\"" <<<"$out" && fail "DontDestroyOnLoad: a root was warned about"

# Without symbols: no debug support, and the trace as before.
"$mcs" -nologo -target:library -r:"$engine" -out:"$work/Plain.dll" "$work/Thrower.cs" || fail "the script does not compile"
play plain "$work/Plain.dll"
out=$(cat "$work/plain.txt")
grep -q "^Mono: script symbols found" <<<"$out" && fail "plain: debug support started without symbols"
grep -qx "InvalidOperationException: thrown on purpose" <<<"$out" || fail "plain: the exception was not logged"
grep -q "Thrower.cs" <<<"$out" && fail "plain: a file name without symbols"

# A game assembly without SamplePlayer: the builder refuses it; written without the runtime,
# the player names the object and the class, once.
cat >"$work/Other.cs" <<'CS'
using ZelvaEngine;
public class NotThePlayer : MonoBehaviour { }
CS
"$mcs" -nologo -target:library -r:"$engine" -out:"$work/Other.dll" "$work/Other.cs" || fail "Other.cs does not compile"
"$builder" "$work/refused/zelva_runner_Data" --plain-scene --engine-assembly "$engine" --mono-runtime "$monolib" \
  --game-assembly "$work/Other.dll" >"$work/refused-out.txt" 2>"$work/refused-err.txt"
code=$?
[ $code -eq 2 ] || fail "the builder took an assembly without SamplePlayer: exit code $code, expected 2"
[ "$(wc -l <"$work/refused-err.txt")" -eq 1 ] || fail "the refusal is not one line: $(cat "$work/refused-err.txt")"
grep -q "^zelva_sample_builder: the game assembly has no class SamplePlayer" "$work/refused-err.txt" ||
  fail "the refusal does not name the class: $(cat "$work/refused-err.txt")"
seconds=5 play missing "$work/Other.dll" --no-script-fields
out=$(cat "$work/missing.txt")
expected='The referenced script on this Behaviour is missing! (game object "Sample Player", script class "SamplePlayer")'
count=$(grep -cxF "$expected" <<<"$out")
[ "$count" -eq 1 ] || fail "missing script: $count lines \"$expected\", expected 1: $(grep "referenced script" <<<"$out")"
[ "$(grep -c "The referenced script on this Behaviour is missing" <<<"$out")" -eq 1 ] ||
  fail "missing script: reported more than once"

# The company and product names.
play names "$work/Plain.dll" --company "My Studio" --product "My Game"
grep -qx 'Player settings read: product "My Game" of "My Studio"' "$work/names.txt" ||
  fail "names: the player settings do not hold the company and product given"
[ -d "$XDG_CONFIG_HOME/zelva-registry/HKEY_CURRENT_USER/Software/My Studio/My Game" ] ||
  fail "names: the preferences are not under the company and product given"

[ $failures -eq 0 ] || exit 1
echo "PASS: a game's reports name the file and line, the object and the class"
