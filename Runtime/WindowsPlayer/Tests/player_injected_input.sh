#!/usr/bin/env bash
# Input sent from outside the player, as the README's page on headless runs gives it: the player
# windowed on a virtual X display (Xvfb, SDL's X11 driver), a game script that prints what
# Input sees, and xdotool pressing a key, moving the mouse and clicking in its window once it has
# the focus. The key reaches GetKeyDown, the move Input.mousePosition (from the window's bottom
# left) and the click GetMouseButtonDown(0). Skipped (77) without Xvfb or xdotool.
#   player_injected_input.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME MCS
source "$(dirname "$0")/sample_run_common.sh"
mcs=$5
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "SKIP: no $tool (Tools/setup installs it)"; exit 77; }
done
export XDG_DATA_HOME="$work/data" HOME="$work/home" ZELVA_AUDIO_OUTPUT=none
mkdir -p "$HOME" "$work/game"
cat >"$work/Keys.cs" <<'CS'
using ZelvaEngine;
public class SamplePlayer : MonoBehaviour
{
    int frames;
    void Update()
    {
        if (++frames == 1)
            System.Console.WriteLine("Keys: ready");
        if (Input.GetKeyDown(KeyCode.Space))
            System.Console.WriteLine("Keys: space down");
        if (Input.GetMouseButtonDown(0))
            System.Console.WriteLine("Keys: mouse button 0 down at " + Input.mousePosition);
    }
}
CS
"$mcs" -nologo -target:library -r:"$engine" -out:"$work/Keys.dll" "$work/Keys.cs" || fail "the script does not compile"
"$builder" "$work/game/zelva_runner_Data" --plain-scene --engine-assembly "$engine" --mono-runtime "$monolib" \
  --game-assembly "$work/Keys.dll" --product "Keys Test" >"$work/builder.txt" 2>&1 ||
  { cat "$work/builder.txt"; fail "the builder failed"; }
cp "$runner" "$work/game/zelva_runner"

# A display of its own (the X server picks a free number and writes it).
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; cleanup' EXIT
# As long as the player's own waits: with the whole suite starting at once (under
# AddressSanitizer most of all) the X server can take more than ten seconds to come up.
for _ in $(seq "$wait_steps"); do
  [ -s "$work/display" ] && break
  kill -0 $xvfb 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  kill -0 $xvfb 2>/dev/null && fail "Xvfb gave no display within $wait_seconds s"
  fail "Xvfb ended without giving a display"
fi
export DISPLAY=":$(cat "$work/display")"
(cd "$work/game" && LIBGL_ALWAYS_SOFTWARE=1 exec env -u SDL_VIDEODRIVER ./zelva_runner -no-dialogs -nolog \
  -screen-width 320 -screen-height 240 >"$work/out.txt" 2>&1) &
pid=$!
for _ in $(seq $wait_steps); do grep -q "^Keys: ready" "$work/out.txt" && break; sleep 0.1; done
window=$(timeout 30 xdotool search --sync --name "Keys Test" | head -1)
[ -n "$window" ] || fail "no window titled with the product name"
# Pressed again until seen: the window takes the focus some frames after it is shown.
for _ in $(seq 20); do
  xdotool windowfocus --sync "$window" key space mousemove --window "$window" 100 50 click 1
  grep -q "^Keys: mouse button 0 down" "$work/out.txt" && grep -q "^Keys: space down" "$work/out.txt" && break
  sleep 0.5
done
kill -TERM $pid
wait $pid
rc=$?
pid=
out=$(cat "$work/out.txt")
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
grep -qx "Keys: space down" <<<"$out" || fail "the key press did not reach GetKeyDown"
grep -qx "Keys: mouse button 0 down at (100.0, 189.0, 0.0)" <<<"$out" ||
  fail "the click did not reach GetMouseButtonDown(0) at the mouse position moved to: $(grep "^Keys: mouse" <<<"$out" | head -2)"
echo "PASS: keys and the mouse sent by xdotool on a virtual display reach Input"
