# Set-up shared by the black-box runs over a sample data folder (sourced): the arguments
# (player, sample builder, engine assembly, runtime layer), a scratch folder that is removed
# at exit together with a player still running, and preferences kept in the scratch folder.
set -u
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
runner=$1
builder=$2
engine=$3
monolib=$4
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
