#!/usr/bin/env bash
# The band's server with 200 devices following the live state (see README.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node bench/team/devices.js "$@"
