#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or $BUILD_DIR) and runs each for
# the given number of seconds (default 600), one after the other:
#   scripts/fuzz.sh [seconds] [target ...]
# Each run starts from a copy of fuzz/corpus/<name>/ in a scratch folder, so the committed
# seeds never grow. Crash inputs land in $FUZZ_OUT (default /tmp/travanel-fuzz) per target.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
build_dir=${BUILD_DIR:-build-fuzz}
out_root=${FUZZ_OUT:-/tmp/travanel-fuzz}
jobs=${JOBS:-2}

launcher=()
# ccache (when installed) makes CI reruns cheap, as for the other builds.
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DTRAVANEL_FUZZ=ON \
  -DTRAVANEL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build_dir" -j "$jobs"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzzer.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

status=0
for target in "${targets[@]}"; do
  name=${target%_fuzzer}
  work="$out_root/$name"
  rm -rf "$work/corpus"
  mkdir -p "$work/corpus" "$work/artifacts"
  if [ -d "fuzz/corpus/$name" ]; then cp -R "fuzz/corpus/$name/." "$work/corpus/"; fi
  echo "== $target: ${seconds}s, corpus $work/corpus"
  if ! "$build_dir/fuzz/${name}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -timeout=30 -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
      "$work/corpus" 2>"$work/log.txt"; then
    echo "   FAILED, see $work/log.txt and $work/artifacts/"
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$work/log.txt" | sed 's/^/   /'
done
exit $status
