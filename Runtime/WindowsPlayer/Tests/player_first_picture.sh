#!/usr/bin/env bash
# The first picture of the sample scene on the OpenGL core device, headless through SDL's
# offscreen driver: the real player renders the sample's camera, sun and lit quad through the
# forward loop and ends with exit code 0 on SIGTERM; then the capture program, which runs the
# same start-up in its own process with the same arguments, screenshots frame 4 and checks the
# quad's pixels against the clear colour around it. The PNG is kept at the path given last.
source "$(dirname "$0")/sample_run_common.sh"
capture=$5
picture=$6
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
# Mesa's software rasteriser, whatever GPU the machine has.
export LIBGL_ALWAYS_SOFTWARE=1
arguments=(-no-dialogs -nolog -force-glcore -screen-width 320 -screen-height 240)
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null ||
  fail "the builder failed"

run_until_term "^SamplePlayer: Update 1$" 1 player "${arguments[@]}"
[ $rc -eq 0 ] || fail "player: exit code $rc, expected 0"
grep -qx "Forcing GfxDevice: OpenGL Core" "$work/out.txt" || fail "player: no forcing line"
grep -q "Shader error\|Unsupported light type\|Failed to" "$work/out.txt" && fail "player: errors while rendering"
frames=$(sed -n 's/^Message loop ended after \([0-9]*\) frames; the quit was accepted\.$/\1/p' "$work/out.txt")
[ -n "$frames" ] && [ "$frames" -gt 0 ] || fail "player: no frame ran or the quit was not accepted"
echo "player: rendered $frames frames, exit code 0"

# The capture program beside its own copy of the data folder.
cp "$capture" "$work/zelva_first_picture"
cp -r "$work/zelva_runner_Data" "$work/zelva_first_picture_Data"
rm -f "$picture"
ZELVA_FIRST_PICTURE="$picture" timeout 120 "$work/zelva_first_picture" "${arguments[@]}" >"$work/out.txt" 2>&1
rc=$?
grep "^first picture:" "$work/out.txt"
[ $rc -eq 0 ] || fail "capture: exit code $rc, expected 0"
[ -s "$picture" ] || fail "capture: no picture at $picture"
echo "first picture: ok ($picture)"
