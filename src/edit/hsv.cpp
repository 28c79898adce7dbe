/*
 * Converts one colour between RGB sample levels and HSV, with hue in degrees or -1 for a grey, and
 * rebuilds RGB through hsv.h's sextant table and moving component, the same pieces the
 * whole-picture tables use.
 */
#include "edit/hsv.h"

namespace pv {

void rgb2hsv(int16_t r, int16_t g, int16_t b, double& h, double& s, double& v) {
  const double rd = r / 255.0;
  const double gd = g / 255.0;
  const double bd = b / 255.0;
  const double max = std::max(rd, std::max(gd, bd));
  const double min = std::min(rd, std::min(gd, bd));
  const double del = max - min;
  v = max;
  s = max != 0 ? del / max : 0;
  if (s == 0) {
    h = -1;
    return;
  }
  const double rc = (max - rd) / del;
  const double gc = (max - gd) / del;
  const double bc = (max - bd) / del;
  if (rd == max) {
    h = bc - gc;
  } else if (gd == max) {
    h = 2 + rc - bc;
  } else {
    h = 4 + gc - rc;
  }
  h = h * 60;
  if (h < 0) h += 360;
}

void hsv2rgb(double h, double s, double v, int16_t& r, int16_t& g, int16_t& b) {
  if (h == -1 || s == 0) {
    r = g = b = hsv::to_level(v);
    return;
  }
  if (h == 360) h = 0;
  h = h / 60;
  // Example: h = 90 gives 1.5, sextant 1 and f 0.5, so red is v (1 - 0.5 s), green is v and blue
  // is p.
  const int j = static_cast<int>(std::floor(h));
  const double f = h - j;
  // A hue outside 0 to 360 is taken as the first sixth.
  const int sextant = j >= 1 && j <= 5 ? j : 0;
  const double parts[3] = {v, v * (1 - s), hsv::moving_component(sextant, f, s, v)};
  const hsv::SextantParts& which = hsv::kSextantParts[sextant];
  r = hsv::to_level(parts[which.red]);
  g = hsv::to_level(parts[which.green]);
  b = hsv::to_level(parts[which.blue]);
}

}  // namespace pv
