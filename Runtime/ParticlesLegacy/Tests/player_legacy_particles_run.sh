#!/usr/bin/env bash
# The sample's legacy sparks in a batch-mode run of the player: the emitter fills up over the
# first second (no particle on the first frames, some by frame 60) and the world collider
# keeps the falling sparks on the 3D floor (its top at y = 0.5), never below it; the one-shot
# burst's game object exists on the first frame and is destroyed by its animator by frame 60.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; exit 1; }
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null ||
  fail "the builder failed"
run_until_term "SampleLegacyParticles: frame 60 " 0 "legacy sparks" -batchmode -nolog
first=$(grep -F "SampleLegacyParticles: frame 1 " "$work/out.txt")
[ "$first" = "SampleLegacyParticles: frame 1 particleCount 0 lowest y 0/1000 burst alive" ] || fail "frame 1: $first"
line=$(grep -F "SampleLegacyParticles: frame 60 " "$work/out.txt")
[[ "$line" =~ particleCount\ ([0-9]+)\ lowest\ y\ (-?[0-9]+)/1000 ]] || fail "no frame-60 report: $line"
[ "${BASH_REMATCH[1]}" -ge 10 ] || fail "too few particles: $line"
[ "${BASH_REMATCH[2]}" -ge 500 ] || fail "a spark fell through the floor: $line"
[[ "$line" == *" burst gone" ]] || fail "the one-shot burst's animator did not destroy its game object: $line"
[ $rc -eq 0 ] || fail "exit code $rc"
echo "$line"
