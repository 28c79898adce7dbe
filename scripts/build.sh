#!/usr/bin/env bash
# Configures and builds into build/ (or $1); further arguments go to CMake's
# configuration. PV_TARGETS, when set, names the targets to build instead of
# all of them.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
targets=()
if [ -n "${PV_TARGETS:-}" ]; then
  read -r -a names <<<"$PV_TARGETS"
  targets=(--target "${names[@]}")
fi
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
