/*
 * Turns edit options from the command line into a list of Edit records and later applies that
 * list, in order, to the current picture. parse_edit checks each option's text and bounds as it is
 * read, so apply_edits only meets values that passed those checks. The three flags without a value
 * map straight to an EditKind through kFlags, while --resize, --hsv and --balance are split by
 * read_numbers and bounded before being stored. is_edit_option and edit_option_takes_value tell a
 * caller whether an argument is an edit and whether the argument after it is its value.
 */
#include "cli/edit_options.h"

#include <charconv>

#include "edit/color.h"
#include "edit/resize.h"
#include "edit/rotate.h"
#include "picture/picture.h"

namespace pv::cli {

const char* const kEditHelp =
    "\nEdits, applied after loading in the order given:\n"
    "  --rotate              a quarter turn clockwise (repeat for more)\n"
    "  --flip-h              mirror left and right\n"
    "  --flip-v              mirror top and bottom\n"
    "  --resize WxH          nearest-neighbour resize, 1 to 32767 each\n"
    "  --hsv H,S,V           hue -180 to 180 degrees, saturation and brightness\n"
    "                        -100 to 100 hundredths\n"
    "  --balance R,G,B       colour balance, -255 to 255 levels each\n";

namespace {

// Sizes stay within what the program loads and the formats store.
constexpr int32_t kLargestSize = 32767;

struct Flag {
  std::string_view name;
  EditKind kind;
};
constexpr Flag kFlags[] = {{"--rotate", EditKind::Rotate},
                           {"--flip-h", EditKind::FlipLeftRight},
                           {"--flip-v", EditKind::FlipTopBottom}};

// Reads `count` integers separated by `separator`, nothing else around them.
bool read_numbers(std::string_view text, char separator, int count, int32_t* numbers) {
  // For "640x480", separator 'x' and a count of 2, this stores 640 and 480. "640x", "640x480 " and
  // an empty text fail, because the text must be used up exactly.
  for (int k = 0; k < count; ++k) {
    if (k > 0) {
      if (text.empty() || text.front() != separator) return false;
      text.remove_prefix(1);
    }
    // std::from_chars takes no leading plus sign, so one is skipped before each number.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), numbers[k]);
    // A missing digit or a number beyond int32_t gives an error here.
    if (error != std::errc{}) return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
  }
  return text.empty();
}

// Inclusive bounds, compared component by component with the mode's range.
bool within(const int32_t* values, const ColorRange& range) {
  for (int k = 0; k < 3; ++k) {
    if (values[k] < range.comp_min[k] || values[k] > range.comp_max[k]) return false;
  }
  return true;
}

ColorOffsets offsets_of(const Edit& edit) {
  ColorOffsets offsets;
  // Only Hsv and Balance edits are passed here; any kind but Hsv gives the balance mode.
  offsets.mode = edit.kind == EditKind::Hsv ? ColorMode::Hsv : ColorMode::Balance;
  for (int k = 0; k < 3; ++k)
    offsets.comp[k] = static_cast<int16_t>(edit.values[k]);
  return offsets;
}

}  // namespace

bool is_edit_option(std::string_view arg) {
  for (const Flag& flag : kFlags) {
    if (arg == flag.name) return true;
  }
  return edit_option_takes_value(arg);
}

bool edit_option_takes_value(std::string_view arg) {
  return arg == "--resize" || arg == "--hsv" || arg == "--balance";
}

std::string parse_edit(std::string_view arg, const char* value, std::vector<Edit>& edits) {
  for (const Flag& flag : kFlags) {
    if (arg == flag.name) {
      edits.push_back(Edit{flag.kind});
      return {};
    }
  }
  // A missing value reads as an empty text, which read_numbers rejects, so the option's own error
  // message is returned.
  const std::string_view text = value != nullptr ? value : "";
  // Starts as Resize, which the first branch keeps; the other branches set their own kind.
  Edit edit{EditKind::Resize};
  if (arg == "--resize") {
    // Bounding to 1..32767 also keeps the uint16_t casts in apply_edits exact.
    if (!read_numbers(text, 'x', 2, edit.values) || edit.values[0] < 1 || edit.values[1] < 1 ||
        edit.values[0] > kLargestSize || edit.values[1] > kLargestSize) {
      return "--resize takes WIDTHxHEIGHT, each from 1 to 32767";
    }
  } else if (arg == "--hsv") {
    edit.kind = EditKind::Hsv;
    if (!read_numbers(text, ',', 3, edit.values) ||
        !within(edit.values, color_range(ColorMode::Hsv))) {
      return "--hsv takes H,S,V: hue -180 to 180, saturation and brightness -100 to 100";
    }
  } else {
    edit.kind = EditKind::Balance;
    if (!read_numbers(text, ',', 3, edit.values) ||
        !within(edit.values, color_range(ColorMode::Balance))) {
      return "--balance takes R,G,B, each from -255 to 255";
    }
  }
  edits.push_back(edit);
  return {};
}

// Stops at the first edit that fails and leaves the edits before it applied; flips and colour
// changes report no failure here.
bool apply_edits(const std::vector<Edit>& edits) {
  Picture& picture = current_picture();
  for (const Edit& edit : edits) {
    switch (edit.kind) {
      case EditKind::Rotate:
        // Rotate reports failure by returning 0.
        if (Rotate(picture) == 0) return false;
        break;
      case EditKind::FlipLeftRight:
        Flip(picture, FlipDirection::LeftRight);
        break;
      case EditKind::FlipTopBottom:
        Flip(picture, FlipDirection::TopBottom);
        break;
      case EditKind::Resize:
        if (!Resize(picture, static_cast<uint16_t>(edit.values[0]),
                    static_cast<uint16_t>(edit.values[1]))) {
          return false;
        }
        break;
      case EditKind::Hsv:
      case EditKind::Balance:
        adjust_picture_colors(picture, offsets_of(edit));
        break;
    }
  }
  return true;
}

}  // namespace pv::cli
