#!/usr/bin/env bash
# Builds everything and runs the tests.
#   ./test.sh            release build in build/, the library-graph and player-include checks, all
#                        CTest tests, then each fuzzer briefly (their build compiles beside the
#                        tests)
#   ./test.sh --asan     AddressSanitizer + UBSan build in build-asan/, all tests
#   ./test.sh --tsan     ThreadSanitizer build in build-tsan/, all tests (e.g. -R Stress for the
#                        lock-free containers' and the job queue's stress tests)
#   ./test.sh -L LABEL   only the tests of a label (e.g. -L Foundation); also -LE LABEL, -R REGEX,
#                        -E REGEX (passed to ctest, which they select for), -V and -VV (its
#                        verbose output). A selection that finds no test fails.
#   ./test.sh --help     print this help (nothing is installed or built)
# JOBS=N sets the compile jobs (default: the machine's cores); twice as many tests run at once.
# FUZZ_SECONDS=N sets how long each fuzzer runs (default 5).
# Every test runs with a HOME, XDG folders and TMPDIR of its own (cmake/isolated-test); a test
# fails when it wrote what the player keeps in the caller's home all the same (the preferences,
# the sample and test companies' folders and the download cache: Tools/home-record), which a
# mount namespace of the test's own keeps from the caller's folders; a player run beside the
# tests is not counted. Without namespaces the home is compared before and after the tests.
# All three build batched sources (cmake/BatchedSources.cmake): a few sources per translation unit;
# Tools/configure-build configures them, the release one as ./run.sh does.
set -euo pipefail
cd "$(dirname "$0")"
script=test.sh
source Tools/script-arguments.sh
options="the options are --asan, --tsan, --help, -L/-LE LABEL, -R/-E REGEX, -V, -VV"
asan=0
tsan=0
selected=0
ctest_args=()
labels=()
while [ $# -gt 0 ]; do
  case "$1" in
    --help | -h)
      # The comment block at the top of this file, without its "# ".
      sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"
      exit 0
      ;;
    --asan) asan=1 ;;
    --tsan) tsan=1 ;;
    -V | -VV) ctest_args+=("$1") ;;
    -L | -LE | -R | -E)
      [ $# -ge 2 ] || script_refuse "$1 needs a value (a label or a regular expression)"
      [ -n "$2" ] || script_refuse "$1 needs a value, not an empty string"
      ctest_args+=("$1" "$2")
      [ "$1" = -L ] && labels+=("$2")
      selected=1
      shift
      ;;
    *) script_refuse "unknown option '$1'; $options" ;;
  esac
  shift
done
[ $asan -eq 1 ] && [ $tsan -eq 1 ] && script_refuse "--asan and --tsan are two builds: give one of them"
script_jobs
fuzz_seconds=${FUZZ_SECONDS:-5}
script_whole_number FUZZ_SECONDS "$fuzz_seconds"
if [ -n "${FUZZ_OPT+set}" ]; then
  case "$FUZZ_OPT" in
    -O[0123sgz] | -Ofast) ;;
    *) script_refuse "FUZZ_OPT must be one optimisation level (-O0, -O1, -O2, -O3, -Os, -Og, -Oz, -Ofast), not '$FUZZ_OPT'" ;;
  esac
fi
Tools/setup

# What this project's tests and players could write in the caller's home (the preferences, the
# sample and test companies' persistent data, the engine's download cache: Tools/home-record).
# The tests run with homes of their own, and each test's launcher (cmake/isolated-test) shows it
# the caller's configuration and data folders as traps of its own: a test that reaches them
# anyway fails, and a player the caller runs beside the tests, which writes the real folders,
# is not counted. The two folders are made when missing, so that they can be guarded. Where the
# guard cannot run (no mount namespace), the record is taken before the tests and compared after
# them instead, and a player run beside the tests counts as a difference.
config_home=${XDG_CONFIG_HOME:-$HOME/.config}
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$config_home" "$data_home"
home_compare=0
home_before=
if ! cmake/isolated-test --guards-home; then
  home_compare=1
  echo "test.sh: no mount namespace can be made here: the caller's home is compared before and after the tests," \
    "so a player run beside them counts as a test's change" >&2
  home_before=$(Tools/home-record)
fi

mode=release
[ $asan -eq 1 ] && mode=asan
[ $tsan -eq 1 ] && mode=tsan
dir=$(Tools/configure-build $mode)
# A label no test carries is a wrong argument: said with the labels there are, before the build
# (the labels are the folders', known once the tree is configured).
for label in ${labels[@]+"${labels[@]}"}; do
  if (cd $dir && ctest -N -L "$label") | grep -q '^Total Tests: 0$'; then
    known=$(cd $dir && ctest --print-labels | sed -n 's/^  //p' | paste -sd ' ')
    script_refuse "no test has a label matching '$label'; the labels are: $known"
  fi
done
# The engine's libraries form layers: a cycle in the link graph fails the run, and so does a
# library below the player that includes one of the player's headers.
Tools/check-library-graph $dir
Tools/check-player-includes
Tools/check-backend-settings
Tools/check-pipeline-includes
Tools/check-bindings-headers
cmake --build $dir -j "$jobs"
# No engine library calls up its layers: a symbol it leaves undefined is defined by itself, by
# a library it links or by none of the build's libraries (the check reads the built archives).
Tools/check-library-symbols $dir
# Every source compiles on its own too, not only in its batch: those that changed since they
# were last seen to (cmake/BatchedSourcesChecked.txt, or this build folder's own record) are
# compiled alone; what passes is recorded in the build folder, not in the committed list.
if [ $asan -eq 0 ] && [ $tsan -eq 0 ]; then
  Tools/check-sources-alone $dir --jobs "$jobs" --record-in-build
fi

# Fuzzers: a clang build of the libraries with libFuzzer (at -O0: it builds in well under
# half the time, and each target runs only a few seconds; in build-fuzz-O0, beside Tools/fuzz's
# own -O1 folder, so neither rebuilds the other) on a copy of its seed corpus. Skipped
# with --asan or --tsan or when a selection (-L, -LE, -R, -E) is given.
fuzz=0
if [ $asan -eq 0 ] && [ $tsan -eq 0 ] && [ $selected -eq 0 ] && ls Fuzz/engine/*.cpp Fuzz/plugin/*.cpp >/dev/null 2>&1; then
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
(cd $dir && ctest --output-on-failure --no-tests=error -j "$((jobs * 2))" "${ctest_args[@]}") || ctest_rc=$?
home_after=$home_before
[ $home_compare -eq 0 ] || home_after=$(Tools/home-record)
if [ "$home_before" != "$home_after" ]; then
  echo "test.sh: the tests changed what the player keeps in the caller's home (Tools/home-record):" >&2
  diff <(printf '%s\n' "$home_before") <(printf '%s\n' "$home_after") | grep '^[<>]' | head -n 20 >&2
  [ $ctest_rc -ne 0 ] || ctest_rc=1
fi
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
  FUZZ_OPT=$fuzz_opt Tools/fuzz --all "$fuzz_seconds"
fi
