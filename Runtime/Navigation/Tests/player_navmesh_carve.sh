#!/usr/bin/env bash
# A carving obstacle in the real player (batch mode): the sample's "Sample Obstacle", a box of
# size (1, 2, 1) at (4, 0, 2) across the sample mesh, and the script "SampleNavCarve". Its path
# from (1, 0, 2) to (7, 0, 2) is straight in its first Update (the hole lands a frame later) and
# goes round the hole in its third; its agent walks round and arrives; the script API answers
# bad arguments and destroyed components as scripts expect. Two runs print the same lines.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --navmesh-obstacle >/dev/null ||
  fail "the builder failed"
expect() { grep -qxF "SampleNavCarve: $1" <<<"$out" || fail "$run: missing \"SampleNavCarve: $1\""; }
for run in 1 2; do
  run_until_term "SampleNavCarve: arrived" 0.2 "run $run" -batchmode -nolog
  out=$(cat "$work/out.txt")
  [ $rc -eq 0 ] || fail "run $run: exit code $rc, expected 0"
  expect 'GetAreaFromName("x") -1 Walkable 0'
  expect 'new path status 2 corners 0 GetCornersNonAlloc(1) 0'
  expect 'avoidancePredictionTime 2000/1000 pathfindingIterationsPerFrame 100'
  expect 'SetPath(null) raises NullReferenceException "(null)"'
  expect 'CalculatePath(null) raises NullReferenceException "(null)"'
  # Two tiles of 3 x 3 cells, two triangles each, before the carving lands.
  expect 'triangulation vertices 72 indices 108 areas 36'
  expect 'SamplePosition True (2000 0 2000) distance 500'
  expect 'Raycast to z 9 True stops at z 4000'
  expect 'GetCornersNonAlloc(1) on a found path 0'
  expect 'destroyed agent raises NullReferenceException ""'
  expect 'before corners 2 found True status 0 (1000 0 2000) (7000 0 2000)'
  expect 'arrived'
  grep -qx "Index out of bounds" <<<"$out" || fail "run $run: GetAreaCost(40) gave no message"
  # Round the hole (the box grown by the agent radius, 3-5 x 1-3, and the cut's margin): both
  # middle corners on the same side.
  after=$(grep "^SampleNavCarve: after corners" <<<"$out")
  [[ $after =~ ^SampleNavCarve:\ after\ corners\ 4\ found\ True\ status\ 0\ \(1000\ 0\ 2000\)\ \(([0-9]+)\ 0\ ([0-9]+)\)\ \(([0-9]+)\ 0\ ([0-9]+)\)\ \(7000\ 0\ 2000\)$ ]] ||
    fail "run $run: unexpected path after the carving: $after"
  x1=${BASH_REMATCH[1]} z1=${BASH_REMATCH[2]} x2=${BASH_REMATCH[3]} z2=${BASH_REMATCH[4]}
  near() { local d=$(($1 - $2)); [ ${d#-} -le "$3" ]; }
  near "$x1" 3000 12 && near "$x2" 5000 12 && [ "$z1" = "$z2" ] && { near "$z1" 1000 12 || near "$z1" 3000 12; } ||
    fail "run $run: the path does not go round the hole: $after"
  grep "^SampleNavCarve: " <<<"$out" >"$work/lines$run.txt"
  echo "run $run: ok ($after)"
done
cmp -s "$work/lines1.txt" "$work/lines2.txt" || { diff "$work/lines1.txt" "$work/lines2.txt"; fail "the runs differ"; }
echo "both runs printed the same lines"
