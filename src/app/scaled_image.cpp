/*
 * Renders a window-sized piece of a picture at a view scale into ScaledImage's own bottom-up
 * bitmap: render copies the picture's header, then sizes and clears the bitmap, and render_rows
 * fills the rectangle the picture covers. At scale one or more, each shown pixel repeats the
 * source pixel under its centre. Below one, each shown pixel averages the source pixels it covers
 * by area: first across a row, with column taps kept between calls, then down. An 8-bit picture
 * stays 8-bit, and its averaged colours map back to its colour table through a nearest-colour
 * lookup that is rebuilt only when the table changes.
 */
#include "app/scaled_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pv::app {

namespace {

// Five bits a channel gives the lookup 32768 entries, with red in the high bits.
constexpr int kNearestBits = 5;
constexpr int kNearestLevels = 1 << kNearestBits;

// The source pixels one shown column or row covers: `count` of them from
// `source`, all whole but the first and the last, which may be partly
// covered; `total` is the covered length.
struct Span {
  int32_t source = 0;
  int32_t count = 0;
  float first_weight = 0;
  float last_weight = 0;
  float total = 0;
};

// Shown pixels [from, from + count) at `scale` < 1 over `extent` source
// pixels: each covers [p / scale, (p + 1) / scale).
std::vector<Span> area_spans(int64_t from, int32_t count, double scale, int32_t extent) {
  std::vector<Span> spans;
  spans.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    // At scale 0.4, shown pixel 1 spans [2.5, 5.0): source 2 is half covered and 3 and 4 are
    // whole, giving count 3, first weight 0.5, last weight 1 and total 2.5.
    const double begin = static_cast<double>(from + i) / scale;
    // Capped at the picture's end, so a last shown pixel reaching past it averages only real
    // pixels.
    const double end = std::min(static_cast<double>(from + i + 1) / scale, double(extent));
    Span span;
    span.source = std::min(static_cast<int32_t>(begin), extent - 1);
    const auto last = std::clamp(static_cast<int32_t>(std::ceil(end)) - 1, span.source, extent - 1);
    span.count = last - span.source + 1;
    span.first_weight =
        static_cast<float>(std::min(end, span.source + 1.0) - std::max(begin, double(span.source)));
    span.last_weight =
        span.count > 1 ? static_cast<float>(std::min(end, last + 1.0) - double(last)) : 0.0f;
    // The floor keeps taps_of from dividing by zero.
    span.total = static_cast<float>(std::max(end - begin, 1e-9));
    spans.push_back(span);
  }
  return spans;
}

// Flattens spans into parallel arrays, where first gives the index at which each shown pixel's
// weights start. Dividing by total makes a span's weights add up to one, which gives 0.2, 0.4 and
// 0.4 in the scale 0.4 example.
Taps taps_of(const std::vector<Span>& spans) {
  Taps taps;
  taps.source.reserve(spans.size());
  taps.count.reserve(spans.size());
  taps.first.reserve(spans.size());
  for (const Span& span : spans) {
    taps.source.push_back(span.source);
    taps.count.push_back(span.count);
    taps.first.push_back(taps.weights.size());
    for (int32_t k = 0; k < span.count; ++k) {
      const float weight = k == 0                ? span.first_weight
                           : k == span.count - 1 ? span.last_weight
                                                 : 1.0f;
      taps.weights.push_back(weight / span.total);
    }
  }
  return taps;
}

// The source pixel that shown pixel p repeats at `scale` >= 1.
int32_t nearest_source(int64_t p, double scale, int32_t extent) {
  // Maps the shown pixel's centre back: at scale 3, pixels 0 to 2 give 0.17 to 0.83 and repeat
  // source 0, while pixel 3 gives 1.17, which is source 1. The clamp keeps an edge pixel inside
  // the picture.
  const auto source = static_cast<int64_t>((static_cast<double>(p) + 0.5) / scale);
  return static_cast<int32_t>(std::clamp<int64_t>(source, 0, extent - 1));
}

uint32_t rgb(uint8_t red, uint8_t green, uint8_t blue) {
  return uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
}

}  // namespace

int64_t scaled_extent(int32_t extent, double scale) {
  // Never below one, so a 3-pixel picture at scale 0.1 still shows one pixel.
  return std::max<int64_t>(1, std::llround(extent * scale));
}

uint32_t ScaledImage::color_at(const Picture& picture, int32_t x, int32_t y) const {
  // Reads the rendered bitmap, which is stored bottom-up; 24-bit pixels are blue, green, red
  // bytes, and 8-bit ones index the picture's colour table.
  const uint8_t* pixel = bits_.data() + (height_ - 1 - y) * stride_;
  if (header()->biBitCount == 24) {
    pixel += 3 * int64_t{x};
    return rgb(pixel[2], pixel[1], pixel[0]);
  }
  const RGBQUAD& entry = picture.pDibInfo->bmiColors[pixel[x]];
  return rgb(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
}

void ScaledImage::render(const Picture& picture, const ScaledPlacement& placement) {
  const bool eight_bit = picture.is_8bit();
  // An 8-bit picture takes pDibInfoPAL's header when it has one, and the copy carries the colour
  // part that header_size covers.
  const BITMAPINFOHEADER& source_header = picture.pDibInfoPAL != nullptr && eight_bit
                                              ? picture.pDibInfoPAL->bmiHeader
                                              : picture.pDibInfo->bmiHeader;
  const size_t header_size = !eight_bit                       ? sizeof(BITMAPINFOHEADER)
                             : picture.pDibInfoPAL != nullptr ? sizeof(BITMAPINFO_INDEXES)
                                                              : sizeof(BITMAPINFO);
  header_.assign(reinterpret_cast<const uint8_t*>(&source_header),
                 reinterpret_cast<const uint8_t*>(&source_header) + header_size);
  width_ = std::max(1, placement.width);
  height_ = std::max(1, placement.height);
  // Rows pad to four bytes: a 5-pixel row takes 8 bytes at 8 bits and 16 at 24.
  stride_ = eight_bit ? (int64_t{width_} + 3) / 4 * 4 : (3 * int64_t{width_} + 3) / 4 * 4;
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(header_.data());
  header->biWidth = width_;
  header->biHeight = height_;
  header->biSizeImage = static_cast<uint32_t>(stride_ * height_);

  if (eight_bit) {
    const RGBQUAD* table = picture.pDibInfo->bmiColors;
    // The lookup is rebuilt only on the first 8-bit render or when the table differs from the copy
    // kept in nearest_for_.
    if (nearest_.empty() || !std::equal(nearest_for_.begin(), nearest_for_.end(), table,
                                        [](const RGBQUAD& a, const RGBQUAD& b) {
                                          return std::memcmp(&a, &b, sizeof a) == 0;
                                        })) {
      std::copy(table, table + kColorTableEntries, nearest_for_.begin());
      nearest_.assign(size_t{1} << (3 * kNearestBits), 0);
      // A biClrUsed of zero means the whole table; otherwise only that many entries, capped at the
      // table size, are candidates.
      const int used =
          picture.pDibInfo->bmiHeader.biClrUsed == 0
              ? kColorTableEntries
              : std::min<int>(picture.pDibInfo->bmiHeader.biClrUsed, kColorTableEntries);
      for (int r = 0; r < kNearestLevels; ++r) {
        for (int g = 0; g < kNearestLevels; ++g) {
          for (int b = 0; b < kNearestLevels; ++b) {
            // The middle of the cell each 5-bit colour stands for.
            const int red = r * 8 + 4;
            const int green = g * 8 + 4;
            const int blue = b * 8 + 4;
            int best = 0;
            int best_distance = INT32_MAX;
            // Squared RGB distance; the strict comparison gives a tie to the lowest index.
            for (int k = 0; k < used; ++k) {
              const int dr = red - table[k].rgbRed;
              const int dg = green - table[k].rgbGreen;
              const int db = blue - table[k].rgbBlue;
              const int distance = dr * dr + dg * dg + db * db;
              if (distance < best_distance) {
                best_distance = distance;
                best = k;
              }
            }
            // Colour (200, 100, 50) keeps 25, 12 and 6 and lands at 25990, the same index
            // render_rows computes from a shown colour.
            nearest_[static_cast<size_t>((r << 10) | (g << 5) | b)] = static_cast<uint8_t>(best);
          }
        }
      }
    }
  }
  // render_rows writes only the picture's rectangle, so the rest keeps this fill: zeros at 24
  // bits, and at 8 bits the entry nearest (4, 4, 4).
  bits_.assign(static_cast<size_t>(stride_ * height_), 0);
  if (eight_bit) std::fill(bits_.begin(), bits_.end(), nearest_[0]);
  render_rows(picture, placement);
}

void ScaledImage::render_rows(const Picture& picture, const ScaledPlacement& placement) {
  const double scale = placement.scale;
  const int32_t source_width = picture.image_width;
  const int32_t source_height = picture.bmHeight;
  const int64_t scaled_width = scaled_extent(source_width, scale);
  const int64_t scaled_height = scaled_extent(source_height, scale);
  // The rectangle ends at the picture's or the bitmap's edge, whichever comes first: a scaled
  // width of 800, source_x 300, left 0 and width 1024 give 500 columns.
  const int32_t left = std::clamp(placement.left, 0, width_);
  const int32_t top = std::clamp(placement.top, 0, height_);
  const auto columns = static_cast<int32_t>(
      std::clamp<int64_t>(scaled_width - placement.source_x, 0, width_ - left));
  const auto rows = static_cast<int32_t>(
      std::clamp<int64_t>(scaled_height - placement.source_y, 0, height_ - top));
  if (columns <= 0 || rows <= 0) return;
  const bool eight_bit = picture.is_8bit();
  const RGBQUAD* table = eight_bit ? picture.pDibInfo->bmiColors : nullptr;
  const auto target_row = [&](int32_t y) {
    return bits_.data() + (height_ - 1 - (top + y)) * stride_;
  };

  if (scale >= 1.0) {
    std::vector<int32_t> source_columns(static_cast<size_t>(columns));
    for (int32_t x = 0; x < columns; ++x) {
      source_columns[static_cast<size_t>(x)] =
          nearest_source(placement.source_x + x, scale, source_width);
    }
    for (int32_t y = 0; y < rows; ++y) {
      const uint8_t* source =
          picture.row(nearest_source(placement.source_y + y, scale, source_height));
      uint8_t* target = target_row(y);
      // 8-bit indexes are copied as they are, since the bitmap shares the picture's colour table.
      if (eight_bit) {
        for (int32_t x = 0; x < columns; ++x) {
          target[left + x] = source[source_columns[static_cast<size_t>(x)]];
        }
      } else {
        for (int32_t x = 0; x < columns; ++x) {
          const uint8_t* pixel = source + 3 * int64_t{source_columns[static_cast<size_t>(x)]};
          uint8_t* out = target + 3 * int64_t{left + x};
          out[0] = pixel[0];
          out[1] = pixel[1];
          out[2] = pixel[2];
        }
      }
    }
    return;
  }

  // The columns' weights are the same for every strip of a paint.
  const AcrossKey key{placement.source_x, columns, scale, source_width};
  // The key holds every input of the column spans, so any change rebuilds them; the row taps are
  // rebuilt on each call.
  if (across_for_ != key) {
    across_ = taps_of(area_spans(placement.source_x, columns, scale, source_width));
    across_for_ = key;
  }
  const Taps& across = across_;
  const Taps down = taps_of(area_spans(placement.source_y, rows, scale, source_height));
  // An 8-bit row is first spelt out in its table's colours, so one loop
  // serves both.
  std::vector<uint8_t> spelt(eight_bit ? 3 * static_cast<size_t>(source_width) : 0);
  // For 8-bit rows, returns a pointer into one shared buffer that stays valid only until the next
  // call.
  const auto source_row = [&](int32_t y) {
    const uint8_t* row = picture.row(y);
    if (!eight_bit) return row;
    for (int32_t x = 0; x < source_width; ++x) {
      const RGBQUAD& entry = table[row[x]];
      spelt[3 * static_cast<size_t>(x)] = entry.rgbBlue;
      spelt[3 * static_cast<size_t>(x) + 1] = entry.rgbGreen;
      spelt[3 * static_cast<size_t>(x) + 2] = entry.rgbRed;
    }
    return static_cast<const uint8_t*>(spelt.data());
  };
  // Each source row averaged across once: a row two shown rows share is
  // kept from the first for the second.
  const size_t samples = 3 * static_cast<size_t>(columns);
  std::vector<float> across_row(samples);
  std::vector<float> sums(samples);
  // At scale 0.3, shown rows 0 and 1 both cover source row 3, which is averaged only once.
  int32_t averaged = -1;  // the source row across_row holds
  const auto average_across = [&](int32_t y) {
    if (y == averaged) return;
    averaged = y;
    const uint8_t* source = source_row(y);
    for (int32_t x = 0; x < columns; ++x) {
      const float* weight = &across.weights[across.first[static_cast<size_t>(x)]];
      const uint8_t* pixel = source + 3 * int64_t{across.source[static_cast<size_t>(x)]};
      float blue = 0;
      float green = 0;
      float red = 0;
      for (int32_t k = 0; k < across.count[static_cast<size_t>(x)]; ++k, pixel += 3) {
        blue += weight[k] * pixel[0];
        green += weight[k] * pixel[1];
        red += weight[k] * pixel[2];
      }
      float* out = &across_row[3 * static_cast<size_t>(x)];
      out[0] = blue;
      out[1] = green;
      out[2] = red;
    }
  };
  // Each shown row is the weighted sum of the across-averaged source rows it covers, taken in
  // increasing order so the one-row cache serves the next shown row.
  for (int32_t y = 0; y < rows; ++y) {
    const float* weight = &down.weights[down.first[static_cast<size_t>(y)]];
    const int32_t first_row = down.source[static_cast<size_t>(y)];
    for (int32_t t = 0; t < down.count[static_cast<size_t>(y)]; ++t) {
      average_across(first_row + t);
      const float w = weight[t];
      // The first tap assigns rather than adds, which clears the previous shown row's sums.
      if (t == 0) {
        for (size_t k = 0; k < samples; ++k)
          sums[k] = w * across_row[k];
      } else {
        for (size_t k = 0; k < samples; ++k)
          sums[k] += w * across_row[k];
      }
    }
    // The left offset is one byte a pixel at 8 bits and three at 24.
    uint8_t* target = target_row(y) + (eight_bit ? left : 3 * int64_t{left});
    // Sums are never negative: adding a half and truncating rounds.
    const auto channel = [](float value) {
      return static_cast<uint8_t>(std::min(value + 0.5f, 255.0f));
    };
    if (eight_bit) {
      for (int32_t x = 0; x < columns; ++x) {
        const float* sum = &sums[3 * static_cast<size_t>(x)];
        // The top five bits of each channel pick the lookup cell.
        const int blue = channel(sum[0]) >> 3;
        const int green = channel(sum[1]) >> 3;
        const int red = channel(sum[2]) >> 3;
        target[x] = nearest_[static_cast<size_t>((red << 10) | (green << 5) | blue)];
      }
    } else {
      // The sums are already in blue, green, red order, matching 24-bit rows.
      for (size_t k = 0; k < samples; ++k)
        target[k] = channel(sums[k]);
    }
  }
}

}  // namespace pv::app
