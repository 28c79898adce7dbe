#pragma once
// Conversion between RGB and HSV, one colour at a time, and the pieces of it
// that the fast tables of whole-picture adjustment are built from.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pv {

// h in degrees, 0 <= h < 360, or -1 for a grey; s and v 0 to 1.
void rgb2hsv(int16_t r, int16_t g, int16_t b, double& h, double& s, double& v);
void hsv2rgb(double h, double s, double v, int16_t& r, int16_t& g, int16_t& b);

namespace hsv {

// A component from 0 to 1 as a sample level.
inline int16_t to_level(double component) {
  return static_cast<int16_t>(std::floor(component * 255 + 0.5));
}

inline double clamp_unit(double x) {
  return std::clamp(x, 0.0, 1.0);
}

// In each sixth of the hue circle one component is v, one p = v (1 - s) and
// one moves between them with the fraction f of the sixth.
enum Part : uint8_t { kValue, kFloor, kMoving };

struct SextantParts {
  Part red, green, blue;
};

inline constexpr SextantParts kSextantParts[6] = {
    {kValue, kMoving, kFloor}, {kMoving, kValue, kFloor}, {kFloor, kValue, kMoving},
    {kFloor, kMoving, kValue}, {kMoving, kFloor, kValue}, {kValue, kFloor, kMoving},
};

// The moving component: q = v (1 - s f), falling, in odd sixths;
// t = v (1 - s (1 - f)), rising, in even ones.
inline double moving_component(int sextant, double f, double s, double v) {
  return sextant % 2 != 0 ? v * (1 - s * f) : v * (1 - s * (1 - f));
}

}  // namespace hsv
}  // namespace pv
