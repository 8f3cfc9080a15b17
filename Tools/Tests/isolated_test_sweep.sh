#!/usr/bin/env bash
# The launcher's removal of test homes older than a day (cmake/isolated-test) removes what a
# test killed at its time-out left, and never the home of a test that still runs: a clock put
# forward by more than a day while the tests run makes every running home look that old.
# The test's own descriptors are its own: the launcher's lock is not passed on.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
launcher="$root/cmake/isolated-test"
work=$(mktemp -d "${TMPDIR:-/tmp}/isolated-sweep.XXXXXX")
trap 'rm -rf "$work"' EXIT
homes="$work/homes"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Waits up to a minute for the file to exist.
wait_file() {
  for _ in $(seq 600); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}

# A long test: writes its home and its open descriptors, then waits for the go file and checks
# that its home is still there.
"$launcher" "$homes" bash -c '
  echo "$HOME" >"$1/running-home"
  ls /proc/$$/fd >"$1/running-fds"
  echo kept >"$TMPDIR/file"
  for _ in $(seq 600); do [ -e "$1/go" ] && break; sleep 0.1; done
  [ "$(cat "$TMPDIR/file" 2>/dev/null)" = kept ]' _ "$work" &
running=$!
wait_file "$work/running-home" || { fail "the long test never started"; exit 1; }
running_home=$(dirname "$(cat "$work/running-home")")
# A home that a killed test left, as the launcher makes it.
mkdir -p "$homes/test.left1/tmp"

# The clock goes forward two days: both homes look two days old. The next test's launcher
# sweeps.
touch -d "2 days ago" "$running_home" "$homes/test.left1"
"$launcher" "$homes" true || fail "the second test failed"
[ -d "$running_home" ] || fail "the running test's home was removed"
[ ! -e "$homes/test.left1" ] || fail "the home a killed test left was kept"
touch "$work/go"
wait "$running" || fail "the running test lost its files"
[ ! -e "$running_home" ] || fail "the running test's home was not removed at its end"
# The running test held what this script holds (and its own listing's descriptor): nothing of
# the launcher's.
bash -c 'ls /proc/$$/fd; :' >"$work/own-fds"
cmp -s "$work/own-fds" "$work/running-fds" ||
  fail "the test was given descriptors of the launcher's: $(tr '\n' ' ' <"$work/running-fds"), not $(tr '\n' ' ' <"$work/own-fds")"

[ $failures -eq 0 ] || exit 1
echo "PASS"
