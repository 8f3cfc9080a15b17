# Set-up of the black-box runs of a game script (sourced): the first two arguments (player,
# the sample's data folder beside the built player), a scratch copy of the player and its data
# folder (removed at exit, with a player still running), and the shared run helper of the
# sample runs. The caller defines `fail`.
set -u
runner=$1
sample_data=$2
source "$(dirname "${BASH_SOURCE[0]}")/../../../WindowsPlayer/Tests/sample_run_common.sh" "$runner" "" "" ""
# Application.persistentDataPath lies under the scratch folder too.
export XDG_DATA_HOME="$work/data"
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
# A copy keeps the data folder's links to the system's class libraries and configuration.
cp -a "$sample_data" "$data"

# Compiles the C# files with mcs (first argument) into the copy's Managed/Assembly-CSharp.dll
# against the data folder's engine assembly, as a game's developer does.
compile_game_script() {
  local mcs=$1
  shift
  "$mcs" -nologo -target:library -out:"$data/Managed/Assembly-CSharp.dll" \
    -r:"$data/Managed/ZelvaEngine.dll" "$@" >"$work/mcs.txt" 2>&1 || { cat "$work/mcs.txt"; fail "the game script does not compile"; }
}
