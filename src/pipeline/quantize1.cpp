#include "pipeline/quantize1.h"

#include <algorithm>
#include <cstring>

#include "jpeghost/errors.h"
#include "jpeghost/memory.h"

namespace pv {
namespace {

constexpr const char* kTooFewColors = "Cannot quantize to fewer than %d colors";
constexpr const char* kTooManyComponents = "Cannot quantize more than %d color components";
constexpr const char* kTooManyColors = "Cannot request more than %d quantized colors";
constexpr const char* kShouldNotGetHere = "Should not get here!";
constexpr const char* kQuantizing3 = "Quantizing to %d = %d*%d*%d colors";
constexpr const char* kQuantizing = "Quantizing to %d colors";

constexpr int kMaxComponents = 4;
constexpr int kMaxColors = 256;

// Errors are kept in sixteenths in 16-bit accumulators; |err| <= 255.
using FSERROR = int16_t;

// A dithered sample lies between -4080 and 8160 sixteenths before it is
// rounded and clamped: -255 to 510 after rounding. Tables over that range
// fold the clamp, the index and the error into single look-ups.
constexpr int kDitherLow = -256;
constexpr int kDitherEntries = 768;

struct QuantizerState {
  int nc = 0;
  JSAMPARRAY colormap = nullptr;
  JSAMPARRAY colorindex = nullptr;
  JSAMPARRAY input_buffer = nullptr;
  FSERROR* evenrowerrs[kMaxComponents] = {};
  FSERROR* oddrowerrs[kMaxComponents] = {};
  bool on_odd_row = false;
  // By rounded sample - kDitherLow: the index share in the low byte, the
  // error left over above it, so one look-up gives both.
  int32_t* dither_entry[kMaxComponents] = {};
};

QuantizerState quantizer_state;

int level_value(int j, int maxj) {
  return (j * 255 + maxj / 2) / maxj;
}

int largest_input_of_level(int j, int maxj) {
  return ((2 * j + 1) * 255 + maxj) / (2 * maxj);
}

// Hands one row, after the record's colour conversion, to input_buffer.
void do_color_conversion(decompress_info_ptr dinfo, JSAMPIMAGE input_data, int row) {
  JSAMPARRAY input_hack[kMaxComponents];
  JSAMPARRAY output_hack[kMaxComponents];
  JSAMPROW input_rows[kMaxComponents];
  JSAMPROW output_rows[kMaxComponents];
  for (int c = 0; c < dinfo->num_components; ++c) {
    input_rows[c] = input_data[c][row];
    input_hack[c] = &input_rows[c];
  }
  for (int c = 0; c < quantizer_state.nc; ++c) {
    output_rows[c] = quantizer_state.input_buffer[c];
    output_hack[c] = &output_rows[c];
  }
  dinfo->methods->color_convert(dinfo, 1, dinfo->image_width, input_hack, output_hack);
}

void color_quant_init(decompress_info_ptr dinfo) {
  external_methods_ptr e = dinfo->emethods;
  quantizer_state = QuantizerState{};
  reset_at_run_end([] { quantizer_state = QuantizerState{}; });
  quantizer_state.nc = dinfo->color_out_comps;
  if (dinfo->num_components > kMaxComponents || quantizer_state.nc > kMaxComponents) {
    raise_error(e, kTooManyComponents, {kMaxComponents});
  }
  if (dinfo->desired_number_of_colors > kMaxColors) raise_error(e, kTooManyColors, {kMaxColors});

  int Ncolors[kMaxComponents] = {};
  const int total =
      select_ncolors(dinfo, quantizer_state.nc, dinfo->desired_number_of_colors, Ncolors);
  if (quantizer_state.nc == 3) {
    raise_trace(e, 1, kQuantizing3, {total, Ncolors[0], Ncolors[1], Ncolors[2]});
  } else {
    raise_trace(e, 1, kQuantizing, {total});
  }

  quantizer_state.colormap = e->alloc_small_sarray(e, total, quantizer_state.nc);
  quantizer_state.colorindex = e->alloc_small_sarray(e, 256, quantizer_state.nc);
  int blkdist = total;
  for (int c = 0; c < quantizer_state.nc; ++c) {
    const int levels = Ncolors[c];
    const int maxj = levels - 1;
    const int blksize = blkdist / levels;
    for (int j = 0; j < levels; ++j) {
      const auto value = static_cast<JSAMPLE>(level_value(j, maxj));
      for (int m = j * blksize; m < total; m += blkdist) {
        for (int k = 0; k < blksize; ++k)
          quantizer_state.colormap[c][m + k] = value;
      }
    }
    int j = 0;
    for (int v = 0; v < 256; ++v) {
      while (v > largest_input_of_level(j, maxj))
        ++j;
      quantizer_state.colorindex[c][v] = static_cast<JSAMPLE>(j * blksize);
    }
    blkdist = blksize;
  }

  dinfo->colormap = quantizer_state.colormap;
  dinfo->actual_number_of_colors = static_cast<int16_t>(total);
  dinfo->methods->put_color_map(dinfo, static_cast<int16_t>(total), quantizer_state.colormap);

  quantizer_state.input_buffer = e->alloc_small_sarray(e, dinfo->image_width, quantizer_state.nc);
  if (dinfo->use_dithering != 0) {
    const auto entries = static_cast<size_t>(dinfo->image_width) + 2;
    for (int c = 0; c < quantizer_state.nc; ++c) {
      quantizer_state.evenrowerrs[c] =
          static_cast<FSERROR*>(e->alloc_medium(e, entries * sizeof(FSERROR)));
      quantizer_state.oddrowerrs[c] =
          static_cast<FSERROR*>(e->alloc_medium(e, entries * sizeof(FSERROR)));
      std::memset(quantizer_state.evenrowerrs[c], 0, entries * sizeof(FSERROR));
      quantizer_state.dither_entry[c] =
          static_cast<int32_t*>(e->alloc_small(e, kDitherEntries * sizeof(int32_t)));
      for (int i = 0; i < kDitherEntries; ++i) {
        const int v = std::clamp(i + kDitherLow, 0, 255);
        const JSAMPLE share = quantizer_state.colorindex[c][v];
        // The map is a grid: this component's value depends on its share only.
        const int error = v - quantizer_state.colormap[c][share];
        quantizer_state.dither_entry[c][i] = static_cast<int32_t>(error * 256 + share);
      }
    }
    quantizer_state.on_odd_row = false;
  }
}

void color_quantize(decompress_info_ptr dinfo, int num_rows, JSAMPIMAGE input_data,
                    JSAMPARRAY output_data) {
  const int32_t width = dinfo->image_width;
  for (int row = 0; row < num_rows; ++row) {
    do_color_conversion(dinfo, input_data, row);
    JSAMPROW out = output_data[row];
    std::memset(out, 0, static_cast<size_t>(width));
    for (int c = 0; c < quantizer_state.nc; ++c) {
      const JSAMPLE* in = quantizer_state.input_buffer[c];
      const JSAMPLE* index = quantizer_state.colorindex[c];
      for (int32_t x = 0; x < width; ++x)
        out[x] = static_cast<JSAMPLE>(out[x] + index[in[x]]);
    }
  }
}

void color_quantize3(decompress_info_ptr dinfo, int num_rows, JSAMPIMAGE input_data,
                     JSAMPARRAY output_data) {
  const int32_t width = dinfo->image_width;
  const JSAMPLE* index0 = quantizer_state.colorindex[0];
  const JSAMPLE* index1 = quantizer_state.colorindex[1];
  const JSAMPLE* index2 = quantizer_state.colorindex[2];
  for (int row = 0; row < num_rows; ++row) {
    do_color_conversion(dinfo, input_data, row);
    const JSAMPLE* in0 = quantizer_state.input_buffer[0];
    const JSAMPLE* in1 = quantizer_state.input_buffer[1];
    const JSAMPLE* in2 = quantizer_state.input_buffer[2];
    JSAMPROW out = output_data[row];
    for (int32_t x = 0; x < width; ++x) {
      out[x] = static_cast<JSAMPLE>(index0[in0[x]] + index1[in1[x]] + index2[in2[x]]);
    }
  }
}

// One component's error chain through a row, one pixel at a time. Each error
// array entry is written once: the shares for the row below are gathered in
// registers, and the share for the next pixel of this row never goes through
// memory, since nothing reads it there before it is rewritten.
struct DitherChain {
  const JSAMPLE* in;
  const FSERROR* this_err;
  FSERROR* next_err;
  const int32_t* entry;
  int below_prev = 0;  // shares so far for the pixel below the previous one
  int below = 0;       // share so far for the pixel below this one

  // Returns the index share of the next pixel in scan order.
  int step(int direction) {
    const int sum = 16 * *in + *this_err++ + 7 * below;
    const int32_t found = entry[(sum + 8) >> 4];
    const int err = found >> 8;
    *next_err-- = static_cast<FSERROR>(below_prev + 3 * err);
    below_prev = below + 5 * err;
    below = err;
    in += direction;
    return found & 0xff;
  }

  void finish() { *next_err = static_cast<FSERROR>(below_prev); }
};

// Component c's chain through the row about to be quantized. this_errs[k + 1]
// holds the share from the row above for the k-th pixel in scan order; the
// row below finds its shares in next_errs at W - k, reversed, because it is
// scanned the other way.
DitherChain dither_chain(int c, int32_t width) {
  const bool odd = quantizer_state.on_odd_row;
  return DitherChain{
      quantizer_state.input_buffer[c] + (odd ? width - 1 : 0),
      (odd ? quantizer_state.oddrowerrs[c] : quantizer_state.evenrowerrs[c]) + 1,
      (odd ? quantizer_state.evenrowerrs[c] : quantizer_state.oddrowerrs[c]) + width + 1,
      quantizer_state.dither_entry[c] - kDitherLow};
}

void color_quantize_dither(decompress_info_ptr dinfo, int num_rows, JSAMPIMAGE input_data,
                           JSAMPARRAY output_data) {
  const int32_t width = dinfo->image_width;
  for (int row = 0; row < num_rows; ++row) {
    do_color_conversion(dinfo, input_data, row);
    JSAMPROW out = output_data[row];
    std::memset(out, 0, static_cast<size_t>(width));
    const int step = quantizer_state.on_odd_row ? -1 : 1;
    for (int c = 0; c < quantizer_state.nc; ++c) {
      DitherChain chain = dither_chain(c, width);
      JSAMPROW out_px = out + (quantizer_state.on_odd_row ? width - 1 : 0);
      for (int32_t k = 0; k < width; ++k, out_px += step)
        *out_px = static_cast<JSAMPLE>(*out_px + chain.step(step));
      chain.finish();
    }
    quantizer_state.on_odd_row = !quantizer_state.on_odd_row;
  }
}

// The three error chains are independent, so running them side by side lets
// each one's latency hide behind the others'. Same results as one by one.
void color_quantize3_dither(decompress_info_ptr dinfo, int num_rows, JSAMPIMAGE input_data,
                            JSAMPARRAY output_data) {
  const int32_t width = dinfo->image_width;
  for (int row = 0; row < num_rows; ++row) {
    do_color_conversion(dinfo, input_data, row);
    const bool odd = quantizer_state.on_odd_row;
    const int step = odd ? -1 : 1;
    const int32_t start = odd ? width - 1 : 0;
    DitherChain chains[3] = {dither_chain(0, width), dither_chain(1, width),
                             dither_chain(2, width)};
    JSAMPROW out_px = output_data[row] + start;
    for (int32_t k = 0; k < width; ++k) {
      const int share0 = chains[0].step(step);
      const int share1 = chains[1].step(step);
      const int share2 = chains[2].step(step);
      *out_px = static_cast<JSAMPLE>(share0 + share1 + share2);
      out_px += step;
    }
    for (DitherChain& chain : chains)
      chain.finish();
    quantizer_state.on_odd_row = !odd;
  }
}

void color_quant_prescan(decompress_info_ptr dinfo, int /*num_rows*/, JSAMPIMAGE /*image_data*/,
                         JSAMPARRAY /*workspace*/) {
  raise_error(dinfo->emethods, kShouldNotGetHere);
}

void color_quant_doit(decompress_info_ptr dinfo) {
  raise_error(dinfo->emethods, kShouldNotGetHere);
}

void color_quant_term(decompress_info_ptr /*dinfo*/) {}

}  // namespace

int select_ncolors(decompress_info_ptr dinfo, int nc, int max_colors, int Ncolors[4]) {
  // The largest iroot whose nc-th power is at most max_colors.
  int iroot = 1;
  int32_t temp;
  do {
    ++iroot;
    temp = iroot;
    for (int i = 1; i < nc; ++i)
      temp *= iroot;
  } while (temp <= max_colors);
  --iroot;
  if (iroot < 2) raise_error(dinfo->emethods, kTooFewColors, {static_cast<int>(temp)});

  if (dinfo->out_color_space == CS_RGB && nc == 3) {
    if (max_colors == 256) {
      Ncolors[0] = 8;
      Ncolors[1] = 8;
      Ncolors[2] = 4;
      return 256;
    }
    if (max_colors < 12) {
      Ncolors[0] = 2, Ncolors[1] = 2, Ncolors[2] = 2;
    } else if (max_colors < 18) {
      Ncolors[0] = 2, Ncolors[1] = 3, Ncolors[2] = 2;
    } else if (max_colors < 24) {
      Ncolors[0] = 3, Ncolors[1] = 3, Ncolors[2] = 2;
    } else if (max_colors < 27) {
      Ncolors[0] = 3, Ncolors[1] = 4, Ncolors[2] = 2;
    } else if (max_colors < 36) {
      Ncolors[0] = 3, Ncolors[1] = 3, Ncolors[2] = 3;
    } else {
      Ncolors[0] = iroot * 266 / 256;
      Ncolors[1] = iroot * 355 / 256;
      Ncolors[2] = iroot * 177 / 256;
    }
    int total = Ncolors[0] * Ncolors[1] * Ncolors[2];
    bool changed;
    do {
      changed = false;
      for (int c = 2; c >= 0; --c) {
        if ((total / Ncolors[c]) * (Ncolors[c] + 1) <= max_colors) {
          ++Ncolors[c];
          total = Ncolors[0] * Ncolors[1] * Ncolors[2];
          changed = true;
        }
      }
    } while (changed);
    return total;
  }

  int total = 1;
  for (int c = 0; c < nc; ++c) {
    Ncolors[c] = iroot;
    total *= iroot;
  }
  for (int c = 0; c < nc; ++c) {
    if ((total / Ncolors[c]) * (Ncolors[c] + 1) > max_colors) break;
    total = (total / Ncolors[c]) * (Ncolors[c] + 1);
    ++Ncolors[c];
  }
  return total;
}

void jsel1quantize(decompress_info_ptr dinfo) {
  if (dinfo->two_pass_quantize != 0) return;
  dinfo->methods->color_quant_init = color_quant_init;
  dinfo->methods->color_quant_prescan = color_quant_prescan;
  dinfo->methods->color_quant_doit = color_quant_doit;
  dinfo->methods->color_quant_term = color_quant_term;
  if (dinfo->use_dithering != 0) {
    dinfo->methods->color_quantize =
        dinfo->color_out_comps == 3 ? color_quantize3_dither : color_quantize_dither;
  } else if (dinfo->color_out_comps == 3) {
    dinfo->methods->color_quantize = color_quantize3;
  } else {
    dinfo->methods->color_quantize = color_quantize;
  }
}

}  // namespace pv
