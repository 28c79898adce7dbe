#!/usr/bin/env bash
# Sets up, builds and starts picvane on a sample picture. Without a display
# it runs the program under Xvfb, saves a screenshot of the screen and says
# where it is.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
PV_TARGETS="picvane picvanev picvane-convert" bash scripts/build.sh build
mkdir -p out
# A 320x200 colour sweep as a binary PPM, made into a JPEG by libjpeg's cjpeg.
/usr/bin/python3 -c '
import sys
w, h = 320, 200
sys.stdout.buffer.write(b"P6 %d %d 255\n" % (w, h))
sys.stdout.buffer.write(bytes(v for y in range(h) for x in range(w)
                              for v in (x * 255 // w, y * 255 // h, (x + y) % 256)))
' | cjpeg -quality 85 > out/sample.jpg
if [ -n "${DISPLAY:-}" ]; then
  cd out
  exec ../build/src/picvane sample.jpg
fi
# No display: a virtual one, a screenshot once the picture is shown.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  cd out
  ../build/src/picvane sample.jpg 2>/dev/null &
  pid=$!
  for _ in $(seq 100); do
    xwininfo -root -tree | grep -q "\"Picvane - sample.jpg 320x200\"" && break
    sleep 0.1
  done
  sleep 0.5
  import -window root picvane-screenshot.png
  kill $pid
'
echo "No display: picvane ran under Xvfb; screenshot in $(pwd)/out/picvane-screenshot.png"
