# Checks of the arguments and settings that the root scripts and the Tools/ scripts take,
# sourced by each of them (after setting `script` to the name it reports under). A bad one ends
# the script with one line on standard error that says what is wrong and what is accepted, and
# exit code 2, before anything is installed, built or written.

script_refuse() {
  echo "$script: $*" >&2
  exit 2
}

# script_whole_number NAME VALUE [MIN]: VALUE is a whole number of at least MIN (default 1).
script_whole_number() {
  local name=$1 value=$2 min=${3:-1}
  if ! [[ $value =~ ^[0-9]+$ ]] || [ "${#value}" -gt 9 ] || [ "$((10#$value))" -lt "$min" ]; then
    script_refuse "$name must be a whole number of at least $min, not '$value'"
  fi
}

# script_jobs: sets `jobs` to the compile jobs: JOBS when set (a whole number of at least 1),
# else the machine's cores.
script_jobs() {
  if [ -n "${JOBS+set}" ]; then
    script_whole_number JOBS "$JOBS"
    jobs=$((10#$JOBS))
  else
    jobs=$(nproc)
  fi
}
