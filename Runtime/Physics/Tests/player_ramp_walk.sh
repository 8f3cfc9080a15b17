#!/usr/bin/env bash
# A game script (GameScripts/RampWalk.cs), compiled against the sample's engine assembly, in a
# batch-mode run of the real player: character controllers with the default slope limit of 45
# walk up ramps of 30 and 44 degrees (three units along, risen with the ramp) and are held at
# the foot of ramps of 46 and 60 degrees as at a wall (sides and below, on the floor).
# Arguments: player, the sample's data folder, mcs.
fail() { echo "FAIL: $*"; [ -f "${work:-}/out.txt" ] && cat "$work/out.txt"; exit 1; }
mcs=$3
source "$(dirname "$0")/../../Mono/Managed/Tests/game_script_common.sh"
compile_game_script "$mcs" "$(dirname "$0")/GameScripts/RampWalk.cs"

run_until_term "^RampWalk: done" 1 "the ramp walk" -batchmode -nolog
out=$(grep "^RampWalk: " "$work/out.txt")
echo "$out"
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
check() { # angle, climbed (1/0)
  local line
  line=$(grep -F "RampWalk: ramp $1 " <<<"$out") || fail "no line for the $1 degree ramp"
  [[ "$line" =~ slope\ limit\ 45\ x\ ([-0-9]+)\ rise\ ([-0-9]+)\ grounded\ True\ flags\ ([0-9]+)$ ]] ||
    fail "unexpected line: $line"
  local x=${BASH_REMATCH[1]} rise=${BASH_REMATCH[2]} flags=${BASH_REMATCH[3]}
  if [ "$2" = 1 ]; then
    [ "$x" -ge 2990 ] && [ "$x" -le 3010 ] && [ "$rise" -ge 500 ] && [ "$flags" = 4 ] ||
      fail "the $1 degree ramp was not climbed: $line"
  else
    [ "$x" -ge 400 ] && [ "$x" -lt 1000 ] && [ "$rise" -ge -5 ] && [ "$rise" -le 5 ] && [ "$flags" = 5 ] ||
      fail "the $1 degree ramp was climbed: $line"
  fi
}
check 30 1
check 44 1
check 46 0
check 60 0
echo "PASS"
