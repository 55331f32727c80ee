#!/usr/bin/env bash
# Stage rendering and transliteration benchmark in Chromium (see README.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node bench/ui/stage-bench.js "$@"
