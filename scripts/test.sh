#!/usr/bin/env bash
# Sets up, builds and runs every test: once on the release build, once on a
# build with AddressSanitizer and UndefinedBehaviorSanitizer; then builds the
# fuzz targets so they keep compiling (scripts/fuzz.sh runs them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DPV_WERROR=ON
(cd build && ctest --output-on-failure -j "$(nproc)")
bash scripts/build.sh build-asan -DPV_SANITIZE=ON -DPV_WERROR=ON
(cd build-asan && ctest --output-on-failure -j "$(nproc)")
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DPV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$(nproc)"
