#!/bin/sh
# Load on the control API: 200 keep-alive clients on GET /v1/tabs for 30 s (wrk), with the
# server's resident memory sampled before, during and after. Usage: bench/control_load.sh
# [seconds] [connections]. Needs wrk (apt-get install wrk).
set -eu
cd "$(dirname "$0")/.."
DURATION=${1:-30}
CONNECTIONS=${2:-200}
BUILD=${BUILD:-build/release}

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARROWLARK_BUILD_APP=OFF \
  -DMARROWLARK_BUILD_TESTS=OFF -DMARROWLARK_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target control_load_server >/dev/null

OUT=$(mktemp)
"$BUILD/bench/control_load_server" >"$OUT" &
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true; rm -f "$OUT"' EXIT
while [ ! -s "$OUT" ]; do sleep 0.1; done
read -r URL TOKEN <"$OUT"

rss() { awk '/VmRSS/ {print $2 " kB"}' "/proc/$SERVER/status"; }
echo "server rss before: $(rss)"
# Warm-up so that the first sample already holds the connections' buffers.
wrk -t4 -c"$CONNECTIONS" -d3s -H "Authorization: Bearer $TOKEN" "$URL/v1/tabs" >/dev/null
echo "server rss after warm-up: $(rss)"
(
  i=0
  while [ $i -lt "$DURATION" ]; do sleep 5; i=$((i + 5)); echo "server rss at ${i}s: $(rss)"; done
) &
SAMPLER=$!
wrk -t4 -c"$CONNECTIONS" -d"${DURATION}s" --latency -H "Authorization: Bearer $TOKEN" "$URL/v1/tabs" | tee "$OUT.wrk"
wait $SAMPLER 2>/dev/null || true
echo "server rss after: $(rss)"
if grep -q -e "Non-2xx" -e "Socket errors" "$OUT.wrk"; then
  echo "FAIL: errors during the run"
  rm -f "$OUT.wrk"
  exit 1
fi
rm -f "$OUT.wrk"
echo "ok: no errors"
