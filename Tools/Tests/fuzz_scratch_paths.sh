#!/usr/bin/env bash
# The fuzz targets write only into their scratch folder (ZelvaFuzzScratchFolder, under the
# TMPDIR Tools/fuzz gives each target, removed at exit): no source names /tmp or a file of its
# own process id, none makes a temporary folder of its own, and each source that writes a file
# takes the scratch folder. Tools/fuzz checks at run time that each target's TMPDIR is empty
# again when it ends.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
sources=$(ls Fuzz/engine/*.cpp Fuzz/plugin/*.cpp Fuzz/engine/*.h Fuzz/plugin/*.h 2>/dev/null)
[ -n "$sources" ] || { echo "FAIL: no fuzz sources under $root/Fuzz"; exit 1; }
for f in $sources; do
  grep -n '"/tmp\|getpid()\|mkdtemp(\|mkstemp(\|tmpnam(\|tmpfile(' "$f" | while IFS= read -r line; do
    echo "FAIL: $f:$line: a fuzz target writes only into ZelvaFuzzScratchFolder()"
  done | grep . && failures=$((failures + 1))
  if grep -q 'fopen([^)]*"[wa]b\?"\|WriteBytesToFile(\|mkdir(\|ofstream' "$f" &&
    ! grep -q 'ZelvaFuzzScratchFolder()' "$f"; then
    fail "$f writes a file but not into ZelvaFuzzScratchFolder()"
  fi
done
[ $failures -eq 0 ] || exit 1
echo "fuzz targets write into their scratch folder: ok ($(wc -w <<<"$sources") sources)"
