#!/usr/bin/env bash
# Builds the player and the sample game and runs the player headless on it, printing its log:
# start-up, the frame loop for a few seconds (RUN_SECONDS, default 3), then SIGTERM as the
# end of a session sends it, the quit path and the clean-up. A player that quits by itself
# earlier ends the run at once. Arguments are passed on to the player. JOBS sets the compile
# jobs (default: the machine's cores).
set -euo pipefail
cd "$(dirname "$0")"
script=run.sh
source Tools/script-arguments.sh
script_jobs
seconds=${RUN_SECONDS-3}
script_whole_number RUN_SECONDS "$seconds"
seconds=$((10#$seconds))
Tools/setup
# The build folder ./test.sh uses, configured the same way: either command reuses what the
# other built.
Tools/configure-build release >/dev/null
# zelva_runner_sample runs the sample-game builder (Tools/SampleGameBuilder), which writes
# build/bin/zelva_runner_Data: "mainData" with the global managers and the first scene,
# "sharedassets0.assets", the engine assembly in Managed and the runtime layer in Mono.
# On a terminal Ninja shows its progress in one line; elsewhere (a pipe, a log file) its
# progress lines are left out and only what the build says besides them is shown.
if [ -t 1 ]; then
  cmake --build build -j "$jobs" --target zelva_runner zelva_runner_sample
else
  cmake --build build -j "$jobs" --target zelva_runner zelva_runner_sample | { grep -v '^\[[0-9]*/[0-9]*\] ' || true; }
fi
set +e
build/bin/zelva_runner -batchmode -nolog "$@" &
pid=$!
# The timer runs beside the player: whichever ends first ends the wait.
sleep "$seconds" &
timer=$!
trap 'kill -KILL "$pid" 2>/dev/null; kill "$timer" 2>/dev/null' EXIT
wait -n "$pid" "$timer"
if kill -0 "$pid" 2>/dev/null; then
  echo "run.sh: asking the player to quit (SIGTERM) after ${seconds} s" >&2
  kill -TERM "$pid"
else
  kill "$timer" 2>/dev/null
fi
wait "$pid"
rc=$?
trap - EXIT
echo "run.sh: zelva_runner exited with code $rc" >&2
exit $rc
