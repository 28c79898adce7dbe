#pragma once
// The "Batch" dialog: files picked from directory listings into a list of
// chosen files, for conversion to JPEG or, in display mode, for a slide show.

#include <string>

#include "app/file_dialogs.h"
#include "platform/resources.h"
#include "platform/win_types.h"

namespace pv::shell {

constexpr int kIdSelectTga = 601;
constexpr int kIdSelectGif = 602;
constexpr int kIdAdd = 603;
constexpr int kIdChosen = 605;
constexpr int kIdPathLabel = 606;
constexpr int kIdRemove = 607;

win::DialogTemplate batch_dialog_template();

// The extension of a listing entry in lower case: the text after its last
// dot (names here may hold several); empty for a directory ("[sub]") or a
// name without a dot.
std::string entry_extension(const std::string& entry);

// Runs the dialog; OK hands the chosen files to the name list. The dialog
// shares the Open and Save dialogs' listing buffers, so it opens where they
// left off and they start where it ends.
void run_batch_dialog(win::HINSTANCE instance, win::HWND owner, app::FileDialogState& state);

}  // namespace pv::shell
