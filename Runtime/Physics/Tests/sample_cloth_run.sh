#!/usr/bin/env bash
# The sample's cloth scene, black box: in a batch-mode run of the player the script of "Sample
# Cloth" sees the 25 vertices and free coefficients of its 5 x 5 sheet; one coefficient too few
# is refused with the engine's error, a stretching stiffness of 0 is refused and stored as 0, a
# solver frequency of 0 becomes 1; all particles pinned, the re-activated cloth does not start;
# freed again and faded out over half a second, the cloth disables itself after 0.5 s (within
# a frame or two). "Sample Hanging Cloth", its first row pinned by its script, is handed its
# skinned pose by its renderer in frames that draw it, and its mesh's bind pose in batch mode,
# where nothing is drawn: in both runs (the windowed one headless, on SDL's offscreen driver)
# it hangs from that row, after 1.5 s its lowest vertex between 0.3 and 1.1 below the row (the
# sheet is one unit long; it still swings), the row itself unmoved. Its script prints the
# lowest vertex every quarter second: in batch mode it has moved by the first sample and
# swings at least 0.3 below the row.
source "$(dirname "$0")/../../WindowsPlayer/Tests/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
"$builder" "$work/zelva_runner_Data" --engine-assembly "$engine" --mono-runtime "$monolib" --cloth-scene >/dev/null ||
  fail "the builder failed"
run_until_term "SampleHangingCloth: lowest" 0 "run" -batchmode -nolog
out="$work/out.txt"
grep -qxF "SampleCloth: vertices 25 normals 25 coefficients 25 max distance unlimited" "$out" || fail "no vertex line"
grep -qF "Number of coefficients must match number of vertices!" "$out" || fail "the short coefficients were not refused"
grep -qxF "value must be greater than 0" "$out" || fail "no stretching message"
grep -qxF "value must be greater than or equal to 1" "$out" || fail "no solver frequency message"
grep -qxF "SampleCloth: stretching 0 solver frequency 1 self collision False" "$out" || fail "no settings line"
grep -qxF "All cloth particles are fixed so the Cloth component is not initialized" "$out" || fail "no all-pinned message"
grep -qxF "SampleCloth: fading out, enabled True" "$out" || fail "no fading line"
faded=$(grep -F "SampleCloth: faded out after" "$out")
[[ "$faded" =~ ^SampleCloth:\ faded\ out\ after\ ([0-9]+)\ ms$ ]] || fail "unexpected fade line: $faded"
ms=${BASH_REMATCH[1]}
[ "$ms" -ge 480 ] && [ "$ms" -le 700 ] || fail "faded out after $ms ms, not 0.5 s"
grep -E "^SampleCloth: |^SampleHangingCloth: |Number of coefficients|value must be|All cloth particles" "$out"
check_hanging() { # run name
  local hanging low
  hanging=$(grep -F "SampleHangingCloth: lowest" "$out")
  [[ "$hanging" =~ ^SampleHangingCloth:\ lowest\ y\ (-?[0-9]+)\ first\ row\ y\ 0\ normals\ 25$ ]] ||
    fail "$1: unexpected hanging line: $hanging"
  low=${BASH_REMATCH[1]}
  [ "$low" -ge -1100 ] && [ "$low" -le -300 ] || fail "$1: the sheet's lowest vertex is at $low thousandths"
  echo "$1: $hanging"
}
check_hanging "batch run"
samples=$(grep -E "^SampleHangingCloth: frame [0-9]+ lowest y -?[0-9]+$" "$out" | sed -E 's/.* lowest y //')
[ "$(wc -l <<<"$samples")" -ge 4 ] || fail "batch run: too few samples of the lowest vertex: $samples"
[ "$(head -1 <<<"$samples")" -lt 0 ] || fail "batch run: the sheet had not moved at the first sample"
[ "$(sort -n <<<"$samples" | head -1)" -le -300 ] || fail "batch run: the sheet did not fall: $samples"

export SDL_VIDEODRIVER=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
run_until_term "SampleHangingCloth: lowest" 0 "windowed run" -nolog
check_hanging "windowed run"
