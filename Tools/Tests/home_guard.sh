#!/usr/bin/env bash
# The home check of the tests judges only the tests: a test that writes what the player keeps in
# the caller's home (by a path of its own making, past the HOME and XDG folders its launcher
# gives it) fails, with what it wrote, and the caller's folders stay as they were; a program that
# writes the caller's home beside a running test (a player the caller runs meanwhile) is not
# counted; a test that writes only its own home passes, and a test's exit code is kept.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
launcher="$root/cmake/isolated-test"
work=$(mktemp -d "${TMPDIR:-/tmp}/home-guard.XXXXXX")
trap 'rm -rf "$work"' EXIT
if ! "$launcher" --guards-home; then
  echo "SKIP: no mount namespace can be made here: ./test.sh compares the home before and after instead"
  exit 0
fi
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
caller="$work/caller"
export HOME="$caller"
unset XDG_CONFIG_HOME XDG_DATA_HOME
mkdir -p "$caller/.config" "$caller/.local/share"
record() { "$root/Tools/home-record"; }
prefs="$caller/.config/zelva-registry/HKEY_CURRENT_USER/Software/Zelva Samples/Zelva Sample"

# Tests that leak: each writes one of the things the record holds, by its absolute path.
while IFS='|' read -r name place; do
  before=$(record)
  "$launcher" "$work/roots" bash -c 'mkdir -p "$(dirname "$1")" && echo leaked >"$1"' _ "$place" 2>"$work/err.txt"
  rc=$?
  [ $rc -ne 0 ] || fail "$name: the leaking test passed"
  grep -q "the test wrote what the player keeps in the caller's home" "$work/err.txt" || fail "$name: no report: $(cat "$work/err.txt")"
  grep -qF "$place f" "$work/err.txt" || fail "$name: the report does not name $place: $(cat "$work/err.txt")"
  [ "$(record)" = "$before" ] || fail "$name: the caller's home changed"
done <<EOF2
a preference|$prefs/.values
a company's persistent data|$caller/.local/share/Zelva Samples/Zelva Sample/save.dat
the settings tests' company|$caller/.local/share/Zelva Test/x
the download cache|$caller/.local/share/Zelva/Caches/entry
EOF2

# A test that writes its own home passes; its exit code is kept.
"$launcher" "$work/roots" bash -c 'mkdir -p "$XDG_CONFIG_HOME/zelva-registry/k" && echo v >"$XDG_CONFIG_HOME/zelva-registry/k/.values"' ||
  fail "a test writing its own home failed"
"$launcher" "$work/roots" bash -c 'exit 3'
[ $? -eq 3 ] || fail "the test's exit code was not kept"

# A player beside a running test: the test waits until the other program has written the
# caller's preferences, then passes. Neither fails it, and the caller keeps what was written.
mkfifo "$work/started" "$work/go"
"$launcher" "$work/roots" bash -c 'echo started >"$1"; read -r _ <"$2"' _ "$work/started" "$work/go" 2>"$work/err.txt" &
test_pid=$!
exec 3<>"$work/started"
if read -r -t 60 -u 3 _; then
  mkdir -p "$prefs" && echo "run count 7" >"$prefs/.values"
  echo go >"$work/go"
  wait $test_pid
  rc=$?
  [ $rc -eq 0 ] || fail "a player writing beside the test failed it ($rc): $(cat "$work/err.txt")"
  grep -q "run count 7" "$prefs/.values" 2>/dev/null || fail "the beside player's preference is not in the caller's home"
else
  kill $test_pid 2>/dev/null
  fail "the waiting test did not start"
fi
exec 3<&-

# Run by an ordinary user the guard takes a user namespace that keeps the user as it is: the
# leak is caught the same way, and the test runs as that user (here "nobody", when the suite
# runs as root and setpriv can switch to it).
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null &&
  setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
  other=$(mktemp -d /tmp/zelva-home-guard.XXXXXX)
  chmod 755 "$other"
  mkdir -p "$other/caller/.config" "$other/caller/.local/share" "$other/roots"
  chown -R 65534:65534 "$other/caller" "$other/roots"
  as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$other/caller" "$@"; }
  if as_nobody "$launcher" --guards-home; then
    leak="$other/caller/.config/zelva-registry/HKEY_CURRENT_USER/Software/Zelva Samples/Zelva Sample/.values"
    as_nobody "$launcher" "$other/roots" bash -c 'mkdir -p "$(dirname "$1")" && echo leaked >"$1"' _ "$leak" \
      2>"$work/err.txt"
    [ $? -ne 0 ] || fail "an ordinary user's leaking test passed"
    grep -qF "$leak f" "$work/err.txt" || fail "an ordinary user's leak is not named: $(cat "$work/err.txt")"
    [ ! -e "$leak" ] || fail "an ordinary user's leak reached the caller's home"
    user=$(as_nobody "$launcher" "$other/roots" id -u)
    [ "$user" = 65534 ] || fail "the guarded test ran as user $user, not as the user who started it"
  else
    echo "SKIP: no user namespace for an ordinary user here"
  fi
  rm -rf "$other"
fi
[ $failures -eq 0 ] || exit 1
echo "PASS: the home check counts the tests' writes only"
