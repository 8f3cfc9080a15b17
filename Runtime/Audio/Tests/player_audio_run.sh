#!/usr/bin/env bash
# Batch-mode runs of the real player over the sample game, whose audio settings ask for
# 44100 Hz: with ZELVA_AUDIO_OUTPUT=none the audio system starts on the no-sound output and
# the log has no audio error; with wav:<file> the mix goes to a valid 44100 Hz stereo 32-bit
# float WAV file, one 1024-frame block per frame; an unknown value warns and plays nothing.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"

no_audio_errors() {
  local name=$1 out
  out=$(cat "$work/out.txt")
  [ $rc -eq 0 ] || fail "$name: exit code $rc, expected 0"
  grep -q "creating from code 11" <<<"$out" && fail "$name: the audio manager was not read from mainData"
  grep -q "FMOD\|Error executing" <<<"$out" && fail "$name: $(grep "FMOD\|Error executing" <<<"$out" | head -1)"
  grep -q "^SamplePlayer: Update [0-9]*$" <<<"$out" || fail "$name: no frame ran"
}

ZELVA_AUDIO_OUTPUT=none run_until_term "SamplePlayer: Update 3" 1 "none" -batchmode -nolog
no_audio_errors "none"
grep -q "ZELVA_AUDIO_OUTPUT" "$work/out.txt" && fail "none: a warning about the output setting"

wav="$work/mix.wav"
ZELVA_AUDIO_OUTPUT="wav:$wav" run_until_term "SamplePlayer: Update 3" 1 "wav" -batchmode -nolog
no_audio_errors "wav"
[ -f "$wav" ] || fail "wav: no file written"
python3 - "$wav" <<'PY' || fail "wav: the file is not a valid 44100 Hz stereo float WAV"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert len(data) > 44, "too short"
riff, size, wave, fmt, fmt_size = struct.unpack("<4sI4s4sI", data[:20])
tag, channels, rate, byte_rate, align, bits = struct.unpack("<HHIIHH", data[20:36])
chunk, data_size = struct.unpack("<4sI", data[36:44])
assert (riff, wave, fmt, chunk) == (b"RIFF", b"WAVE", b"fmt ", b"data"), "chunk names"
assert size == len(data) - 8 and data_size == len(data) - 44, "sizes"
assert (fmt_size, tag, channels, rate, bits) == (16, 3, 2, 44100, 32), (fmt_size, tag, channels, rate, bits)
assert byte_rate == 44100 * 8 and align == 8, "rates"
assert data_size > 0 and data_size % (1024 * 8) == 0, "whole blocks"
samples = struct.unpack("<%df" % (data_size // 4), data[44:])
assert all(s == 0.0 for s in samples), "the sample plays nothing: silence"
print("wav: %d frames" % (data_size // 8))
PY

ZELVA_AUDIO_OUTPUT=loudspeakers run_until_term "SamplePlayer: Update 3" 1 "unknown" -batchmode -nolog
no_audio_errors "unknown"
grep -q 'ZELVA_AUDIO_OUTPUT "loudspeakers" is not one of' "$work/out.txt" || fail "unknown: no warning"
echo "PASS"
