#!/bin/sh
# Time until `seq 1 N` (default 3,000,000, about 20 MB) has been drawn: in a real Marrowlark pane
# (WebGL and DOM renderers), in the web-view floor's xterm.js alone (in turns with each run; the
# ratio is seqOverFloor) and in Debian's xterm at the same size, all under Xvfb.
# Needs: build/release/marrowlark (MARROWLARK_BUILD_APP=ON), npm ci in ui/ and tests/e2e/, xterm,
# Xvfb, WebKitWebDriver, gcc and GTK/WebKitGTK headers for the floor (bench/webview_floor builds it).
# Usage: bench/terminal_throughput.sh [N] [runs]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-3000000}
runs=${2:-3}
if [ -z "${DISPLAY:-}" ]; then
  # A display number of its own: other programs on the machine may run their Xvfb too.
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb; rm -f "$number_file"' EXIT
  while [ ! -s "$number_file" ]; do sleep 0.1; done
  export DISPLAY=":$(cat "$number_file")"
fi

node "$root/bench/terminal_throughput/build.mjs"
results=$(SEQ_COUNT=$count RUNS=$runs node "$root/bench/terminal_throughput/run.mjs")
echo "$results"

# xterm at the pane's size, when installed; its own start-up (xterm -e true) is taken off.
command -v xterm >/dev/null || { echo "xterm not installed" >&2; exit 0; }
size=$(echo "$results" | head -n 1 | sed 's/.*"rows":\([0-9]*\).*"cols":\([0-9]*\).*/\2x\1/')
now_ms() { date +%s%3N; }
t0=$(now_ms); xterm -geometry "$size" -e true; t1=$(now_ms)
startup=$((t1 - t0))
for i in $(seq 1 "$runs"); do
  t0=$(now_ms); xterm -geometry "$size" -e seq 1 "$count"; t1=$(now_ms)
  echo "{\"terminal\":\"xterm $(xterm -version | head -n 1)\",\"size\":\"$size\",\"seqCount\":$count,\"run\":$i,\"ms\":$((t1 - t0 - startup)),\"startupMs\":$startup}"
done
