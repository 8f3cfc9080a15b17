#!/usr/bin/env bash
# Tools/home-record, the record ./test.sh compares before and after the tests, on a home of its
# own: what other programs write beside the compared folders (in the data folder, in the
# configuration folder, a folder whose name only starts like a compared one) leaves the record
# as it was; what the player writes (a preference in the registry, a company's persistent data,
# the download cache) changes it, with either home layout (the default folders and XDG ones).
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/home-record.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
record() { "$root/Tools/home-record"; }

for layout in default xdg; do
  export HOME="$work/$layout/home"
  mkdir -p "$HOME"
  if [ $layout = xdg ]; then
    export XDG_CONFIG_HOME="$work/$layout/config" XDG_DATA_HOME="$work/$layout/data"
  else
    unset XDG_CONFIG_HOME XDG_DATA_HOME
  fi
  config=${XDG_CONFIG_HOME:-$HOME/.config}
  data=${XDG_DATA_HOME:-$HOME/.local/share}
  prefs="$config/zelva-registry/HKEY_CURRENT_USER/Software/Zelva Samples/Zelva Sample"
  mkdir -p "$prefs" "$data/Zelva Samples/Zelva Sample"
  printf 'run count 1\n' >"$prefs/.values"
  before=$(record) || fail "$layout: home-record failed"
  grep -qF "$prefs/.values" <<<"$before" || fail "$layout: the registry's values are not in the record"

  # Other programs, beside the compared folders.
  mkdir -p "$data/OtherEditor" "$data/Zelva Samples Extra" "$config/other-tool"
  echo state >"$data/OtherEditor/state.json"
  echo x >"$data/Zelva Samples Extra/file"
  echo y >"$config/other-tool/settings"
  echo z >"$config/zelva-registry-backup"
  [ "$(record)" = "$before" ] || fail "$layout: other programs' files changed the record"

  # What a player writes: each change alone differs from the record before it.
  while IFS='|' read -r name command; do
    snapshot=$(record)
    (cd "$work" && eval "$command")
    [ "$(record)" != "$snapshot" ] || fail "$layout: $name left the record as it was"
  done <<EOF2
a preference's value changed|printf 'run count 2\n' >"$prefs/.values"
a new registry key|mkdir -p "$config/zelva-registry/HKEY_CURRENT_USER/Software/Zelva Samples/Other"
a company's persistent data|echo save >"$data/Zelva Samples/Zelva Sample/slot1"
the settings tests' company|mkdir -p "$data/Zelva Test"
the download cache|mkdir -p "$data/Zelva/Caches" && echo c >"$data/Zelva/Caches/entry"
EOF2
done
[ $failures -eq 0 ] || exit 1
echo "PASS: home-record ignores other programs' files and records the player's"
