#!/usr/bin/env bash
# A secured legacy networking session between two batch-mode runs of the real player on
# localhost: the server switches security on before it starts; a client without security is
# refused; a secured client connects through a small UDP relay that keeps every datagram both
# ways, receives the server's remote call and the view's state and disconnects. The relay's
# capture holds none of the session's known texts (the password, the call's name and text, the
# state's text), while the session still carried them.
source "$(dirname "$0")/sample_run_common.sh"
fail() {
  echo "FAIL: $*"
  for f in server client refused relay; do [ -f "$work/$f.txt" ] && { echo "--- $f"; grep -i "network\|error\|relay" "$work/$f.txt" | head -40; }; done
  exit 1
}
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"
free_port() {
  python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}
port=$(free_port)

ZELVA_SAMPLE_NETWORK="server:$port:secret:secure" "$work/zelva_runner" -batchmode -nolog >"$work/server.txt" 2>&1 &
server=$!
trap 'kill -KILL "$server" "${client:-}" "${relay:-}" 2>/dev/null; cleanup' EXIT
wait_for "$work/server.txt" "SampleNetwork: server initialized" || fail "the server did not start"

ZELVA_SAMPLE_NETWORK="client:$port:secret" "$work/zelva_runner" -batchmode -nolog >"$work/refused.txt" 2>&1 &
client=$!
wait_for "$work/refused.txt" "SampleNetwork: failed to connect" || fail "the unsecured client was not refused"
stop "$client" || fail "the refused client did not end"

# The relay: datagrams from the client go to the server from a socket of the relay's own, the
# server's answers go back to the client; each one is appended to the capture as it passes.
python3 - "$port" "$work/capture.bin" >"$work/relay.txt" 2>&1 <<'PY' &
import select, socket, sys
server = ("127.0.0.1", int(sys.argv[1]))
front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
front.bind(("127.0.0.1", 0))
back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
back.bind(("127.0.0.1", 0))
print("relay port %d" % front.getsockname()[1], flush=True)
client = None
count = 0
with open(sys.argv[2], "ab") as capture:
    while True:
        for sock in select.select([front, back], [], [])[0]:
            data, sender = sock.recvfrom(65536)
            if sock is front:
                client = sender
                back.sendto(data, server)
            elif client is not None:
                front.sendto(data, client)
            capture.write(data)
            capture.flush()
            count += 1
            print("relay passed %d datagrams" % count, flush=True)
PY
relay=$!
wait_for "$work/relay.txt" "relay port" || fail "the relay did not start"
relay_port=$(sed -n 's/^relay port //p' "$work/relay.txt")

ZELVA_SAMPLE_NETWORK="client:$relay_port:secret:secure" "$work/zelva_runner" -batchmode -nolog >"$work/client.txt" 2>&1 &
client=$!
wait_for "$work/client.txt" "SampleNetwork: disconnected" || fail "the secured client did not finish its session"
wait_for "$work/server.txt" "SampleNetwork: player 1 disconnected" || fail "the server did not see the player leave"
stop "$client" || fail "the client did not end"
stop "$server" || fail "the server did not end"
kill "$relay" 2>/dev/null

grep -q "SampleNetwork: security initialized" "$work/server.txt" || fail "the server did not switch security on"
grep -q "SampleNetwork: InitializeServer NoError" "$work/server.txt" || fail "InitializeServer did not succeed"
grep -q "SampleNetwork: failed to connect RSAPublicKeyMismatch" "$work/refused.txt" || fail "no RSAPublicKeyMismatch for the unsecured client"
grep -q "SampleNetwork: player 1 connected, players 1" "$work/server.txt" || fail "no connected player on the server"
grep -q "SampleNetwork: connected to server, peer Client player 1 players 1" "$work/client.txt" || fail "no connection on the client"
grep -q "SampleNetwork: RPC SampleHello hello 42 from 0" "$work/client.txt" || fail "the remote call did not arrive"
grep -q "SampleNetwork: state 7 state text True reading True" "$work/client.txt" || fail "the view's state did not reach the client"
grep -q "SampleNetwork: disconnected Disconnected" "$work/client.txt" || fail "no disconnection on the client"
grep -q "relay passed 10 datagrams" "$work/relay.txt" || fail "the relay passed fewer than 10 datagrams"
for text in secret SampleHello hello "state text"; do
  grep -a -q "$text" "$work/capture.bin" && fail "the capture holds \"$text\" in the clear"
done
echo "capture: $(tail -1 "$work/relay.txt" | cut -d' ' -f3) datagrams, $(stat -c %s "$work/capture.bin") bytes, no known text"
grep -h "^SampleNetwork: " "$work/server.txt" "$work/refused.txt" "$work/client.txt"
echo "PASS"
