#!/usr/bin/env bash
# Sets up, builds and runs the main program: converts a sample JPEG with
# picvane-convert and says where the result is.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
mkdir -p out
convert -size 320x200 gradient:navy-gold -depth 8 ppm:- | cjpeg -quality 85 > out/sample.jpg
./build/src/picvane-convert out/sample.jpg out/sample.bmp
echo "picvane-convert wrote $(pwd)/out/sample.bmp from $(pwd)/out/sample.jpg"
