#!/usr/bin/env bash
# Builds the player and runs it headless on the sample game, printing its log.
# The engine is young: the player runs as far as it is built and says where it stops.
set -euo pipefail
cd "$(dirname "$0")"
Tools/setup
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target zelva_runner
# The sample-game builder does not exist yet. The player finds its data folder by the
# "mainData" file in zelva_runner_Data beside it; until the builder writes a real one, an
# empty file marks the folder (the player does not read it yet).
data=build/bin/zelva_runner_Data
mkdir -p "$data"
[ -e "$data/mainData" ] || : >"$data/mainData"
set +e
build/bin/zelva_runner -batchmode -logfile /dev/stdout "$@"
rc=$?
if [ $rc -eq 2 ]; then
  echo "run.sh: zelva_runner stopped after run-time initialisation, the furthest stage built so far." >&2
fi
exit $rc
