#!/usr/bin/env bash
# Set-up, build, then list the folder(s) given: scripts/run.sh FOLDER [SWITCHES...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# Standard output is the listing: every set-up and build line goes to standard error.
"$here/setup.sh" >&2
TRAVANEL_TESTS=OFF "$here/build.sh" -DTRAVANEL_TESTS=OFF >&2
exec "$here/../build/src/travanel" "$@"
