#!/usr/bin/env bash
# Sets up, builds and runs the main program: converts a sample JPEG with
# picvane-convert and says where the result is.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
mkdir -p out
# A 320x200 colour sweep as a binary PPM, made into a JPEG by libjpeg's cjpeg.
/usr/bin/python3 -c '
import sys
w, h = 320, 200
sys.stdout.buffer.write(b"P6 %d %d 255\n" % (w, h))
sys.stdout.buffer.write(bytes(v for y in range(h) for x in range(w)
                              for v in (x * 255 // w, y * 255 // h, (x + y) % 256)))
' | cjpeg -quality 85 > out/sample.jpg
./build/src/picvane-convert out/sample.jpg out/sample.bmp
echo "picvane-convert wrote $(pwd)/out/sample.bmp from $(pwd)/out/sample.jpg"
