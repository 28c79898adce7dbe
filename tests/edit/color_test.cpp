/*
 * Checks the colour adjustment maths and its uses on pictures. rgb2hsv and hsv2rgb convert single
 * colours (hue in degrees, -1 for greys; saturation and value in 0..1). adjust_color and
 * adjust_pixels apply a ColorOffsets in Hsv or Balance mode, and both must match reference_hsv
 * exactly over sampled and exhaustive colours. Pixel buffers are blue, green, red groups.
 * PixelAdjustment is driven begin, then any number of apply, then keep or restore, with allocation
 * failures injected through fail_allocation_after and message boxes captured by RecordingHost.
 */
#include "edit/color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "edit/edit_fixtures.h"
#include "edit/hsv.h"
#include "picture/picture.h"
#include "support/support.h"

namespace pv {
namespace {

using test::state_of;

TEST(ColorMathTest, RgbToHsvExamples) {
  const struct {
    int16_t r, g, b;
    double h, s, v;
  } cases[] = {
      {255, 0, 0, 0, 1, 1},
      {0, 255, 0, 120, 1, 1},
      {0, 0, 255, 240, 1, 1},
      {255, 0, 255, 300, 1, 1},
      {128, 128, 128, -1, 0, 128 / 255.0},
      {255, 255, 0, 60, 1, 1},
      {0, 255, 255, 180, 1, 1},
      {0, 0, 0, -1, 0, 0},
  };
  for (const auto& c : cases) {
    // Preset to 7, a value no conversion yields, so an output left unwritten fails the check.
    double h = 7, s = 7, v = 7;
    rgb2hsv(c.r, c.g, c.b, h, s, v);
    EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(v, c.v);
  }
}

// Outputs are rounded half up: hue 30 gives green t = 0.5, and 0.5 * 255 = 127.5 becomes 128. Hue
// 360 is red again, and hue -1 gives a grey of the value alone.
TEST(ColorMathTest, HsvToRgbExamples) {
  const struct {
    double h, s, v;
    int16_t r, g, b;
  } cases[] = {
      {300, 1, 1, 255, 0, 255}, {-1, 0.5, 0.5, 128, 128, 128}, {360, 1, 1, 255, 0, 0},
      {120, 1, 1, 0, 255, 0},   {30, 1, 1, 255, 128, 0},       {200, 0, 0.2, 51, 51, 51},
  };
  for (const auto& c : cases) {
    int16_t r = 0, g = 0, b = 0;
    hsv2rgb(c.h, c.s, c.v, r, g, b);
    EXPECT_EQ(r, c.r) << c.h << "," << c.s << "," << c.v;
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
  }
}

struct Rgb {
  int16_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Wraps the three offsets with their mode and returns the colour as adjust_color leaves it.
Rgb adjusted(ColorMode mode, int16_t c0, int16_t c1, int16_t c2, Rgb color) {
  ColorOffsets offsets{mode, {c0, c1, c2}};
  adjust_color(offsets, color.r, color.g, color.b);
  return color;
}

TEST(ColorMathTest, AdjustmentExamples) {
  const ColorMode hsv = ColorMode::Hsv;
  const ColorMode balance = ColorMode::Balance;
  EXPECT_EQ(adjusted(hsv, 120, 0, 0, {255, 0, 0}), (Rgb{0, 255, 0}));
  // Hue wraps, so -90 and 270 must agree.
  EXPECT_EQ(adjusted(hsv, -90, 0, 0, {255, 0, 0}), adjusted(hsv, 270, 0, 0, {255, 0, 0}));
  // Red's hue 0 becomes 270: 270 / 60 = 4.5, so j = 4 and f = 0.5, giving red t = 0.5 (128), green
  // p = 0 and blue v = 1 (255).
  EXPECT_EQ(adjusted(hsv, -90, 0, 0, {255, 0, 0}), (Rgb{128, 0, 255}));
  // A grey has hue -1, so the hue and saturation offsets cannot colour it.
  EXPECT_EQ(adjusted(hsv, 180, 100, 0, {90, 90, 90}), (Rgb{90, 90, 90}));
  // Value 90/255 + 0.10 = 0.4529, times 255 is 115.5, which rounds to 116.
  EXPECT_EQ(adjusted(hsv, 0, 0, 10, {90, 90, 90}), (Rgb{116, 116, 116}));
  // Brightness -100 clamps value to 0, so every colour turns black.
  for (Rgb color : {Rgb{255, 0, 0}, Rgb{12, 200, 99}, Rgb{255, 255, 255}})
    EXPECT_EQ(adjusted(hsv, 45, 30, -100, color), (Rgb{0, 0, 0}));
  // Saturation -100 clamps s to 0, leaving a grey of value 200/255, that is 200.
  EXPECT_EQ(adjusted(hsv, 0, -100, 0, {200, 50, 50}), (Rgb{200, 200, 200}));
  // Balance adds each offset to its component and clamps to 0..255: 200 + 100 gives 255.
  EXPECT_EQ(adjusted(balance, 100, 0, 0, {200, 50, 50}), (Rgb{255, 50, 50}));
  EXPECT_EQ(adjusted(balance, -255, 0, 0, {200, 50, 50}), (Rgb{0, 50, 50}));
  EXPECT_EQ(adjusted(balance, 0, -60, 255, {200, 50, 50}), (Rgb{200, 0, 255}));
  EXPECT_EQ(adjusted(hsv, 0, 0, 0, {17, 130, 240}), (Rgb{17, 130, 240}));
}

// Hue offsets span ±180, saturation and brightness ±100; all three balance offsets span ±255.
TEST(ColorMathTest, RangesOfTheSliders) {
  const ColorRange hsv = color_range(ColorMode::Hsv);
  EXPECT_EQ(hsv.comp_min[0], -180);
  EXPECT_EQ(hsv.comp_max[0], 180);
  EXPECT_EQ(hsv.comp_min[2], -100);
  EXPECT_EQ(hsv.comp_max[1], 100);
  const ColorRange balance = color_range(ColorMode::Balance);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(balance.comp_min[k], -255);
    EXPECT_EQ(balance.comp_max[k], 255);
  }
}

// The formulas written out once more, literally, as the reference for every
// faster way the program takes.
Rgb reference_hsv(Rgb in, int hue, int saturation, int brightness) {
  // The hue comes from which component is largest and from the other two components' distances to
  // it, scaled by the spread, giving sextants 0..6 that are then turned into degrees.
  double rd = in.r / 255.0, gd = in.g / 255.0, bd = in.b / 255.0;
  double max = rd > gd ? (rd > bd ? rd : bd) : (gd > bd ? gd : bd);
  double min = rd < gd ? (rd < bd ? rd : bd) : (gd < bd ? gd : bd);
  double del = max - min;
  double v = max;
  double s = max != 0 ? del / max : 0;
  double h;
  if (s == 0) {
    h = -1;
  } else {
    double rc = (max - rd) / del, gc = (max - gd) / del, bc = (max - bd) / del;
    if (rd == max)
      h = bc - gc;
    else if (gd == max)
      h = 2 + rc - bc;
    else
      h = 4 + gc - rc;
    h = h * 60;
    if (h < 0) h = h + 360;
  }
  if (h != -1) {
    // fmod keeps the sign of its first argument: hue 0 with offset -90 gives -90, which becomes
    // 270.
    h = std::fmod(h + hue, 360.0);
    if (h < 0) h = h + 360;
  }
  s = s + saturation / 100.0;
  s = s < 0 ? 0 : (s > 1 ? 1 : s);
  v = v + brightness / 100.0;
  v = v < 0 ? 0 : (v > 1 ? 1 : v);
  double red, green, blue;
  if (h == -1 || s == 0) {
    red = green = blue = v;
  } else {
    // A hue of 360 would give j = 6, which no case handles; as 0 it falls in sextant 0.
    if (h == 360) h = 0;
    h = h / 60;
    int j = static_cast<int>(std::floor(h));
    double f = h - j;
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (j) {
      case 1:
        red = q;
        green = v;
        blue = p;
        break;
      case 2:
        red = p;
        green = v;
        blue = t;
        break;
      case 3:
        red = p;
        green = q;
        blue = v;
        break;
      case 4:
        red = t;
        green = p;
        blue = v;
        break;
      case 5:
        red = v;
        green = p;
        blue = q;
        break;
      default:
        red = v;
        green = t;
        blue = p;
        break;
    }
  }
  // Adds 0.5 before floor, so halves round up: 127.5 gives 128.
  auto level = [](double x) { return static_cast<int16_t>(std::floor(x * 255 + 0.5)); };
  return Rgb{level(red), level(green), level(blue)};
}

// Blue, green, red groups: every grey, every colour with two equal
// components at a coarse step, and random colours.
std::vector<uint8_t> sample_colors(size_t random_count) {
  std::vector<uint8_t> bytes;
  auto add = [&](int r, int g, int b) {
    bytes.push_back(uint8_t(b));
    bytes.push_back(uint8_t(g));
    bytes.push_back(uint8_t(r));
  };
  // All 256 greys exercise the hue -1 path.
  for (int k = 0; k < 256; ++k)
    add(k, k, k);
  // Each a, b pair adds five colours with two equal components or one component at 0 or 255, where
  // ties in the max and min choose the hue branch. That makes 86 * 52 * 5 = 22,360 colours.
  for (int a = 0; a < 256; a += 3) {
    for (int b = 0; b < 256; b += 5) {
      add(a, a, b);
      add(a, b, a);
      add(b, a, a);
      add(a, b, 0);
      add(255, a, b);
    }
  }
  // A fixed seed keeps the sampled colours the same on every run.
  std::mt19937 random(11);
  for (size_t n = 0; n < random_count; ++n) {
    const auto c = static_cast<uint32_t>(random());
    add(c & 255, c >> 8 & 255, c >> 16 & 255);
  }
  return bytes;
}

TEST(ColorMathTest, WholePictureHsvIsTheFormulasBitForBit) {
  const std::vector<uint8_t> colors = sample_colors(20000);
  std::vector<std::array<int16_t, 3>> offsets = {
      {0, 0, 0},     {180, 100, 100}, {-180, -100, -100}, {30, 20, -10},    {-1, 1, -1},
      {90, -37, 55}, {179, 0, 0},     {-179, 100, 0},     {120, -100, 3},   {1, 0, 0},
      {0, 1, 0},     {0, 0, 1},       {-60, 50, -50},     {360 / 7, 13, 13}};
  std::mt19937 random(5);
  for (int n = 0; n < 60; ++n) {
    // The modulo ranges produce hue -180..180 and saturation and brightness -100..100, the slider
    // ranges.
    offsets.push_back({int16_t(int(random() % 361) - 180), int16_t(int(random() % 201) - 100),
                       int16_t(int(random() % 201) - 100)});
  }
  std::vector<uint8_t> out(colors.size());
  for (const auto& o : offsets) {
    const ColorOffsets adjustment{ColorMode::Hsv, {o[0], o[1], o[2]}};
    // Both paths are checked: the single-colour adjust_color and the whole-buffer adjust_pixels.
    // ASSERT stops at the first colour that differs and reports it.
    adjust_pixels(adjustment, colors.data(), out.data(), colors.size());
    for (size_t i = 0; i < colors.size(); i += 3) {
      const Rgb in{colors[i + 2], colors[i + 1], colors[i]};
      const Rgb expected = reference_hsv(in, o[0], o[1], o[2]);
      Rgb one = in;
      adjust_color(adjustment, one.r, one.g, one.b);
      ASSERT_EQ(one, expected) << in.r << "," << in.g << "," << in.b << " by " << o[0] << ","
                               << o[1] << "," << o[2];
      ASSERT_EQ((Rgb{out[i + 2], out[i + 1], out[i]}), expected)
          << in.r << "," << in.g << "," << in.b << " by " << o[0] << "," << o[1] << "," << o[2];
    }
  }
}

// Every colour there is, for a few offsets; large enough to be shared out
// among the cores, and adjusted in place.
TEST(ColorMathTest, EveryColorInPlaceMatchesTheFormulas) {
  // 3 << 24 bytes hold one group for each of the 2^24 colours, low byte of c first as blue.
  std::vector<uint8_t> all(size_t{3} << 24);
  for (uint32_t c = 0; c < (1u << 24); ++c) {
    all[3 * size_t{c}] = uint8_t(c);
    all[3 * size_t{c} + 1] = uint8_t(c >> 8);
    all[3 * size_t{c} + 2] = uint8_t(c >> 16);
  }
  for (const auto& o : {std::array<int16_t, 3>{30, 20, -10}, {-143, -7, 61}}) {
    std::vector<uint8_t> pixels = all;
    // Input and output are the same buffer, so adjust_pixels must work in place.
    adjust_pixels(ColorOffsets{ColorMode::Hsv, {o[0], o[1], o[2]}}, pixels.data(), pixels.data(),
                  pixels.size());
    for (uint32_t c = 0; c < (1u << 24); c += 1) {
      const size_t i = 3 * size_t{c};
      const Rgb expected = reference_hsv(Rgb{all[i + 2], all[i + 1], all[i]}, o[0], o[1], o[2]);
      ASSERT_EQ((Rgb{pixels[i + 2], pixels[i + 1], pixels[i]}), expected) << c;
    }
  }
}

// Each output byte must equal its input plus the offset of its component, clamped; red is the
// third byte of each group and takes o[0].
TEST(ColorMathTest, WholePictureBalanceIsTheFormula) {
  const std::vector<uint8_t> colors = sample_colors(3000);
  std::vector<uint8_t> out(colors.size());
  for (const auto& o : {std::array<int16_t, 3>{100, 0, 0}, {-255, 255, 17}, {-3, -100, 200}}) {
    const ColorOffsets balance{ColorMode::Balance, {o[0], o[1], o[2]}};
    adjust_pixels(balance, colors.data(), out.data(), colors.size());
    for (size_t i = 0; i < colors.size(); i += 3) {
      EXPECT_EQ(out[i + 2], std::clamp(colors[i + 2] + o[0], 0, 255));
      EXPECT_EQ(out[i + 1], std::clamp(colors[i + 1] + o[1], 0, 255));
      EXPECT_EQ(out[i], std::clamp(colors[i] + o[2], 0, 255));
    }
  }
}

TEST(ColorAdjustmentTest, EightBitPictureChangesOnlyItsColorTable) {
  Picture p = test::numbered_picture(5, 3, 8);
  for (int k = 0; k < kColorTableEntries; ++k)
    p.pDibInfo->bmiColors[k] = RGBQUAD{uint8_t(k), uint8_t(k / 2), uint8_t(255 - k), 9};
  const test::PictureState before = state_of(p);
  const ColorOffsets offsets{ColorMode::Hsv, {40, -20, 5}};
  PALETTEENTRY palette[kColorTableEntries];
  adjust_palette(offsets, p.pDibInfo->bmiColors, palette);
  adjust_picture_colors(p, offsets);
  for (int k = 0; k < kColorTableEntries; ++k) {
    const Rgb expected =
        reference_hsv(Rgb{int16_t(255 - k), int16_t(k / 2), int16_t(k)}, 40, -20, 5);
    const RGBQUAD& entry = p.pDibInfo->bmiColors[k];
    EXPECT_EQ((Rgb{entry.rgbRed, entry.rgbGreen, entry.rgbBlue}), expected) << k;
    // Reserved bytes come back 0, and the rows and index header stay as they were: only the table
    // changes.
    EXPECT_EQ(entry.rgbReserved, 0);
    EXPECT_EQ((Rgb{palette[k].peRed, palette[k].peGreen, palette[k].peBlue}), expected);
    EXPECT_EQ(palette[k].peFlags, 0);
  }
  EXPECT_EQ(state_of(p).rows, before.rows);
  EXPECT_EQ(state_of(p).index_header, before.index_header);
}

TEST(ColorAdjustmentTest, TwentyFourBitPictureAdjustsPaddingToo) {
  Picture p = test::numbered_picture(5, 2, 24);
  adjust_picture_colors(p, ColorOffsets{ColorMode::Balance, {0, 0, 100}});
  // Padding column 5 of the top row: black plus 100 blue.
  EXPECT_EQ(p.row(0)[15], 100);
  EXPECT_EQ(p.row(0)[17], 0);
  // pixel_at(1, 1) is blue 1, green 0x40, red 2; only blue gains 100.
  EXPECT_EQ(test::pixel_of(p, 1, 1), (std::vector<uint8_t>{101, 0x40, 2}));
}

TEST(ColorAdjustmentTest, EachApplicationStartsFromTheUnadjustedPixels) {
  Picture p = test::numbered_picture(7, 5, 24);
  const test::PictureState before = state_of(p);
  PixelAdjustment once;
  ASSERT_TRUE(once.begin(p));
  once.apply(ColorOffsets{ColorMode::Hsv, {30, 20, -10}});
  const test::PictureState first = state_of(p);
  EXPECT_FALSE(first == before);
  // Each apply starts from the pixels saved by begin, so repeating the first offsets after
  // different ones gives the same bytes.
  once.apply(ColorOffsets{ColorMode::Hsv, {-100, 0, 40}});
  once.apply(ColorOffsets{ColorMode::Hsv, {30, 20, -10}});
  EXPECT_TRUE(state_of(p) == first);
  once.keep();
  EXPECT_TRUE(state_of(p) == first);

  PixelAdjustment cancelled;
  ASSERT_TRUE(cancelled.begin(p));
  cancelled.apply(ColorOffsets{ColorMode::Balance, {-3, 90, 255}});
  cancelled.apply(ColorOffsets{ColorMode::Balance, {-3, 90, 0}});
  // restore returns to the picture as begin saw it, which is the kept first adjustment.
  cancelled.restore();
  EXPECT_TRUE(state_of(p) == first);
}

// The dialog's steps on a 24-bit picture go through an index of its distinct
// colours; each is checked against the formulas group by group, row padding
// included, whether the index could be built or not (allocation n from the
// copy's failing).
void expect_steps_match_the_formulas(Picture& p, const std::vector<std::array<int16_t, 3>>& steps,
                                     int64_t failing_allocation) {
  // biSizeImage counts padding too, so groups of three run across row ends.
  const size_t bytes = p.pDibInfo->bmiHeader.biSizeImage;
  const std::vector<uint8_t> original(p.hpixels.data(), p.hpixels.data() + bytes);
  PixelAdjustment adjustment;
  // Makes allocation number failing_allocation fail during begin, which must still succeed; -1
  // means no allocation fails.
  fail_allocation_after(failing_allocation, true);
  ASSERT_TRUE(adjustment.begin(p));
  fail_allocation_after(-1);
  for (const auto& o : steps) {
    adjustment.apply(ColorOffsets{ColorMode::Hsv, {o[0], o[1], o[2]}});
    const uint8_t* pixels = p.hpixels.data();
    for (size_t i = 0; i + 3 <= bytes; i += 3) {
      const Rgb expected =
          reference_hsv(Rgb{original[i + 2], original[i + 1], original[i]}, o[0], o[1], o[2]);
      ASSERT_EQ((Rgb{pixels[i + 2], pixels[i + 1], pixels[i]}), expected)
          << "group " << i / 3 << " by " << o[0] << "," << o[1] << "," << o[2];
    }
    // The bytes after the last whole group must be left untouched.
    ASSERT_TRUE(
        std::equal(pixels + bytes / 3 * 3, pixels + bytes, original.data() + bytes / 3 * 3));
  }
  adjustment.restore();
  EXPECT_TRUE(std::equal(original.begin(), original.end(), p.hpixels.data()));
}

TEST(ColorAdjustmentTest, StepsOnEveryColorMatchTheFormulas) {
  // 4096 * 4096 = 2^24 pixels with 12,288-byte rows, a multiple of 4, so there is no padding and
  // one group for each colour.
  Picture p = test::blank_picture(4096, 4096, 24);
  for (uint32_t c = 0; c < (1u << 24); ++c) {
    // Scattered, so neighbouring groups have unrelated numbers.
    const uint32_t color = (c * 0x9E3779B1u) & 0xFFFFFF;
    std::memcpy(p.hpixels.data() + 3 * size_t{c}, &color, 3);
  }
  expect_steps_match_the_formulas(p, {{30, 20, -10}, {-143, -7, 61}}, -1);
}

TEST(ColorAdjustmentTest, StepsMatchTheFormulasWithOrWithoutTheIndex) {
  std::mt19937 random(17);
  // Rows of 1001 pixels have a padding byte, so groups run across rows.
  Picture p = test::blank_picture(1001, 301, 24);
  const size_t bytes = p.pDibInfo->bmiHeader.biSizeImage;
  for (size_t i = 0; i < bytes; ++i)
    p.hpixels.data()[i] = static_cast<uint8_t>(random() % 7 * 40);
  const std::vector<std::array<int16_t, 3>> steps = {
      {0, 0, 0}, {180, 100, 100}, {-180, -100, -100}, {17, -3, 9}, {-90, 55, -20}};
  for (int64_t failing : {-1, 1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(failing);
    expect_steps_match_the_formulas(p, steps, failing);
  }
}

// With the first allocation failing, begin returns false, the picture stays as it was and exactly
// one box is shown.
TEST(ColorAdjustmentTest, NoMemoryForTheCopyChangesNothing) {
  test::RecordingHost recording;
  ScopedHost scoped(recording);
  Picture p = test::numbered_picture(7, 5, 24);
  const test::PictureState before = state_of(p);
  PixelAdjustment adjustment;
  fail_allocation_after(0);
  EXPECT_FALSE(adjustment.begin(p));
  fail_allocation_after(-1);
  EXPECT_TRUE(state_of(p) == before);
  ASSERT_EQ(recording.boxes.size(), 1u);
  EXPECT_EQ(recording.boxes[0].text, "Insufficient Memory for Color Adjustment");
  EXPECT_EQ(recording.boxes[0].caption, "");
  EXPECT_EQ(recording.boxes[0].icon, BoxIcon::Exclamation);
}

}  // namespace
}  // namespace pv
