#!/usr/bin/env bash
# Builds the player and runs it headless on the sample game, printing its log.
# The engine is young: the player runs as far as it is built and says where it stops.
set -euo pipefail
cd "$(dirname "$0")"
Tools/setup
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target zelva_runner
# The sample-game builder does not exist yet; the player looks for zelva_runner_Data beside itself.
mkdir -p build/bin/zelva_runner_Data
exec build/bin/zelva_runner -batchmode -logfile /dev/stdout "$@"
