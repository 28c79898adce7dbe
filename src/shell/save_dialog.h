#pragma once
// The "Save" dialog.

#include <memory>
#include <optional>

#include "app/file_dialogs.h"
#include "core/picture_format.h"
#include "platform/win_types.h"

namespace pv {
class OutputFile;
}

namespace pv::shell {

// What the user chose to save as: the format, and the output, open and
// empty; the file FileName stays as it was until output->commit() puts the
// complete new one there.
struct SaveChoice {
  PictureFormat format;
  std::unique_ptr<OutputFile> output;
};

// Nothing when cancelled. SaveFileFormat and FileName keep the choice for
// the next dialog.
std::optional<SaveChoice> run_save_dialog(win::HINSTANCE instance, win::HWND owner,
                                          app::FileDialogState& state, char& SaveFileFormat);

// Puts a completely written file in place of FileName; when that fails
// (another program created FileName meanwhile), says so as the dialog would
// and returns false.
bool put_in_place(win::HWND owner, OutputFile& output, const std::string& FileName);

}  // namespace pv::shell
