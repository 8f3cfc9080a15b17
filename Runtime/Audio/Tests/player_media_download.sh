#!/usr/bin/env bash
# Sounds and a movie from downloads in a batch-mode run of the real player against a loopback
# server: a sample clip of a download still arriving is empty and becomes the whole sound once
# the rest has come; a finished download gives a stereo 44100 Hz clip of 0.5 s that a 2D audio
# source plays into the WAV-file output sample for sample; a streamed clip has the same length,
# as has the clip of an Ogg Vorbis download;
# an unknown extension gives the type message and no clip unless the type is named; a movie
# download plays its second to the end and its clip carries the movie's stereo 22050 Hz sound.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --download-media "$work/site" >/dev/null ||
  fail "the builder failed"
python3 "$(dirname "$0")/../../Web/Tests/Scripts/web_test_server.py" "$work/site" >"$work/port.txt" 2>"$work/server.txt" &
server=$!
trap 'kill "$server" 2>/dev/null; cleanup' EXIT
# Up to a minute: the server is a Python program, slow to start on a busy machine.
for _ in $(seq "$wait_steps"); do
  [ -s "$work/port.txt" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
port=$(head -1 "$work/port.txt")
[ -n "$port" ] || fail "the server did not start"
export ZELVA_SAMPLE_MEDIA_URL="http://127.0.0.1:$port"

ZELVA_AUDIO_OUTPUT="wav:$work/mix.wav" run_until_term "SampleMediaDownload: movie playing" 1 "media run" -batchmode -nolog
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
report=$(grep "^SampleMediaDownload: " "$work/out.txt")
expected='SampleMediaDownload: held isDone False ready False length 0.00 samples 0 channels 0 frequency 0
SampleMediaDownload: held isDone True ready True length 0.36 samples 8000 channels 1 frequency 22050
SampleMediaDownload: tone length 0.50 samples 22050 channels 2 frequency 44100
SampleMediaDownload: tone playing True
SampleMediaDownload: streamed length 0.50 samples 22050 channels 2 frequency 44100
SampleMediaDownload: vorbis length 0.50 samples 22050 channels 2 frequency 44100
SampleMediaDownload: unknown null
SampleMediaDownload: unknown as WAV length 0.50 samples 22050 channels 2 frequency 44100
SampleMediaDownload: movie ready True playing True duration 1.00 size 16x16 audio length 1.00 samples 44100 channels 2 frequency 22050
SampleMediaDownload: movie playing False'
[ "$report" = "$expected" ] || fail "the report differs:
$report"
grep -qF "Unable to determine the audio type from the URL (http://127.0.0.1:$port/site/tone.bin) . Please specify the type." \
  "$work/out.txt" || fail "no audio type message"
grep -q "FMOD\|Error executing\|Cannot create\|End of file while searching" "$work/out.txt" &&
  fail "$(grep "FMOD\|Error executing\|Cannot create\|End of file while searching" "$work/out.txt" | head -1)"

python3 - "$work/mix.wav" "$work/site/tone.wav" "$(dirname "$0")" <<'PY' || fail "the mix is not the downloaded tone"
import struct, sys
sys.path.insert(0, sys.argv[3])
from mixwav import read_mix, first_sound
mix = read_mix(sys.argv[1])
assert (mix["rate"], mix["channels"]) == (44100, 2), (mix["rate"], mix["channels"])
wav = open(sys.argv[2], "rb").read()
tone = struct.unpack("<44100h", wav[44:44 + 88200])
frame = first_sound(mix["samples"], 2)
assert frame is not None, "the mix is silent"
samples = mix["samples"]
assert len(samples) // 2 >= frame + 22050, "the mix ends before the clip does"
for i in range(22050):
    for c in range(2):
        expected = tone[2 * i + c] / 32768.0
        got = samples[2 * (frame + i) + c]
        assert abs(got - expected) <= 1e-6, (i, c, got, expected)
assert all(v == 0.0 for v in samples[2 * (frame + 22050):]), "sound after the clip"
print("media download: silence for %d frames, then the downloaded tone on both channels" % frame)
PY
echo "PASS"
