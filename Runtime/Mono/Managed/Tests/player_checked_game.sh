#!/usr/bin/env bash
# A self-checking game script, as a game's developer runs it: compiled with mcs against the
# engine assembly alone into a copy of a data folder, then run unchanged in the real player
# until the script quits. The script prints "<TAG> OK <check>" or "<TAG> DIFF <check>: ..." for
# each check and last "<TAG> END <ok> <diff>"; the run passes when that line shows at least one
# check and no difference, the player ends by itself with exit code 0 and nothing threw.
#
# Arguments: player, the sample's data folder, sample builder, engine assembly, runtime layer,
# mcs, the script (a path; a bare file name is looked up in the games folder written from
# outside: ../shared/games beside the source tree, else /work/shared/games, and the test is
# skipped with exit code 77 when neither has it), the tag, the mode ("batch" or "windowed"),
# the data folder ("sample": a copy of the sample's; else builder options separated by commas,
# the folder then built with the script's assembly as the game assembly and without script
# field values). The source tree's root is the fourth folder above this script.
fail() { echo "FAIL: $*"; [ -f "${work:-}/out.txt" ] && tail -60 "$work/out.txt"; exit 1; }
runner=$1 sample_data=$2 builder=$3 engine=$4 monolib=$5 mcs=$6 script=$7 tag=$8 mode=$9 folder=${10}

if [[ "$script" != */* ]]; then
  source_root=$(cd "$(dirname "$0")/../../../.." && pwd)
  found=
  for games in "$source_root/../shared/games" /work/shared/games; do
    [ -f "$games/$script" ] && { found="$games/$script"; break; }
  done
  [ -n "$found" ] || { echo "SKIP: $script is not in ../shared/games nor /work/shared/games"; exit 77; }
  script=$found
fi
[ -f "$script" ] || fail "no script $script"

source "$(dirname "$0")/../../../WindowsPlayer/Tests/sample_run_common.sh" "$runner" "$builder" "$engine" "$monolib"
export XDG_DATA_HOME="$work/data" HOME="$work/home" ZELVA_AUDIO_OUTPUT=none
mkdir -p "$HOME"
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"

compile() {
  "$mcs" -nologo -target:library -out:"$2" -r:"$1" "$script" >"$work/mcs.txt" 2>&1 ||
    { cat "$work/mcs.txt"; fail "$(basename "$script") does not compile against the engine assembly"; }
}
if [ "$folder" = sample ]; then
  # A copy keeps the data folder's links to the system's class libraries and configuration.
  cp -a "$sample_data" "$data"
  compile "$data/Managed/ZelvaEngine.dll" "$data/Managed/Assembly-CSharp.dll"
else
  mkdir -p "$work/game"
  compile "$engine" "$work/game/Assembly-CSharp.dll"
  IFS=, read -r -a options <<<"$folder"
  "$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" \
    --game-assembly "$work/game/Assembly-CSharp.dll" --no-script-fields "${options[@]}" >"$work/builder.txt" 2>&1 ||
    { cat "$work/builder.txt"; fail "the builder failed"; }
fi

case "$mode" in
  batch) arguments=(-batchmode -nolog) ;;
  windowed)
    export SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1
    arguments=(-no-dialogs -nolog) ;;
  *) fail "unknown mode $mode" ;;
esac
(cd "$work" && timeout -s TERM 60 ./zelva_runner "${arguments[@]}" >"$work/out.txt" 2>&1)
rc=$?
grep -E "^$tag (OK|DIFF|END) " "$work/out.txt"
end=$(grep -E "^$tag END [0-9]+ [0-9]+$" "$work/out.txt" | tail -1)
[ -n "$end" ] || fail "no \"$tag END\" line (exit code $rc)"
read -r _ _ good differences <<<"$end"
[ "$differences" -eq 0 ] || fail "$differences difference(s)"
[ "$good" -gt 0 ] || fail "no check ran"
[ $rc -eq 0 ] || fail "exit code $rc, expected 0 (124: still running after 60 s)"
! grep -E "^[A-Za-z.]*Exception: " "$work/out.txt" || fail "an exception reached the log"
echo "PASS: $end"
