#!/usr/bin/env bash
# The sample script's download in a batch-mode run of the real player: a local HTTP server
# serves a file, the script fetches it with WWW and logs its length and done state, and logs
# a Hash128 parsed and printed; the run ends with exit code 0.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"

mkdir -p "$work/site"
head -c 12345 /dev/zero | tr '\0' 'z' >"$work/site/payload.txt"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >"$work/server.txt" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; cleanup' EXIT
# Up to a minute: the server is a Python program, slow to start on a busy machine.
for _ in $(seq "$wait_steps"); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/payload.txt')" 2>/dev/null && break
  sleep 0.1
done
export ZELVA_SAMPLE_DOWNLOAD_URL="http://127.0.0.1:$port/payload.txt"

run_until_term "SampleDownload: \(length\|error\)" 1 "download run" -batchmode -nolog
out=$(cat "$work/out.txt")
[ $rc -eq 0 ] || fail "exit code $rc, expected 0"
grep -qx "SampleDownload: Hash128 00112233445566778899aabbccddeeff" <<<"$out" || fail "no Hash128 line"
grep -qx "SampleDownload: length 12345 isDone True" <<<"$out" || fail "no download line"
grep "^SampleDownload: " <<<"$out"
echo "PASS"
