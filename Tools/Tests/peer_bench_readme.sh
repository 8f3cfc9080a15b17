#!/usr/bin/env bash
# Every workload Tools/peer-bench runs is named in the README: the names are those its refusal
# of an unknown workload lists (it stops there, before building or installing anything).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
refusal=$("$root/Tools/peer-bench" --only zelva-no-such-workload 2>&1)
names=$(sed -n 's/.*no workload zelva-no-such-workload; there are \(.*\), and the groups .*/\1/p' <<<"$refusal" | tr -d ',')
[ -n "$names" ] || { echo "FAIL: Tools/peer-bench listed no workloads: $refusal"; exit 1; }
missing=()
for name in $names; do
  grep -q -w -- "$name" "$root/README.md" || missing+=("$name")
done
[ ${#missing[@]} -eq 0 ] || { echo "FAIL: the README does not name the workloads ${missing[*]} of Tools/peer-bench"; exit 1; }
echo "every workload of Tools/peer-bench is in the README: ok ($(wc -w <<<"$names") workloads)"
