#!/usr/bin/env bash
# Sets up the machine, builds ZOLVA and starts the standalone program. When the local
# backend has been built it is started first in the background and stopped afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh ZOLVA_Standalone ZOLVA_VST3 zolva-backend

backend="build/server/zolva-backend"
backend_pid=""
if [ -x "$backend" ]; then
    "$backend" --port 8787 &
    backend_pid=$!
    stop_backend() { kill "$backend_pid" 2>/dev/null || true; wait "$backend_pid" 2>/dev/null || true; }
    trap stop_backend EXIT
    trap 'stop_backend; exit 130' INT TERM
fi

"build/ZOLVA_artefacts/Release/Standalone/ZOLVA"
