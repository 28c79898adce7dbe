// Modal dialogs from templates, driven through their controls by script
// steps that run while the dialog's own loop waits.

#include <cstring>
#include <string>

#include "layer_fixture.h"

namespace pv::win::testing {
namespace {

// Control IDs used in sample_dialog, shared by the scripted steps and the recording procedure.
constexpr int kName = 401;
constexpr int kFiles = 404;
constexpr int kDither = 408;
constexpr int kOnePass = 406;
constexpr int kSlider = 420;

// One message a dialog procedure received. Defaulted == lets whole vectors of them be compared.
struct Notification {
  UINT message;
  int id;
  WORD code;
  std::string detail;
  friend bool operator==(const Notification&, const Notification&) = default;
};

// Coordinates are in dialog units. The edit is the first control with WS_TABSTOP, the list sorts
// and notifies, the checkbox toggles itself, and OK is the default push button.
DialogTemplate sample_dialog() {
  DialogTemplate dialog{"Sample", "Sample", 10, 10, 150, 110, 0, {}};
  dialog.controls = {
      {kName, ControlKind::Edit, "", 4, 24, 69, 12, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
      {kFiles, ControlKind::ListBox, "", 4, 50, 70, 56, LBS_SORT | LBS_NOTIFY | WS_VSCROLL},
      {kDither, ControlKind::Button, "&Dither", 80, 10, 60, 12, BS_AUTOCHECKBOX},
      {kOnePass, ControlKind::Button, "One Pass", 80, 24, 60, 12, BS_RADIOBUTTON},
      {kSlider, ControlKind::ScrollBar, "", 80, 40, 60, 10, SBS_HORZ},
      {IDOK, ControlKind::Button, "OK", 103, 80, 40, 12, BS_DEFPUSHBUTTON},
      {IDCANCEL, ControlKind::Button, "Cancel", 103, 94, 40, 12, BS_PUSHBUTTON},
  };
  return dialog;
}

class DialogTest : public LayerTest {
 protected:
  // The template is registered before any DialogBox call. Main-window creation messages are
  // dispatched and then cleared, so tests see only their own messages.
  DialogTest() {
    session.resources().add_dialog(sample_dialog());
    main = create_main();
    backend.dispatch_pending();
    received.clear();
  }

  // Looks in the active window, so it finds dialog controls only while a dialog is up, that is,
  // inside backend.then steps.
  static HWND item(int id) { return GetDlgItem(GetActiveWindow(), id); }

  // A dialog procedure that records what its controls tell it, fills the
  // list when it opens and ends with `ok_result` on OK and IDCANCEL on Cancel.
  DialogProc recording_procedure(int ok_result) {
    return [this, ok_result](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
      switch (message) {
        case WM_INITDIALOG:
          notifications.push_back({message, 0, 0, ""});
          for (const char* name : {"pear.gif", "Apple.jpg", "banana.tga"}) {
            SendDlgItemMessage(dialog, kFiles, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
          }
          return 1;
        // In the 16-bit layout the scroll code is in wParam, the bar's handle in lParam's high
        // word and the signed position in its low word.
        case WM_HSCROLL:
          notifications.push_back({message, GetDlgCtrlID(HWND{high_word(lParam)}),
                                   static_cast<WORD>(wParam),
                                   std::to_string(static_cast<int16_t>(low_word(lParam)))});
          return 1;
        // wParam is the control id; lParam's high word carries the notification code.
        case WM_COMMAND: {
          std::string detail;
          if (wParam == kFiles && high_word(lParam) == LBN_SELCHANGE) {
            const LRESULT index = SendDlgItemMessage(dialog, kFiles, LB_GETCURSEL, 0, 0);
            char text[32];
            SendDlgItemMessage(dialog, kFiles, LB_GETTEXT, static_cast<WPARAM>(index),
                               reinterpret_cast<LPARAM>(text));
            detail = text;
          }
          notifications.push_back({message, static_cast<int>(wParam), high_word(lParam), detail});
          // The edit text and checkbox state are read before EndDialog, while the controls still
          // exist.
          if (wParam == IDOK) {
            char name[16];
            GetDlgItemText(dialog, kName, name, sizeof name);
            typed_at_ok = name;
            dither_at_ok = IsDlgButtonChecked(dialog, kDither);
            EndDialog(dialog, ok_result);
          } else if (wParam == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
          }
          return 1;
        }
        // Returning 0 leaves the message to the dialog's default handling.
        default:
          return 0;
      }
    };
  }

  HWND main;
  std::vector<Notification> notifications;
  std::string typed_at_ok;
  UINT dither_at_ok = 0;
};

TEST_F(DialogTest, ScriptedControlsNotifyInOrderAndTheDialogReturnsEndDialogsValue) {
  HWND dialog{};
  BOOL owner_enabled_meanwhile = 1;
  // Steps queued with then() run while DialogBox's own loop waits. The template name matches
  // regardless of case.
  backend.then([&] {
    dialog = GetActiveWindow();
    owner_enabled_meanwhile = IsWindowEnabled(main);
    input::type_text(item(kName), "ab");
    input::click(item(kDither));
    input::select_entry(item(kFiles), 1);
    input::double_click_entry(item(kFiles), 0);
    input::scroll(item(kSlider), SB_THUMBTRACK, -7);
    input::click(item(IDOK));
  });
  EXPECT_EQ(DialogBox(session.instance(), "sAmPlE", main, recording_procedure(42)), 42);

  // Typing "ab" notifies once per character. The sorted list holds Apple.jpg, banana.tga,
  // pear.gif, so entry 1 is banana.tga. A double click first selects, then reports LBN_DBLCLK.
  const std::vector<Notification> expected{
      {WM_INITDIALOG, 0, 0, ""},
      {WM_COMMAND, kName, EN_CHANGE, ""},
      {WM_COMMAND, kName, EN_CHANGE, ""},
      {WM_COMMAND, kDither, BN_CLICKED, ""},
      {WM_COMMAND, kFiles, LBN_SELCHANGE, "banana.tga"},
      {WM_COMMAND, kFiles, LBN_SELCHANGE, "Apple.jpg"},
      {WM_COMMAND, kFiles, LBN_DBLCLK, ""},
      {WM_HSCROLL, kSlider, SB_THUMBTRACK, "-7"},
      {WM_COMMAND, IDOK, BN_CLICKED, ""},
  };
  EXPECT_EQ(notifications, expected);
  EXPECT_EQ(typed_at_ok, "ab");
  EXPECT_EQ(dither_at_ok, 1u);
  // The owner is disabled while the dialog runs and enabled again afterwards. By then the dialog
  // is destroyed and activation is back on main.
  EXPECT_EQ(owner_enabled_meanwhile, 0);
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(GetActiveWindow(), main);
}

TEST_F(DialogTest, FilteredPeekDuringADialogLeavesTheDialogsMessagesAlone) {
  constexpr UINT kForMain = 0x500;
  MSG taken{};
  BOOL second_peek = 1;
  // A peek filtered to main takes only main's posted message. The dialog's OK click still reaches
  // the dialog, so DialogBox returns 7, and main's procedure never gets kForMain.
  backend.then([&] {
    input::click(item(IDOK));
    PostMessage(main, kForMain, 0, 0);
    PeekMessage(&taken, main, 0, 0, PM_REMOVE);
    second_peek = PeekMessage(&taken, main, 0, 0, PM_NOREMOVE);
  });
  EXPECT_EQ(DialogBox(session.instance(), "Sample", main, recording_procedure(7)), 7);
  EXPECT_EQ(taken.message, kForMain);
  EXPECT_EQ(second_peek, 0);
  EXPECT_TRUE(messages_of(kForMain).empty());
}

TEST_F(DialogTest, EndingInInitDialogNeverShowsItAndUnknownNamesFail) {
  // Ending during WM_INITDIALOG makes DialogBox return 5 at once.
  auto end_at_once = [](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
    if (message == WM_INITDIALOG) {
      EndDialog(dialog, 5);
    }
    return 0;
  };
  EXPECT_EQ(DialogBox(session.instance(), "Sample", main, end_at_once), 5);
  EXPECT_EQ(backend.pending_steps(), 0u);
  // An unknown template name makes DialogBox fail with -1.
  EXPECT_EQ(DialogBox(session.instance(), "Missing", main, end_at_once), -1);
}

TEST_F(DialogTest, EnterPressesTheDefaultButtonAndEscapeOrClosingTheFrameIsCancel) {
  // Enter presses the default OK button, so the procedure's own result comes back. Escape and
  // closing the frame both arrive as IDCANCEL.
  backend.then([&] { input::press_enter(GetActiveWindow()); });
  EXPECT_EQ(DialogBox(session.instance(), "Sample", main, recording_procedure(11)), 11);
  backend.then([&] { input::press_escape(GetActiveWindow()); });
  EXPECT_EQ(DialogBox(session.instance(), "Sample", main, recording_procedure(11)), IDCANCEL);
  backend.then([&] { input::close(GetActiveWindow()); });
  EXPECT_EQ(DialogBox(session.instance(), "Sample", main, recording_procedure(11)), IDCANCEL);
}

TEST_F(DialogTest, ControlsArePlacedInDialogUnitsAndTheDialogFocusesTheFirstTabStop) {
  int focus_id = 0;
  RECT dialog_client{};
  RECT edit_rect{};
  backend.then([&] {
    focus_id = GetDlgCtrlID(GetFocus());
    GetClientRect(GetActiveWindow(), &dialog_client);
    edit_rect = find_window(item(kName))->rect;
    input::click(item(IDCANCEL));
  });
  DialogBox(session.instance(), "Sample", main, recording_procedure(IDOK));
  // Characters are 8 x 16: a dialog unit is 2 pixels across and down.
  EXPECT_EQ(dialog_client, (RECT{0, 0, 300, 220}));
  EXPECT_EQ(edit_rect, (RECT{8, 48, 146, 72}));
  EXPECT_EQ(focus_id, kName);
}

class ControlTest : public LayerTest {
 protected:
  // Controls are children of main, so their notifications land in main's recorded messages.
  ControlTest() { main = create_main(); }

  // The id travels in the menu argument, as child windows take it.
  HWND make(const char* kind, int id, DWORD style) {
    return CreateWindow(kind, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 50, 50, main,
                        HMENU{static_cast<WORD>(id)}, session.instance(), nullptr);
  }
  // Keeps the notification codes (lParam's high word) of WM_COMMANDs whose wParam is this id.
  std::vector<WORD> codes_from(int id) const {
    std::vector<WORD> codes;
    for (const Received& r : messages_of(WM_COMMAND)) {
      if (static_cast<int>(r.wParam) == id) {
        codes.push_back(high_word(r.lParam));
      }
    }
    return codes;
  }
  // The buffer is sized from LB_GETTEXTLEN, so the returned string has no trailing padding.
  static std::string text_of(HWND list, int index) {
    std::string text(static_cast<size_t>(SendMessage(list, LB_GETTEXTLEN, index, 0)), '\0');
    SendMessage(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    return text;
  }

  HWND main;
};

TEST_F(ControlTest, MultipleSelectionListKeepsSelectionsAndTheCurrentEntry) {
  HWND list = make("listbox", 605, LBS_MULTIPLESEL | LBS_NOTIFY);
  for (const char* name : {"c.gif", "a.tga", "b.gif"}) {
    // Index -1 appends, so the list keeps insertion order.
    SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
  }
  EXPECT_EQ(text_of(list, 0), "c.gif");  // insertion order, not sorted
  // wParam is the select flag and lParam the index, so this selects entry 2. Selecting 0 turns it
  // on, and selecting 1 twice toggles it on and off. That leaves 0 and 2 selected with 1 as the
  // current entry, and each click sends LBN_SELCHANGE.
  SendMessage(list, LB_SETSEL, 1, 2);
  input::select_entry(list, 0);
  input::select_entry(list, 1);
  input::select_entry(list, 1);
  backend.dispatch_pending();

  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 2);
  int selected[4] = {};
  ASSERT_EQ(SendMessage(list, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(selected)), 2);
  EXPECT_EQ(selected[0], 0);
  EXPECT_EQ(selected[1], 2);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(codes_from(605), (std::vector<WORD>{LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE}));

  // Deleting returns the remaining count. Old entry 2 moves to index 1 and stays selected. An
  // index past the end and SETCURSEL on a multiple-selection list both give LB_ERR.
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessage(list, LB_GETSEL, 1, 0), 1);
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 5, 0), LB_ERR);
  EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 0, 0), LB_ERR);
}

// As the batch dialog does with thousands of files: entries added,
// selected and removed in bulk between WM_SETREDRAW 0 and 1 are shown once,
// at a cost that grows with the entries, not with their square.
TEST_F(ControlTest, ThousandsOfEntriesAreAddedSelectedAndRemovedCheaply) {
  constexpr int kEntries = 10000;
  HWND listing = make("listbox", 404, LBS_MULTIPLESEL | LBS_NOTIFY);
  HWND chosen = make("listbox", 605, LBS_MULTIPLESEL | LBS_NOTIFY);
  auto append = [](HWND list, const std::string& text) {
    SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                reinterpret_cast<LPARAM>(text.c_str()));
  };
  const Ceiling ceiling(30);
  SendMessage(listing, WM_SETREDRAW, 0, 0);
  for (int i = 0; i < kEntries; ++i)
    append(listing, "picture" + std::to_string(i) + ".gif");
  SendMessage(listing, WM_SETREDRAW, 1, 0);
  SendMessage(listing, WM_SETREDRAW, 0, 0);
  // Even entries are selected: 5000 of 10000. Copying them gives picture0, picture2 and so on.
  for (int i = 0; i < kEntries; i += 2)
    SendMessage(listing, LB_SETSEL, 1, i);
  SendMessage(listing, WM_SETREDRAW, 1, 0);
  SendMessage(chosen, WM_SETREDRAW, 0, 0);
  for (int i = 0; i < kEntries; ++i) {
    if (SendMessage(listing, LB_GETSEL, i, 0) > 0)
      append(chosen, "/pictures/" + text_of(listing, i));
  }
  SendMessage(chosen, WM_SETREDRAW, 1, 0);
  SendMessage(chosen, WM_SETREDRAW, 0, 0);
  // Odd indexes 4999 down to 1 are selected: 2500 entries.
  for (int i = kEntries / 2 - 1; i >= 0; i -= 2)
    SendMessage(chosen, LB_SETSEL, 1, i);
  SendMessage(chosen, WM_SETREDRAW, 1, 0);
  SendMessage(chosen, WM_SETREDRAW, 0, 0);
  // Deleting from the top down keeps the indexes still to be checked from shifting. That leaves
  // picture0, picture4 and so on, 2500 entries.
  for (int i = kEntries / 2 - 1; i >= 0; --i) {
    if (SendMessage(chosen, LB_GETSEL, i, 0) > 0) SendMessage(chosen, LB_DELETESTRING, i, 0);
  }
  SendMessage(chosen, WM_SETREDRAW, 1, 0);
  backend.dispatch_pending();
  EXPECT_EQ(SendMessage(listing, LB_GETSELCOUNT, 0, 0), kEntries / 2);
  ASSERT_EQ(SendMessage(chosen, LB_GETCOUNT, 0, 0), kEntries / 4);
  EXPECT_EQ(text_of(chosen, 0), "/pictures/picture0.gif");
  EXPECT_EQ(text_of(chosen, 1), "/pictures/picture4.gif");
}

TEST_F(ControlTest, SortedSingleSelectionList) {
  HWND list = make("listbox", 404, LBS_SORT);
  for (const char* name : {"zed.jpg", "[sub]", "Alpha.jpg", "beta.jpg"}) {
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  // "[sub]" sorts after "zed.jpg", as it does when letters are compared in upper case ('[' follows
  // 'Z').
  EXPECT_EQ(text_of(list, 0), "Alpha.jpg");
  EXPECT_EQ(text_of(list, 1), "beta.jpg");
  EXPECT_EQ(text_of(list, 3), "[sub]");
  // Until something is chosen there is no current entry.
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(SendMessage(list, LB_GETSEL, 2, 0), 1);
  // In a single-selection list, choosing entry 1 clears entry 2. Without LBS_NOTIFY nothing is
  // reported, and asking for a selection count gives LB_ERR.
  input::select_entry(list, 1);
  backend.dispatch_pending();
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessage(list, LB_GETSEL, 2, 0), 0);
  EXPECT_TRUE(codes_from(404).empty());  // no LBS_NOTIFY
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), LB_ERR);
}

TEST_F(ControlTest, ButtonsCheckAsTheirKindSaysAndDisabledOnesStaySilent) {
  // An auto checkbox toggles itself when clicked. A plain radio button only reports the click, and
  // a push button ignores BM_SETCHECK.
  HWND automatic = make("button", 408, BS_AUTOCHECKBOX);
  HWND radio = make("button", 406, BS_RADIOBUTTON);
  HWND push = make("button", 1, BS_PUSHBUTTON);
  input::click(automatic);
  input::click(radio);
  backend.dispatch_pending();
  EXPECT_EQ(SendMessage(automatic, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(SendMessage(radio, BM_GETCHECK, 0, 0), 0);  // plain: the dialog checks it
  SendMessage(radio, BM_SETCHECK, 1, 0);
  EXPECT_EQ(SendMessage(radio, BM_GETCHECK, 0, 0), 1);
  SendMessage(push, BM_SETCHECK, 1, 0);
  EXPECT_EQ(SendMessage(push, BM_GETCHECK, 0, 0), 0);

  // A disabled button sends no BN_CLICKED when clicked.
  EnableWindow(push, 0);
  input::click(push);
  backend.dispatch_pending();
  EXPECT_EQ(codes_from(408), (std::vector<WORD>{BN_CLICKED}));
  EXPECT_EQ(codes_from(406), (std::vector<WORD>{BN_CLICKED}));
  EXPECT_TRUE(codes_from(1).empty());
}

TEST_F(ControlTest, EditSelectsAllAndTextIsReadUpToTheLimit) {
  HWND edit = make("edit", 432, ES_AUTOHSCROLL);
  SetWindowText(edit, "1000");
  // An end of 0x7FFF is clamped to the text length, 4.
  SendMessage(edit, EM_SETSEL, 0, make_long(0, 0x7FFF));
  EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), make_long(0, 4));
  char quality[4];
  // A 4-byte buffer gets 3 characters plus the terminating NUL, and the call returns 3.
  EXPECT_EQ(GetDlgItemText(main, 432, quality, sizeof quality), 3);
  EXPECT_STREQ(quality, "100");

  // Typing an empty string still empties the edit and sends one EN_CHANGE.
  input::type_text(edit, "");
  backend.dispatch_pending();
  EXPECT_EQ(GetWindowTextLength(edit), 0);
  EXPECT_EQ(codes_from(432), (std::vector<WORD>{EN_CHANGE}));
}

TEST_F(DialogTest, AnEditGivenTheFocusByTheDialogHasItsWholeTextSelected) {
  // sizes_dialog's edits 431 and 432 start with 3-character text. Focus given by the dialog
  // selects it all, so one typed character replaces it.
  session.resources().add_dialog(sizes_dialog());
  std::string sizes;
  backend.then([&] {
    EXPECT_EQ(GetFocus(), item(431));
    EXPECT_EQ(SendMessage(item(431), EM_GETSEL, 0, 0), make_long(0, 3));
    // Typing replaces the selection, character by character.
    SendMessage(item(431), WM_CHAR, '4', 0);
    input::dialog_focus(item(432));
    EXPECT_EQ(SendMessage(item(432), EM_GETSEL, 0, 0), make_long(0, 3));
    SendMessage(item(432), WM_CHAR, '2', 0);
    // Alt+W: the label marks W and the width's edit comes after it.
    SendMessage(item(431), EM_SETSEL, 1, 1);
    EXPECT_TRUE(input::access_key(GetActiveWindow(), 'w'));
    EXPECT_FALSE(input::access_key(GetActiveWindow(), 'z'));
    EXPECT_EQ(GetFocus(), item(431));
    EXPECT_EQ(SendMessage(item(431), EM_GETSEL, 0, 0), make_long(0, 1));
    input::press_enter(GetActiveWindow());
  });
  // Enter ends the dialog with 1, and the procedure joins the two edits into "4x2".
  EXPECT_EQ(DialogBox(session.instance(), "sizes", main, sizes_procedure(sizes)), 1);
  EXPECT_EQ(sizes, "4x2");
}

TEST_F(ControlTest, SliderStaysInItsRangeAndReportsItselfWithEachScroll) {
  HWND slider = make("scrollbar", 421, SBS_HORZ);
  // Positions outside -180..180 are clamped, so 200 becomes 180.
  SetScrollRange(slider, SB_CTL, -180, 180, 0);
  SetScrollPos(slider, SB_CTL, 200, 1);
  EXPECT_EQ(GetScrollPos(slider, SB_CTL), 180);
  // Each scroll input sends WM_HSCROLL to the parent with the code in wParam; only
  // SB_THUMBPOSITION's position, -90, is checked.
  input::scroll(slider, SB_LINEDOWN);
  input::scroll(slider, SB_ENDSCROLL);
  input::scroll(slider, SB_THUMBPOSITION, -90);
  backend.dispatch_pending();

  const std::vector<Received> scrolls = messages_of(WM_HSCROLL);
  ASSERT_EQ(scrolls.size(), 3u);
  EXPECT_EQ(scrolls[0].wParam, SB_LINEDOWN);
  EXPECT_EQ(scrolls[1].wParam, SB_ENDSCROLL);
  EXPECT_EQ(scrolls[2].wParam, SB_THUMBPOSITION);
  EXPECT_EQ(static_cast<int16_t>(low_word(scrolls[2].lParam)), -90);
  EXPECT_EQ(GetDlgCtrlID(HWND{high_word(scrolls[2].lParam)}), 421);
  EXPECT_EQ(GetScrollPos(slider, SB_CTL), 180);  // the bar does not move itself
}

TEST_F(ControlTest, MessageBoxesAreAnsweredFromTheScriptAndRecorded) {
  // The queued answer goes to the next box. A box with no answer queued returns IDOK.
  backend.answer_message_box(IDNO);
  EXPECT_EQ(MessageBox(main, "Replace cat.jpg?", "File Exists", MB_YESNOCANCEL | MB_ICONQUESTION),
            IDNO);
  EXPECT_EQ(MessageBox(main, "No filename specified.", nullptr, MB_ICONHAND), IDOK);
  ASSERT_EQ(backend.message_boxes().size(), 2u);
  const MessageBoxRecord& first = backend.message_boxes()[0];
  EXPECT_EQ(first.owner, main);
  EXPECT_EQ(first.text, "Replace cat.jpg?");
  EXPECT_EQ(first.caption, "File Exists");
  // The icon and button bits are recorded apart.
  EXPECT_EQ(first.icon, MB_ICONQUESTION);
  EXPECT_EQ(first.buttons, MB_YESNOCANCEL);
  // A null caption is recorded as "Error". MB_ICONHAND is recorded as MB_ICONSTOP, which has the
  // same value.
  EXPECT_EQ(backend.message_boxes()[1].caption, "Error");
  EXPECT_EQ(backend.message_boxes()[1].icon, MB_ICONSTOP);
}

}  // namespace
}  // namespace pv::win::testing
