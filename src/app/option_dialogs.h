#pragma once
// The "JPEG Options" and "Memory Options" dialogs.

#include "core/options.h"
#include "platform/resources.h"
#include "platform/win_types.h"

namespace pv::app {

constexpr int kIdQuantGroup = 405;
constexpr int kIdOnePass = 406;
constexpr int kIdTwoPass = 407;
constexpr int kIdDithering = 408;
constexpr int kIdMemoryGroup = 409;
constexpr int kIdAvailableMemory = 410;
constexpr int kIdTemporaryFile = 411;
constexpr int kIdTempDirectory = 412;
constexpr int kIdDisplayGroup = 430;
constexpr int kIdQualityLabel = 431;
constexpr int kIdQuality = 432;
constexpr int kIdOptimization = 433;
constexpr int kIdSaveGroup = 434;

win::DialogTemplate jpeg_options_template();
win::DialogTemplate memory_options_template();

// A program that writes no JPEG shows the "Save Options" group greyed and
// empty, and Ok then asks nothing about the quality.
enum class SaveGroup { Editable, Greyed };

// Each returns 1 when Ok stored the settings, 0 when cancelled.
int run_jpeg_options_dialog(win::HINSTANCE instance, win::HWND owner, Options& options,
                            SaveGroup save_group = SaveGroup::Editable);
int run_memory_options_dialog(win::HINSTANCE instance, win::HWND owner, Options& options);

// Leading blanks, a sign, then digits up to the first other character; no
// digits give 0.
int parse_quality(const char* text);

}  // namespace pv::app
