#pragma once
// What the Open and Save dialogs (and the batch dialog) share: the module
// buffers kept between dialogs, the format buttons, the directory listing,
// the small name helpers, and the Open dialog itself.

#include <cstdint>
#include <optional>
#include <string>

#include "core/picture_format.h"
#include "platform/resources.h"
#include "platform/win_types.h"

namespace pv::app {

// Control ids of the file dialogs.
constexpr int kIdTitle = 112;
constexpr int kIdNameLabel = 400;
constexpr int kIdName = 401;
constexpr int kIdFilesIn = 402;
constexpr int kIdDirectory = 403;
constexpr int kIdList = 404;
constexpr int kIdPreview = 413;
constexpr int kIdFormatGroup = 423;
constexpr int kIdJpeg = 424;
constexpr int kIdTarga = 425;
constexpr int kIdGif = 426;
constexpr int kIdBmp = 427;
constexpr int kIdOs2Bmp = 428;

// Kept for the whole run, so each dialog opens where the last one left off.
struct FileDialogState {
  std::string str;       // scratch
  std::string OpenName;  // the text taken from the name field
  std::string DefSpec;   // the listing pattern, at most 12 characters
  std::string DefExt;    // the default extension with its dot
  std::string DefPath;   // empty, or a directory ending in '/'
  std::string FileName;  // the last name chosen; the current picture's name
  int16_t Preview = 0;   // the Open dialog was left through Preview
};

constexpr size_t kDefSpecLimit = 12;

// Gives a name without an extension the extension `Ext`, or with `Uncond`
// replaces its extension; only the last path component has one.
void AddExt(std::string& Name, const std::string& Ext, bool Uncond);
// A pattern whose extension has no wildcard becomes the default extension.
void ChangeDefExt(std::string& Ext, const std::string& Name);
// Splits at the last '/': the directory part with its '/', and the rest.
void SeparateFile(std::string& lpDestPath, std::string& lpDestFileName,
                  const std::string& lpSrcFileName);
void UpdateListBox(win::HWND hDlg, FileDialogState& state);
// Checks the buttons of FileFormat and takes its pattern and extension; a
// letter outside the table changes nothing.
void SetFmtButtons(win::HWND hDlg, FileDialogState& state, char FileFormat, bool SaveDlg);

// The format of a format button; none for another control.
std::optional<PictureFormat> format_of_button(int id);
// A format's radio button (or push button, as `style` says), with its id and
// text from the tables, at x, y in dialog units.
win::ControlTemplate format_button(PictureFormat format, int x, int y, int width, int height,
                                   win::DWORD style);
// "Cannot open NAME!": a chosen or named file that cannot be read.
std::string cannot_open_text(const std::string& file_name);

// A click on a format button: FileFormat becomes its format, and the
// buttons, the pattern and the listing follow. False for another control.
bool take_format_button(win::HWND hDlg, FileDialogState& state, int id, char& FileFormat,
                        bool SaveDlg);
// A notification of the list box: a changed selection goes into the name
// field; true for a double click, which chooses the entry.
bool take_list_notification(win::HWND hDlg, FileDialogState& state, win::WORD notification);

// The list box's selection changed: its entry (a directory with the
// pattern) goes into the name field, all selected.
void take_list_selection(win::HWND hDlg, FileDialogState& state);
// The whole text of a dialog item: names and directories are never cut.
std::string dialog_text(win::HWND hDlg, int id);
// Puts `text` into the name field and selects all of it.
void set_name_field(win::HWND hDlg, const std::string& text);

// Takes OpenName as a listing pattern: its directory part, if any, becomes
// DefPath, the rest (cut to kDefSpecLimit) DefSpec and, where its extension
// has no wildcard, DefExt; then relists.
void relist_pattern(win::HWND hDlg, FileDialogState& state);

enum class TypedName { Relisted, Empty, Named };
// Reads the name field into OpenName: a pattern relists (a directory part
// becomes DefPath), an empty field is told, otherwise the default
// extension is added and the name copied into FileName.
TypedName take_typed_name(win::HWND hDlg, FileDialogState& state);

// The name field with its label, the directory and the list box, from `top`
// down: the part the Open and Save dialogs share.
void add_name_and_list(win::DialogTemplate& dialog, const char* name_label, int top);

// A file to load, in a format, with or without the Open dialog's Preview.
struct LoadRequest {
  std::string path;
  PictureFormat format;
  bool preview = false;
};

// The "Open" dialog: nothing when cancelled, else the readable file chosen.
// FileName, FileFormat and Preview keep the choice for the next dialog.
win::DialogTemplate open_dialog_template();
std::optional<LoadRequest> run_open_dialog(win::HINSTANCE instance, win::HWND owner,
                                           FileDialogState& state, char& FileFormat);

}  // namespace pv::app
