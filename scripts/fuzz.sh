#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each in turn for SECONDS, one process
# at a time at the lowest priority.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
# Targets: gif_reader targa_reader jpeg_decode jpeg_metadata convert (default: all).
# Corpora grow in build-fuzz/corpus-TARGET from run to run, seeded with the
# files of tests/data and the kept bad inputs; build-fuzz/executions-TARGET
# adds up the executions of every run, also of one ended early by SIGINT
# (exit status 72), and the totals are printed at the end.
# Crashing and slow inputs land in build-fuzz/crashes-TARGET; keep each one
# under tests/data/FORMAT/malformed/ so the tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(gif_reader targa_reader jpeg_decode jpeg_metadata convert)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DPV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
flock /tmp/pv-build.lock cmake --build build-fuzz -j2

# Each seed is a file of tests/data behind the settings bytes its target reads first.
seed() {
  local corpus=$1 prefix=$2 file=$3
  { printf "$prefix"; cat "$file"; } >"$corpus/$(basename "$file")-$(printf '%s' "$prefix" | tr -dc '0-9a-fx')"
}

seed_corpus() {
  local target=$1 corpus=$2 file
  case $target in
    gif_reader)
      for file in tests/data/gif/*.gif tests/data/gif/malformed/*; do
        seed "$corpus" '\x00' "$file"
        seed "$corpus" '\x01' "$file"
      done ;;
    targa_reader)
      for file in tests/data/targa/*.tga tests/data/targa/malformed/*; do cp "$file" "$corpus"/; done ;;
    jpeg_decode)
      for file in tests/data/jpeg/*.jpg tests/data/jpeg/malformed/*; do
        [ -f "$file" ] || continue
        seed "$corpus" '\x02' "$file"
        seed "$corpus" '\x19' "$file"
        seed "$corpus" '\x24' "$file"
      done ;;
    jpeg_metadata)
      for file in tests/data/jpeg/*.jpg tests/data/jpeg/malformed/*; do
        [ -f "$file" ] || continue
        cp "$file" "$corpus"/
      done ;;
    convert)
      for file in tests/data/jpeg/*.jpg tests/data/jpeg/malformed/*; do
        [ -f "$file" ] || continue
        seed "$corpus" '\x00\x02' "$file"
        seed "$corpus" '\x03\x19' "$file"
      done
      for file in tests/data/gif/*.gif tests/data/gif/malformed/*; do
        seed "$corpus" '\x01\x02' "$file"
        seed "$corpus" '\x01\x61' "$file"
      done
      for file in tests/data/targa/*.tga tests/data/targa/malformed/*; do
        seed "$corpus" '\x02\x02' "$file"
        seed "$corpus" '\x02\x24' "$file"
      done ;;
  esac
}

for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus-$target
  crashes=build-fuzz/crashes-$target
  mkdir -p "$corpus" "$crashes"
  seed_corpus "$target" "$corpus"
  log=build-fuzz/log-$target
  # Anything slower than a second under the sanitizers is reported as slow.
  nice -n 19 ./build-fuzz/tests/fuzz/fuzz_"$target" "$corpus" -max_total_time="$seconds" \
    -rss_limit_mb=2048 -timeout=10 -report_slow_units=1 -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="$crashes/" 2>"$log" || status=$?
  case ${status:-0} in
    0) ;;
    72) echo "$target: interrupted" ;;
    *) echo "$target: stopped on a finding, see $log" ;;
  esac
  unset status
  runs=$(sed -n 's/^stat::number_of_executed_units: \([0-9]*\)$/\1/p' "$log" | tail -1)
  echo "${runs:-0}" >>build-fuzz/executions-"$target"
  grep -h "Slowest unit" "$log" || true
done

for target in "${targets[@]}"; do
  total=$(awk '{ s += $1 } END { print s + 0 }' build-fuzz/executions-"$target")
  echo "$target: $total executions in all"
done
