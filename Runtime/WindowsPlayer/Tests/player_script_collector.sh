#!/usr/bin/env bash
# The script collector's parameters and the nursery's collections at a frame's end, in
# batch-mode runs of the real player over a game script that makes and drops small objects
# every frame (GameScripts/GarbageFrames.cs). Without MONO_GC_PARAMS the player gives the
# runtime an 8 MB nursery: a frame's garbage collects half as often as with the runtime's 4 MB.
# A MONO_GC_PARAMS the user sets, empty included, reaches the runtime as it is; one that asks
# for split minor collections (with which the runtime crashes once the engine's pinned wrappers
# fill the nursery) is warned about, and so is one setting the allowance or save-target ratio
# without a heap limit (which the runtime then drops). Garbage dropped within its frame is collected at the
# frame's end, once the nursery would not take the next frame: the runtime's own collections
# inside frames (which move the frame's live objects into fresh old-generation pages) become
# rare, and so do the faults, with the player's nursery and with the user's. Little garbage
# collects no more often than the nursery's size asks. No garbage at all, and 10 MB of it a
# frame, end normally with the resident size bounded. Collections and faults are counted, not
# timed.
# Arguments: player, the sample's data folder, mcs.
fail() { echo "FAIL: $*"; [ -f "${log:-}" ] && tail -20 "$log"; exit 1; }
mcs=$3
source "$(dirname "$0")/../../Mono/Managed/Tests/game_script_common.sh"
compile_game_script "$mcs" "$(dirname "$0")/GameScripts/GarbageFrames.cs"

# name | MONO_GC_PARAMS ("-" leaves it unset) | KB a frame | frames | script options ("-": none)
# | the parameters logged | nursery MB the collections must fit (0: none may run; "-": not
# counted) | the warning given (split, ratio or no) | the tenths of the collections inside frames ("<N": at most N, ">N":
# at least N) | at most this many faults a collection | the nursery's KB the frame-end
# collections start from ("-": not checked)
# (the split rows make no garbage: a collection could crash them)
dropped="-garbage-dropped-in-frame -garbage-warm-frames 40"
cases=(
  "the player's default|-|256|320|-|'nursery-size=8m' (the player's default)|8|no|-|-|8192"
  "the user's nursery kept|nursery-size=4m|256|320|-|'nursery-size=4m' (MONO_GC_PARAMS as set)|4|no|-|-|4096"
  "the user's empty setting kept|""|256|320|-|'' (MONO_GC_PARAMS as set)|4|no|-|-|4096"
  "the user's split nursery warned|nursery-size=8m,minor=split|0|300|-|'nursery-size=8m,minor=split' (MONO_GC_PARAMS as set)|0|split|-|-|8192"
  # The last minor= is the one the runtime takes.
  "a split nursery taken back|minor=split,minor=simple|256|320|-|'minor=split,minor=simple' (MONO_GC_PARAMS as set)|4|no|-|-|4096"
  "an allowance ratio alone warned|default-allowance-ratio=1|256|320|-|'default-allowance-ratio=1' (MONO_GC_PARAMS as set)|4|ratio|-|-|4096"
  "a save target with its heap limit|save-target-ratio=0.5,max-heap-size=1024g|256|320|-|'save-target-ratio=0.5,max-heap-size=1024g' (MONO_GC_PARAMS as set)|4|no|-|-|4096"
  # Each collection inside a frame moves up to a frame's objects (256 faults a megabyte); one
  # at a frame's end moves almost nothing.
  "1 MB dropped in each frame|-|1024|640|$dropped|'nursery-size=8m' (the player's default)|-|no|<1|40|8192"
  "256 KB dropped in each frame|-|256|1240|$dropped|'nursery-size=8m' (the player's default)|-|no|<1|40|8192"
  "the user's nursery paced too|nursery-size=4m|1024|640|$dropped|'nursery-size=4m' (MONO_GC_PARAMS as set)|-|no|<1|40|4096"
  # A frame's objects alive until the next frame's replace them: a collection at a frame's end
  # would move as much and come earlier, so the runtime keeps its own collections.
  "1 MB kept into the next frame|-|1024|640|-garbage-warm-frames 40|'nursery-size=8m' (the player's default)|-|no|>8|-|8192"
  # 12 MB over the run: one or two collections, as the nursery alone would take.
  "little garbage|-|32|400|-garbage-dropped-in-frame|'nursery-size=8m' (the player's default)|8|no|-|-|8192"
  "no garbage|-|0|300|-|'nursery-size=8m' (the player's default)|0|no|-|-|8192"
  "10 MB a frame|-|10240|60|-|'nursery-size=8m' (the player's default)|-|no|-|-|8192"
  "10 MB dropped in each frame|-|10240|60|-garbage-dropped-in-frame|'nursery-size=8m' (the player's default)|-|no|-|-|8192"
)
declare -A warnings=(
  [split]="MONO_GC_PARAMS asks for split minor collections (minor=split)"
  [ratio]="MONO_GC_PARAMS sets default-allowance-ratio or save-target-ratio without max-heap-size"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name params kb frames options logged nursery warned in_frames_tenths faults_max start_kb <<<"$row"
  [ "$options" = - ] && options=""
  log="$work/player_log.txt"
  rm -f "$log"
  if [ "$params" = - ]; then
    env -u MONO_GC_PARAMS "$work/zelva_runner" -batchmode -logfile "$log" -garbage-kb "$kb" -garbage-frames "$frames" \
      $options >"$work/out.txt" 2>&1
  else
    MONO_GC_PARAMS="$params" "$work/zelva_runner" -batchmode -logfile "$log" -garbage-kb "$kb" -garbage-frames "$frames" \
      $options >"$work/out.txt" 2>&1
  fi
  rc=$?
  [ $rc -eq 0 ] || fail "$name: exit code $rc"
  report=$(grep "^GarbageFrames: " "$log") || fail "$name: the script did not report"
  [[ $report =~ ^GarbageFrames:\ ([0-9]+)\ frames\ of\ $kb\ KB,\ ([0-9]+)\ collections,\ ([0-9]+)\ in\ frames,\ ([0-9]+)\ faults,\ resident\ ([0-9]+)\ KB\ at\ the\ first\ frame,\ peak\ ([0-9]+)\ KB$ ]] ||
    fail "$name: unexpected report: $report"
  counted=${BASH_REMATCH[1]} collections=${BASH_REMATCH[2]} in_frames=${BASH_REMATCH[3]} faults=${BASH_REMATCH[4]}
  first=${BASH_REMATCH[5]} peak=${BASH_REMATCH[6]}
  made_mb=$((kb * counted / 1024))
  case $nursery in
    0) [ "$collections" -eq 0 ] || fail "$name: $collections collections without garbage" ;;
    -) ;;
    *)
      # A nursery of N MB takes a little under N MB of garbage between two collections (the
      # runtime's own objects and the engine's wrappers live in it too): the count must fall
      # between what N MB and what N - 1.5 MB would give.
      low=$((made_mb / nursery - 1)) high=$((made_mb * 2 / (2 * nursery - 3) + 1))
      (( collections >= low && collections <= high )) ||
        fail "$name: $collections collections for $made_mb MB, expected $low to $high (a nursery of $nursery MB)"
      ;;
  esac
  if [ "$in_frames_tenths" != - ]; then
    (( collections > 0 )) || fail "$name: no collection for $made_mb MB"
    tenths=${in_frames_tenths:1}
    case $in_frames_tenths in
      "<"*) (( in_frames * 10 <= collections * tenths )) ;;
      ">"*) (( in_frames * 10 >= collections * tenths )) ;;
    esac || fail "$name: $in_frames of $collections collections inside frames"
  fi
  if [ "$faults_max" != - ]; then
    (( faults <= collections * faults_max )) ||
      fail "$name: $faults faults for $collections collections (at most $faults_max a collection)"
  fi
  grep -qxF "Script collector parameters: $logged" "$log" || fail "$name: the log does not give the parameters $logged"
  for kind in "${!warnings[@]}"; do
    if [ "$warned" = "$kind" ]; then
      grep -qF "${warnings[$kind]}" "$log" || fail "$name: no $kind warning"
    else
      grep -qF "${warnings[$kind]}" "$log" && fail "$name: a $kind warning"
    fi
  done
  # The frames' garbage is never kept: what stays resident does not grow with what was made.
  (( peak - first <= 384 * 1024 )) || fail "$name: the resident size rose from $first KB to a peak of $peak KB"
  grep -qF "Script nursery collections at a frame's end: when the next frame would fill the nursery ($start_kb KB to start with" "$log" ||
    fail "$name: the log does not give the frame-end collections' policy from $start_kb KB"
  echo "$name: $collections collections for $made_mb MB ($in_frames inside frames, $faults faults), resident $first KB at the first frame, peak $peak KB"
done
echo "PASS"
