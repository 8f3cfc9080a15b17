#!/usr/bin/env bash
# Builds the player and runs it headless on the sample game, printing its log.
# The engine is young: the player runs as far as it is built and says where it stops.
set -euo pipefail
cd "$(dirname "$0")"
Tools/setup
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# zelva_runner_sample lays out build/bin/zelva_runner_Data: the engine assembly in Managed,
# the runtime layer in Mono, and a "mainData" marker. The sample-game builder that writes
# real scenes does not exist yet, and the player does not read "mainData" yet.
cmake --build build -j "$(nproc)" --target zelva_runner zelva_runner_sample
set +e
build/bin/zelva_runner -batchmode -logfile /dev/stdout "$@"
rc=$?
if [ $rc -eq 2 ]; then
  echo "run.sh: zelva_runner stopped after loading the scripting runtime, the furthest stage built so far." >&2
fi
exit $rc
