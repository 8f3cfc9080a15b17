#!/usr/bin/env bash
# The sample script's web requests in batch-mode runs of the real player against a loopback
# server (port chosen at run time): a redirect chain, a 404 and an echoed POST, each with its
# response code, state and body length; then the sample bundle loaded through the download
# cache twice, the second time without a transfer; then the cloud service: its folder, a block
# of events on disk, the uploads in batches, a file saved and restored, and a server file
# revalidated by its ETag. Two runs print the same lines.
source "$(dirname "$0")/sample_run_common.sh"
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }
cp "$runner" "$work/zelva_runner"
data="$work/zelva_runner_Data"
mkdir -p "$work/site"
"$builder" "$data" --engine-assembly "$engine" --mono-runtime "$monolib" --web-bundle "$work/site/sample.bundle" \
  >/dev/null || fail "the builder failed"
# The download cache lives below the run's own data folder.
export XDG_DATA_HOME="$work/data"
python3 "$(dirname "$0")/../../Web/Tests/Scripts/web_test_server.py" "$work/site" >"$work/port.txt" 2>"$work/server.txt" &
server=$!
trap 'kill "$server" 2>/dev/null; cleanup' EXIT
# Up to a minute: the server is a Python program, slow to start on a busy machine.
for _ in $(seq "$wait_steps"); do
  [ -s "$work/port.txt" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
port=$(head -1 "$work/port.txt")
[ -n "$port" ] || fail "the server did not start"
export ZELVA_SAMPLE_WEB_URL="http://127.0.0.1:$port"

runs=()
for run in 1 2; do
  before=$(grep -c "GET /site/sample.bundle" "$work/site/requests.log" 2>/dev/null)
  run_until_term "SampleWeb: finished" 1 "web run $run" -batchmode -nolog
  [ $rc -eq 0 ] || fail "run $run: exit code $rc, expected 0"
  lines=$(grep "^SampleWeb: " "$work/out.txt")
  cloud=$(grep "^SampleCloud: " "$work/out.txt")
  grep -qx "SampleWeb: redirect code 200 state done length 27 path /redirect/0" <<<"$lines" || fail "run $run: no redirect line"
  grep -qx "SampleWeb: missing code 404 state done length 8 path /missing" <<<"$lines" || fail "run $run: no 404 line"
  grep -qx "SampleWeb: post code 200 state done length 23 path /echo" <<<"$lines" || fail "run $run: no POST line"
  grep -qx "SampleWeb: echoed sample web request body" <<<"$lines" || fail "run $run: no echo line"
  grep -qx "SampleWeb: bundle pass 1 cached before False error none asset Sample Web Cube cached after True" \
    <<<"$lines" || fail "run $run: the first bundle load did not come through the cache"
  grep -qx "SampleWeb: bundle pass 2 cached before True error none asset Sample Web Cube cached after True" \
    <<<"$lines" || fail "run $run: the second bundle load did not come from the cache"
  expect_cloud() { grep -qxF "SampleCloud: $1" <<<"$cloud" || fail "run $run: no cloud line \"$1\""; }
  expect_cloud "initialize True again False folder /Zelva/p1/Analytics archived events folder True"
  expect_cloud "blocks on disk 1"
  expect_cloud 'closed block folder named ID.hash True lines 3 e {"n":1}|{"n":2}|{"n":3}| s {}'
  expect_cloud "blocks after upload 0"
  expect_cloud 'written block folder named ID.hash True lines 1 e (2){"n":4}| s {}'
  [ "$(grep "^SampleCloud: uploaded" <<<"$cloud")" == 'SampleCloud: uploaded {"header":{},"events":[{"n":1},{"n":2}]}
SampleCloud: uploaded {"header":{},"events":[{"n":3}]}
SampleCloud: uploaded {"header":{},"events":[{"n":4}]}' ] || fail "run $run: the uploaded bodies differ"
  expect_cloud "save True restore kept by the cloud service missing True outside False"
  expect_cloud 'download server.txt etag "cloud-v1" changed True code 200'
  expect_cloud 'download server.txt etag "cloud-v1" changed False code 304'
  expect_cloud "server file cloud file v1"
  lines+=$'\n'"$cloud"
  after=$(grep -c "GET /site/sample.bundle" "$work/site/requests.log")
  [ $((after - ${before:-0})) -eq 1 ] || fail "run $run: $((after - ${before:-0})) bundle transfers, expected 1"
  runs+=("$lines")
done
[ "${runs[0]}" == "${runs[1]}" ] || fail "the two runs printed different lines"
echo "${runs[0]}"
echo "PASS"
