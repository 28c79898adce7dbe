#pragma once
// The "Save" dialog.

#include <memory>

#include "app/file_dialogs.h"
#include "platform/win_types.h"

namespace pv {
class OutputFile;
}

namespace pv::shell {

// Ends with 0 when cancelled; otherwise with the handle of the file to
// write in format FileFormat, and `output` holding it: the file FileName
// stays as it was until output->commit() puts the complete new one there.
int run_save_dialog(win::HINSTANCE instance, win::HWND owner, app::FileDialogState& state,
                    char& FileFormat, std::unique_ptr<OutputFile>& output);

// Puts a completely written file in place of FileName; when that fails
// (another program created FileName meanwhile), says so as the dialog would.
void put_in_place(win::HWND owner, OutputFile& output, const std::string& FileName);

}  // namespace pv::shell
