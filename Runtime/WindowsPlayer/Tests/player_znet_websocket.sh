#!/usr/bin/env bash
# The transport's WebSocket host in the real player: a batch-mode run opens it on 127.0.0.1 and
# a free port, a libwebsockets client sends channel 2 "AB" and checks the echo, and the
# script reports the connect event, the message, the echo and the disconnect event. A second
# session prints the same lines.
#   player_znet_websocket.sh PLAYER BUILDER ENGINE MONOLIB CLIENT
client_program=$5
source "$(dirname "$0")/sample_run_common.sh"
fail() {
  echo "FAIL: $*"
  for f in "$work"/ws*.txt; do [ -f "$f" ] && { echo "--- $f"; grep -i "znet\|client\|error\|warning" "$f" | head -40; }; done
  exit 1
}
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"


session() {
  local n=$1 port
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
  ZELVA_SAMPLE_ZNET="websocket:$port" "$work/zelva_runner" -batchmode -nolog >"$work/ws$n.txt" 2>&1 &
  server=$!
  wait_for "$work/ws$n.txt" "SampleZnet: second websocket host" || fail "the player did not open its WebSocket host"
  "$client_program" "$port" >"$work/wsclient$n.txt" 2>&1 || fail "the client saw no echo: $(cat "$work/wsclient$n.txt")"
  wait_for "$work/ws$n.txt" "SampleZnet: session over" || fail "the script did not see the disconnection"
  stop "$server" || fail "the player did not end"
  f="$work/ws$n.txt"
  for line in "SampleZnet: websocket without topology: topology is not defined" \
              "SampleZnet: websocket host 65534" \
              "SampleZnet: second websocket host -1" \
              "SampleZnet: websocket connect event host 65534 connection 1" \
              "SampleZnet: channel 2, 2 bytes: AB" \
              "SampleZnet: echo sent True error Ok" \
              "SampleZnet: websocket disconnect event host 65534 connection 1"; do
    grep -qF "$line" "$f" || fail "missing in session $n: $line"
  done
  grep -q "web socket server has been already existed" "$f" || fail "no log line for the second host"
  grep -q "client: echo received intact" "$work/wsclient$n.txt" || fail "the client did not check the echo"
}
trap 'kill -KILL "${server:-}" 2>/dev/null; cleanup' EXIT
session 1
session 2
diff <(grep "^SampleZnet: " "$work/ws1.txt") <(grep "^SampleZnet: " "$work/ws2.txt") || fail "the two runs printed different lines"
grep -h "^SampleZnet: " "$work/ws1.txt"
cat "$work/wsclient1.txt"
echo "PASS"
