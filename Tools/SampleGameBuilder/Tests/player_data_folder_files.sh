#!/usr/bin/env bash
# A data folder holds only files of its own. The builder removes the links an older builder made
# (to the system's class libraries and runtime configuration), writes the configuration into the
# folder, and a write into the folder's configuration then leaves the system's as it was (here a
# copy of it in a temporary root, which the old links pointed to). The player plays the folder
# with the runtime package's class libraries, and with the copies --copy-class-libraries makes
# where the package's folder is hidden; with neither it names what is missing and where it looked,
# exit code 1. The game's own tags and layers (--tag, --layer) are stored; bad ones are refused
# with one line and exit code 2 before anything is written.
#   player_data_folder_files.sh RUNNER BUILDER ENGINE_DLL MONO_RUNTIME MCS
source "$(dirname "$0")/../../../Runtime/WindowsPlayer/Tests/sample_run_common.sh"
mcs=$5
fail() { echo "FAIL: $*"; exit 1; }
cat >"$work/MyGame.cs" <<'CS'
using ZelvaEngine;
public class SamplePlayer : MonoBehaviour
{
    int frames;
    void Start()
    {
        var enemy = new GameObject("Enemy One");
        enemy.tag = "Enemy";
        enemy.layer = LayerMask.NameToLayer("Enemies");
        Debug.Log("MyGame: tag " + enemy.tag + ", found " + (GameObject.FindWithTag("Enemy") == enemy) +
                  ", layer " + enemy.layer + " " + LayerMask.LayerToName(enemy.layer) + ", boss tag " +
                  (GameObject.FindWithTag("Boss") == null ? "free" : "used"));
    }
    void Update() { if (++frames == 3) Application.Quit(); }
}
CS
"$mcs" -nologo -target:library -r:"$engine" -out:"$work/Assembly-CSharp.dll" "$work/MyGame.cs" ||
  fail "the script does not compile"
build() {
  "$builder" "$work/game/zelva_runner_Data" --plain-scene --engine-assembly "$engine" --mono-runtime "$monolib" \
    --game-assembly "$work/Assembly-CSharp.dll" --with-player --tag Enemy --tag Boss --layer 8=Enemies "$@" \
    >"$work/builder.txt" 2>&1 || { cat "$work/builder.txt"; fail "the builder failed ($*)"; }
}
data="$work/game/zelva_runner_Data"
digest() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum); }

# A folder as older builders left it: its class libraries and configuration were links, here
# to a copy of the system's folders in a temporary root.
root="$work/root"
mkdir -p "$root/etc" "$root/lib/mono/4.5" "$data/Managed" "$data/Mono/etc"
cp -r /etc/mono "$root/etc/mono" 2>/dev/null || { mkdir -p "$root/etc/mono" && echo '<configuration/>' >"$root/etc/mono/config"; }
echo "class library" >"$root/lib/mono/4.5/Kept.dll"
ln -s "$root/lib/mono" "$data/Managed/mono"
ln -s "$root/etc/mono" "$data/Mono/etc/mono"
before=$(digest "$root")
build
links=$(find "$work/game" -type l)
[ -z "$links" ] || fail "the builder left links in the folder: $links"
[ -f "$data/Mono/etc/mono/config" ] || fail "no runtime configuration in the folder"
grep -q '<dllmap dll="libc"' "$data/Mono/etc/mono/config" || fail "the folder's configuration maps no native library"
echo "<!-- the game's own map -->" >>"$data/Mono/etc/mono/config"
[ "$(digest "$root")" = "$before" ] || fail "writing the folder's configuration changed the system's"

play() { (cd "$work/game" && ZELVA_AUDIO_OUTPUT=none timeout -s TERM 60 "$@" >"$work/out.txt" 2>&1); }
check_played() {
  local name=$1 owner=$2 rc=$3
  [ "$rc" -eq 0 ] || fail "$name: exit code $rc, expected 0: $(cat "$work/out.txt")"
  grep -qx "MyGame: tag Enemy, found True, layer 8 Enemies, boss tag free" "$work/out.txt" ||
    fail "$name: the game's tags and layers were not there: $(grep -E "MyGame|Tag|rror" "$work/out.txt")"
  grep -qF "Mono class libraries: '$owner" "$work/out.txt" ||
    fail "$name: the class libraries are not $owner: $(grep "Mono class libraries" "$work/out.txt")"
  [ "$(grep -c "^Mono class libraries: " "$work/out.txt")" = 1 ] || fail "$name: not one line naming the class libraries"
}
play ./zelva_runner -batchmode -nolog; rc=$?
check_played "no class libraries in the folder" "/usr/lib/mono/4.5' (the runtime package's)" $rc

# The package's folder hidden in a mount namespace of this test's own (skipped where none can be
# made: an ordinary user without user namespaces).
hidden() {
  mkdir -p "$work/empty"
  for flags in -m -rm; do
    if unshare $flags true 2>/dev/null; then
      unshare $flags sh -c 'mount --bind "$1" /usr/lib/mono && shift && exec timeout -s TERM 60 "$@"' sh \
        "$work/empty" "$@"
      return
    fi
  done
  return 77
}
play_hidden() { (cd "$work/game" && ZELVA_AUDIO_OUTPUT=none hidden "$@" >"$work/out.txt" 2>&1); }
if unshare -m true 2>/dev/null || unshare -rm true 2>/dev/null; then
  build --copy-class-libraries
  [ -f "$data/Managed/mono/4.5/mscorlib.dll" ] || fail "--copy-class-libraries copied no mscorlib.dll"
  [ -z "$(find "$work/game" -type l)" ] || fail "--copy-class-libraries left links"
  play_hidden ./zelva_runner -batchmode -nolog; rc=$?
  check_played "copied class libraries, the package hidden" "$data/Managed/mono/4.5' (the data folder's)" $rc
  # Written again without the option, the copies go; the package still hidden.
  build
  [ ! -e "$data/Managed/mono" ] || fail "the copies of an earlier run stayed"
  play_hidden ./zelva_runner -batchmode -nolog; rc=$?
  [ $rc -eq 1 ] || fail "no class libraries anywhere: exit code $rc, expected 1: $(cat "$work/out.txt")"
  grep -qF "The managed runtime's class libraries are missing: mscorlib.dll is in none of '/usr/lib/mono/4.5', '$data/Managed/mono/4.5'" "$work/out.txt" ||
    fail "no class libraries anywhere: the line naming what is missing: $(cat "$work/out.txt")"
  grep -q "Begin MonoManager" "$work/out.txt" && fail "no class libraries anywhere: the start went on"
else
  echo "SKIP: no mount namespace can be made here: the runs with the package's folder hidden"
fi

# Bad tags and layers: one line naming what is wrong, exit code 2, no folder written.
long=$(printf 'x%.0s' $(seq 1024))
bad_cases=(
  "empty tag|the value is empty|--tag|<empty>"
  "tag of 1024 bytes|name of 1024 bytes is longer than 255|--tag|$long"
  "tag with a line break|holds a line break|--tag|$(printf 'Two\nLines')"
  "tag given twice|\"Enemy\" is given twice|--tag|Enemy|--tag|Enemy"
  "built-in tag|\"Player\" is given twice or is a built-in tag|--tag|Player"
  "layer below 8|layer 7 is outside 8-31|--layer|7=Mine"
  "layer above 31|layer 32 is outside 8-31|--layer|32=Mine"
  "layer not a number|given as N=NAME|--layer|eight=Mine"
  "layer named twice|layer 9 is named twice|--layer|9=A|--layer|9=B"
  "layer name twice|\"A\" is given twice|--layer|9=A|--layer|10=A"
  "layer without a name|a layer name is empty|--layer|9="
)
for row in "${bad_cases[@]}"; do
  what=${row%%|*}; row=${row#*|}; expected=${row%%|*}; row=${row#*|}
  IFS='|' read -r -d '' -a argv < <(printf '%s' "$row")
  # "<empty>" stands for an empty argument.
  for i in "${!argv[@]}"; do [ "${argv[$i]}" = "<empty>" ] && argv[$i]=""; done
  folder="$work/bad_Data"
  "$builder" "$folder" --plain-scene --no-runtime "${argv[@]}" >"$work/usage.txt" 2>&1
  code=$?
  [ $code -eq 2 ] || fail "$what: exit code $code, expected 2: $(cat "$work/usage.txt")"
  [ "$(wc -l <"$work/usage.txt")" -eq 1 ] || fail "$what: not one line: $(head -3 "$work/usage.txt")"
  grep -qF -- "$expected" "$work/usage.txt" || fail "$what: expected '$expected', got: $(cat "$work/usage.txt")"
  [ ! -e "$folder" ] || fail "$what: a folder was written"
done
echo "PASS: data folder files"
