#!/usr/bin/env bash
# The sample's movers scene, black box: in two batch-mode runs of the player the walker's
# script casts a ray down that hits, hears its first touch of the floor, and at fixed step 100
# stands on the floor (flags 4) having walked 1.980 +- 0.010 along x (99 moves of 0.02 s at one
# unit a second: the first move, made before the controller knows it stands, keeps x); the
# car, started at z = -3, stands on its four wheels at step 100 and has been driven forward
# along z; the ball's script casts a ray down onto the terrain collider "Sample Ground" (flat
# at height 2), which it hits at height 2 at texture coordinate (0.25, 0.25), and at step 100
# the ball (radius 0.5) rests on it at 2.5 +- 0.05; both runs print the same lines.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --movers-scene >/dev/null ||
  fail "the builder failed"
outputs=()
for n in 1 2; do
  run_until_term "Sample.*: step 100" 1 "run $n" -batchmode -nolog
  grep -qxF "SampleWalker: ray True" "$work/out.txt" || fail "run $n: no ray line"
  touched=$(grep -F "SampleWalker: touched" "$work/out.txt")
  [ "$touched" = "SampleWalker: touched Sample Floor normal y 1000 by Sample Walker" ] ||
    fail "run $n: unexpected touch: $touched"
  walker=$(grep -F "SampleWalker: step 100" "$work/out.txt")
  [[ "$walker" =~ ^SampleWalker:\ step\ 100\ grounded\ True\ flags\ 4\ x\ ([-0-9]+)$ ]] ||
    fail "run $n: unexpected walker line: $walker"
  x=${BASH_REMATCH[1]}
  [ "$x" -ge 1970 ] && [ "$x" -le 1990 ] || fail "run $n: walked $x thousandths, not 1980 +- 10"
  car=$(grep -F "SampleCar: step 100" "$work/out.txt")
  [[ "$car" =~ ^SampleCar:\ step\ 100\ grounded\ 4\ z\ ([-0-9]+)$ ]] || fail "run $n: unexpected car line: $car"
  z=${BASH_REMATCH[1]}
  [ "$z" -gt -2500 ] && [ "$z" -lt 4000 ] || fail "run $n: the car is at z $z thousandths, not driven forward from -3000"
  probe=$(grep -F "SampleGroundProbe: ray" "$work/out.txt")
  [ "$probe" = "SampleGroundProbe: ray True TerrainCollider Sample Ground data Sample Ground Data y 2000 uv 250 250" ] ||
    fail "run $n: unexpected ground ray: $probe"
  ball=$(grep -F "SampleGroundProbe: step 100" "$work/out.txt")
  [[ "$ball" =~ ^SampleGroundProbe:\ step\ 100\ ball\ y\ ([-0-9]+)$ ]] || fail "run $n: unexpected ball line: $ball"
  y=${BASH_REMATCH[1]}
  [ "$y" -ge 2450 ] && [ "$y" -le 2550 ] || fail "run $n: the ball rests at $y thousandths, not 2500 +- 50"
  outputs+=("$(grep -E "^Sample(Walker|Car|GroundProbe): " "$work/out.txt")")
done
[ "${outputs[0]}" = "${outputs[1]}" ] || fail "the runs differ: ${outputs[0]} / ${outputs[1]}"
printf 'both runs:\n%s\n' "${outputs[0]}"
