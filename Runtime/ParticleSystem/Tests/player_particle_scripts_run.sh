#!/usr/bin/env bash
# The sample game's scripted particle systems, black box: a batch-mode run of the player over
# the sample data folder, whose script plays "Sample Scripted Particles", logs its particle
# count on its first frames, simulates it, reads and writes its particles (blown by a wind
# zone); and whose "Sample
# World Sparks" collide with the 3D "Sample Floor" and report it to their script. The player
# ends with exit status 0 when asked to quit.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null ||
  fail "the builder failed"
run_until_term "SampleParticleCollisions: OnParticleCollision" 0.5 "the run" -batchmode -nolog
[ "$rc" -eq 0 ] || fail "exit status $rc"
out="$work/out.txt"
expect() { grep -qF "$1" "$out" || fail "missing: $1"; }
expect "SampleParticleScript: before Play isStopped True isPlaying False"
for frame in 1 2 3 30; do
  grep -qE "^SampleParticleScript: frame $frame particleCount [0-9]+ isPlaying True$" "$out" ||
    fail "no particle count of frame $frame"
done
# A restarting second at 30 particles a second, left paused; every particle read back; three kept.
expect "SampleParticleScript: Simulate(1) particleCount 30 isPaused True time 1000/1000"
expect "SampleParticleScript: GetParticles 30 of 100"
# The collision plane one unit below keeps every particle above it (radius 0.01).
lowest=$(sed -n 's|^SampleParticleScript: GetParticles 30 of 100 lowest y \(-\?[0-9]*\)/1000$|\1|p' "$out")
[ -n "$lowest" ] && [ "$lowest" -ge -990 ] || fail "a particle below the plane: $lowest"
# Started at speed 1, they are faster along +z: the wind zone on their object blows them.
fastest=$(sed -n 's|^SampleParticleScript: wind main 3000/1000 fastest z speed \([0-9]*\)/1000$|\1|p' "$out")
[ -n "$fastest" ] && [ "$fastest" -gt 1500 ] || fail "the wind did not reach the particles: $fastest"
expect "SampleParticleScript: SetParticles(3) particleCount 3"
# The first world collision: on the floor's top face, with its collider.
grep -qE "^SampleParticleCollisions: OnParticleCollision Sample Floor events [1-9][0-9]* of [1-9][0-9]* first at y 500/1000 collider True$" "$out" ||
  fail "no collision with the floor's top face reported"
[ "$(grep -c "SampleParticleCollisions:" "$out")" -eq 1 ] || fail "more than one report"
grep "SampleParticle" "$out"
