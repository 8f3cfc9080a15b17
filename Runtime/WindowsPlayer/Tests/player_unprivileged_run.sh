#!/usr/bin/env bash
# The shipped player speaks to its user: run by an ordinary user (this one when it is not root,
# else "nobody" through setpriv, or a user namespace of its own through unshare; skipped where
# none is possible) the sample logs no warning, in particular none about thread priorities the
# user's limits refuse, and every "(Filename: ...)" line names a file relative to the project.
# A player built as it ships ("shipped") holds no absolute path of the source folder it was
# built from; a sanitizer build's instrumentation keeps the compiler's paths, so there the
# binary is not searched.
#   player_unprivileged_run.sh RUNNER DATA_FOLDER SOURCE_FOLDER [shipped|sanitized]
set -u
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
runner=$1
data=$2
source_folder=$3
build=${4:-shipped}
fail() { echo "FAIL: $*"; exit 1; }
# Under /tmp, not the test's own TMPDIR: the folders above that one are its launcher's, which
# another user cannot enter.
work=$(mktemp -d /tmp/zelva-unprivileged.XXXXXX)
trap 'rm -rf "$work"' EXIT

found=0
[ "$build" = sanitized ] || found=$(grep -a -o -F "$source_folder/" "$runner" | wc -l)
[ "$found" -eq 0 ] || fail "the player holds $found absolute paths of $source_folder, e.g. $(strings "$runner" | grep -F "$source_folder/" | head -3)"

# The game as another user gets it: the player and its folder, a home of its own.
game="$work/game"
mkdir -p "$game" "$work/home"
cp "$runner" "$game/zelva_runner"
cp -r "$data" "$game/zelva_runner_Data"
run_as=()
if [ "$(id -u)" -ne 0 ]; then
  run_as=()
elif command -v setpriv >/dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
  chown -R 65534:65534 "$game" "$work/home"
  chmod 755 "$work"
  run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all)
elif unshare -U true 2>/dev/null; then
  run_as=(unshare -U)
else
  echo "SKIP: no ordinary user to run the player as"
  exit 0
fi
out=$(cd "$game" && env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
  TMPDIR="$work/home" ZELVA_AUDIO_OUTPUT=none "${run_as[@]}" timeout -s TERM 60 ./zelva_runner -batchmode -nolog -myopt 2>&1)
rc=$?
[ $rc -eq 0 ] || fail "the ordinary user's run: exit code $rc: $out"
grep -q "Message loop ended after" <<<"$out" || fail "the ordinary user's run did not reach its frames: $out"
grep -q "the priority of thread" <<<"$out" && fail "the ordinary user was told about thread priorities: $(grep -A1 "the priority of thread" <<<"$out")"
warned=$(grep -iE "warning|refused" <<<"$out" | grep -v "^SampleTerrainScript: \|^SampleLightingApi: " || true)
[ -z "$warned" ] || fail "the ordinary user's run warned: $warned"
absolute=$(grep -E "^\(Filename: /" <<<"$out" || true)
[ -z "$absolute" ] || fail "the log names absolute files: $(head -3 <<<"$absolute")"
echo "PASS: unprivileged run"
