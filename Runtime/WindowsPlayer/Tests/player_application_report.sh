#!/usr/bin/env bash
# The sample's application report in a batch-mode run of the real player started with
# "-myopt": the script logs that the option is there, the data folder, the persistent data
# folder (under XDG_DATA_HOME) and the sample text read through the resources table, then
# ends the player itself through Application.Quit with exit code 0. Without the option the
# script reports False and the player keeps running.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
export XDG_DATA_HOME="$work/share"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"

timeout 60 "$work/zelva_runner" -batchmode -nolog -myopt >"$work/out.txt" 2>&1
rc=$?
out=$(cat "$work/out.txt")
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
grep -qx "SampleApplicationReport: HasARGV(myopt) True" <<<"$out" || fail "no HasARGV line"
grep -qx "SampleApplicationReport: dataPath $data" <<<"$out" || fail "no data folder"
grep -qx "SampleApplicationReport: persistentDataPath $XDG_DATA_HOME/.*" <<<"$out" || fail "no persistent data folder"
grep -qx "SampleApplicationReport: Resources.Load text The sample game's resources say hello." <<<"$out" ||
  fail "no sample text"
grep -qx "SampleApplicationReport: Application.Quit" <<<"$out" || fail "no quit request"
# With "-myopt" the sample's visibility coroutine leaves its culling group undisposed: the
# clean-up disposes it on the main thread, once, and frees its memory where it was taken.
[ "$(grep -c "^Culling group was not disposed" <<<"$out")" -eq 1 ] || fail "the undisposed culling group was not reported once"
grep -q "no allocator owns" <<<"$out" && fail "memory freed where no allocator owns it"
# The screenshot the sample asks for in its first frame may still be being stored when the
# quit comes: the clean-up lets it finish, so the file is whole once the player has ended.
python3 -c '
import sys
png = open(sys.argv[1], "rb").read()
assert png.startswith(b"\x89PNG\r\n\x1a\n") and png.endswith(b"IEND\xaeB`\x82")
' "$data/shot.png" || fail "the first frame's screenshot is missing or cut short"
echo "with -myopt:"
grep "^SampleApplicationReport: " <<<"$out"

run_until_term "SampleApplicationReport: Resources.Load text" 1 "without -myopt" -batchmode -nolog
grep -qx "SampleApplicationReport: HasARGV(myopt) False" "$work/out.txt" || fail "without -myopt: no HasARGV line"
echo "PASS"
