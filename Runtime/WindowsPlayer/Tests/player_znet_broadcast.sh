#!/usr/bin/env bash
# Broadcast discovery between two batch-mode runs of the real player: one advertises its host
# on the machine's own broadcast addresses (loopback is not one), the other listens on the
# port and reports the sender's advertised port and the message. Twice, same lines. A machine
# whose only interface with broadcast is loopback cannot run it: the test says so and skips.
#   player_znet_broadcast.sh PLAYER BUILDER ENGINE MONOLIB
source "$(dirname "$0")/sample_run_common.sh"
fail() {
  echo "FAIL: $*"
  for f in "$work"/bc*.txt; do [ -f "$f" ] && { echo "--- $f"; grep -i "znet\|error\|warning" "$f" | head -40; }; done
  exit 1
}
if ! command -v ip >/dev/null || ! ip -4 -o addr show | grep -v " lo " | grep -q " brd "; then
  echo "SKIPPED: this machine has no broadcast interface besides loopback"
  exit 77
fi
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"

free_port() {
  python3 -c 'import socket; s=socket.socket(socket.AF_INET6, socket.SOCK_DGRAM); s.bind(("::", 0)); print(s.getsockname()[1]); s.close()'
}

session() {
  local n=$1
  ZELVA_SAMPLE_ZNET="listen:$listen_port" "$work/zelva_runner" -batchmode -nolog >"$work/bclisten$n.txt" 2>&1 &
  listener=$!
  wait_for "$work/bclisten$n.txt" "SampleZnet: listening host" || fail "the listener did not open its host"
  ZELVA_SAMPLE_ZNET="broadcast:$listen_port:$host_port" "$work/zelva_runner" -batchmode -nolog >"$work/bcsend$n.txt" 2>&1 &
  sender=$!
  wait_for "$work/bclisten$n.txt" "SampleZnet: session over" || fail "the listener received no broadcast"
  stop "$sender" || fail "the sender did not end"
  stop "$listener" || fail "the listener did not end"
  grep -qF "SampleZnet: broadcast started True error Ok running True" "$work/bcsend$n.txt" || fail "the sender did not start"
  grep -qF "SampleZnet: broadcast from port $host_port (address known): zelva sample game error Ok" "$work/bclisten$n.txt" ||
    fail "the listener did not report the sender's port and message"
}
trap 'kill -KILL "${listener:-}" "${sender:-}" 2>/dev/null; cleanup' EXIT
listen_port=$(free_port)
host_port=$(free_port)
session 1
session 2
for side in bclisten bcsend; do
  diff <(grep "^SampleZnet: " "$work/${side}1.txt") <(grep "^SampleZnet: " "$work/${side}2.txt") || fail "the two $side runs printed different lines"
done
grep -h "^SampleZnet: " "$work/bcsend1.txt" "$work/bclisten1.txt"
echo "PASS"
