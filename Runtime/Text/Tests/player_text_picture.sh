#!/usr/bin/env bash
# The text scene's "Hello" on the OpenGL core device, headless through SDL's offscreen driver on
# Mesa's software rasteriser: the capture program (the player's start-up in its own process)
# screenshots it; each letter's quad holds text pixels and everything around is the clear colour.
#   player_text_picture.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME CAPTURE
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
capture=$5
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
cp "$capture" "$work/zelva_text_picture"
"$builder" "$work/zelva_text_picture_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --text-scene \
  >/dev/null || fail "the builder failed"
ZELVA_TEXT_PICTURE="$work/text.png" timeout 120 "$work/zelva_text_picture" -no-dialogs -nolog -force-glcore \
  -screen-width 320 -screen-height 240 >"$work/out.txt" 2>&1
rc=$?
grep "^text picture:" "$work/out.txt"
grep -q "Shader error\|Failed to" "$work/out.txt" && fail "errors while rendering"
[ $rc -eq 0 ] || fail "text capture: exit code $rc, expected 0"
