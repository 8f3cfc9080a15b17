#!/usr/bin/env bash
# Tools/failed-test-digest after a real ctest run that failed: a folder of its own whose tests
# are the GoogleTest program zelva_digest_example (FailingTableExample.cpp, failing on purpose)
# run one test each, as gtest_discover_tests runs them. The digest must keep each failure's
# whole block: for the table, what differed, both values and the trace that names the failing
# row; for the test without a trace, its own message; for a failure longer than the bound, its
# first lines and how many more there are.
# Arguments: the example program.
set -u
example=${1:?the example program}
work=$(mktemp -d "${TMPDIR:-/tmp}/failed-test-digest.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

{
  for name in PassesFirst TableRows FailsWithoutTrace LongFailure; do
    echo "add_test(DigestExample.$name \"$example\" --gtest_filter=DigestExample.$name)"
  done
} >"$work/CTestTestfile.cmake"
(cd "$work" && ctest -j 4 >"$work/ctest.txt" 2>&1) && fail "the example's ctest run passed"
"$root/Tools/failed-test-digest" "$work" >"$work/digest.txt" 2>&1 || fail "the digest exited with $?"

# The lines each failed test's part of the digest must hold, in this order.
section() { awk -v name="--- $1" '$0 == name { on = 1; next } /^--- / { on = 0 } on' "$work/digest.txt"; }
while IFS='|' read -r test expected; do
  part=$(section "DigestExample.$test")
  [ -n "$part" ] || { fail "$test: no part of its own in the digest"; continue; }
  grep -qF -- "$expected" <<<"$part" || fail "$test: the digest lacks \"$expected\""
done <<'EOF2'
TableRows|: Failure
TableRows|Expected equality of these values:
TableRows|Which is: "0,1,2,3,4,5,6,7,8,9,10,11"
TableRows|c.expected
TableRows|Which is: "0,1,2,3,4,5,6,7,8,9,10,12"
TableRows|Google Test trace:
TableRows|: the row that fails
FailsWithoutTrace|Expected: true
FailsWithoutTrace|a message of the failure's own
LongFailure|line 0 of a long message
LongFailure|line 37 of a long message
LongFailure|more lines of this failure: see the log)
EOF2
grep -qF -- "--- DigestExample.PassesFirst" "$work/digest.txt" && fail "the passing test has a part in the digest"
part=$(section DigestExample.LongFailure)
# The bound: the 200-line message is cut in its reasons (its last lines follow separately).
reasons=$(sed '/^  \.\.\. its last lines:$/q' <<<"$part")
grep -qF "line 100 of a long message" <<<"$reasons" && fail "LongFailure: the failure block was not bounded"
if [ $failures -ne 0 ]; then
  echo "--- the digest:"
  cat "$work/digest.txt"
  exit 1
fi
echo "PASS: the digest keeps each failure's block, trace included, within its bound"
