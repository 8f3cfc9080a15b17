#!/usr/bin/env bash
# The scene's NavMeshData as the real player loads it (batch mode): a good one loads without a
# message, a second tile with a wrong magic gives the format message, a first tile one byte
# short gives the tile message with its number and status, an asset without tiles says nothing.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
for fault in none magic short empty; do
  rm -rf "$data"
  extra=()
  [ "$fault" != none ] && extra=(--navmesh-fault "$fault")
  "$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" "${extra[@]}" >/dev/null ||
    fail "the builder failed ($fault)"
  run_until_term "SamplePlayer: Update 3" 0.5 "navmesh $fault" -batchmode -nolog
  out=$(cat "$work/out.txt")
  [ $rc -eq 0 ] || fail "$fault: exit code $rc, expected 0"
  magic=$(grep -c "^Loading NavMesh failed - wrong format. Please rebake the NavMesh.$" <<<"$out")
  short=$(grep -c "^Loading NavMesh tile #0 failed. Error code: 80000000$" <<<"$out")
  other=$(grep -c "NavMesh" <<<"$out")
  case $fault in
    magic) [ "$magic" -eq 1 ] && [ "$other" -eq 1 ] || fail "magic: expected the format message once" ;;
    short) [ "$short" -eq 1 ] && [ "$other" -eq 1 ] || fail "short: expected the tile message once" ;;
    *) [ "$other" -eq 0 ] || fail "$fault: unexpected navigation message" ;;
  esac
  echo "navmesh $fault: ok"
done
