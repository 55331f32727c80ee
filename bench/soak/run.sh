#!/usr/bin/env bash
# The soak (see README.md): 30 minutes of a service in the desktop shell; --short for 3
# minutes, --long for 4 hours, --minutes N for another length.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node bench/soak/soak.js "$@"
