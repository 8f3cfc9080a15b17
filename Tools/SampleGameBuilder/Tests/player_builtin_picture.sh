#!/usr/bin/env bash
# The built-in resources in the real player, windowed on the OpenGL core device (SDL's offscreen
# driver, Mesa's software rasteriser):
# 1. the built-in check scene on the sample's own data folder (no shader of its own): every
#    built-in shader name is found and supported, nothing logs a missing resource or an
#    unsupported shader, and the screenshot holds the OnGUI controls, the canvas text and image,
#    the terrain, the sprite and the particles (zelva_builtin_picture checks it by regions; the
#    PNG is kept at the path given last), then the showcase scene's screenshot (kept beside it
#    as *_showcase.png) by its regions, its slider moved by the legacy animation, and at 640 x 480
#    and 1280 x 720 its overlay at the window's corners (*_showcase_640x480.png and the like);
# 2. a damaged "zelva_builtin_extra" (cut in half, then with its header's bytes flipped): the
#    player names the file once and runs on to its screenshot, the missing shaders reported;
# 3. a game assembly of its own (a SamplePlayer without the sample's ApplyChosenValues): the
#    builder says so in one line and writes the data folder, and the player runs its script.
# 4. the built-in check scene on an OpenGL ES 3 device: every shader supported there too (the
#    builder writes an ES 3 form of each program), and the screenshot taken.
# The part given first runs 1 ("pictures"), 2 and 3 ("damage") or 4 ("gles").
#   player_builtin_picture.sh pictures|damage|gles RUNNER BUILDER ENGINE_DLL MONO_RUNTIME CHECKER GAME_DLL PICTURE
part=$1
shift
source "$(dirname "$0")/../../../Runtime/WindowsPlayer/Tests/sample_run_common.sh"
checker=$5
game=$6
picture=$7
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -60 "$work/out.txt"; exit 1; }
export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
export XDG_DATA_HOME="$work/userdata"
arguments=(-no-dialogs -nolog -force-glcore -screen-width 320 -screen-height 240)
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"

"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --game-assembly "$game" \
  --builtin-check-scene >/dev/null || fail "the builder failed"
[ -s "$data/Resources/zelva_builtin_extra" ] || fail "no zelva_builtin_extra in the data folder"
cp "$data/Resources/zelva_builtin_extra" "$work/extra.good"
shot="$data/builtins.png"
if [ "$part" = pictures ]; then
  run_until_term "^captured$" 1.5 "built-in check run" "${arguments[@]}"
  [ $rc -eq 0 ] || fail "built-in check run: exit code $rc"
  grep "^SampleBuiltinCheck:" "$work/out.txt"
  grep -q "SampleBuiltinCheck: \([0-9]*\) of \1 built-in shaders found" "$work/out.txt" ||
    fail "a built-in shader is missing or unsupported"
  # (The sample's own script reports an exception it catches on purpose.)
  for bad in "could not be loaded" "Shader Unsupported" "Unable to find shaders" "Unable to use Blit" \
    "Shader error" "Exception"; do
    grep -v "^SamplePlayer: " "$work/out.txt" | grep -q "$bad" && fail "the log holds \"$bad\""
  done
  [ -s "$shot" ] || fail "no screenshot at $shot"
  cp "$shot" "$picture"
  # Checked after the showcase has run too, so that both pictures are kept and checked.
  "$checker" --check-png "$shot" || wrong="the built-in check scene's screenshot is wrong"

  # The showcase scene: its picture by regions, no missing or unsupported resource in the log, and
  # the slider moved by its legacy animation between frames 2 and 8.
  rm -rf "$data"
  "$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --game-assembly "$game" \
    --showcase-scene >/dev/null || fail "the builder failed (showcase)"
  run_until_term "^captured$" 1.5 "showcase run" "${arguments[@]}"
  [ $rc -eq 0 ] || fail "showcase run: exit code $rc"
  for bad in "could not be loaded" "Shader Unsupported" "Unable to find shaders" "Shader error" "Exception"; do
    grep -v "^SamplePlayer: " "$work/out.txt" | grep -q "$bad" && fail "showcase run: the log holds \"$bad\""
  done
  grep "^SampleShowcase:" "$work/out.txt"
  first=$(sed -n 's/^SampleShowcase: slider at x \(.*\) in frame 2$/\1/p' "$work/out.txt")
  last=$(sed -n 's/^SampleShowcase: slider at x \(.*\) in frame 8$/\1/p' "$work/out.txt")
  [ -n "$first" ] && [ -n "$last" ] && [ "$first" != "$last" ] || fail "showcase run: the slider did not move"
  [ -s "$data/showcase.png" ] || fail "showcase run: no screenshot"
  cp "$data/showcase.png" "${picture%.png}_showcase.png"
  "$checker" --check-png "$data/showcase.png" --showcase || wrong="${wrong:+$wrong; }the showcase screenshot is wrong"
  # At larger windows the overlay stays at the corners (kept as *_showcase_WxH.png).
  for size in 640x480 1280x720; do
    rm -f "$data/showcase.png"
    run_until_term "^captured$" 1.5 "showcase run at $size" -no-dialogs -nolog -force-glcore \
      -screen-width "${size%x*}" -screen-height "${size#*x}"
    [ $rc -eq 0 ] || fail "showcase run at $size: exit code $rc"
    [ -s "$data/showcase.png" ] || fail "showcase run at $size: no screenshot"
    cp "$data/showcase.png" "${picture%.png}_showcase_$size.png"
    "$checker" --check-png "$data/showcase.png" --showcase-overlay ||
      wrong="${wrong:+$wrong; }the showcase's overlay at $size is not at the corners"
  done
  [ -z "${wrong:-}" ] || fail "$wrong"
  echo "built-in pictures: ok ($picture)"
  exit 0
fi

if [ "$part" = gles ]; then
  run_until_term "^captured$" 1.5 "ES 3 run" -no-dialogs -nolog -force-gles30 -screen-width 320 -screen-height 240
  [ $rc -eq 0 ] || fail "ES 3 run: exit code $rc"
  grep -qx "Forcing GfxDevice: OpenGL ES 3" "$work/out.txt" || fail "ES 3 run: not on the ES 3 device"
  grep "^SampleBuiltinCheck:" "$work/out.txt"
  grep -q "SampleBuiltinCheck: \([0-9]*\) of \1 built-in shaders found" "$work/out.txt" ||
    fail "ES 3 run: a built-in shader is missing or unsupported"
  grep "Shader Unsupported" "$work/out.txt" && fail "ES 3 run: a shader is unsupported"
  [ -s "$shot" ] || fail "ES 3 run: no screenshot"
  echo "built-in shaders on OpenGL ES 3: ok"
  exit 0
fi

# A damaged extra file: cut in half, then whole again with its header's first bytes flipped.
for damage in truncated flipped; do
  if [ "$damage" = truncated ]; then
    head -c $(($(stat -c %s "$work/extra.good") / 2)) "$work/extra.good" >"$data/Resources/zelva_builtin_extra"
  else
    cp "$work/extra.good" "$data/Resources/zelva_builtin_extra"
    printf '\xff\xff\xff\xff\xff\xff\xff\xff' |
      dd of="$data/Resources/zelva_builtin_extra" bs=1 seek=0 conv=notrunc status=none
  fi
  rm -f "$shot"
  run_until_term "^captured$" 1.5 "$damage extra run" "${arguments[@]}"
  [ $rc -eq 0 ] || fail "$damage extra run: exit code $rc"
  lines=$(grep -c "^The built-in resource file 'Resources/zelva_builtin_extra' could not be read: " "$work/out.txt")
  [ "$lines" -eq 1 ] || fail "$damage extra run: $lines lines name the damaged file, expected 1"
  grep -q "SampleBuiltinCheck: shader UI/Default is missing" "$work/out.txt" ||
    fail "$damage extra run: the missing shaders were not reported"
  [ -s "$shot" ] || fail "$damage extra run: the player did not run on to its screenshot"
  echo "$damage zelva_builtin_extra: $(grep "could not be read" "$work/out.txt")"
done

# A developer's own game assembly: no ApplyChosenValues, nothing of the sample's scripts.
own="$work/own"
mkdir -p "$own"
cat >"$own/MyGame.cs" <<'CS'
using ZelvaEngine;
public class SamplePlayer : MonoBehaviour
{
    int frames;
    void Start() { Debug.Log("MyGame: Start on " + gameObject.name); }
    void Update() { if (++frames == 3) Application.Quit(); }
}
CS
mcs -nologo -target:library -r:"$engine" -out:"$own/Assembly-CSharp.dll" "$own/MyGame.cs" ||
  fail "mcs failed on the own game script"
rm -rf "$data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --game-assembly "$own/Assembly-CSharp.dll" \
  >"$work/builder.txt" 2>&1 || { cat "$work/builder.txt"; fail "the builder refused the own game assembly"; }
grep -c "is not the sample's (no ApplyChosenValues)" "$work/builder.txt" | grep -qx 1 ||
  { cat "$work/builder.txt"; fail "the builder did not say once that the assembly is not the sample's"; }
grep "not the sample's" "$work/builder.txt"
timeout 60 "$work/zelva_runner" -batchmode -nolog >"$work/out.txt" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "own game run: exit code $rc"
grep -q "MyGame: Start on Sample Player" "$work/out.txt" || fail "the own game's script did not start"
echo "built-in resources, damaged and with an own game assembly: ok"
