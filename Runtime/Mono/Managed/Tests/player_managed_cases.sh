#!/usr/bin/env bash
# The case tables of ManagedCases/ (the value types' members, and Translate, Rotate and
# LookAt read back through the bound transform calls) in a batch-mode run of the real player:
# their assembly replaces the sample's script assembly in a copy of the sample's data folder.
# Arguments: player, the sample's data folder, the compiled case assembly.
fail() { echo "FAIL: $*"; [ -f "${work:-}/out.txt" ] && cat "$work/out.txt"; exit 1; }
cases=$3
source "$(dirname "$0")/game_script_common.sh"
cp "$cases" "$data/Managed/Assembly-CSharp.dll"

run_until_term "^ManagedCases: done" 1 "the case tables' run" -batchmode -nolog
out=$(grep "^ManagedCases: " "$work/out.txt")
echo "$out"
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
grep -qx "ManagedCases: done" <<<"$out" || fail "the case tables did not finish"
for table in Vector3 Vector2 Vector4 Quaternion Mathf Color Rect Bounds Matrix4x4 Transform Object Physics2D GUIStyle; do
  grep -qx "ManagedCases: $table [1-9][0-9]* rows, 0 failed" <<<"$out" || fail "the $table rows did not all pass"
done
grep -qx "ManagedCases: 0 failed" <<<"$out" || fail "rows failed"
# The 2D rows' refused arguments are logged errors.
for message in "Cannot create a 2D polygon primitive collider with less than two sides." \
  "Invalid points assigned to 2D edge collider."; do
  grep -qF "$message" "$work/out.txt" || fail "no log line \"$message\""
done
echo "PASS"
