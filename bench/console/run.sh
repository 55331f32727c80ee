#!/usr/bin/env bash
# The console's figures (see README.md): key to light in the browser shell and in the desktop
# shell under Xvfb, then cold start and memory in the desktop shell.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/console/key-to-light.js "$@"
echo
node bench/console/key-to-light-desktop.js "$@"
echo
node bench/console/cold-start.js
echo
node bench/console/memory.js
