// Logical palettes and the system palette. A display of 16 colours shows
// the nearest of its fixed colours. A 256-colour display has a system palette
// of 20 static colours and 236 free entries that a foreground realisation
// claims in order. A true-colour display shows every colour exactly but keeps
// the same system palette, so realising reports changes there too.

#include <array>
#include <limits>

#include "platform/system.h"
#include "platform/win_api.h"

namespace pv::win {
namespace detail {
namespace {

// Slots below kStaticLow and from kStaticHigh up hold static colours; the slots between them are
// the free entries.
constexpr int kStaticLow = kFirstFreeSlot;
constexpr int kStaticHigh = kEndFreeSlot;

constexpr std::array<uint32_t, kStaticLow> kLowStatics = {0x000000, 0x800000, 0x008000, 0x808000,
                                                          0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                                          0xC0DCC0, 0xA6CAF0};
constexpr std::array<uint32_t, 256 - kStaticHigh> kHighStatics = {
    0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00,
    0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
constexpr std::array<uint32_t, 16> kSixteenColors = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

enum class DisplayClass { Sixteen, Palette, TrueColor };

DisplayClass display_class(const System& system) {
  // Bits per pixel over all planes: up to 4 gives the fixed 16 colours, up to 8 the palette
  // display, and more gives true colour. Example: 4 planes of 1 bit count 4, and 1 plane of 8 bits
  // counts 8.
  const int bits = system.metrics().planes * system.metrics().bits_per_pixel;
  if (bits <= 4) {
    return DisplayClass::Sixteen;
  }
  return bits <= 8 ? DisplayClass::Palette : DisplayClass::TrueColor;
}

uint32_t rgb_of(const PALETTEENTRY& entry) {
  return (uint32_t{entry.peRed} << 16) | (uint32_t{entry.peGreen} << 8) | entry.peBlue;
}

// Squared distance in RGB. It is at most 3 x 255 x 255 = 195075, well inside int.
int distance(uint32_t a, uint32_t b) {
  const int red = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  const int green = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int blue = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return red * red + green * green + blue * blue;
}

template <typename Colors>
size_t nearest_index(const Colors& colors, uint32_t color) {
  size_t best = 0;
  int best_distance = std::numeric_limits<int>::max();
  for (size_t i = 0; i < colors.size(); ++i) {
    const int d = distance(colors[i], color);
    // The comparison is strict, so among equally near colours the lowest index wins.
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

bool is_static_slot(size_t slot) {
  return slot < kStaticLow || slot >= kStaticHigh;
}

// Falls back to the default palette when the context has none selected or its palette is gone.
Palette* palette_of(System& system, const DeviceContext& context) {
  Palette* palette = system.palettes.find(context.palette);
  return palette != nullptr ? palette : system.palettes.find(system.default_palette);
}

// Maps each entry to the nearest colour already in the system palette.
std::vector<uint8_t> background_slots(const System& system, const Palette& palette) {
  std::vector<uint8_t> slots(palette.entries.size());
  for (size_t i = 0; i < palette.entries.size(); ++i) {
    slots[i] =
        static_cast<uint8_t>(nearest_index(system.system_palette, rgb_of(palette.entries[i])));
  }
  return slots;
}

// Gives each entry a static colour that matches exactly, an entry already
// claimed for the same colour, or the next free entry; when the free entries
// run out, the nearest colour. Returns how many system entries changed.
UINT realise_foreground(System& system, Palette& palette) {
  // Claims are counted afresh on each call. Every foreground realisation starts again at
  // kStaticLow and takes free entries over from palettes realised before.
  std::array<bool, 256> claimed{};
  std::vector<uint8_t> slots(palette.entries.size());
  UINT changed = 0;
  int next_free = kStaticLow;
  for (size_t i = 0; i < palette.entries.size(); ++i) {
    const uint32_t color = rgb_of(palette.entries[i]);
    int slot = -1;
    // An exact match counts only in a static slot or in one claimed earlier in this call, so a
    // free entry left by another palette is not reused. Example: when the palette holds one colour
    // twice, the second copy finds the slot the first one claimed.
    for (int j = 0; j < 256 && slot < 0; ++j) {
      if ((is_static_slot(static_cast<size_t>(j)) || claimed[static_cast<size_t>(j)]) &&
          system.system_palette[static_cast<size_t>(j)] == color) {
        slot = j;
      }
    }
    if (slot < 0 && next_free < kStaticHigh) {
      slot = next_free++;
      claimed[static_cast<size_t>(slot)] = true;
      // Only entries whose colour really changes are counted, so realising the same palette again
      // claims the same slots and returns 0.
      if (system.system_palette[static_cast<size_t>(slot)] != color) {
        system.system_palette[static_cast<size_t>(slot)] = color;
        ++changed;
      }
    }
    if (slot < 0) {
      slot = static_cast<int>(nearest_index(system.system_palette, color));
    }
    slots[i] = static_cast<uint8_t>(slot);
  }
  palette.slots = std::move(slots);
  return changed;
}

}  // namespace

void reset_system_palette(System& system) {
  // Free entries are cleared to 0, and the statics are written at both ends.
  system.system_palette.fill(0);
  std::copy(kLowStatics.begin(), kLowStatics.end(), system.system_palette.begin());
  std::copy(kHighStatics.begin(), kHighStatics.end(), system.system_palette.begin() + kStaticHigh);
  // The stock palette holds the statics, low ones first and then high ones. The previous default
  // is removed before the new one is added.
  auto stock = std::make_unique<Palette>();
  for (uint32_t color : kLowStatics) {
    stock->entries.push_back(PALETTEENTRY{static_cast<uint8_t>(color >> 16),
                                          static_cast<uint8_t>(color >> 8),
                                          static_cast<uint8_t>(color), 0});
  }
  for (uint32_t color : kHighStatics) {
    stock->entries.push_back(PALETTEENTRY{static_cast<uint8_t>(color >> 16),
                                          static_cast<uint8_t>(color >> 8),
                                          static_cast<uint8_t>(color), 0});
  }
  system.palettes.remove(system.default_palette);
  system.default_palette = system.palettes.add(std::move(stock));
}

void broadcast_palette_changed(System& system, HWND changed_by) {
  // Nested broadcasts, from windows that realise while answering, keep the flag set until the
  // outermost broadcast ends.
  const bool outer = !system.palette_broadcast;
  system.palette_broadcast = true;
  // The z-order is copied because handlers may create or destroy windows. Every window in it,
  // changed_by included, gets the message.
  for (HWND hwnd : std::vector<HWND>(system.z_order)) {
    SendMessage(hwnd, WM_PALETTECHANGED, changed_by.value, 0);
  }
  if (outer) {
    system.palette_broadcast = false;
  }
}

uint32_t logical_entry_color(System& system, const DeviceContext& context, int index) {
  const Palette* palette = palette_of(system, context);
  // An index outside the palette gives 0.
  if (index < 0 || static_cast<size_t>(index) >= palette->entries.size()) {
    return 0;
  }
  // A realised palette on a palette display shows its entries in their slots.
  if (display_class(system) == DisplayClass::Palette && !palette->slots.empty()) {
    return system.system_palette[palette->slots[static_cast<size_t>(index)]];
  }
  return nearest_device_color(system, rgb_of(palette->entries[static_cast<size_t>(index)]));
}

uint32_t nearest_device_color(const System& system, uint32_t color) {
  switch (display_class(system)) {
    case DisplayClass::TrueColor:
      return color;
    case DisplayClass::Sixteen:
      return kSixteenColors[nearest_index(kSixteenColors, color)];
    case DisplayClass::Palette:
      break;
  }
  // A palette display gives the nearest colour in the current system palette, free entries
  // included.
  return system.system_palette[nearest_index(system.system_palette, color)];
}

}  // namespace detail

using detail::System;

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  System* system = detail::current();
  // The version must match, and the entry count must be between 1 and kColorTableEntries.
  if (system == nullptr || palette == nullptr || palette->palVersion != kPaletteVersion ||
      palette->palNumEntries == 0 || palette->palNumEntries > kColorTableEntries) {
    return HPALETTE{};
  }
  auto created = std::make_unique<detail::Palette>();
  created->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  return system->palettes.add(std::move(created));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL force_background) {
  System* system = detail::current();
  detail::DeviceContext* context = system == nullptr ? nullptr : system->device_contexts.find(hdc);
  if (context == nullptr || system->palettes.find(palette) == nullptr) {
    return HPALETTE{};
  }
  // Returns the default palette when none was selected before. The background choice is kept per
  // context.
  const HPALETTE previous = context->palette ? context->palette : system->default_palette;
  context->palette = palette;
  context->force_background = force_background != 0;
  return previous;
}

UINT RealizePalette(HDC hdc) {
  System* system = detail::current();
  detail::DeviceContext* context = system == nullptr ? nullptr : system->device_contexts.find(hdc);
  // On a 16-colour display nothing is realised and 0 is returned.
  if (context == nullptr || detail::display_class(*system) == detail::DisplayClass::Sixteen) {
    return 0;
  }
  detail::Palette* palette = detail::palette_of(*system, *context);
  // While windows answer a palette change, they realise in the background,
  // so two windows cannot take the system palette from each other for ever.
  if (context->force_background || system->palette_broadcast) {
    palette->slots = detail::background_slots(*system, *palette);
    return 0;
  }
  const UINT changed = detail::realise_foreground(*system, *palette);
  // A change is broadcast only when it was made through a context that has a window.
  if (changed > 0 && context->window) {
    detail::broadcast_palette_changed(*system, context->window);
  }
  return changed;
}

BOOL DeleteObject(HPALETTE palette) {
  System* system = detail::current();
  // The default palette cannot be deleted. Otherwise the result says whether the palette existed.
  if (system == nullptr || palette == system->default_palette) {
    return 0;
  }
  return system->palettes.remove(palette) ? 1 : 0;
}

}  // namespace pv::win
