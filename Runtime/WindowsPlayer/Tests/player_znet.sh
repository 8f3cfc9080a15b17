#!/usr/bin/env bash
# A transport session between two batch-mode runs of the real player on 127.0.0.1 and a free
# port: the client connects, both sides exchange a reliable, a reliable sequenced and a
# fragmented reliable message (3000 bytes), the client disconnects. Each side's events and
# messages are checked, and a second session prints the same lines.
source "$(dirname "$0")/sample_run_common.sh"
fail() {
  echo "FAIL: $*"
  for f in server1 client1 server2 client2; do [ -f "$work/$f.txt" ] && { echo "--- $f"; grep -i "znet\|error\|warning" "$work/$f.txt" | head -40; }; done
  exit 1
}
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"


session() {
  local n=$1
  local port
  port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
  ZELVA_SAMPLE_ZNET="server:$port" "$work/zelva_runner" -batchmode -nolog >"$work/server$n.txt" 2>&1 &
  server=$!
  wait_for "$work/server$n.txt" "SampleZnet: server host 0" || fail "the server did not open its host"
  ZELVA_SAMPLE_ZNET="client:$port" "$work/zelva_runner" -batchmode -nolog >"$work/client$n.txt" 2>&1 &
  client=$!
  wait_for "$work/client$n.txt" "SampleZnet: disconnect event" || fail "the client did not finish its session"
  wait_for "$work/server$n.txt" "SampleZnet: disconnect event" || fail "the server did not see the disconnection"
  stop "$client" || fail "the client did not end"
  stop "$server" || fail "the server did not end"
  for side in server client; do
    f="$work/$side$n.txt"
    grep -q "SampleZnet: connect event connection 1" "$f" || fail "no connect event on the $side"
    grep -q "SampleZnet: received channel 0 size 10 intact True error Ok" "$f" || fail "no reliable message on the $side"
    grep -q "SampleZnet: received channel 1 size 20 intact True error Ok" "$f" || fail "no sequenced message on the $side"
    grep -q "SampleZnet: received channel 2 size 3000 intact True error Ok" "$f" || fail "no fragmented message on the $side"
    grep -q "SampleZnet: disconnect event connection 1 error Ok" "$f" || fail "no disconnect event on the $side"
  done
  f="$work/server$n.txt"
  grep -q "SampleZnet: api before Init: Before using the library you should call Init() and do not forget to call Shutdown() afterwards" "$f" || fail "no exception before Init"
  grep -q "SampleZnet: api started False scene id 6 next 6 7" "$f" || fail "wrong scene IDs"
  grep -q "SampleZnet: api channel 0 type StateUpdate count 1" "$f" || fail "wrong channel"
  grep -q "SampleZnet: api GetChannel(1): requested channel greater than channel size" "$f" || fail "no out-of-range channel"
  grep -q "Packet size {10} is too small, min MTU {28}" "$f" || fail "no packet size log"
  grep -q "SampleZnet: api InitPacketSize(10): PacketSize is too small" "$f" || fail "no packet size exception"
  grep -q "SampleZnet: api disposed AddChannel: GetRef" "$f" || fail "no GetRef on a disposed configuration"
  grep -q "SampleZnet: started True max packet 2000" "$f" || fail "the transport did not start"
}
trap 'kill -KILL "${server:-}" "${client:-}" 2>/dev/null; cleanup' EXIT
session 1
session 2
for side in server client; do
  diff <(grep "^SampleZnet: " "$work/${side}1.txt") <(grep "^SampleZnet: " "$work/${side}2.txt") || fail "the two $side runs printed different lines"
done
grep -h "^SampleZnet: " "$work/server1.txt" "$work/client1.txt"
echo "PASS"
