#!/usr/bin/env bash
# A legacy networking session between two batch-mode runs of the real player on localhost: the
# first starts a server with a password and buffers a call for later players, a client with the
# wrong password is refused, a client with the right one connects, receives the buffered call,
# the server's remote call (a text and a number) on the sample object's network view and the
# state that view sends (a number, a text and a flag through the script's bit stream), allocates
# a view ID from the batches the server gave it, then disconnects; the server sees the player
# come and go.
source "$(dirname "$0")/sample_run_common.sh"
fail() {
  echo "FAIL: $*"
  for f in server client refused; do [ -f "$work/$f.txt" ] && { echo "--- $f"; grep -i "network\|error" "$work/$f.txt" | head -40; }; done
  exit 1
}
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')


ZELVA_SAMPLE_NETWORK="server:$port:secret" "$work/zelva_runner" -batchmode -nolog >"$work/server.txt" 2>&1 &
server=$!
trap 'kill -KILL "$server" "${client:-}" 2>/dev/null; cleanup' EXIT
wait_for "$work/server.txt" "SampleNetwork: server initialized" || fail "the server did not start"

ZELVA_SAMPLE_NETWORK="client:$port:wrong" "$work/zelva_runner" -batchmode -nolog >"$work/refused.txt" 2>&1 &
client=$!
wait_for "$work/refused.txt" "SampleNetwork: failed to connect" || fail "the wrong password was not refused"
stop "$client" || fail "the refused client did not end"

ZELVA_SAMPLE_NETWORK="client:$port:secret" "$work/zelva_runner" -batchmode -nolog >"$work/client.txt" 2>&1 &
client=$!
wait_for "$work/client.txt" "SampleNetwork: disconnected" || fail "the client did not finish its session"
wait_for "$work/server.txt" "SampleNetwork: player 1 disconnected" || fail "the server did not see the player leave"
stop "$client" || fail "the client did not end"
stop "$server" || fail "the server did not end"

grep -q "SampleNetwork: InitializeServer NoError" "$work/server.txt" || fail "InitializeServer did not succeed"
grep -q "SampleNetwork: failed to connect InvalidPassword" "$work/refused.txt" || fail "no InvalidPassword"
grep -q "SampleNetwork: player 1 connected, players 1" "$work/server.txt" || fail "no connected player on the server"
grep -q "SampleNetwork: connected to server, peer Client player 1 players 1" "$work/client.txt" || fail "no connection on the client"
grep -q "SampleNetwork: RPC SampleHello hello 42 from 0" "$work/client.txt" || fail "the remote call did not arrive"
grep -q "SampleNetwork: RPC SampleBuffered early on Client" "$work/client.txt" || fail "the buffered call did not reach the later client"
grep -q "SampleNetwork: RPC SampleBuffered" "$work/server.txt" && fail "the buffered call for the others ran on the server"
grep -q "SampleNetwork: allocated True mine True owner 1" "$work/client.txt" || fail "no view ID from the server's batches"
grep -q "SampleNetwork: state 7 state text True reading True" "$work/client.txt" || fail "the view's state did not reach the client"
grep -q "SampleNetwork: disconnected Disconnected" "$work/client.txt" || fail "no disconnection on the client"
grep -h "^SampleNetwork: " "$work/server.txt" "$work/refused.txt" "$work/client.txt"
echo "PASS"
