#!/usr/bin/env bash
# The player opens libcurl (downloads) and libtheora (movies) by name when a game first uses
# them: neither may be among the libraries the dynamic loader maps at its start, where each
# costs start-up time (with libcurl's own dependencies, several milliseconds).
#   player_needed_libraries.sh <zelva_runner>
set -u
runner=$1
needed=$(readelf -d "$runner" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p') || { echo "FAIL: readelf failed"; exit 1; }
[ -n "$needed" ] || { echo "FAIL: no NEEDED entries read from $runner"; exit 1; }
status=0
for library in libcurl libtheora; do
  if grep -q "^$library\." <<<"$needed"; then
    echo "FAIL: $runner links $(grep "^$library\." <<<"$needed" | tr '\n' ' ')"
    status=1
  fi
done
[ $status -eq 0 ] && echo "ok: neither libcurl nor libtheora is linked"
exit $status
