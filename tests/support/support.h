#pragma once
// Shared fixtures of the core tests: a host that records what the program
// shows, a scratch directory, and small JPEG files made with libjpeg.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/file_ptr.h"
#include "core/host.h"
#include "picture/jpeg_metadata.h"

namespace pv {
struct Picture;
}

namespace pv::test {

struct ShownBox {
  std::string text;
  std::string caption;
  BoxIcon icon;
};

class RecordingHost : public Host {
 public:
  std::string file_name() const override { return name; }
  void set_caption(const std::string& text) override { captions.push_back(text); }
  void poll(ClickRule rule) override { polls.push_back(rule); }
  void end_of_run() override { ++runs_ended; }
  void message_box(const std::string& text, const std::string& caption, BoxIcon icon) override {
    boxes.push_back({text, caption, icon});
  }
  void busy(bool on) override { busy_calls.push_back(on); }

  std::string name = "test.jpg";
  std::vector<std::string> captions;
  std::vector<ClickRule> polls;
  std::vector<ShownBox> boxes;
  std::vector<bool> busy_calls;
  int runs_ended = 0;
};

// A fresh directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  std::vector<std::string> names() const;  // sorted file names inside

 private:
  std::filesystem::path path_;
};

enum class JpegKind { Rgb, Grey, Cmyk };

// Encodes `samples` (width x height x components, interleaved) at quality 90.
std::vector<uint8_t> encode_jpeg(int width, int height, JpegKind kind,
                                 const std::vector<uint8_t>& samples, bool progressive = false,
                                 bool arithmetic = false);

// A smooth, deterministic test pattern with `components` samples per pixel.
std::vector<uint8_t> pattern(int width, int height, int components);

// `jpeg` with `segments` put after its JFIF header, in order.
std::vector<uint8_t> with_segments(const std::vector<uint8_t>& jpeg,
                                   const std::vector<MarkerSegment>& segments);

// An APP1 EXIF segment whose first IFD holds a tag before the orientation
// tag, the orientation `value`, and no further IFD.
MarkerSegment exif_segment(int value, bool big_endian = false);

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::filesystem::path& path);

// The table of kept bad inputs in the data folder's README.md: each file's
// path in the folder (as "gif/malformed/x.gif") and the fatal message it
// ends with, newline included.
std::map<std::string, std::string> kept_bad_inputs(const std::filesystem::path& data);

// A picture as the display writer lays it out: header filled, colour table
// and pixels zero. Tests fill in what they need.
Picture blank_picture(int32_t width, int32_t height, int bits);

// Bytes read through a stream, as a reader reads its file.
class MemoryStream {
 public:
  explicit MemoryStream(std::vector<uint8_t> bytes);
  FILE* get() const { return file_.get(); }

 private:
  std::vector<uint8_t> bytes_;
  FilePtr file_;
};

// Resets the picture, display and options to a program's start.
void reset_program_state();

}  // namespace pv::test
