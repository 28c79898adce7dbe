#!/usr/bin/env bash
# Builds the readers' libFuzzer targets with clang and runs each for a while.
#   bash scripts/fuzz.sh [SECONDS] [READER...]
# Crashing inputs land in build-fuzz/crashes-READER; keep each one under
# tests/data/READER/malformed/ so the reader tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
shift || true
readers=("$@")
[ ${#readers[@]} -gt 0 ] || readers=(gif targa)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DPV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)"
for reader in "${readers[@]}"; do
  corpus=build-fuzz/corpus-$reader
  mkdir -p "$corpus" "build-fuzz/crashes-$reader"
  extension=$reader
  [ "$reader" = targa ] && extension=tga
  cp tests/data/"$reader"/*."$extension" "$corpus"/ 2>/dev/null || true
  ./build-fuzz/tests/fuzz/fuzz_${reader}_reader "$corpus" -max_total_time="$seconds" \
    -rss_limit_mb=2048 -timeout=10 -max_len=8192 \
    -artifact_prefix="build-fuzz/crashes-$reader/"
done
