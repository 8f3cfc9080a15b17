#!/usr/bin/env bash
# The sample game's falling box, stepped twice by the in-process start-up test of the player
# (a fresh engine each run): both runs print the box's height after every fixed step, and the
# two lists are the same, line for line.
set -u
tests=$1
run() {
  "$tests" --gtest_filter='PlayerInitTest.TheSampleStartsLoadsItsManagersAndFirstSceneAndCleansUpOnce' 2>&1 |
    grep '^falling box y '
}
first=$(run) || { echo "FAIL: the first run printed no heights"; exit 1; }
second=$(run) || { echo "FAIL: the second run printed no heights"; exit 1; }
count=$(wc -l <<<"$first")
[ "$count" -ge 150 ] || { echo "FAIL: only $count fixed steps"; exit 1; }
if [ "$first" != "$second" ]; then
  echo "FAIL: the two runs differ"
  diff <(echo "$first") <(echo "$second") | head -20
  exit 1
fi
echo "$count fixed steps, the same heights in both runs; last: $(tail -1 <<<"$first")"
