#!/usr/bin/env bash
# Batch-mode runs of the real player over the sample game, whose audio settings ask for
# 44100 Hz: with ZELVA_AUDIO_OUTPUT=none the audio system starts on the no-sound output and
# the log has no audio error; with wav:<file> the mix goes to a valid 44100 Hz stereo 32-bit
# float WAV file (the standard float form, which sox reads without a warning) holding as much
# sound as the run lasted, within one 1024-frame block, whatever the frame rate; an unknown
# value warns and plays nothing. Each run names the output it opened in one line.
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
grep -q "ZELVA_AUDIO_OUTPUT .* is not one of" "$work/out.txt" && fail "none: a warning about the output setting"
[ "$(grep -c "^Audio output: " "$work/out.txt")" -eq 1 ] &&
  grep -qxF 'Audio output: none, the player runs without sound (ZELVA_AUDIO_OUTPUT is "none")' "$work/out.txt" ||
  fail "none: the output line: $(grep "^Audio output: " "$work/out.txt")"

wav="$work/mix.wav"
started=$(date +%s.%N)
ZELVA_AUDIO_OUTPUT="wav:$wav" run_until_term "SamplePlayer: Update 3" 2 "wav" -batchmode -nolog
ended=$(date +%s.%N)
no_audio_errors "wav"
[ -f "$wav" ] || fail "wav: no file written"
grep -qxF "Audio output: WAV file: $wav" "$work/out.txt" || fail "wav: the output line: $(grep "^Audio output: " "$work/out.txt")"
command -v sox >/dev/null || fail "sox is missing (Tools/setup installs it)"
warnings=$(sox --i "$wav" 2>&1 >/dev/null) || fail "wav: sox cannot read the file: $warnings"
[ -z "$warnings" ] || fail "wav: sox warns: $warnings"
# The run's sound lasts no longer than the process did (plus the block being filled), and at
# least the two seconds the frames ran for after the ready line, less a block.
python3 - "$wav" "$(dirname "$0")" "$started" "$ended" <<'PY' || fail "wav: the file is not a 44100 Hz stereo float WAV as long as the run"
import sys
sys.path.insert(0, sys.argv[2])
from mixwav import read_mix
mix = read_mix(sys.argv[1])
assert (mix["rate"], mix["channels"]) == (44100, 2), (mix["rate"], mix["channels"])
assert mix["frames"] > 0 and mix["frames"] % 1024 == 0, "whole blocks"
assert all(s == 0.0 for s in mix["samples"]), "the sample plays nothing: silence"
seconds = mix["frames"] / 44100.0
wall = float(sys.argv[4]) - float(sys.argv[3])
assert seconds <= wall + 1024 / 44100.0, "%.3f s of sound from a run of %.3f s" % (seconds, wall)
assert seconds >= 2.0 - 1024 / 44100.0, "%.3f s of sound from a run of %.3f s" % (seconds, wall)
print("wav: %d frames, %.3f s of sound from a run of %.3f s" % (mix["frames"], seconds, wall))
PY

ZELVA_AUDIO_OUTPUT=loudspeakers run_until_term "SamplePlayer: Update 3" 1 "unknown" -batchmode -nolog
no_audio_errors "unknown"
grep -q 'ZELVA_AUDIO_OUTPUT "loudspeakers" is not one of' "$work/out.txt" || fail "unknown: no warning"
# A game whose audio settings disable audio takes no start of SDL's audio that batch mode made
# ahead: that start has ended, and its threads with it, before the first scene's scripts run
# (they may change the environment the sound libraries read, or start processes).
"$builder" "$data" --disable-audio --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null ||
  fail "the builder failed (audio disabled)"
SDL_AUDIODRIVER=alsa "$work/zelva_runner" -batchmode -nolog >"$work/out.txt" 2>&1 &
pid=$!
wait_for "$work/out.txt" "^SamplePlayer: Update 3$" || fail "audio disabled: no frame ran"
threads=$(cat /proc/"$pid"/task/*/comm 2>/dev/null | sort | uniq -c)
stop "$pid" || fail "audio disabled: the player did not end on SIGTERM"
wait "$pid"; rc=$?
pid=
[ $rc -eq 0 ] || fail "audio disabled: exit code $rc, expected 0"
grep -q "^Audio output: " "$work/out.txt" && fail "audio disabled: an output was opened: $(grep "^Audio output: " "$work/out.txt")"
grep -qE " (AudioStart|SDL.*)$" <<<"$threads" && fail "audio disabled: SDL's audio still runs in the game: $threads"
echo "PASS"
