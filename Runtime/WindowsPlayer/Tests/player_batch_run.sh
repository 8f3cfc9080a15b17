#!/usr/bin/env bash
# A whole batch-mode run of the real player over a data folder written by the sample-game
# builder: start-up prints the managed runtime's paths, reads the player settings, prints
# "Initialize engine version: ...", loads the global managers from "mainData" (none is made
# from code), runs frames; SIGTERM, as the end of a session sends it, takes the quit path
# (accepted) and the clean-up exactly once, and the player ends with exit code 0. The sample's
# own folder logs no error or warning; the builder's damaged objects are reported in a second
# folder's log file.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"

# Up to 20 s for the start-up and the script's coroutine to end (its last line comes about a
# second after the scene is loaded on an idle machine, and later on a busy one), then the frames
# run for 2 s more.
run_until_term "^SamplePlayer: coroutine after WaitForSeconds$" 2 "batch run" -batchmode -nolog
out=$(cat "$work/out.txt")
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
grep -qF "Couldn't load physics" <<<"$out" && fail "the physics kit did not start"
grep -qF "Mono path[0] = '$data/Managed'" <<<"$out" || fail "Mono path[0] missing"
grep -qF "Mono path[1] = '$data/Mono'" <<<"$out" || fail "Mono path[1] missing"
grep -qF "Mono config path = '$data/Mono/etc'" <<<"$out" || fail "Mono config path missing"
grep -qF 'Player settings read: product "Zelva Sample" of "Zelva Samples"' <<<"$out" || fail "player settings not read"
grep -q "^Initialize engine version: [0-9]*\.[0-9]*\.[0-9]*[a-z][0-9]* (.*)$" <<<"$out" || fail "engine version line missing"
grep -q "creating from code" <<<"$out" && fail "a global manager was missing from mainData"
# Every object of the first scene (its camera among them) is made from its registered class.
grep -q "Could not produce class" <<<"$out" && fail "$(grep "Could not produce class" <<<"$out" | head -1)"
# Batch mode forces the null device, made directly (no device client), which prints its lines.
grep -qx "Forcing GfxDevice: Null" <<<"$out" || fail "the null device was not forced"
grep -qx "NullGfxDevice:" <<<"$out" || fail "the null device's first line is missing"
grep -qx "    Version:  NULL 1.0 \[1.0\]" <<<"$out" || fail "the null device's version line is missing"
grep -qx "    Renderer: Null Device" <<<"$out" || fail "the null device's renderer line is missing"
grep -q "^    Vendor:   ." <<<"$out" || fail "the null device's vendor line is missing"
grep -q "creating device client" <<<"$out" && fail "batch mode put a device client in front of the null device"
grep -q "PlayerInitEngine" <<<"$out" && fail "the engine start-up reported a failure"
frames=$(sed -n 's/^Message loop ended after \([0-9]*\) frames; the quit was accepted\.$/\1/p' <<<"$out")
[ -n "$frames" ] || fail "the message loop did not end through an accepted quit"
[ "$frames" -gt 0 ] || fail "no frame ran"
[ "$(grep -c "^Player clean-up done\.$" <<<"$out")" -eq 1 ] || fail "the clean-up did not run exactly once"
# The sample's game script on "Sample Player", driven by the frame loop.
[ "$(grep -c "^SamplePlayer: Awake$" <<<"$out")" -eq 1 ] || fail "the script's Awake did not run once"
[ "$(grep -c "^SamplePlayer: Start$" <<<"$out")" -eq 1 ] || fail "the script's Start did not run once"
[ "$(grep -c "^SamplePlayer: Update [0-9]*$" <<<"$out")" -ge 3 ] || fail "the script's Update did not run on several frames"
grep -q "^SamplePlayer: OnApplicationQuit after [0-9]* frames$" <<<"$out" || fail "the script did not hear OnApplicationQuit"
# The script's fields, written by the builder with chosen values through the engine's writer,
# read back by the player before Start compares them.
grep -q "^SamplePlayer: script fields differ: " <<<"$out" && fail "$(grep "^SamplePlayer: script fields differ: " <<<"$out")"
[ "$(grep -c "^SamplePlayer: script fields match ([0-9]* fields)$" <<<"$out")" -eq 1 ] ||
  fail "the script's Start did not report its fields read back"
# Its references to a script component and a light stored after it in the scene's file (the
# script component's own script stored after both) are set once the scene is awake, and every
# script component of the scene found its script.
grep -q "The referenced script on this Behaviour is missing" <<<"$out" && fail "a script component lost its script"
grep -qx "SamplePlayer: in Awake the later script has mark 17, the later light is set" <<<"$out" ||
  fail "$(grep "^SamplePlayer: in Awake the later" <<<"$out" || echo "the script's Awake did not report its later references")"
awake=$(grep -n "^SamplePlayer: Awake$" <<<"$out" | cut -d: -f1)
start=$(grep -n "^SamplePlayer: Start$" <<<"$out" | cut -d: -f1)
first=$(grep -n "^SamplePlayer: Update 1$" <<<"$out" | cut -d: -f1)
quit=$(grep -n "^SamplePlayer: OnApplicationQuit" <<<"$out" | cut -d: -f1)
[ "$awake" -lt "$start" ] && [ "$start" -lt "$first" ] && [ "$first" -lt "$quit" ] ||
  fail "the script's calls are out of order (Awake $awake, Start $start, Update $first, quit $quit)"
# Its coroutine, started in Start: one frame later, then half a second later.
before=$(grep -n "^SamplePlayer: coroutine before yield$" <<<"$out" | cut -d: -f1)
after=$(grep -n "^SamplePlayer: coroutine after yield$" <<<"$out" | cut -d: -f1)
waited=$(grep -n "^SamplePlayer: coroutine after WaitForSeconds$" <<<"$out" | cut -d: -f1)
second=$(grep -n "^SamplePlayer: Update 2$" <<<"$out" | cut -d: -f1)
[ -n "$before" ] && [ -n "$after" ] && [ -n "$waited" ] || fail "the script's coroutine lines are missing"
[ "$start" -lt "$before" ] && [ "$before" -lt "$first" ] && [ "$second" -lt "$after" ] && [ "$after" -lt "$waited" ] ||
  fail "the coroutine's lines are out of order (Start $start, before $before, after $after, waited $waited)"

# The script API over the scene: a game object made under "Sample Player" and moved, logged
# through Debug.Log (each entry naming the binding's source line), found by its path from the
# scene root, destroyed at once, after which reading its name raises; and a screenshot of the
# first frame, written beside the data as a PNG of the screen's 640 x 480.
grep -qx "SamplePlayer: made Sample Child at (1.000, 2.000, 3.000)" <<<"$out" ||
  fail "the script's new game object was not made, parented and moved"
made=$(grep -n "^SamplePlayer: made Sample Child" <<<"$out" | cut -d: -f1)
sed -n "$((made + 1)),$((made + 3))p" <<<"$out" |
  grep -qxF "(Filename: artifacts/generated/common/runtime/ZelvaEngineDebugBindings.gen Line: 64)" ||
  fail "the script's log entry does not name the binding's source line"
grep -qx "SamplePlayer: found /.*/Sample Player/Sample Child: True" <<<"$out" ||
  fail "the script did not find its game object by path"
grep -qx "SamplePlayer: name of the destroyed object raised System.NullReferenceException" <<<"$out" ||
  fail "the destroyed object's name did not raise the null-reference exception"
shot="$data/shot.png"
[ -f "$shot" ] || fail "no screenshot at $shot"
[ "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "the screenshot is not a PNG"
[ "$(od -An -tx1 -j16 -N8 "$shot" | tr -d ' \n')" = "00000280000001e0" ] || fail "the screenshot is not 640 x 480"

# The sample's own folder is clean: none of the reports its damaged objects give, and no
# other error or warning of the engine, is logged (the sample's scripts log what the calls they
# make on purpose answer, as lines of their own).
damage="Spotlight cookies must be square|Unknown shader channel count|Corrupt compressed mesh|has indices at or past"
damage+="|sub-meshes lie outside|Loading deprecated Occlusion Culling|registered with more than one LODGroup"
damage+="|Failed opening GI file|Failed loading system data|GI output for inputsystem|A tree couldn't be loaded"
damage+="|SetRenderTarget can only mix|SetLODs: Attempting|AnimationClip::SetCurve|different lightmaps mode"
damage+="|a warning from the sample script|is missing!"
reported=$(grep -E "$damage" <<<"$out" || true)
[ -z "$reported" ] || fail "the sample's own folder logged: $reported"
unexplained=$(grep -vE "^Sample[A-Za-z0-9]*" <<<"$out" |
  grep -iE "error|warning|fail|missing|corrupt|unknown|not supported|can't|couldn't|cannot|invalid" || true)
[ -z "$unexplained" ] || fail "the sample's own folder logged: $unexplained"

# In the address sanitizer's build the leak checker runs at the player's exit, as in any program
# of the build: what the managed runtime's own allocator keeps is not the player's to report,
# and a quit leaves nothing else behind (a report would end the player with exit code 1).
if readelf -d "$runner" 2>/dev/null | grep -q 'NEEDED.*libasan'; then
  ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=1" run_until_term "^SamplePlayer: Update 1$" 0 "leak-checked run" -batchmode -nolog
  grep -q "LeakSanitizer" "$work/out.txt" && fail "leak-checked run: $(grep -A4 "LeakSanitizer" "$work/out.txt" | head -12)"
  [ $rc -eq 0 ] || fail "leak-checked run: exit code $rc, expected 0"
fi

# The same run over a folder with the builder's damaged objects, writing the default log file
# in the data folder: the bad data is reported there, and the player still runs its frames and
# quits with 0. The spot light's 128 x 64 cookie is dropped, and "Sample Odd Mesh", stored with
# seven channel records, loads without vertices.
rm -rf "$data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --damaged-objects >/dev/null ||
  fail "the builder failed on the damaged objects"
run_until_term "Completed reload" 2 "logged run" -batchmode
[ $rc -eq 0 ] || fail "logged run: exit code $rc, expected 0"
log="$data/output_log.txt"
[ -f "$log" ] || fail "logged run: no log file at $log"
grep -qx "Spotlight cookies must be square (width and height must be equal)" "$log" ||
  fail "logged run: the non-square spot cookie was not reported in the log file"
grep -qx "Unknown shader channel count" "$log" || fail "logged run: the seven channel records were not reported"
grep -q "^SamplePlayer: OnApplicationQuit after [0-9]* frames$" "$log" || fail "logged run: no frames ran to the quit"
# "Sample Compressed Mesh" (stored at level 2) decodes without an error; "Sample Corrupt
# Compressed Mesh" (7 position items) is refused.
grep -q "^Corrupt compressed mesh 'Sample Corrupt Compressed Mesh'$" "$log" ||
  fail "logged run: the corrupt compressed mesh was not reported"
grep -q "'Sample Compressed Mesh'" "$log" && fail "logged run: the compressed mesh reported $(grep "'Sample Compressed Mesh'" "$log")"
# The damaged scene's occlusion data is not a tome of this build: the warning, and the run goes on.
grep -qx "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data." "$log" ||
  fail "the scene's foreign occlusion data gave no rebake warning"
echo "player batch run: ok ($frames frames)"
