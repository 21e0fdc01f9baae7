#!/usr/bin/env bash
# Set-up, build, then run the whole test suite.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/setup.sh"
"$here/build.sh" -DTRAVANEL_TESTS=ON
cd "$here/../build"
ctest --output-on-failure -j "$(nproc)" --timeout 300
