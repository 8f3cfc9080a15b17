#!/usr/bin/env bash
# The sample scene on the deferred shading path, headless on Mesa's software rasteriser
# through SDL's offscreen driver. 1. The real player runs the deferred scene ("--deferred-scene":
# the camera on the deferred path, the quad's shader with a geometry-buffer pass, the graphics
# settings' deferred shader lighting it and their deferred reflections shader) and ends with
# exit code 0 on SIGTERM. With "--legacy-deferred-scene" and 2 as the last two arguments the
# same runs take the legacy deferred lighting scene (normals buffer, light buffer, final pass)
# and check its rendering path 2. 2. The capture
# program screenshots the deferred frame (its own check: the lit quad, the clear colour around
# it) and then the plain forward frame; inside the quad the two agree within 2 per channel.
#   player_deferred_picture.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME CAPTURE [SCENE_FLAG PATH]
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
capture=$5
scene=${6:---deferred-scene}
path=${7:-3}
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
arguments=(-no-dialogs -nolog -force-glcore -screen-width 320 -screen-height 240)

cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" "$scene" \
  >/dev/null || fail "the builder failed"
run_until_term "^SamplePlayer: Update 1$" 1 player "${arguments[@]}"
[ $rc -eq 0 ] || fail "player: exit code $rc, expected 0"
grep -q "Shader error" "$work/out.txt" && fail "player: shader errors while rendering"
echo "player: deferred scene rendered, exit code 0"

# The lit colour the capture reports, as "r g b".
lit_colour() { sed -n 's/^first picture: .* lit colour (\([0-9]*\), \([0-9]*\), \([0-9]*\)) expected.*/\1 \2 \3/p' "$1"; }

cp "$capture" "$work/zelva_first_picture"
cp -r "$work/zelva_runner_Data" "$work/zelva_first_picture_Data"
ZELVA_FIRST_PICTURE="$work/deferred.png" timeout 120 "$work/zelva_first_picture" "${arguments[@]}" \
  >"$work/out.txt" 2>&1
rc=$?
grep "^first picture:" "$work/out.txt" | sed 's/^first picture:/deferred picture:/'
[ $rc -eq 0 ] || fail "deferred capture: exit code $rc, expected 0"
# The camera rendered on the deferred shading path (the quad is only drawn there when the
# deferred loop ran), with its reflections material, and the copy of its target to the screen
# found its shader.
grep -q "^first picture: camera rendering path $path$" "$work/out.txt" || fail "the camera did not render deferred"
if [ "$path" = 3 ]; then
  grep -q "Failed to create deferred reflections materials" "$work/out.txt" && fail "no deferred reflections material"
fi
grep -q "Unable to use Blit" "$work/out.txt" && fail "the camera target's copy found no shader"
deferred=$(lit_colour "$work/out.txt")
cp "$work/out.txt" "$work/deferred.txt"

rm -rf "$work/zelva_first_picture_Data"
"$builder" "$work/zelva_first_picture_Data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null ||
  fail "the builder failed"
ZELVA_FIRST_PICTURE="$work/forward.png" timeout 120 "$work/zelva_first_picture" "${arguments[@]}" \
  >"$work/out.txt" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "forward capture: exit code $rc, expected 0"
forward=$(lit_colour "$work/out.txt")
[ -n "$deferred" ] && [ -n "$forward" ] || fail "no lit colour reported"
read -r dr dg db <<<"$deferred"
read -r fr fg fb <<<"$forward"
for d in $((dr - fr)) $((dg - fg)) $((db - fb)); do
  [ "${d#-}" -le 2 ] || fail "deferred quad ($deferred) differs from the forward quad ($forward) by more than 2"
done
echo "deferred picture: quad ($deferred) matches the forward quad ($forward) within 2 per channel"
