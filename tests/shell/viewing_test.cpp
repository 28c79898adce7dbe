// What the window shows beyond the one-to-one display: fit view, zoom
// steps, full screen, browsing a folder or the files named, and photos
// turned upright; the picture itself never changes with the view.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "app/browse_list.h"
#include "app/file_dialogs.h"
#include "app/menu.h"
#include "app/picture_view.h"
#include "app/scaled_image.h"
#include "core/options.h"
#include "picture/reduced_jpeg.h"
#include "picture_helpers.h"
#include "shell/picvane_window.h"
#include "support/desktop_fixture.h"
#include "support/support.h"

namespace pv::shell::testing {
namespace {

using namespace pv::desktop_testing;
using namespace pv::win;
using namespace pv::app;

// The area average of the picture over shown pixel (x, y) at `scale`,
// each channel, computed in doubles.
std::array<double, 3> area_average(const Picture& picture, double scale, int x, int y) {
  std::array<double, 3> sum{};
  double area = 0;
  const double x0 = x / scale;
  const double x1 = std::min((x + 1) / scale, double(picture.image_width));
  const double y0 = y / scale;
  const double y1 = std::min((y + 1) / scale, double(picture.bmHeight));
  for (auto sy = static_cast<int32_t>(y0); sy < y1; ++sy) {
    const double wy = std::min(y1, sy + 1.0) - std::max(y0, double(sy));
    for (auto sx = static_cast<int32_t>(x0); sx < x1; ++sx) {
      const double wx = std::min(x1, sx + 1.0) - std::max(x0, double(sx));
      const uint32_t color = picture_color(sx, sy);
      sum[0] += wx * wy * ((color >> 16) & 0xFF);
      sum[1] += wx * wy * ((color >> 8) & 0xFF);
      sum[2] += wx * wy * (color & 0xFF);
      area += wx * wy;
    }
  }
  for (double& channel : sum)
    channel /= area;
  return sum;
}

double distance(uint32_t color, const std::array<double, 3>& rgb) {
  return std::max({std::abs(double((color >> 16) & 0xFF) - rgb[0]),
                   std::abs(double((color >> 8) & 0xFF) - rgb[1]),
                   std::abs(double(color & 0xFF) - rgb[2])});
}

TEST(ScaledImageTest, ShrinkingAveragesTheAreaAndEnlargingRepeatsPixels) {
  for (const double scale : {0.5, 1.0 / 3, 0.37, 2.0, 1.5}) {
    SCOPED_TRACE(scale);
    make_picture(97, 61);
    const Picture& picture = current_picture();
    ScaledPlacement placement;
    placement.scale = scale;
    placement.width = static_cast<int32_t>(scaled_extent(97, scale));
    placement.height = static_cast<int32_t>(scaled_extent(61, scale));
    ScaledImage image;
    image.render(picture, placement);
    double worst = 0;
    for (int32_t y = 0; y < placement.height; ++y) {
      for (int32_t x = 0; x < placement.width; ++x) {
        const uint32_t shown = image.color_at(picture, x, y);
        if (scale < 1) {
          worst = std::max(worst, distance(shown, area_average(picture, scale, x, y)));
        } else {
          const auto sx = std::min(static_cast<int32_t>((x + 0.5) / scale), 96);
          const auto sy = std::min(static_cast<int32_t>((y + 0.5) / scale), 60);
          ASSERT_EQ(shown, picture_color(sx, sy)) << x << "," << y;
        }
      }
    }
    // Rounding only.
    EXPECT_LE(worst, 0.51);
  }
}

// An 8-bit picture shrinks to indexes of its own table: the entry nearest
// the middle of the 5-bit cell that holds the area's average.
TEST(ScaledImageTest, AnEightBitPictureKeepsItsTable) {
  make_picture(64, 40);
  Picture& picture = current_picture();
  // The same pixels as 8-bit: a table of 256 greys, each pixel its blue.
  Block pixels = allocate_block(size_t{64} * 40, Fill::Zero);
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 64; ++x)
      pixels.data()[(39 - y) * 64 + x] = static_cast<uint8_t>(x * 4);
  }
  picture.pDibInfo->bmiHeader.biBitCount = 8;
  for (int k = 0; k < 256; ++k) {
    picture.pDibInfo->bmiColors[k] = RGBQUAD{uint8_t(k), uint8_t(k), uint8_t(k), 0};
  }
  replace_pixels(picture, std::move(pixels), 64, 40);
  ScaledPlacement placement;
  placement.scale = 0.25;
  placement.width = 16;
  placement.height = 10;
  ScaledImage image;
  image.render(picture, placement);
  for (int32_t x = 0; x < 16; ++x) {
    // The average of 4x, 4x+4, 4x+8, 4x+12 times 4 is 16x + 6; its 5-bit
    // cell's middle is the grey shown.
    const int average = 16 * x + 6;
    const int middle = average / 8 * 8 + 4;
    EXPECT_EQ(image.color_at(picture, x, 3), uint32_t(middle) * 0x010101u) << x;
  }
  EXPECT_EQ(image.header()->biBitCount, 8);
}

TEST(NaturalOrderTest, NumbersByValueLettersWithCaseFolded) {
  std::vector<std::string> names = {"img10.jpg", "IMG3.gif", "img2.jpg", "a.tga",
                                    "img02.jpg", "B.jpg",    "b1.jpg",   "img2a.jpg"};
  std::sort(names.begin(), names.end(), natural_less);
  EXPECT_EQ(names, (std::vector<std::string>{"a.tga", "B.jpg", "b1.jpg", "img02.jpg", "img2.jpg",
                                             "img2a.jpg", "IMG3.gif", "img10.jpg"}));
}

class ViewingTest : public DesktopTest<PicvaneWindow> {
 protected:
  struct Size {
    int width;
    int height;
    bool operator==(const Size&) const = default;
  };
  void press(int key) {
    input::key_down(hwnd(), key, 0);
    backend.dispatch_pending();
  }
  Size client() const {
    RECT r;
    GetClientRect(hwnd(), &r);
    return {r.right, r.bottom};
  }
  const Surface& surface() const { return find_window(hwnd())->surface; }
  bool bars_shown() const {
    return find_window(hwnd())->hscroll.shown() || find_window(hwnd())->vscroll.shown();
  }
  // The worst channel difference between the client area and the picture
  // area-averaged at the view's scale.
  double worst_against_average() {
    const double scale = window->picture_view().scale();
    double worst = 0;
    const Size shown = client();
    for (int y = 0; y < shown.height; y += 3) {
      for (int x = 0; x < shown.width; x += 3) {
        worst = std::max(
            worst, distance(surface().at(x, y), area_average(current_picture(), scale, x, y)));
      }
    }
    return worst;
  }
};

// On a 640x480 screen the largest client area is 632x434: a 1264x868
// picture shows at one half, whole, without scroll bars.
TEST_F(ViewingTest, FitViewShowsALargePictureWholeAndTheKeysZoomAndReturn) {
  write_targa(work / "big.tga", 1264, 868);
  start();
  window->start_in(ViewMode::Fit);
  window->open_file("big.tga");
  backend.dispatch_pending();
  EXPECT_EQ(caption(), "Picvane - big.tga 1264x868");
  EXPECT_DOUBLE_EQ(window->picture_view().scale(), 0.5);
  EXPECT_EQ(client(), (Size{632, 434}));
  EXPECT_FALSE(bars_shown());
  EXPECT_LE(worst_against_average(), 0.51);
  const std::vector<uint32_t> fitted = surface().pixels;

  // One step in and back out is the fitted view again.
  press(VK_ADD);
  EXPECT_NEAR(window->picture_view().scale(), 2.0 / 3, 1e-9);
  EXPECT_TRUE(bars_shown());
  press(VK_SUBTRACT);
  EXPECT_DOUBLE_EQ(window->picture_view().scale(), 0.5);
  EXPECT_EQ(surface().pixels, fitted);

  // One-to-one is the display without any view key: the picture's own
  // pixels from its top left, with scroll bars.
  press('1');
  EXPECT_EQ(window->picture_view().mode(), ViewMode::OneToOne);
  EXPECT_TRUE(bars_shown());
  for (int y = 0; y < client().height; y += 7) {
    for (int x = 0; x < client().width; x += 7) {
      ASSERT_EQ(surface().at(x, y), picture_color(x, y)) << x << "," << y;
    }
  }
  press('0');
  EXPECT_EQ(surface().pixels, fitted);

  // The picture in memory never changed: every command still acts on it whole.
  EXPECT_EQ(current_picture().image_width, 1264);
  EXPECT_EQ(current_picture().bmHeight, 868);
}

TEST_F(ViewingTest, ResizingTheWindowByHandRefitsThePicture) {
  write_targa(work / "big.tga", 1264, 868);
  start();
  window->start_in(ViewMode::Fit);
  window->open_file("big.tga");
  backend.dispatch_pending();
  input::resize(hwnd(), 400, 300);
  backend.dispatch_pending();
  const double scale = window->picture_view().scale();
  EXPECT_LT(scale, 0.5);
  EXPECT_LE(scaled_extent(1264, scale), client().width);
  EXPECT_LE(scaled_extent(868, scale), client().height);
  EXPECT_FALSE(bars_shown());
  EXPECT_LE(worst_against_average(), 0.51);
}

TEST_F(ViewingTest, FullScreenCentresThePictureOnBlackAndEscapeRestoresTheWindow) {
  write_targa(work / "small.tga", 100, 80);
  start();
  window->open_file("small.tga");
  backend.dispatch_pending();
  RECT before;
  GetWindowRect(hwnd(), &before);
  press(VK_F11);
  RECT covered;
  GetWindowRect(hwnd(), &covered);
  EXPECT_EQ(covered, (RECT{0, 0, 640, 480}));
  EXPECT_EQ(client(), (Size{640, 480}));
  EXPECT_FALSE(bars_shown());
  const int left = (640 - 100) / 2;
  const int top = (480 - 80) / 2;
  EXPECT_EQ(surface().at(left - 1, top), 0u);
  EXPECT_EQ(surface().at(left + 100, top + 79), 0u);
  for (int y = 0; y < 80; y += 5) {
    for (int x = 0; x < 100; x += 5) {
      ASSERT_EQ(surface().at(left + x, top + y), picture_color(x, y)) << x << "," << y;
    }
  }
  press(VK_ESCAPE);
  RECT after;
  GetWindowRect(hwnd(), &after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(surface().at(0, 0), picture_color(0, 0));
}

class BrowsingTest : public ViewingTest {
 protected:
  void SetUp() override {
    fs::create_directory(work / "b");
    write_targa(work / "b" / "a1.tga", 40, 30);
    write_targa(work / "src.tga", 60, 40);
    for (const char* name : {"img10.jpg", "img2.jpg", "Z.jpg", "b5.jpeg", ".hidden.jpg"}) {
      ASSERT_EQ(convert("src.tga b/" + std::string(name)), 0) << name;
    }
    ASSERT_EQ(convert("src.tga b/IMG3.gif"), 0);
    write_bytes(work / "b" / "corrupt.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16});
    write_bytes(work / "b" / "notes.txt", {'x'});
    fs::create_directory(work / "b" / "folder.jpg");
  }
  std::vector<std::string> captions_after_spaces(int count) {
    std::vector<std::string> seen;
    for (int i = 0; i < count; ++i) {
      press(VK_SPACE);
      seen.push_back(caption());
    }
    return seen;
  }
};

TEST_F(BrowsingTest, SpaceGoesThroughTheFolderInNaturalOrderAndAFailedFileIsTold) {
  start();
  ASSERT_TRUE(window->open_arguments({"b/img2.jpg"}));
  backend.dispatch_pending();
  EXPECT_EQ(caption(), "Picvane - b/img2.jpg 60x40");
  EXPECT_EQ(captions_after_spaces(7), (std::vector<std::string>{
                                          "Picvane - b/IMG3.gif 60x40",
                                          "Picvane - b/img10.jpg 60x40",
                                          "Picvane - b/Z.jpg 60x40",
                                          "Picvane - b/a1.tga 40x30",
                                          "Picvane - b/b5.jpeg 60x40",
                                          // the corrupt file is told; its predecessor stays
                                          "Picvane - b/b5.jpeg 60x40",
                                          "Picvane - b/img2.jpg 60x40",
                                      }));
  // The decoder's warning may come first; the failure is told last.
  ASSERT_FALSE(backend.message_boxes().empty());
  const size_t boxes = backend.message_boxes().size();
  EXPECT_EQ(backend.message_boxes().back().text.rfind("b/corrupt.jpg: ", 0), 0u)
      << backend.message_boxes().back().text;
  EXPECT_FALSE(window->fatal_error_shown());
  // Backwards comes to the corrupt file again; then to either end.
  press(VK_BACK);
  EXPECT_EQ(caption(), "Picvane - b/img2.jpg 60x40");
  EXPECT_EQ(backend.message_boxes().size(), 2 * boxes);
  press(VK_END);
  EXPECT_EQ(caption(), "Picvane - b/Z.jpg 60x40");
  press(VK_HOME);
  EXPECT_EQ(caption(), "Picvane - b/a1.tga 40x30");
  // The Open dialog lists the shown picture's folder.
  EXPECT_EQ(window->dialogs().DefPath, "b/");
}

TEST_F(BrowsingTest, SeveralFilesAreBrowsedInTheirOrderAndAFolderFromItsFirst) {
  start();
  ASSERT_TRUE(window->open_arguments({"b/Z.jpg", "b/a1.tga", "b/img2.jpg"}));
  backend.dispatch_pending();
  EXPECT_EQ(caption(), "Picvane - b/Z.jpg 60x40");
  EXPECT_EQ(captions_after_spaces(3),
            (std::vector<std::string>{"Picvane - b/a1.tga 40x30", "Picvane - b/img2.jpg 60x40",
                                      "Picvane - b/Z.jpg 60x40"}));

  ASSERT_TRUE(window->open_arguments({"b"}));
  backend.dispatch_pending();
  EXPECT_EQ(caption(), "Picvane - b/a1.tga 40x30");
}

TEST_F(BrowsingTest, AFileRemovedMeanwhileIsSkippedAndEditsAreAskedAbout) {
  start();
  ASSERT_TRUE(window->open_arguments({"b/img2.jpg"}));
  backend.dispatch_pending();
  press(VK_SPACE);  // lists the folder
  fs::remove(work / "b" / "img10.jpg");
  press(VK_SPACE);
  EXPECT_EQ(caption(), "Picvane - b/Z.jpg 60x40");

  command(kFlipVertical);
  backend.answer_message_box(IDNO);
  press(VK_SPACE);
  EXPECT_EQ(caption(), "Picvane - b/Z.jpg 60x40");
  ASSERT_EQ(backend.message_boxes().size(), 1u);
  EXPECT_EQ(backend.message_boxes()[0].text, "b/Z.jpg has changes that are not saved. Leave it?");
  backend.answer_message_box(IDYES);
  press(VK_SPACE);
  EXPECT_EQ(caption(), "Picvane - b/a1.tga 40x30");

  // A zoom lasts for its picture; the next one comes in the chosen mode.
  press(VK_ADD);
  EXPECT_EQ(window->picture_view().mode(), ViewMode::Zoomed);
  press(VK_SPACE);
  EXPECT_EQ(window->picture_view().mode(), ViewMode::OneToOne);
  EXPECT_DOUBLE_EQ(window->picture_view().scale(), 1.0);
}

// With a scroll bar, the arrow keys scroll as before instead of browsing.
TEST_F(BrowsingTest, ArrowsBrowseOnlyWhereThePictureDoesNotScroll) {
  write_targa(work / "b" / "wide.tga", 1500, 20);
  start();
  ASSERT_TRUE(window->open_arguments({"b/wide.tga"}));
  backend.dispatch_pending();
  press(VK_RIGHT);
  EXPECT_EQ(caption(), "Picvane - b/wide.tga 1500x20");
  EXPECT_GT(GetScrollPos(hwnd(), SB_HORZ), 0);
  press(VK_NEXT);
  EXPECT_EQ(caption(), "Picvane - b/Z.jpg 60x40");
  press(VK_LEFT);
  EXPECT_EQ(caption(), "Picvane - b/wide.tga 1500x20");
}

// On a 256-colour display the scaled view of an 8-bit picture keeps to its
// colour table: each pixel is the entry nearest the area's average (within
// 5 bits a channel), as the display shows that entry.
class Colors256ViewingTest : public DesktopTest<PicvaneWindow> {
 protected:
  Colors256ViewingTest() : DesktopTest<PicvaneWindow>(DisplayDepth::Colors256) {}
};

TEST_F(Colors256ViewingTest, AScaledEightBitPictureStaysCloseToItsAverages) {
  // A screen the whole picture fits on, so one-to-one shows every colour.
  backend.configure().screen_width = 1400;
  backend.configure().screen_height = 1000;
  write_targa(work / "big.tga", 1264, 868);
  ASSERT_EQ(convert("big.tga big.gif"), 0);
  start();
  window->open_file("big.gif");
  backend.dispatch_pending();
  const Surface& surface = find_window(hwnd())->surface;
  input::key_down(hwnd(), VK_SUBTRACT, 0);
  backend.dispatch_pending();
  const double scale = window->picture_view().scale();
  ASSERT_NEAR(scale, 2.0 / 3, 1e-9);
  double total = 0;
  int count = 0;
  for (int y = 0; y < 578; y += 2) {
    for (int x = 0; x < 842; x += 2) {
      const uint32_t shown = surface.at(x, y);
      total += distance(shown, area_average(current_picture(), scale, x, y));
      ++count;
    }
  }
  // The averages fall between the table's colours.
  EXPECT_LT(total / count, 24.0);
}

// The eight EXIF orientations of a small photo, as the camera meant it.
TEST_F(ViewingTest, AutoOrientTurnsEachOrientationUprightAndSaveWritesItSo) {
  constexpr int w = 6;
  constexpr int h = 4;
  const auto jpeg = test::encode_jpeg(w, h, test::JpegKind::Rgb, test::pattern(w, h, 3));
  test::write_file(work / "plain.jpg", jpeg);
  start();
  window->turn_photos_upright();
  window->open_file("plain.jpg");
  backend.dispatch_pending();
  std::vector<uint32_t> stored;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      stored.push_back(picture_color(x, y));
  }
  const auto stored_at = [&](int value, int x, int y) {
    switch (value) {
      case 2:
        return stored[y * w + (w - 1 - x)];
      case 3:
        return stored[(h - 1 - y) * w + (w - 1 - x)];
      case 4:
        return stored[(h - 1 - y) * w + x];
      case 5:
        return stored[x * w + y];
      case 6:
        return stored[(h - 1 - x) * w + y];
      case 7:
        return stored[(h - 1 - x) * w + (w - 1 - y)];
      case 8:
        return stored[x * w + (w - 1 - y)];
      default:
        return stored[y * w + x];
    }
  };
  for (int value = 1; value <= 8; ++value) {
    SCOPED_TRACE(value);
    const std::string name = "o" + std::to_string(value) + ".jpg";
    test::write_file(work / name, test::with_segments(jpeg, {test::exif_segment(value)}));
    window->open_file(name);
    backend.dispatch_pending();
    const bool turned = value >= 5;
    const int shown_w = turned ? h : w;
    const int shown_h = turned ? w : h;
    EXPECT_EQ(caption(),
              "Picvane - " + name + " " + std::to_string(shown_w) + "x" + std::to_string(shown_h));
    for (int y = 0; y < shown_h; ++y) {
      for (int x = 0; x < shown_w; ++x) {
        ASSERT_EQ(picture_color(x, y), stored_at(value, x, y)) << x << "," << y;
      }
    }
    // Save writes the turned pixels: a BMP read back holds them.
    options().SaveFileFormat = 'b';
    const std::string saved = "o" + std::to_string(value) + ".bmp";
    then([&] {
      input::type_text(GetDlgItem(win::top_level_windows().front(), kIdName), saved);
      input::click(GetDlgItem(win::top_level_windows().front(), IDOK));
    });
    command(kSave);
    const std::vector<uint8_t> bmp = file_bytes(work / saved);
    ASSERT_GE(bmp.size(), 54u);
    const int32_t width = bmp[18] | bmp[19] << 8;
    const int32_t height = bmp[22] | bmp[23] << 8;
    ASSERT_EQ(width, padded_width(shown_w));
    ASSERT_EQ(height, shown_h);
    const int stride = (3 * width + 3) / 4 * 4;
    for (int y = 0; y < shown_h; ++y) {
      for (int x = 0; x < shown_w; ++x) {
        const uint8_t* pixel = bmp.data() + 54 + (shown_h - 1 - y) * stride + 3 * x;
        const uint32_t color = uint32_t{pixel[2]} << 16 | uint32_t{pixel[1]} << 8 | pixel[0];
        ASSERT_EQ(color, stored_at(value, x, y)) << "saved " << x << "," << y;
      }
    }
  }
}

// A photo-like picture: gradients under fine stripes and grain, with a
// flat patch of `color` (0xRRGGBB) in its middle, so each file is told apart.
std::vector<uint8_t> photo(int width, int height, uint32_t color) {
  std::vector<uint8_t> samples(static_cast<size_t>(width) * height * 3);
  uint32_t grain = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      grain = grain * 1103515245 + 12345;
      const bool patch =
          std::abs(x - width / 2) < width / 6 && std::abs(y - height / 2) < height / 6;
      for (int c = 0; c < 3; ++c) {
        const int base = patch ? int(color >> (16 - 8 * c) & 0xFF)
                               : (x * 200 / width + y * 55 / height + (x / 4 % 2) * 40 * (c == 1) +
                                  int(grain >> 28));
        samples[(static_cast<size_t>(y) * width + x) * 3 + c] =
            static_cast<uint8_t>(std::clamp(base, 0, 255));
      }
    }
  }
  return samples;
}

TEST(ReducedJpegTest, TheScaleIsTheSmallestEighthThatCoversTheFit) {
  struct Case {
    int32_t width, height, box_width, box_height, eighths;
  };
  for (const Case c : {Case{6028, 3391, 1600, 1000, 3}, Case{1264, 868, 640, 480, 5},
                       Case{1600, 1000, 1600, 1000, 8}, Case{2000, 1000, 1000, 1000, 4},
                       Case{32000, 100, 640, 480, 1}, Case{641, 100, 640, 480, 8}}) {
    EXPECT_EQ(reduced_eighths(c.width, c.height, c.box_width, c.box_height), c.eighths)
        << c.width << "x" << c.height << " in " << c.box_width << "x" << c.box_height;
  }
}

// What is not decoded reduced is decoded whole, as before: a picture that
// fits, a progressive or damaged file, one past the size bound, a stop.
TEST(ReducedJpegTest, OnlyAWholeSingleScanPictureLargerThanTheBoxIsReduced) {
  test::ScratchDir dir;
  const auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    test::write_file(dir.path() / name, bytes);
    return (dir.path() / name).string();
  };
  const auto samples = test::pattern(400, 300, 3);
  const auto plain = test::encode_jpeg(400, 300, test::JpegKind::Rgb, samples);
  std::vector<uint8_t> cut(plain.begin(), plain.begin() + static_cast<long>(plain.size() * 3 / 4));
  const std::atomic<bool> go{false};
  const std::atomic<bool> stopped{true};
  const auto reduced = decode_reduced_jpeg(write("plain.jpg", plain), 200, 200, SIZE_MAX, go);
  ASSERT_TRUE(reduced);
  EXPECT_EQ(reduced->eighths, 4);
  EXPECT_EQ(reduced->width, 200);
  EXPECT_EQ(reduced->height, 150);
  EXPECT_EQ(reduced->full_width, 400);
  EXPECT_EQ(reduced->full_height, 300);
  EXPECT_EQ(reduced->rows.size(), size_t{3 * 201 * 150});
  EXPECT_FALSE(decode_reduced_jpeg((dir.path() / "plain.jpg").string(), 400, 300, SIZE_MAX, go));
  EXPECT_FALSE(
      decode_reduced_jpeg((dir.path() / "plain.jpg").string(), 200, 200, 3 * 200 * 150 - 1, go));
  EXPECT_FALSE(
      decode_reduced_jpeg((dir.path() / "plain.jpg").string(), 200, 200, SIZE_MAX, stopped));
  EXPECT_FALSE(decode_reduced_jpeg(write("cut.jpg", cut), 200, 200, SIZE_MAX, go));
  EXPECT_FALSE(decode_reduced_jpeg(
      write("progressive.jpg", test::encode_jpeg(400, 300, test::JpegKind::Rgb, samples, true)),
      200, 200, SIZE_MAX, go));
  EXPECT_FALSE(decode_reduced_jpeg(
      write("cmyk.jpg",
            test::encode_jpeg(400, 300, test::JpegKind::Cmyk, test::pattern(400, 300, 4))),
      200, 200, SIZE_MAX, go));
  EXPECT_FALSE(decode_reduced_jpeg((dir.path() / "missing.jpg").string(), 200, 200, SIZE_MAX, go));
}

class ReducedViewTest : public ViewingTest {
 protected:
  static constexpr int kWidth = 1264;
  static constexpr int kHeight = 868;
  void write_photo(const fs::path& path, uint32_t color) {
    test::write_file(path, test::encode_jpeg(kWidth, kHeight, test::JpegKind::Rgb,
                                             photo(kWidth, kHeight, color)));
  }
  // The middle of the client area, inside the flat patch.
  uint32_t middle() const {
    const Size shown = client();
    return surface().at(shown.width / 2, shown.height / 2);
  }
  static bool near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 3) return false;
    }
    return true;
  }
};

// In fit view a large JPEG is shown from a reduced decode; the caption has
// its real size from the start, and the picture is decoded whole only when
// the view goes past what the reduced one shows.
TEST_F(ReducedViewTest, FitViewShowsAReducedDecodeCloseToTheAreaAverageOfTheWholeOne) {
  write_photo(work / "photo.jpg", 0x3080C0);
  start();
  window->start_in(ViewMode::Fit);
  window->open_file("photo.jpg");
  backend.dispatch_pending();
  EXPECT_EQ(caption(), "Picvane - photo.jpg 1264x868");
  EXPECT_EQ(current_picture().image_loaded, 0);
  EXPECT_DOUBLE_EQ(window->picture_view().scale(), 0.5);
  EXPECT_EQ(client(), (Size{632, 434}));
  const std::vector<uint32_t> fitted = surface().pixels;

  // Zooming out needs nothing more; one-to-one needs the whole picture.
  press(VK_SUBTRACT);
  EXPECT_EQ(current_picture().image_loaded, 0);
  press('0');
  EXPECT_EQ(surface().pixels, fitted);
  press('1');
  ASSERT_EQ(current_picture().image_loaded, 1);
  EXPECT_EQ(caption(), "Picvane - photo.jpg 1264x868");
  for (int y = 0; y < client().height; y += 7) {
    for (int x = 0; x < client().width; x += 7) {
      ASSERT_EQ(surface().at(x, y), picture_color(x, y)) << x << "," << y;
    }
  }

  // The reduced decode's fit against the whole picture area-averaged.
  double total = 0;
  double worst = 0;
  int count = 0;
  for (int y = 0; y < 434; y += 2) {
    for (int x = 0; x < 632; x += 2) {
      const double d = distance(fitted[static_cast<size_t>(y) * 632 + x],
                                area_average(current_picture(), 0.5, x, y));
      total += d;
      worst = std::max(worst, d);
      ++count;
    }
  }
  // The reduced decode averages in the DCT, not over boxes: grain and
  // stripes leave about 3.7 on average and 20 at worst here, where a
  // misplaced or missing part would leave 100 and more.
  EXPECT_LT(total / count, 4.5);
  EXPECT_LT(worst, 24.0);
}

TEST_F(ReducedViewTest, BrowsingFasterThanThePreloadShowsThePictureItsCaptionNames) {
  fs::create_directory(work / "c");
  const uint32_t colors[] = {0xC02020, 0x20C020, 0x2020C0, 0xC0C020, 0x20C0C0, 0xC020C0};
  for (int i = 0; i < 6; ++i)
    write_photo(work / "c" / ("p" + std::to_string(i) + ".jpg"), colors[i]);
  start();
  window->start_in(ViewMode::Fit);
  ASSERT_TRUE(window->open_arguments({"c/p0.jpg"}));
  backend.dispatch_pending();
  ASSERT_TRUE(near(middle(), colors[0])) << std::hex << middle();

  // The next picture is being made ready after the paint; keys come
  // before it can be done, and faster than any decode.
  press(VK_SPACE);
  for (int i = 0; i < 3; ++i)
    input::key_down(hwnd(), VK_SPACE, 0);
  backend.dispatch_pending();
  EXPECT_EQ(caption(), "Picvane - c/p4.jpg 1264x868");
  EXPECT_TRUE(near(middle(), colors[4])) << std::hex << middle();

  // Back one is the picture kept; forward again is decoded anew.
  press(VK_BACK);
  EXPECT_EQ(caption(), "Picvane - c/p3.jpg 1264x868");
  EXPECT_TRUE(near(middle(), colors[3])) << std::hex << middle();

  // A file changed after it was made ready is shown as it is now.
  const auto when = fs::last_write_time(work / "c" / "p4.jpg");
  write_photo(work / "c" / "p4.jpg", 0x808080);
  fs::last_write_time(work / "c" / "p4.jpg", when + std::chrono::seconds(5));
  press(VK_SPACE);
  EXPECT_EQ(caption(), "Picvane - c/p4.jpg 1264x868");
  EXPECT_TRUE(near(middle(), 0x808080)) << std::hex << middle();

  // Going on while the next one decodes, then back and forth.
  for (int key : {VK_SPACE, VK_BACK, VK_SPACE, VK_SPACE, VK_BACK, VK_BACK})
    input::key_down(hwnd(), key, 0);
  backend.dispatch_pending();
  EXPECT_EQ(caption(), "Picvane - c/p4.jpg 1264x868");
  EXPECT_TRUE(near(middle(), 0x808080)) << std::hex << middle();
}

// While the window waits, the next picture is decoded on its own thread,
// then made ready and its view rendered; its key only copies that, which
// shows exactly what rendering it then would.
TEST_F(ReducedViewTest, TheNextPictureMadeReadyAheadShowsWhatRenderingItWould) {
  fs::create_directory(work / "c");
  const uint32_t colors[] = {0xC02020, 0x20C020, 0x2020C0};
  for (int i = 0; i < 3; ++i)
    write_photo(work / "c" / ("p" + std::to_string(i) + ".jpg"), colors[i]);
  start();
  window->start_in(ViewMode::Fit);
  ASSERT_TRUE(window->open_arguments({"c/p0.jpg"}));
  backend.dispatch_pending();
  for (int polls = 0; polls < 10000 && !window->next_picture_ready(); ++polls) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    backend.advance_clock(20);
    backend.dispatch_pending();
  }
  ASSERT_TRUE(window->next_picture_ready());
  press(VK_SPACE);
  EXPECT_EQ(caption(), "Picvane - c/p1.jpg 1264x868");
  EXPECT_FALSE(window->next_picture_ready());
  const std::vector<uint32_t> ready = surface().pixels;
  EXPECT_TRUE(near(middle(), colors[1])) << std::hex << middle();
  InvalidateRect(hwnd(), nullptr, 0);
  backend.dispatch_pending();
  EXPECT_EQ(surface().pixels, ready);
}

}  // namespace
}  // namespace pv::shell::testing
