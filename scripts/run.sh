#!/usr/bin/env bash
# Sets up the machine, builds ZOLVA, installs it for the current user (scripts/install.sh:
# the plug-in for DAWs, the programs, the starter instruments and the backend's user
# service) and starts the standalone program. When no backend is listening yet (no systemd
# user session), the built one is started in the background and stopped afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh ZOLVA_Standalone ZOLVA_VST3 zolva-backend zolva_starter_library
bash scripts/install.sh

backend_listening() { (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null; }

backend="build/server/zolva-backend"
backend_pid=""
if [ -x "$backend" ] && ! backend_listening; then
    "$backend" --port 8787 &
    backend_pid=$!
    stop_backend() { kill "$backend_pid" 2>/dev/null || true; wait "$backend_pid" 2>/dev/null || true; }
    trap stop_backend EXIT
    trap 'stop_backend; exit 130' INT TERM
fi

"build/ZOLVA_artefacts/Release/Standalone/ZOLVA"
