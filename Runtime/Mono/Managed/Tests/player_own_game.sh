#!/usr/bin/env bash
# One of our own game scripts, as a game's developer runs it: compiled with mcs against the
# engine assembly of a copy of the sample's data folder, then run unchanged in the real player.
# The script prints "<TAG> OK <check>" or "<TAG> DIFF <check>: ..." per check and last
# "<TAG> END <ok> <diff>"; a run passes when every player's END line shows checks and no
# difference, each player ends by itself with exit code 0 and no exception reached the log.
#
# Arguments: player, the sample's data folder, mcs, the script, the tag, the mode ("batch" or
# "windowed", SDL's offscreen driver) and the set-up:
#   plain  one player;
#   web    one player beside the loopback web test server (its URL in ZELVA_GAME_SERVER), whose
#          site folder holds scores.txt;
#   duel   two players on 127.0.0.1 and a free UDP port (ZELVA_GAME_PORT): the first started
#          with ZELVA_GAME_ROLE=server, the second, once the first prints "<TAG> listening",
#          with ZELVA_GAME_ROLE=client.
fail() {
  echo "FAIL: $*"
  for f in "$work"/out*.txt; do [ -f "$f" ] && { echo "--- $(basename "$f")"; tail -40 "$f"; }; done
  exit 1
}
mcs=$3 script=$4 tag=$5 mode=$6 setup=$7
source "$(dirname "$0")/game_script_common.sh"
export HOME="$work/home" ZELVA_AUDIO_OUTPUT=none
mkdir -p "$HOME"
compile_game_script "$mcs" "$script"

case "$mode" in
  batch) arguments=(-batchmode -nolog) ;;
  windowed)
    export SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1
    arguments=(-no-dialogs -nolog) ;;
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
