#!/usr/bin/env bash
# Set-up, build, then run the whole test suite twice: the normal build (followed by the Debian
# package, built, installed and run), then the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (any report fails the run); then the Windows build, checked and
# run through the golden CLI suite under Wine (scripts/test-windows.sh); last, a short smoke
# run of every fuzz target (FUZZ_SECONDS each, default 10).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/.."
"$here/setup.sh"
"$here/build.sh" -DTRAVANEL_TESTS=ON
(cd "$root/build" && ctest --output-on-failure -j "$(nproc)" --timeout 300)
if [ "${TRAVANEL_SKIP_PACKAGE:-0}" != 1 ]; then
  "$here/package-check.sh" "$root/build"
fi
if [ "${TRAVANEL_SKIP_SANITIZERS:-0}" != 1 ]; then
  BUILD_DIR=build-asan BUILD_TYPE=Debug "$here/build.sh" -DTRAVANEL_TESTS=ON -DTRAVANEL_SANITIZE=ON
  (cd "$root/build-asan" &&
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --output-on-failure -j "$(nproc)" --timeout 600)
fi
if [ "${TRAVANEL_SKIP_WINDOWS:-0}" != 1 ]; then
  LINUX_BUILD_DIR="$root/build" "$here/test-windows.sh"
fi
if [ "${TRAVANEL_SKIP_FUZZ:-0}" != 1 ]; then
  "$here/fuzz.sh" "${FUZZ_SECONDS:-10}"
fi
