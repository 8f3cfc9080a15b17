#!/usr/bin/env bash
# The libraries a batch-mode run of the player maps: the executable names none of the OpenGL
# libraries (OpenGL, GLEW, GLU and the dispatch libraries under them) nor the WebSocket
# library, which their users open when first needed; a batch run over the sample game, which
# has the null device and no WebSocket host, maps neither OpenGL's library nor GLEW's nor the
# WebSocket library (GLU may come: the sample's 2D polygon collider is tessellated at load).
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -20 "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null ||
  fail "the builder failed"

needed=$(readelf -d "$work/zelva_runner" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
[ -n "$needed" ] || fail "readelf listed no needed library"
deferred='^lib(GL|GLEW|GLU|GLX|OpenGL|GLdispatch|websockets)\.so'
if grep -E "$deferred" <<<"$needed"; then
  fail "the player links the libraries above at start"
fi

# The dynamic loader's record of every file it maps, a file per process (LD_DEBUG_OUTPUT): the
# helpers the wait runs write theirs too, and the player's is the one that names the managed
# runtime's layer it opens.
LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loader" run_until_term "^SamplePlayer: Update 2$" 0 "batch run" -batchmode -nolog
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
record=$(grep -l "zelva_runner_Data/Mono/libmono.so" "$work"/loader.* 2>/dev/null)
[ "$(wc -w <<<"$record")" -eq 1 ] || fail "no single loader record of the player: ${record:-none}"
grep -q "file=libc.so.6" "$record" || fail "the player's loader record does not name libc.so.6"
mapped=$(grep -ohE "file=[^ ]+" "$record" | sort -u)
if grep -E "file=(.*/)?lib(GL|GLEW|GLX|websockets|ssl)\.so" <<<"$mapped"; then
  fail "a batch run mapped the libraries above"
fi
echo "PASS"
