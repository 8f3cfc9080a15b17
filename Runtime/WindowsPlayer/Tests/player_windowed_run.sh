#!/usr/bin/env bash
# Windowed runs of the real player (no "-batchmode") over the sample data folder on the
# in-memory Direct3D 11, 9 and 12 devices, each forced (the OpenGL core device is the
# default: player_gles_run.sh). Each opens its window, lists the display modes
# ("desktop: ..."), switches to the initial resolution, which it keeps in the preferences of
# the sample's company and product, runs frames, and on SIGTERM (the desktop closing the
# window) takes the quit path and the clean-up once and ends with exit code 0. Direct3D
# devices sit behind the threaded device client.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"

prefs="$XDG_CONFIG_HOME/zelva-registry/HKEY_CURRENT_USER/Software/Zelva Samples/Zelva Sample/.values"
for option in -force-d3d11 -force-d3d9 -force-d3d12; do
  rm -rf "$XDG_CONFIG_HOME"
  # The quit is asked for a second after the first Update, not after the mode list: on a
  # loaded machine the scene can take more than a second to load once the window is open.
  run_until_term "^SamplePlayer: Update 1$" 1 "${option:-default}" -no-dialogs -nolog $option
  out=$(cat "$work/out.txt")
  [ $rc -eq 0 ] || fail "${option:-default}: exit code $rc, expected 0"
  if [ "$option" = -force-d3d11 ]; then
    grep -qx "Direct3D:" <<<"$out" || fail "$option: no Direct3D capability block"
    grep -qx "    Version:  Direct3D 11.0 \[level 11.0\]" <<<"$out" || fail "$option: no feature-level line"
  fi
  grep -q "^desktop: 1920x1080 60Hz; virtual: 1920x1080 at 0,0$" <<<"$out" || fail "${option:-default}: no mode list"
  [ "$(grep -c "^<RI> Initializing input\." <<<"$out")" -eq 1 ] || fail "${option:-default}: input set up not once"
  frames=$(sed -n 's/^Message loop ended after \([0-9]*\) frames; the quit was accepted\.$/\1/p' <<<"$out")
  [ -n "$frames" ] && [ "$frames" -gt 0 ] || fail "${option:-default}: no frame ran or the quit was not accepted"
  [ "$(grep -c "^Player clean-up done\.$" <<<"$out")" -eq 1 ] || fail "${option:-default}: clean-up not once"
  grep -qx "GfxDevice: creating device client; threaded=1" <<<"$out" || fail "${option:-default}: no threaded client"
  [ -f "$prefs" ] || fail "${option:-default}: no preferences stored"
  for name in "Screenmanager Resolution Width" "Screenmanager Resolution Height" "Screenmanager Is Fullscreen mode"; do
    grep -qa "${name}_h[0-9]" "$prefs" || fail "${option:-default}: \"$name\" not stored"
  done
  echo "windowed ${option:-default}: ok ($frames frames)"
done

# Input on a virtual X display, on the default device: the player's window is shown and takes
# the keyboard focus. A probe preloaded into the player (the fifth argument) waits for that
# focus, then presses A through SDL and attaches SDL's virtual joystick with axis 0 pushed,
# and prints how many frames later GetKeyDown(97) and the joystick's axis row see them.
probe=${5:-}
if [ -n "$probe" ] && command -v xvfb-run >/dev/null; then
  rm -rf "$XDG_CONFIG_HOME"
  # The earlier runs' output goes first, so that its lines are not taken for this run's.
  : >"$work/out.txt"
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0" LIBGL_ALWAYS_SOFTWARE=1 LD_PRELOAD="$2" env -u SDL_VIDEODRIVER "$1/zelva_runner" -no-dialogs -nolog \
      >"$1/out.txt" 2>&1 &
    player=$!
    for _ in $(seq 300); do
      grep -q "^InputProbe: \(joystick\|not seen\|no \|the player\)" "$1/out.txt" 2>/dev/null && break
      kill -0 $player 2>/dev/null || break
      sleep 0.1
    done
    sleep 0.5
    kill -0 $player 2>/dev/null || exit 99
    kill -TERM $player
    wait $player
  ' xvfb "$work" "$probe"
  rc=$?
  out=$(cat "$work/out.txt")
  [ $rc -ne 99 ] || fail "input: the player ended before the quit request"
  [ $rc -eq 0 ] || fail "input: exit code $rc, expected 0"
  grep -q "^InputProbe: pressed A" <<<"$out" || fail "input: the window never had the keyboard focus"
  key=$(sed -n 's/^InputProbe: GetKeyDown(97) \([0-9]*\) frame(s) after the press$/\1/p' <<<"$out")
  [ -n "$key" ] && [ "$key" -le 2 ] || fail "input: the key press did not reach GetKeyDown within two frames"
  axis=$(sed -n 's/^InputProbe: joystick 1 axis 0 = 1\.000 \([0-9]*\) frame(s) after the push$/\1/p' <<<"$out")
  [ -n "$axis" ] && [ "$axis" -le 2 ] || fail "input: the joystick axis did not reach its row within two frames"
  echo "windowed input: ok (key after $key frame(s), joystick axis after $axis)"
fi
echo "player windowed runs: ok"
