#!/usr/bin/env bash
# Batch-mode runs of the real player over the sample game with its audio scene (a listener at
# the origin, a source 4 units ahead playing a 441 Hz tone at volume 0.5 with logarithmic
# rolloff from distance 1) into the WAV-file output: silence, then from the first non-silent
# frame both channels carry the clip x 0.5 x 0.25 (the attenuation 1/4 at distance 4) within
# 1e-6; a second run writes the same 44100 frames from its first sound on, byte for byte (the
# silence before it lasts as long as that run's start did).
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --audio-scene >/dev/null ||
  fail "the builder failed"

for run in 1 2; do
  ZELVA_AUDIO_OUTPUT="wav:$work/mix$run.wav" run_until_term "SamplePlayer: Update 100" 1 "run $run" -batchmode -nolog
  [ $rc -eq 0 ] || fail "run $run: exit code $rc, expected 0"
  grep -q "FMOD\|Error executing\|Cannot create" "$work/out.txt" &&
    fail "run $run: $(grep "FMOD\|Error executing\|Cannot create" "$work/out.txt" | head -1)"
done

python3 - "$work/mix1.wav" "$work/mix2.wav" "$data/sample_audio.resource" "$(dirname "$0")" <<'PY' || fail "the mix is not the attenuated clip"
import struct, sys
sys.path.insert(0, sys.argv[4])
from mixwav import read_mix, first_sound
first_mix, second_mix = read_mix(sys.argv[1]), read_mix(sys.argv[2])
clip = open(sys.argv[3], "rb").read()
tone = struct.unpack("<44100h", clip[44:44 + 88200])
samples = first_mix["samples"]
start = next((i for i, v in enumerate(samples) if v != 0.0), None)
assert start is not None, "the mix is silent"
assert start % 2 == 0, "the left channel starts first"
frame = start // 2
assert len(samples) // 2 >= frame + 44100, "the mix ends before the clip does"
for i in range(44100):
    expected = tone[i] / 32768.0 * 0.5 * 0.25
    left, right = samples[2 * (frame + i)], samples[2 * (frame + i) + 1]
    assert abs(left - expected) <= 1e-6 and abs(right - expected) <= 1e-6, (i, left, right, expected)
second = first_sound(second_mix["samples"], 2)
assert second is not None, "the second run's mix is silent"
assert (first_mix["rate"], first_mix["channels"]) == (second_mix["rate"], second_mix["channels"]), "the two runs' formats differ"
first_part = samples[2 * frame:2 * (frame + 44100)]
second_part = second_mix["samples"][2 * second:2 * (second + 44100)]
assert len(second_part) == 2 * 44100 and first_part == second_part, "the two runs differ"
print("audio scene: silence for %d frames, then the clip x 0.125 on both channels; two runs equal" % frame)
PY
echo "PASS"
