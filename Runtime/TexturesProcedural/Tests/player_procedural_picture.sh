#!/usr/bin/env bash
# The sample quad drawn with the procedural material on the OpenGL core device, headless
# through SDL's offscreen driver and Mesa's software rasteriser: the capture program runs the
# player's start-up in its own process, screenshots the quad once the load-time generation has
# ended (it must show the material's colour input), sets a new colour input, rebuilds at once
# and screenshots again (the new colour). The PNGs are kept at the path given last (the second
# with "-rebuilt" before ".png").
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
capture=$5
picture=$6
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
export XDG_DATA_HOME="$work/userdata"
arguments=(-no-dialogs -nolog -force-glcore -screen-width 320 -screen-height 240)
cp "$capture" "$work/zelva_procedural_picture"
"$builder" "$work/zelva_procedural_picture_Data" --engine-assembly "$engine" --mono-runtime "$monolib" \
  --procedural-material >/dev/null || fail "the builder failed"
rm -f "$picture" "${picture%.png}-rebuilt.png"
ZELVA_PROCEDURAL_PICTURE="$picture" timeout 120 "$work/zelva_procedural_picture" "${arguments[@]}" >"$work/out.txt" 2>&1
rc=$?
grep "^procedural picture:" "$work/out.txt"
[ $rc -eq 0 ] || fail "capture: exit code $rc, expected 0"
grep -q "Shader error\|Failed to" "$work/out.txt" && fail "capture: errors while rendering"
[ -s "$picture" ] && [ -s "${picture%.png}-rebuilt.png" ] || fail "capture: the pictures are missing"
echo "procedural picture: ok ($picture)"
