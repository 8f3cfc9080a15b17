#!/usr/bin/env bash
# Batch-mode runs of the real player over the sample game with its audio scene (a listener at
# the origin, a source 4 units ahead playing a 441 Hz tone at volume 0.5 with logarithmic
# rolloff from distance 1) into the WAV-file output: silence, then from the first non-silent
# frame both channels carry the clip x 0.5 x 0.25 (the attenuation 1/4 at distance 4) within
# 1e-6; a second run writes the same first 44100 frames, byte for byte.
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

python3 - "$work/mix1.wav" "$work/mix2.wav" "$data/sample_audio.resource" <<'PY' || fail "the mix is not the attenuated clip"
import struct, sys
first_run, second_run = (open(p, "rb").read() for p in sys.argv[1:3])
clip = open(sys.argv[3], "rb").read()
tone = struct.unpack("<44100h", clip[44:44 + 88200])
samples = struct.unpack("<%df" % ((len(first_run) - 44) // 4), first_run[44:])
start = next((i for i, v in enumerate(samples) if v != 0.0), None)
assert start is not None, "the mix is silent"
assert start % 2 == 0, "the left channel starts first"
frame = start // 2
assert len(samples) // 2 >= frame + 44100, "the mix ends before the clip does"
for i in range(44100):
    expected = tone[i] / 32768.0 * 0.5 * 0.25
    left, right = samples[2 * (frame + i)], samples[2 * (frame + i) + 1]
    assert abs(left - expected) <= 1e-6 and abs(right - expected) <= 1e-6, (i, left, right, expected)
count = 44 + 44100 * 8
# The header's sizes follow the length of each run; its format part and the frames must match.
assert first_run[12:36] == second_run[12:36], "the two runs' formats differ"
assert len(second_run) >= count and first_run[44:count] == second_run[44:count], "the two runs differ"
print("audio scene: silence for %d frames, then the clip x 0.125 on both channels; two runs equal" % frame)
PY
echo "PASS"
