#!/usr/bin/env bash
# Builds everything and runs the tests.
#   ./test.sh            release build in build/, the library-graph and player-include checks, all
#                        CTest tests, then each fuzzer briefly (their build compiles beside the
#                        tests)
#   ./test.sh --asan     AddressSanitizer + UBSan build in build-asan/, all tests
#   ./test.sh --tsan     ThreadSanitizer build in build-tsan/, all tests (e.g. -R Stress for the
#                        lock-free containers' and the job queue's stress tests)
#   ./test.sh -L label   pass extra arguments to ctest (e.g. -L Foundation)
#   ./test.sh --help     print this help (nothing is installed or built)
# JOBS=N sets the compile jobs (default: the machine's cores); twice as many tests run at once.
# All three build batched sources (cmake/BatchedSources.cmake): a few sources per translation unit;
# Tools/configure-build configures them, the release one as ./run.sh does.
set -euo pipefail
cd "$(dirname "$0")"
for a in "$@"; do
  if [ "$a" = --help ] || [ "$a" = -h ]; then
    # The comment block at the top of this file, without its "# ".
    sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
  fi
done
Tools/setup

asan=0
tsan=0
ctest_args=()
for a in "$@"; do
  case "$a" in
    --asan) asan=1 ;;
    --tsan) tsan=1 ;;
    *) ctest_args+=("$a") ;;
  esac
done

jobs=${JOBS:-$(nproc)}
mode=release
[ $asan -eq 1 ] && mode=asan
[ $tsan -eq 1 ] && mode=tsan
dir=$(Tools/configure-build $mode)
# The engine's libraries form layers: a cycle in the link graph fails the run, and so does a
# library below the player that includes one of the player's headers.
Tools/check-library-graph $dir
Tools/check-player-includes
Tools/check-backend-settings
Tools/check-bindings-headers
cmake --build $dir -j "$jobs"
# Every source compiles on its own too, not only in its batch: those that changed since they
# were last seen to (cmake/BatchedSourcesChecked.txt) are compiled alone.
if [ $asan -eq 0 ] && [ $tsan -eq 0 ]; then
  Tools/check-sources-alone $dir --jobs "$jobs"
fi

# Fuzzers: a clang build of the libraries with libFuzzer (at -O0: it builds in well under
# half the time, and each target runs only a few seconds; in build-fuzz-O0, beside Tools/fuzz's
# own -O1 folder, so neither rebuilds the other) on a copy of its seed corpus. Skipped
# with --asan or --tsan or when a label filter is given.
fuzz=0
if [ $asan -eq 0 ] && [ $tsan -eq 0 ] && [ ${#ctest_args[@]} -eq 0 ] && ls Fuzz/engine/*.cpp Fuzz/plugin/*.cpp >/dev/null 2>&1; then
  fuzz=1
  fuzz_opt=${FUZZ_OPT:--O0}
  # The fuzz build (another compiler, another folder) needs nothing from the tests, so it
  # compiles while they run, at the lowest priority: the tests spend about a third of their
  # time waiting (on timers, sockets and child processes), and the build takes only that time
  # while the tests keep the cores whenever they can run. It gets a process group of its own,
  # stopped with the script if the tests fail.
  FUZZ_OPT=$fuzz_opt setsid nice -n 19 Tools/fuzz --build >$dir/fuzz-build.log 2>&1 &
  fuzz_build=$!
  trap 'kill -- -$fuzz_build 2>/dev/null || true' EXIT
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
tsan_options=halt_on_error=0:second_deadlock_stack=1
# The thread checker's build leaves out the races whose other side is inside the system's GL
# driver or managed runtime, which it cannot see synchronise (Tools/tsan-suppressions.txt).
if [ $tsan -eq 1 ]; then
  tsan_options+=":suppressions=$PWD/Tools/tsan-suppressions.txt"
fi
export TSAN_OPTIONS=${TSAN_OPTIONS:-$tsan_options}
# Twice as many tests as cores run at once: the player runs and the network and process tests
# spend most of their time waiting (on a two-core machine the suite takes about two thirds of
# the time it takes with one test per core).
ctest_rc=0
(cd $dir && ctest --output-on-failure -j "$((jobs * 2))" "${ctest_args[@]}") || ctest_rc=$?
if [ $ctest_rc -ne 0 ]; then
  Tools/failed-test-digest $dir
  exit $ctest_rc
fi

if [ $fuzz -eq 1 ]; then
  if ! wait $fuzz_build; then
    echo "fuzz build failed:"
    tail -n 60 $dir/fuzz-build.log
    exit 1
  fi
  trap - EXIT
  FUZZ_OPT=$fuzz_opt Tools/fuzz --all "${FUZZ_SECONDS:-5}"
fi
