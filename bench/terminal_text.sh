#!/bin/sh
# Runs the terminal text store benchmarks with the interface's own Vitest (npm ci in ui/ first).
cd "$(dirname "$0")/../ui" && exec npx vitest bench --run --root .. --dir ../bench terminal_text "$@"
