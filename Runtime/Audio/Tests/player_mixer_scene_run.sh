#!/usr/bin/env bash
# Batch-mode runs of the real player over the sample game with its ducking scene (music into
# the mixer group Music, whose "Duck Volume" listens to the voice that the group Voice sends
# to it) into the WAV-file output: from the sources' first frame the left and right channels
# carry the voice plus the music scaled by the compressor's gain, worked out here from the two
# generated clips with the compressor's own formula (within 1e-5); the music falls while the
# voice plays; a second run writes the same 44100 frames from its first sound on, byte for byte.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --mixer-scene >/dev/null ||
  fail "the builder failed"

for run in 1 2; do
  ZELVA_AUDIO_OUTPUT="wav:$work/mix$run.wav" run_until_term "SamplePlayer: Update 100" 1 "run $run" -batchmode -nolog
  [ $rc -eq 0 ] || fail "run $run: exit code $rc, expected 0"
  grep -q "FMOD\|Error executing\|Mixer is not initialized\|AudioMixer" "$work/out.txt" &&
    fail "run $run: $(grep "FMOD\|Error executing\|Mixer is not initialized\|AudioMixer" "$work/out.txt" | head -1)"
done

python3 - "$work/mix1.wav" "$work/mix2.wav" "$data/sample_music.resource" "$data/sample_voice.resource" "$(dirname "$0")" <<'PY' || fail "the mix is not the ducked music"
import math, struct, sys
sys.path.insert(0, sys.argv[5])
from mixwav import read_mix, first_sound
first_mix, second_mix = read_mix(sys.argv[1]), read_mix(sys.argv[2])
def clip(path):
    data = open(path, "rb").read()
    count = (len(data) - 44) // 2
    return [v / 32768.0 for v in struct.unpack("<%dh" % count, data[44:44 + 2 * count])]
music, voice = clip(sys.argv[3]), clip(sys.argv[4])
samples = first_mix["samples"]
first = next((i for i, v in enumerate(samples) if v != 0.0), None)
assert first is not None, "the mix is silent"
lead = next(i for i, v in enumerate(music) if v != 0.0)  # the sine starts at 0
frame = first // 2 - lead
assert len(samples) // 2 >= frame + len(music), "the mix ends before the clips do"

# "Duck Volume" with the scene's parameters, on interleaved stereo at 44100 Hz.
rate, channels = 44100.0, 2.0
threshold, ratio, attack, release, makeup, knee, mix = -30.0, 4.0, 0.01, 0.2, 0.0, 5.0, 1.0
coefficient = lambda s: 1.0 if s * rate * channels <= 0 else 1.0 - 0.01 ** (1.0 / (s * rate * channels))
a, r = coefficient(attack), coefficient(release)
inverse = 10.0 ** (-threshold / 10.0)
t = 10.0 ** (-knee / 10.0)
m = (1.0 / ratio - 1.0) / 2.0
o = m * 0.025 / knee
level = 1e-11
worst, lowest, before = 0.0, 1.0, 1.0
for i in range(len(music)):
    x, y = music[i], voice[i]
    for ch in range(2):
        s = (y - x) * mix + x
        d = s * s + 1e-11
        level += (d - level) * (a if level < d else r) + 1e-16
        w = level * inverse
        gain = 10.0 ** (makeup / 20.0)
        if w >= t:
            if w < 1.0 / t:
                k = 10.0 * math.log10(w) + knee
                gain *= 10.0 ** (k * k * o)
            else:
                gain *= w ** m
        got = samples[2 * (frame + i) + ch]
        worst = max(worst, abs(got - (x * gain + y)))
    if i < 11025:
        before = min(before, gain)
    elif i < 44100:
        lowest = min(lowest, gain)
assert worst <= 1e-5, "the mix is off the ducked music by %g" % worst
assert before == 1.0 and lowest < 0.2, (before, lowest)
# The two runs' mixes match from their first sound on (the silence before it lasts as long as
# each run's start did).
begin, second = first_sound(samples, 2), first_sound(second_mix["samples"], 2)
assert second is not None, "the second run's mix is silent"
first_part = samples[2 * begin:2 * (begin + 44100)]
second_part = second_mix["samples"][2 * second:2 * (second + 44100)]
assert len(second_part) == 2 * 44100 and first_part == second_part, "the two runs differ"
print("mixer scene: the music follows the ducking gain within %g; gain 1 before the voice, down to %.3f under it; two runs equal" % (worst, lowest))
PY
echo "PASS"
