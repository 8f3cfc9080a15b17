#!/usr/bin/env bash
# The start-up splash on the OpenGL core device, headless through SDL's offscreen driver, over
# a sample data folder whose player settings ask for it: the real player shows the splash for
# its 4.5 seconds, then loads the first scene and runs its frames, without a shader error, and
# ends with exit code 0 on SIGTERM. Then the capture program draws the splash as it stands
# 1.2 s in (the triangles flying in) and 2.5 s in (settled), reads each back and checks that
# the logo and its white text are there; the PNGs are kept beside the path given last.
source "$(dirname "$0")/sample_run_common.sh"
capture=$5
picture=$6
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
arguments=(-no-dialogs -nolog -force-glcore -screen-width 640 -screen-height 480)
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --splash >/dev/null ||
  fail "the builder failed"

# The first frame of the scene comes only after the splash.
start=$(date +%s%3N)
run_until_term "^SamplePlayer: Update 1$" 1 player "${arguments[@]}"
[ $rc -eq 0 ] || fail "player: exit code $rc, expected 0"
grep -q "^SamplePlayer: Update 1$" "$work/out.txt" || fail "player: the scene never ran a frame"
grep -q "Shader error\|could not be loaded\|Failed to" "$work/out.txt" && fail "player: errors while showing the splash"
elapsed=$(($(date +%s%3N) - start))
[ "$elapsed" -ge 4500 ] || fail "player: the run ended before the splash could ($elapsed ms)"
echo "player: the splash ran, then the scene; exit code 0"

cp "$capture" "$work/zelva_first_picture"
cp -r "$work/zelva_runner_Data" "$work/zelva_first_picture_Data"
for moment in 1.2 2.5; do
  out="${picture%.png}_$moment.png"
  rm -f "$out"
  ZELVA_SPLASH_PICTURE="$out" ZELVA_SPLASH_TIME=$moment timeout 120 "$work/zelva_first_picture" "${arguments[@]}" \
    >"$work/out.txt" 2>&1
  rc=$?
  grep "^splash picture:" "$work/out.txt"
  [ $rc -eq 0 ] || fail "capture at $moment s: exit code $rc, expected 0"
  [ -s "$out" ] || fail "capture at $moment s: no picture at $out"
done
echo "splash picture: ok"
