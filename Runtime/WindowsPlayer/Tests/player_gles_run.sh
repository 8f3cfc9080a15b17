#!/usr/bin/env bash
# Windowed runs of the real player over the sample data folder on the OpenGL core/ES device,
# headless through SDL's offscreen driver (EGL on Mesa's llvmpipe): without an option and with
# "-force-glcore" the core 4.5 device, with "-force-gles30" an OpenGL ES 3 context. Each prints
# the driver's strings and its extension list in lines of at most 1023 characters, the
# device's creation line, runs frames and ends with exit code 0 on SIGTERM after one clean-up.
# Batch mode keeps the null device.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
# Mesa's software rasteriser, whatever GPU the machine has.
export LIBGL_ALWAYS_SOFTWARE=1
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"

check_run() {
  local name=$1 creating=$2 gles=$3
  out=$(cat "$work/out.txt")
  [ $rc -eq 0 ] || fail "$name: exit code $rc, expected 0"
  grep -qx "$creating" <<<"$out" || fail "$name: no line \"$creating\""
  grep -q "^Renderer: llvmpipe" <<<"$out" || fail "$name: no llvmpipe renderer line"
  grep -qx "GLES:     $gles" <<<"$out" || fail "$name: no \"GLES:     $gles\" line"
  grep -q "^ GL_" <<<"$out" || fail "$name: no extension lines"
  long=$(awk 'length($0) > 1023' "$work/out.txt" | wc -l)
  [ "$long" -eq 0 ] || fail "$name: $long lines longer than 1023 characters"
  frames=$(sed -n 's/^Message loop ended after \([0-9]*\) frames; the quit was accepted\.$/\1/p' <<<"$out")
  [ -n "$frames" ] && [ "$frames" -gt 0 ] || fail "$name: no frame ran or the quit was not accepted"
  [ "$(grep -c "^Player clean-up done\.$" <<<"$out")" -eq 1 ] || fail "$name: clean-up not once"
  grep -q "creating device client" <<<"$out" && fail "$name: the OpenGL device is not threadable, yet a client was made"
  echo "windowed $name: ok ($frames frames)"
}

for option in "" -force-glcore; do
  run_until_term "^SamplePlayer: Update 1$" 1 "${option:-default}" -no-dialogs -nolog $option
  check_run "${option:-default}" "OPENGL LOG: Creating OpenGL 4.5 graphics device" 0
done
grep -qx "Forcing GfxDevice: OpenGL Core" "$work/out.txt" || fail "-force-glcore: no forcing line"

# An ES 3 context: the driver may give a later 3.x than 3.0.
run_until_term "^SamplePlayer: Update 1$" 1 -force-gles30 -no-dialogs -nolog -force-gles30
grep -qx "Forcing GfxDevice: OpenGL ES 3" "$work/out.txt" || fail "-force-gles30: no forcing line"
line=$(grep "^OPENGL LOG: Creating OpenGL ES 3\.[0-9] graphics device$" "$work/out.txt") ||
  fail "-force-gles30: no ES creation line"
check_run -force-gles30 "$line" 3
grep -q "^Version:  OpenGL ES 3" "$work/out.txt" || fail "-force-gles30: the context is not an ES one"

# Batch mode: the null device, no OpenGL.
run_until_term "^SamplePlayer: Update 1$" 1 -batchmode -batchmode -nolog
[ $rc -eq 0 ] || fail "-batchmode: exit code $rc, expected 0"
grep -qx "Forcing GfxDevice: Null" "$work/out.txt" || fail "-batchmode: not the null device"
grep -q "^OPENGL LOG" "$work/out.txt" && fail "-batchmode: an OpenGL device was made"
echo "player OpenGL core/ES runs: ok"
