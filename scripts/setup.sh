#!/usr/bin/env bash
# Installs what building, running and testing need on a new Debian machine.
set -euo pipefail

packages=(
  build-essential cmake clang ccache
  libjpeg62-turbo-dev libgtest-dev
  qt6-base-dev libxcb1-dev xvfb openbox x11-utils xdotool
  libjpeg-turbo-progs imagemagick netpbm python3-pil
  desktop-file-utils
  lintian appstream file parallel
  slurm-wlm munge openssh-server
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: run as root to install: ${missing[*]}" >&2
    exit 1
  fi
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi
