#!/usr/bin/env bash
# The sample, batch mode, with every peer it reads from blocked, ended by one SIGTERM: the quit
# joins each thread that reads for it within a bound, none waits for ever. Web requests and
# the media downloads go to a server that accepts and never answers; the script's download is
# a file URL naming a pipe that no one writes (refused at once: only a regular file is read).
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && tail -40 "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" >/dev/null || fail "the builder failed"

python3 -c '
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(64)
print(s.getsockname()[1], flush=True)
held = []
while True:
    held.append(s.accept()[0])
' >"$work/port.txt" 2>"$work/server.txt" &
server=$!
trap 'kill "$server" 2>/dev/null; cleanup' EXIT
for _ in $(seq "$wait_steps"); do
  [ -s "$work/port.txt" ] && break
  sleep 0.1
done
port=$(head -1 "$work/port.txt")
[ -n "$port" ] || fail "the silent server did not start"
mkfifo "$work/download pipe"

# The quit's bound: the longest bounded join (the screen shot's store) is 10 s; the others end
# within about a second of the request.
quit_bound=10
log="$data/output_log.txt"
rm -f "$log"
ZELVA_SAMPLE_WEB_URL="http://127.0.0.1:$port" ZELVA_SAMPLE_MEDIA_URL="http://127.0.0.1:$port" \
  ZELVA_SAMPLE_DOWNLOAD_URL="file://$work/download pipe" \
  "$work/zelva_runner" -batchmode >"$work/out.txt" 2>&1 &
pid=$!
wait_for "$log" "^SamplePlayer: Update 1$" || fail "the player reached no frame"
# The requests are under way once the download's answer is in.
wait_for "$log" "^SampleDownload: error " || fail "the download of a pipe did not end"
grep -q "^SampleDownload: error Cannot read file://$work/download pipe: it is not a regular file$" "$log" ||
  fail "the download of a pipe does not say it is not a regular file"
kill -TERM "$pid"
for _ in $(seq $((quit_bound * 10))); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the player did not end within $quit_bound s of SIGTERM"
wait "$pid"
rc=$?
pid=
[ $rc -eq 0 ] || fail "exit code $rc"
grep -q "^Player clean-up done\.$" "$log" || fail "the log lacks the clean-up line"
echo "player quit with blocked peers: ok"
