#!/usr/bin/env bash
# The run helpers of the black-box tests (sample_run_common.sh) on stand-in players, shell
# programs that end at once, late or never: the scratch folder stays while the test runs, however
# soon a player ends after its signal; a player's end is told from the shell's own wait, at
# once, and one that does not end is ended and reported. No argument.
set -u
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
source "$here/sample_run_common.sh" "" "" "" ""
# The helpers' minute is a test's time-out here.
wait_seconds=3
wait_steps=30
touch "$work/marker"

# A copy of this shell that runs the EXIT trap (a subshell ended by a signal before it reset
# the trap does) leaves the scratch folder to the test.
(cleanup)
[ -e "$work/marker" ] || fail "a subshell's clean-up removed the scratch folder"
mkdir -p "$work" && touch "$work/marker"

# Starts a stand-in player: a shell program, given the file to write "ready" into once it has set
# itself up (a player is signalled only after it logged its line: by then it runs its own program).
start_stand_in() {
  rm -f "$work/ready"
  bash -c "$1" _ "$work/ready" &
  pid=$!
  wait_for "$work/ready" "^ready$"
}

# term_and_time on players that end at once: one that ends by itself as the signal goes (exit
# code 7, or 143 when the signal comes first), and one that the signal ends. What waits beside
# them leaves the scratch folder and every process but its own alone, each time.
rounds=100
removed=
for round in $(seq "$rounds"); do
  for form in "exit 7@^(7|143)$" "exec sleep 30@^143$"; do
    start_stand_in "echo ready >\"\$1\"; ${form%@*}" || { fail "round $round: the stand-in never started"; break 2; }
    term_and_time 2>>"$work/term_and_time.txt" || { fail "round $round: a player that ended at once counted as killed"; break 2; }
    [ -e "$work/marker" ] || { removed=$round; break 2; }
    [[ $rc =~ ${form#*@} ]] || { fail "round $round: exit code $rc, expected ${form#*@}"; break 2; }
  done
done
[ -z "$removed" ] || fail "the scratch folder was removed in round $removed of $rounds"
[ -e "$work/marker" ] || exit 1 # nothing below can run without it
leftover=$(pgrep -P $$ -x sleep)
[ -z "$leftover" ] || fail "timers left running: $leftover"

# How each helper tells a player's end, on stand-ins; each answer comes as soon as it is known
# (within the bound, in ms, when one is given), not at the end of the whole wait:
# name | the stand-in | the helper | what it must answer | bound
while IFS='|' read -r name program helper expected bound; do
  start_stand_in "$program" || { fail "$name: the stand-in never started"; continue; }
  started=$EPOCHREALTIME
  case $helper in
    term_and_time)
      # (2>/dev/null: the shell's notice of the player it killed)
      term_guard_seconds=1 term_and_time 2>/dev/null && answer="ended $rc" || answer="killed $rc"
      ;;
    stop)
      stop "$pid" && { wait "$pid"; answer="ended $?"; } || { wait "$pid" 2>/dev/null; answer="killed $?"; }
      pid=
      ;;
    ends_within)
      ends_within "$pid" 2 && { wait "$pid"; answer="ended $?"; } || answer=running
      kill -KILL "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      pid=
      ;;
  esac
  took=$(( (10#${EPOCHREALTIME/./} - 10#${started/./}) / 1000 ))
  [ "$answer" = "$expected" ] || fail "$name: \"$answer\", expected \"$expected\""
  [ "$bound" = - ] || [ "$took" -le "$bound" ] || fail "$name: answered after $took ms, expected $bound ms at most"
done <<'EOF'
term_and_time: a player that ends at once|echo ready >"$1"; exec sleep 30|term_and_time|ended 143|1000
term_and_time: a player deaf to SIGTERM, killed after the guard's time|trap '' TERM; echo ready >"$1"; exec sleep 30|term_and_time|killed 137|3000
stop: a player that ends at once|echo ready >"$1"; exec sleep 30|stop|ended 143|1000
stop: a player deaf to SIGTERM, killed after the wait|trap '' TERM; echo ready >"$1"; exec sleep 30|stop|killed 137|-
ends_within: a player that ends at once|echo ready >"$1"; exit 3|ends_within|ended 3|1000
ends_within: a player that ends within the time, its code kept|echo ready >"$1"; sleep 0.3; exit 4|ends_within|ended 4|1500
ends_within: a running player|echo ready >"$1"; exec sleep 30|ends_within|running|-
EOF

# run_until_term on a player that ends by itself before the quit request: failed at once,
# without the whole wait.
cat >"$work/zelva_runner" <<'EOF'
#!/usr/bin/env bash
echo "started"
exit 5
EOF
chmod +x "$work/zelva_runner"
started=$EPOCHREALTIME
message=$(
  fail() { echo "$*"; exit 1; }
  run_until_term "^never logged$" 3 "early end"
)
took=$(( (10#${EPOCHREALTIME/./} - 10#${started/./}) / 1000 ))
[ "$message" = "early end: the player ended before the quit request" ] ||
  fail "run_until_term on a player that ended early: \"$message\""
[ "$took" -le 2000 ] || fail "run_until_term on a player that ended early: failed after $took ms, expected 2 s at most"

# run_until_term on a player that logs its line, runs until SIGTERM and then quits with 0.
cat >"$work/zelva_runner" <<'EOF'
#!/usr/bin/env bash
trap 'echo "quit"; exit 0' TERM
echo "first frame"
while :; do sleep 0.05; done
EOF
message=$(
  fail() { echo "$*"; exit 1; }
  run_until_term "^first frame$" 0.2 "healthy"
  echo "rc $rc"
)
[ "$message" = "rc 0" ] || fail "run_until_term on a player that quits on SIGTERM: \"$message\""
grep -qx quit "$work/out.txt" || fail "run_until_term: the player did not hear SIGTERM"

[ $failures -eq 0 ] || exit 1
echo "PASS"
