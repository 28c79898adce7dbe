// Times the colour dialog's HSV steps on a 24-bit picture read from a binary
// PPM: opening the adjustment (copy and colour index) once, then one
// full-picture application per slider step, as a user clicking an arrow.
//   pv_bench_hsv_step PICTURE.ppm [STEPS]
// Prints the opening time and the median step in milliseconds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "edit/color.h"
#include "picture/picture.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A binary PPM with 255 as its largest sample, into a bottom-up 24-bit picture.
bool read_ppm(const char* name, pv::Picture& picture) {
  std::ifstream in(name, std::ios::binary);
  std::string magic;
  int32_t width = 0;
  int32_t height = 0;
  int maxval = 0;
  in >> magic >> width >> height >> maxval;
  in.get();
  if (!in || magic != "P6" || maxval != 255 || width <= 0 || height <= 0) return false;
  if (!pv::make_picture_blocks(picture, width, height, 24)) return false;
  std::vector<char> row(static_cast<size_t>(width) * 3);
  for (int32_t y = height - 1; y >= 0; --y) {
    if (!in.read(row.data(), static_cast<std::streamsize>(row.size()))) return false;
    uint8_t* out = picture.row(y);
    for (size_t x = 0; x < row.size(); x += 3) {
      out[x] = static_cast<uint8_t>(row[x + 2]);
      out[x + 1] = static_cast<uint8_t>(row[x + 1]);
      out[x + 2] = static_cast<uint8_t>(row[x]);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: pv_bench_hsv_step PICTURE.ppm [STEPS]\n";
    return 2;
  }
  const int steps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  pv::Picture picture;
  if (!read_ppm(argv[1], picture)) {
    std::cerr << "pv_bench_hsv_step: cannot read " << argv[1] << " as a binary PPM\n";
    return 1;
  }
  const Clock::time_point opened = Clock::now();
  pv::PixelAdjustment adjustment;
  if (!adjustment.begin(picture)) return 1;
  const double opening = milliseconds_since(opened);
  std::vector<double> times;
  for (int step = 1; step <= steps; ++step) {
    const Clock::time_point start = Clock::now();
    adjustment.apply(
        pv::ColorOffsets{pv::ColorMode::Hsv, {static_cast<int16_t>(30 + step), 20, -10}});
    times.push_back(milliseconds_since(start));
  }
  adjustment.keep();
  std::nth_element(times.begin(), times.begin() + steps / 2, times.end());
  std::printf("%.3f %.3f\n", opening, times[static_cast<size_t>(steps / 2)]);
  return 0;
}
