#!/usr/bin/env bash
# Tools/peer-bench's W22 on our side, small: its script (Benchmarks/peer/ours/PeerBench.cs)
# over the builder's peer animator scene, in a batch-mode run of the real player with 40
# animators copied from "Peer Animated". Each animator's blend is set every frame, then held;
# the script's check holds only when every animator's local x is the blend value it was given
# (the three clips blended by the controller's 1D blend tree) and the clips' time moved.
#   player_peer_animators.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME MCS
source "$(dirname "$0")/../../../Runtime/WindowsPlayer/Tests/sample_run_common.sh"
mcs=$5
script="$(dirname "$0")/../../../Benchmarks/peer/ours/PeerBench.cs"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
"$mcs" -nologo -target:library -r:"$engine" -out:"$work/Assembly-CSharp.dll" "$script" ||
  fail "the benchmark's script does not compile"
"$builder" "$work/zelva_runner_Data" --peer-animator-scene --engine-assembly "$engine" --mono-runtime "$monolib" \
  --game-assembly "$work/Assembly-CSharp.dll" --no-script-fields >"$work/builder.txt" 2>&1 ||
  { cat "$work/builder.txt"; fail "the builder failed"; }
(cd "$work" && PEER_WORKLOAD=W22 PEER_ANIMATORS=40 ZELVA_AUDIO_OUTPUT=none timeout -s TERM 120 ./zelva_runner \
  -batchmode -nolog >"$work/out.txt" 2>&1)
rc=$?
out=$(cat "$work/out.txt")
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
grep -q "PEERBENCH check ok: 40 animators, 0 off their blend" <<<"$out" || fail "the animators' check did not hold"
grep -q "^PEERBENCH frame_ms " <<<"$out" || fail "no frame time reported"
echo "ok: $(grep 'PEERBENCH check' <<<"$out")"
