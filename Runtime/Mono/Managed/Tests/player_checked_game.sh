#!/usr/bin/env bash
# A self-checking game script, as a game's developer runs it: compiled with mcs against the
# engine assembly alone into a copy of a data folder, then run unchanged in the real player
# until the script quits. The script prints "<TAG> OK <check>" or "<TAG> DIFF <check>: ..." for
# each check and last "<TAG> END <ok> <diff>"; a run passes when every player's END line shows
# at least one check and no difference, each player ends by itself with exit code 0 and no
# exception reached its log.
#
# Arguments: player, the sample's data folder, sample builder, engine assembly, runtime layer,
# mcs, the script (a path; a bare file name is looked up in the games folder written from
# outside: the folder ZELVA_SHARED_GAMES names, else ../shared/games beside the source tree, and
# the test is skipped with exit code 77, saying where it looked, when that has no such file),
# the tag, the mode ("batch" or "windowed", SDL's offscreen driver, on the OpenGL core device;
# "windowed-gles" on an OpenGL ES 3.0 one, "windowed-opengl" on the legacy OpenGL device), the
# data folder ("sample": a copy of the sample's; else builder
# options separated by commas, the folder then built with the script's assembly as the game
# assembly and without script field values) and, optional, the set-up:
#   plain  one player (the default);
#   web    one player beside the loopback web test server (its URL in ZELVA_GAME_SERVER), whose
#          site folder holds scores.txt;
#   duel   two players on 127.0.0.1 and a free UDP port (ZELVA_GAME_PORT): the first started
#          with ZELVA_GAME_ROLE=server, the second, once the first prints "<TAG> listening",
#          with ZELVA_GAME_ROLE=client.
# The source tree's root is the fourth folder above this script.
fail() {
  echo "FAIL: $*"
  for f in "${work:-/nonexistent}"/out*.txt; do [ -f "$f" ] && { echo "--- $(basename "$f")"; tail -60 "$f"; }; done
  exit 1
}
# A wrong use (too few arguments, a mode or set-up it does not know) is refused with one line on
# standard error and exit code 2 before anything is compiled or run, as every script of the tree.
refuse() {
  echo "player_checked_game.sh: $*" >&2
  exit 2
}
[ $# -ge 10 ] && [ $# -le 11 ] ||
  refuse "takes 10 or 11 arguments (player, sample data, builder, engine, runtime layer, mcs, script, tag, mode, folder [, set-up]), not $#"
runner=$1 sample_data=$2 builder=$3 engine=$4 monolib=$5 mcs=$6 script=$7 tag=$8 mode=$9 folder=${10}
setup=${11:-plain}
case "$mode" in
  batch | windowed | windowed-gles | windowed-opengl) ;;
  *) refuse "the mode is batch, windowed, windowed-gles or windowed-opengl, not '$mode'" ;;
esac
case "$setup" in
  plain | web | duel) ;;
  *) refuse "the set-up is plain, web or duel, not '$setup'" ;;
esac

if [[ "$script" != */* ]]; then
  source_root=$(cd "$(dirname "$0")/../../../.." && pwd)
  if [ -n "${ZELVA_SHARED_GAMES:-}" ]; then
    games=$ZELVA_SHARED_GAMES
    where="ZELVA_SHARED_GAMES"
  else
    games=$(cd "$source_root/.." && pwd)/shared/games
    where="the games folder beside the source tree; ZELVA_SHARED_GAMES names another"
  fi
  [ -f "$games/$script" ] || { echo "SKIP: $script is not in $games ($where)"; exit 77; }
  script=$games/$script
fi
[ -f "$script" ] || fail "no script $script"

source "$(dirname "$0")/../../../WindowsPlayer/Tests/sample_run_common.sh" "$runner" "$builder" "$engine" "$monolib"
export XDG_DATA_HOME="$work/data" HOME="$work/home" ZELVA_AUDIO_OUTPUT=none
mkdir -p "$HOME"
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"

compile() {
  "$mcs" -nologo -target:library -out:"$2" -r:"$1" "$script" >"$work/mcs.txt" 2>&1 ||
    { cat "$work/mcs.txt"; fail "$(basename "$script") does not compile against the engine assembly"; }
}
if [ "$folder" = sample ]; then
  # A copy keeps the data folder's links to the system's class libraries and configuration.
  cp -a "$sample_data" "$data"
  compile "$data/Managed/ZelvaEngine.dll" "$data/Managed/Assembly-CSharp.dll"
else
  mkdir -p "$work/game"
  compile "$engine" "$work/game/Assembly-CSharp.dll"
  IFS=, read -r -a options <<<"$folder"
  "$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" \
    --game-assembly "$work/game/Assembly-CSharp.dll" --no-script-fields "${options[@]}" >"$work/builder.txt" 2>&1 ||
    { cat "$work/builder.txt"; fail "the builder failed"; }
fi

case "$mode" in
  batch) arguments=(-batchmode -nolog) ;;
  windowed | windowed-gles | windowed-opengl)
    export SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1
    arguments=(-no-dialogs -nolog)
    case "$mode" in
      windowed-gles) arguments+=(-force-gles30) ;;
      windowed-opengl) arguments+=(-force-opengl) ;;
    esac ;;
  *) fail "unknown mode $mode" ;;
esac

# Checks one player's output file: its END line, its exit code (second argument).
check_run() {
  local out=$1 code=$2 end good differences
  grep -E "^$tag (OK|DIFF|END) " "$out"
  end=$(grep -E "^$tag END [0-9]+ [0-9]+$" "$out" | tail -1)
  [ -n "$end" ] || fail "no \"$tag END\" line in $(basename "$out") (exit code $code)"
  read -r _ _ good differences <<<"$end"
  [ "$differences" -eq 0 ] || fail "$differences difference(s) in $(basename "$out")"
  [ "$good" -gt 0 ] || fail "no check ran in $(basename "$out")"
  [ "$code" -eq 0 ] || fail "exit code $code in $(basename "$out"), expected 0 (124: still running after 60 s)"
  ! grep -E "^[A-Za-z.]*Exception: " "$out" || fail "an exception reached the log of $(basename "$out")"
  echo "PASS: $end"
}

free_udp_port() {
  python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

case "$setup" in
  plain)
    (cd "$work" && timeout -s TERM 60 ./zelva_runner "${arguments[@]}" >"$work/out.txt" 2>&1)
    check_run "$work/out.txt" $?
    ;;
  web)
    mkdir -p "$work/site"
    printf 'Ann 900\nBob 750\nCid 600\n' >"$work/site/scores.txt"
    python3 "$(dirname "$0")/../../../Web/Tests/Scripts/web_test_server.py" "$work/site" >"$work/port.txt" 2>"$work/server.txt" &
    server=$!
    trap 'kill "$server" 2>/dev/null; cleanup' EXIT
    for _ in $(seq 200); do
      [ -s "$work/port.txt" ] && break
      sleep 0.05
    done
    port=$(head -1 "$work/port.txt")
    [ -n "$port" ] || fail "the web test server did not start"
    export ZELVA_GAME_SERVER="http://127.0.0.1:$port"
    (cd "$work" && timeout -s TERM 60 ./zelva_runner "${arguments[@]}" >"$work/out.txt" 2>&1)
    check_run "$work/out.txt" $?
    ;;
  duel)
    export ZELVA_GAME_PORT
    ZELVA_GAME_PORT=$(free_udp_port)
    (cd "$work" && ZELVA_GAME_ROLE=server exec timeout -s TERM 60 ./zelva_runner "${arguments[@]}" >"$work/out-server.txt" 2>&1) &
    server=$!
    trap 'kill "$server" 2>/dev/null; cleanup' EXIT
    wait_for "$work/out-server.txt" "^$tag listening" || fail "the server did not open its host"
    (cd "$work" && ZELVA_GAME_ROLE=client timeout -s TERM 60 ./zelva_runner "${arguments[@]}" >"$work/out-client.txt" 2>&1)
    client_code=$?
    wait "$server"
    server_code=$?
    check_run "$work/out-server.txt" $server_code
    check_run "$work/out-client.txt" $client_code
    ;;
  *) fail "unknown set-up $setup" ;;
esac
