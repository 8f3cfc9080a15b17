#!/usr/bin/env bash
# The scene's NavMeshData as the real player loads it (batch mode): a good one loads without a
# message, a second tile with a wrong magic gives the format message, a first tile one byte
# short gives the tile message with its number and status, an asset without tiles says nothing.
# A NavMeshAgent in the scene is placed on the mesh silently, warns far from it, and warns when
# the scene has no mesh. On the crowd mesh (160 x 160 units) the far place is on the mesh too.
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
for case in near:none far:none near:empty far:crowd; do
  place=${case%%:*}
  fault=${case##*:}
  rm -rf "$data"
  extra=(--navmesh-agent "$place")
  [ "$fault" = crowd ] && extra+=(--crowd-navmesh)
  [ "$fault" != none ] && [ "$fault" != crowd ] && extra+=(--navmesh-fault "$fault")
  "$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" "${extra[@]}" >/dev/null ||
    fail "the builder failed ($case)"
  run_until_term "SamplePlayer: Update 3" 0.5 "agent $case" -batchmode -nolog
  out=$(cat "$work/out.txt")
  [ $rc -eq 0 ] || fail "agent $case: exit code $rc, expected 0"
  far=$(grep -c "^Failed to create agent because it is not close enough to the NavMesh$" <<<"$out")
  none=$(grep -c "^Failed to create agent because there is no valid NavMesh$" <<<"$out")
  case $case in
    near:none) [ "$far" -eq 0 ] && [ "$none" -eq 0 ] || fail "near: the agent was not placed silently" ;;
    far:crowd) [ "$far" -eq 0 ] && [ "$none" -eq 0 ] || fail "crowd: the agent was not placed silently" ;;
    far:none) [ "$far" -eq 1 ] && [ "$none" -eq 0 ] || fail "far: expected the distance warning once" ;;
    near:empty) [ "$none" -eq 1 ] && [ "$far" -eq 0 ] || fail "empty: expected the no-mesh warning once" ;;
  esac
  echo "agent $case: ok"
done
