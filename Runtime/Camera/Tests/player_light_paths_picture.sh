#!/usr/bin/env bash
# One lit scene through the forward, deferred and vertex-lit paths in both colour spaces,
# headless on Mesa's software rasteriser through SDL's offscreen driver: the sample quad under
# the tinted sun (orange and dimmed, a colour that linear space changes), captured by the
# first-picture program, whose own check wants the quad at the colour its sun gives in that
# colour space. Every path shades with the light's one final colour, so within a colour space
# the three pictures' quads agree within 2 per channel, and the two colour spaces differ.
#   player_light_paths_picture.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME CAPTURE
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
capture=$5
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
arguments=(-no-dialogs -nolog -force-glcore -screen-width 320 -screen-height 240)
cp "$capture" "$work/zelva_first_picture"

# The lit colour the capture reports, as "r g b".
lit_colour() { sed -n 's/^first picture: .* lit colour (\([0-9]*\), \([0-9]*\), \([0-9]*\)) expected.*/\1 \2 \3/p' "$1"; }

declare -A colours
for space in gamma linear; do
  for path in forward deferred vertex-lit; do
    name="$path, $space"
    flags=(--tinted-sun)
    [ "$space" = linear ] && flags+=(--linear)
    case "$path" in
      deferred) flags+=(--deferred-scene) ;;
      vertex-lit) flags+=(--vertex-lit-scene) ;;
    esac
    rm -rf "$work/zelva_first_picture_Data"
    "$builder" "$work/zelva_first_picture_Data" --engine-assembly "$engine" --mono-runtime "$monolib" \
      "${flags[@]}" >/dev/null || fail "$name: the builder failed"
    ZELVA_FIRST_PICTURE="$work/picture.png" timeout 120 "$work/zelva_first_picture" "${arguments[@]}" \
      >"$work/out.txt" 2>&1
    rc=$?
    grep -q "^first picture: colour space $space$" "$work/out.txt" || fail "$name: the player did not render in $space space"
    [ $rc -eq 0 ] || fail "$name: the capture's check failed (exit code $rc)"
    colour=$(lit_colour "$work/out.txt")
    [ -n "$colour" ] || fail "$name: no lit colour reported"
    colours["$name"]=$colour
    echo "light paths picture: $name: quad ($colour)"
  done
  read -r fr fg fb <<<"${colours["forward, $space"]}"
  for path in deferred vertex-lit; do
    read -r r g b <<<"${colours["$path, $space"]}"
    for d in $((r - fr)) $((g - fg)) $((b - fb)); do
      [ "${d#-}" -le 2 ] || fail "$path in $space space: quad ($r $g $b) differs from the forward quad ($fr $fg $fb) by more than 2"
    done
  done
done
[ "${colours["forward, gamma"]}" != "${colours["forward, linear"]}" ] || fail "both colour spaces drew the same quad"
echo "light paths picture: every path draws the quad alike in each colour space"
