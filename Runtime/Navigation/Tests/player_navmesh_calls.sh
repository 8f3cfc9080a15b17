#!/usr/bin/env bash
# A game script of its own (Scripts/NavigationCalls.cs, compiled here against the engine
# assembly) in the real player over the sample mesh with "Sample Agent": the triangulation's
# two out arrays, an off-mesh link the script makes and each of its properties, and the agent's
# navigation calls, then a walk to a destination and one across the script's link (the agent
# stops on the link, switches it off and on, completes it and arrives). Two runs print the same
# lines.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && grep -v "^ \|^(Filename\|^$" "$work/out.txt" | tail -60; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --navmesh-agent near >/dev/null ||
  fail "the builder failed"
mcs -nologo -target:library -r:"$data/Managed/ZelvaEngine.dll" -out:"$data/Managed/Assembly-CSharp.dll" \
  "$(dirname "$0")/Scripts/NavigationCalls.cs" || fail "the script did not compile"
expect() { grep -qxF "NavigationCalls: $1" <<<"$out" || fail "$run: missing \"NavigationCalls: $1\""; }
for run in 1 2; do
  : >"$work/out.txt"
  "$work/zelva_runner" -batchmode -nolog >"$work/out.txt" 2>&1 &
  pid=$!
  wait_for "$work/out.txt" "NavigationCalls: destroyed link" || fail "run $run: the script did not finish"
  # The script quits the player itself.
  for _ in $(seq "$wait_steps"); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "run $run: the player did not quit within $wait_seconds s"
  wait "$pid"; rc=$?
  pid=
  out=$(cat "$work/out.txt")
  [ $rc -eq 0 ] || fail "run $run: exit code $rc, expected 0"
  # Two tiles of 4 x 4 cells, two triangles each: the older form gives what the newer one does.
  expect 'Triangulate vertices 128 indices 192 same as CalculateTriangulation True'
  expect 'new link start True end True activated True biDirectional True costOverride -1000 area 0 autoUpdatePositions False occupied False'
  expect 'link start Link Start end Link End activated False/True biDirectional False costOverride 2500 area 3 as navMeshLayer 3 navMeshLayer 0 as area 0 autoUpdatePositions True occupied False'
  expect 'settings speed 4000 angularSpeed 720000 acceleration 20000 stoppingDistance 50 radius 250 height 1500 baseOffset 0 autoBraking True autoRepath False autoTraverseOffMeshLink True updatePosition True updateRotation False obstacleAvoidanceType LowQualityObstacleAvoidance avoidancePriority 40 walkableMask 5 as areaMask 5 areaMask -1 SetAreaCost(3, 2) as GetLayerCost 2000 GetAreaCost(3) 1000'
  expect 'placed isOnNavMesh True position (1500 0 1500) nextPosition (1500 0 1500) hasPath False pathStatus PathComplete isOnOffMeshLink False'
  expect 'Warp (2 0 2) True nextPosition (2000 0 2000) position (2000 0 2000)'
  expect 'FindClosestEdge True (2000 0 4000) distance 2000 normal (0 0 -1000)'
  expect 'Raycast to (2 0 9) True stops at (2000 0 4000)'
  expect 'CalculatePath to (6 0 2) True status PathComplete corners 3 last (6000 0 2000)'
  expect 'SetPath True hasPath True pathPending False pathStatus PathComplete isPathStale False pathEndPosition (6000 0 2000) destination (6000 0 2000) remainingDistance 4000 steeringTarget (5000 0 2000) path corners 3'
  expect 'SamplePathPosition 1 False (3000 0 2000) distance 1000'
  expect 'Stop velocity (0 0 0) hasPath True'
  expect 'ResetPath hasPath False pathStatus PathComplete remainingDistance 0'
  expect 'Move (0.5 0 0) nextPosition (2500 0 2000)'
  # The crowd takes a set velocity in its next update; until then the agent reports the last one.
  expect 'velocity set (0 0 0) desiredVelocity (0 0 0)'
  expect 'nextPosition set (2000 0 2000)'
  expect 'off the link current valid False next valid False link True'
  expect 'destination set (7000 0 1000) pathPending True'
  expect 'arrived near (7 0 1) True'
  expect 'SetDestination (7 0 3.5) True'
  expect 'next link valid True start (1000 0 3000) end (7000 0 3000) is the script'"'"'s True'
  expect 'on the link valid True activated True type LinkTypeManual start (1000 0 3000) end (7000 0 3000) is the script'"'"'s True occupied True'
  # Switching the traversed link goes through its component: the link reads what the agent set.
  expect 'ActivateCurrentOffMeshLink false: link activated False data activated False, true: link activated True data activated True'
  expect 'CompleteOffMeshLink isOnOffMeshLink False nextPosition (7000 0 3000)'
  expect 'arrived across the link near (7 0 3.5) True occupied False'
  expect 'destroyed link raises NullReferenceException "", its link data gives null'
  grep "^NavigationCalls: " <<<"$out" >"$work/lines$run.txt"
  echo "run $run: ok ($(wc -l <"$work/lines$run.txt") lines)"
done
cmp -s "$work/lines1.txt" "$work/lines2.txt" || { diff "$work/lines1.txt" "$work/lines2.txt"; fail "the runs differ"; }
grep "^NavigationCalls: " "$work/lines1.txt"
echo "PASS"
