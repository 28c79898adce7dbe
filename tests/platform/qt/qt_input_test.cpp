// What the user does to the Qt widgets reaches the program as the layer's
// messages, and the widgets show only what the layer holds.

#include <sys/resource.h>

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <filesystem>

#include "../layer_fixture.h"
#include "demo_steps.h"

namespace pv::win::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Delivered synchronously with sendEvent, with the global position mapped from the widget so that
// both coordinates agree. A move holds no buttons, while a press or release uses the left button
// both as the button and as the held state.
void send_mouse(QWidget* widget, QEvent::Type type, QPoint at) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// Sends only a press, with no release; the widget handles it before sendEvent returns.
void send_key(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

// Process CPU time in seconds, user plus system. Seconds and microseconds are summed separately: 1
// s 600000 µs user plus 0 s 500000 µs system gives 1 + 1.1 = 2.1.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One WM_VSCROLL as the test compares it: the code from wParam and the position from lParam's low
// word. Defaulted equality lets whole vectors go through EXPECT_EQ.
struct ScrollCode {
  WPARAM code;
  int pos;
  friend bool operator==(const ScrollCode&, const ScrollCode&) = default;
};

class QtInputTest : public LayerTest {
 protected:
  // Builds a menu with a grayed Save (91), a checked Auto-resize (84) and a Help title that the
  // menu-bar test expects after a separator at the right end. The constructor dispatches the
  // creation messages and then clears `received`, so each test sees only its own messages.
  QtInputTest() {
    MenuTemplate menu{"Main", {}};
    menu.items.push_back({"&File", 0, 0, {{"&Open...", 90, 0, {}}, {"&Save", 91, MF_GRAYED, {}}}});
    menu.items.push_back({"&Options", 0, 0, {{"&Auto-resize", 84, MF_CHECKED, {}}}});
    menu.items.push_back({"\b&Help", 0, 0, {{"&About", 96, 0, {}}}});
    session.resources().add_menu(menu);
    hwnd = create_main(400, 300, WS_OVERLAPPEDWINDOW, LoadMenu(session.instance(), "main"));
    backend.dispatch_pending();
    top = backend.window_widget(hwnd);
    canvas = backend.client_widget(hwnd);
    received.clear();
  }

  // Only bars whose parent is the top widget itself count, so a bar inside a child control is
  // never returned; nullptr when the window has none.
  QScrollBar* window_bar(Qt::Orientation orientation) const {
    for (QScrollBar* bar : top->findChildren<QScrollBar*>()) {
      if (bar->orientation() == orientation && bar->parentWidget() == top) {
        return bar;
      }
    }
    return nullptr;
  }

  HWND hwnd;
  // The widget for the whole window, holding the menu bar and the window's scroll bars.
  QWidget* top = nullptr;
  // The client-area widget; mouse input on it becomes client messages.
  QWidget* canvas = nullptr;
};

TEST_F(QtInputTest, MenuBarShowsTheLayersMenuAndReportsChosenCommands) {
  QAction* open = demo::find_action(top, 90);
  QAction* save = demo::find_action(top, 91);
  QAction* auto_resize = demo::find_action(top, 84);
  ASSERT_TRUE(open && save && auto_resize);
  EXPECT_EQ(open->text(), "&Open...");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_TRUE(auto_resize->isChecked());
  auto* bar = top->findChild<QMenuBar*>();
  const QList<QAction*> titles = bar->actions();
  // Four titles: File, Options, the separator made from the "\b" and Help.
  ASSERT_EQ(titles.size(), 4);
  EXPECT_TRUE(titles[2]->isSeparator());
  EXPECT_EQ(titles[3]->text(), "&Help");
  // Right-aligned: at the bar's right end, well apart from Options.
  EXPECT_GT(bar->actionGeometry(titles[3]).left(), bar->actionGeometry(titles[1]).right() + 50);
  // Help's right edge lies within 20 px of the bar's end.
  EXPECT_GE(bar->actionGeometry(titles[3]).right(), bar->width() - 20);

  // Save is grayed, so its trigger yields no command: only 90 and 84 are expected.
  open->trigger();
  save->trigger();
  auto_resize->trigger();
  EXPECT_TRUE(auto_resize->isChecked());  // the mark is the program's to change
  // The commands are collected only after dispatching, so they reach the window as queued
  // messages.
  backend.dispatch_pending();
  std::vector<WPARAM> commands;
  for (const Received& r : messages_of(WM_COMMAND)) {
    commands.push_back(r.wParam);
  }
  EXPECT_EQ(commands, (std::vector<WPARAM>{90, 84}));

  // Changing the layer's menu updates the same QAction objects in place.
  CheckMenuItem(GetMenu(hwnd), 84, MF_UNCHECKED);
  EnableMenuItem(GetMenu(hwnd), 91, MF_ENABLED);
  EXPECT_FALSE(auto_resize->isChecked());
  EXPECT_TRUE(save->isEnabled());
}

TEST_F(QtInputTest, LeftAndRightReachEveryMenuTitleInOrder) {
  top->activateWindow();
  QApplication::processEvents();
  auto* bar = top->findChild<QMenuBar*>();
  // Starts keyboard navigation of the bar at File.
  bar->setActiveAction(bar->actions().front());
  QApplication::processEvents();
  // Once a title's popup is open, keys go to the popup rather than the bar. Returns the active
  // title's text, or "" when none is active.
  auto press = [bar](int key) {
    QWidget* popup = QApplication::activePopupWidget();
    send_key(popup != nullptr ? popup : bar, key);
    QApplication::processEvents();
    return bar->activeAction() == nullptr ? std::string()
                                          : bar->activeAction()->text().toStdString();
  };
  std::vector<std::string> titles;
  // Right from File gives Options, then Help with the separator skipped, then wraps to File; Left
  // then steps back to Help and Options.
  for (int key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left}) {
    titles.push_back(press(key));
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"&Options", "&Help", "&File", "&Help", "&Options"}));
  // Closes any popup left open so it does not outlast the test.
  if (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
  }
}

TEST_F(QtInputTest, MouseOverTheCanvasIsClientInputAndOverTheMenuBarIsNot) {
  send_mouse(canvas, QEvent::MouseMove, QPoint(12, 34));
  send_mouse(canvas, QEvent::MouseButtonPress, QPoint(5, 6));
  send_mouse(canvas, QEvent::MouseButtonRelease, QPoint(5, 6));
  // The point is in the menu bar's own coordinates; this move must not count as client input.
  send_mouse(top->findChild<QMenuBar*>(), QEvent::MouseMove, QPoint(200, 3));
  backend.dispatch_pending();

  // Exactly one WM_MOUSEMOVE, so the move over the menu bar became only WM_NCMOUSEMOVE.
  ASSERT_EQ(messages_of(WM_MOUSEMOVE).size(), 1u);
  EXPECT_EQ(messages_of(WM_MOUSEMOVE)[0].lParam, make_long(12, 34));
  ASSERT_EQ(messages_of(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(messages_of(WM_LBUTTONDOWN)[0].lParam, make_long(5, 6));
  EXPECT_EQ(messages_of(WM_LBUTTONUP).size(), 1u);
  ASSERT_EQ(messages_of(WM_NCMOUSEMOVE).size(), 1u);
  EXPECT_EQ(messages_of(WM_NCMOUSEMOVE)[0].wParam, HTMENU);
}

TEST_F(QtInputTest, ScrollBarActionsBecomeScrollCodesAndTheBarWaitsForTheProgram) {
  // Range 0 to 100 shows the window's vertical bar; the position then puts its value at 50.
  SetScrollRange(hwnd, SB_VERT, 0, 100, 0);
  SetScrollPos(hwnd, SB_VERT, 50, 1);
  QScrollBar* bar = window_bar(Qt::Vertical);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->isVisibleTo(top));
  EXPECT_EQ(bar->value(), 50);
  received.clear();

  // The bar reports SB_PAGEDOWN but keeps its value: only the program's SetScrollPos moves it.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(bar->value(), 50);
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  // A drag to 70 sends SB_THUMBTRACK while the slider is down and SB_THUMBPOSITION when it is
  // released, both carrying 70; the value still stays 50.
  bar->setSliderDown(true);
  bar->setSliderPosition(70);
  bar->setSliderDown(false);
  EXPECT_EQ(bar->value(), 50);
  // Releasing the mouse on the bar ends the interaction with SB_ENDSCROLL.
  send_mouse(bar, QEvent::MouseButtonRelease, QPoint(2, 2));
  backend.dispatch_pending();

  std::vector<ScrollCode> codes;
  for (const Received& r : messages_of(WM_VSCROLL)) {
    // The position is read as a signed 16-bit value from lParam's low word.
    codes.push_back({r.wParam, static_cast<int16_t>(low_word(r.lParam))});
  }
  EXPECT_EQ(codes, (std::vector<ScrollCode>{{SB_PAGEDOWN, 0},
                                            {SB_LINEUP, 0},
                                            {SB_THUMBTRACK, 70},
                                            {SB_THUMBPOSITION, 70},
                                            {SB_ENDSCROLL, 0}}));

  // An empty range, 0 to 0, hides the bar again.
  SetScrollRange(hwnd, SB_VERT, 0, 0, 1);
  EXPECT_FALSE(bar->isVisibleTo(top));
}

TEST_F(QtInputTest, KeysOnAHorizontalSliderGiveTheSystemsCodesAndMoveNoThumb) {
  HWND slider = CreateWindow("scrollbar", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, 0, 120, 16, hwnd,
                             HMENU{421}, session.instance(), nullptr);
  // SB_CTL addresses the scroll-bar control itself rather than a window's bar.
  SetScrollPos(slider, SB_CTL, 50, 1);
  auto* bar = qobject_cast<QScrollBar*>(backend.window_widget(slider));
  ASSERT_NE(bar, nullptr);
  received.clear();
  // On a horizontal bar, Right and Down give SB_LINEDOWN, Up and Left give SB_LINEUP, PageUp and
  // PageDown page, and Home and End go to SB_TOP and SB_BOTTOM.
  const int keys[] = {Qt::Key_Right,  Qt::Key_Up,       Qt::Key_Left, Qt::Key_Down,
                      Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
  for (int key : keys) {
    send_key(bar, key);
    EXPECT_EQ(bar->value(), 50);
  }
  backend.dispatch_pending();
  std::vector<WPARAM> codes;
  for (const Received& r : messages_of(WM_HSCROLL)) {
    codes.push_back(r.wParam);
  }
  EXPECT_EQ(codes, (std::vector<WPARAM>{SB_LINEDOWN, SB_LINEUP, SB_LINEUP, SB_LINEDOWN, SB_PAGEUP,
                                        SB_PAGEDOWN, SB_TOP, SB_BOTTOM}));
  EXPECT_EQ(bar->value(), 50);
}

TEST_F(QtInputTest, ResizingMinimisingAndClosingByTheUserReachTheProgram) {
  // With the headless measures: frame 4, caption 20, one menu line of 18.
  top->resize(500, 318);
  QApplication::processEvents();
  backend.dispatch_pending();
  RECT client;
  GetClientRect(hwnd, &client);
  // The client area keeps the width of 500 and is 318 − 18 = 300 high, one menu line less than the
  // widget.
  EXPECT_EQ(client, (RECT{0, 0, 500, 300}));
  ASSERT_FALSE(messages_of(WM_SIZE).empty());
  // The last WM_SIZE carries the new client size packed as width and height.
  EXPECT_EQ(messages_of(WM_SIZE).back().lParam, make_long(500, 300));

  received.clear();
  top->showMinimized();
  QApplication::processEvents();
  EXPECT_TRUE(IsIconic(hwnd));
  top->showNormal();
  QApplication::processEvents();
  EXPECT_FALSE(IsIconic(hwnd));
  backend.dispatch_pending();
  const std::vector<Received> sizes = messages_of(WM_SIZE);
  // Minimising and restoring give two WM_SIZE messages: SIZEICONIC, then the restored 500 by 300.
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0].wParam, SIZEICONIC);
  EXPECT_EQ(sizes[1].lParam, make_long(500, 300));

  // The user closing the window sends one WM_CLOSE; with the default handling the window is
  // destroyed and its handle no longer names a window.
  top->close();
  backend.dispatch_pending();
  EXPECT_EQ(messages_of(WM_CLOSE).size(), 1u);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(QtInputTest, FilesDroppedOnAWindowThatAcceptsThemArriveInOrder) {
  QMimeData data;
  // A name that is not UTF-8 arrives as its bytes; one with a NUL, which
  // would open another file, not at all.
  data.setUrls({QUrl::fromLocalFile("/pics/one two.jpg"), QUrl("https://example.com/x.gif"),
                QUrl::fromLocalFile("/pics/\u00e9t\u00e9.gif"), QUrl("file:///pics/caf%E9.gif"),
                QUrl("file:///pics/rose.jpg%00.gif")});
  // Sends a drag-enter to the top widget and reports whether the widget accepted it.
  const auto drag_is_taken = [&] {
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top, &enter);
    return enter.isAccepted();
  };
  // Drops the same data and dispatches, so any WM_DROPFILES reaches the window procedure.
  const auto drop = [&] {
    QDropEvent event(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top, &event);
    backend.dispatch_pending();
  };
  // Until the program accepts files a drag is refused and a drop is nothing.
  EXPECT_FALSE(drag_is_taken());
  drop();
  EXPECT_TRUE(messages_of(WM_DROPFILES).empty());

  // From here on the window takes files.
  DragAcceptFiles(hwnd, 1);
  std::vector<std::string> names;
  // Reads the file list. Index 0xFFFFFFFF gives the count, and a null buffer gives a name's length
  // without its NUL. The string is sized to that length, and the size + 1 passed lets the NUL land
  // in std::string's terminator slot.
  on_message = [&names](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_DROPFILES) return std::nullopt;
    // The drop handle is taken from wParam's low 16 bits.
    const HDROP handle{static_cast<WORD>(wParam)};
    const UINT count = DragQueryFile(handle, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      std::string name(DragQueryFile(handle, i, nullptr, 0), '\0');
      DragQueryFile(handle, i, name.data(), static_cast<UINT>(name.size() + 1));
      names.push_back(name);
    }
    // Returning a value handles the message, so the default processing never runs and the handle
    // stays alive.
    return 0;
  };
  EXPECT_TRUE(drag_is_taken());
  drop();
  const std::vector<Received> drops = messages_of(WM_DROPFILES);
  ASSERT_EQ(drops.size(), 1u);
  // Three of the five arrive: the https URL is not a local file, the UTF-8 name keeps its encoded
  // bytes, "%E9" becomes one raw byte, and the name with a NUL is left out.
  EXPECT_EQ(names, (std::vector<std::string>{"/pics/one two.jpg", "/pics/\xC3\xA9t\xC3\xA9.gif",
                                             "/pics/caf\xE9.gif"}));
  // Kept until the program finishes with it; DefWindowProc would have.
  const HDROP handle{static_cast<WORD>(drops[0].wParam)};
  EXPECT_EQ(DragQueryFile(handle, 0xFFFFFFFF, nullptr, 0), 3u);
  // After DragFinish the handle reports no files.
  DragFinish(handle);
  EXPECT_EQ(DragQueryFile(handle, 0xFFFFFFFF, nullptr, 0), 0u);
}

TEST_F(QtInputTest, DialogControlsReportTypingClicksAndSelectionsAndTheKeysEndIt) {
  DialogTemplate dialog{"Keys", "Keys", 10, 10, 150, 110, 0, {}};
  dialog.controls = {
      {401, ControlKind::Edit, "", 4, 4, 69, 12, WS_BORDER | WS_TABSTOP},
      {404, ControlKind::ListBox, "", 4, 20, 70, 56, LBS_NOTIFY},
      {408, ControlKind::Button, "&Dither", 80, 4, 60, 12, BS_AUTOCHECKBOX},
      {IDOK, ControlKind::Button, "OK", 103, 80, 40, 12, BS_DEFPUSHBUTTON},
      {IDCANCEL, ControlKind::Button, "Cancel", 103, 94, 40, 12, BS_PUSHBUTTON},
  };
  session.resources().add_dialog(dialog);
  // Each WM_COMMAND as a control id and the notification code from lParam's high word.
  std::vector<std::pair<int, WORD>> notifications;
  std::string typed;
  UINT dither = 0;
  auto procedure = [&](HWND h, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
    // Fills the list when the dialog opens; returning 1 lets the dialog set the first focus.
    if (message == WM_INITDIALOG) {
      for (const char* name : {"a.gif", "b.jpg"}) {
        SendDlgItemMessage(h, 404, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      }
      return 1;
    }
    if (message != WM_COMMAND) {
      return 0;
    }
    notifications.emplace_back(static_cast<int>(wParam), high_word(lParam));
    // The edit text and check state are read here, before EndDialog, for the test to compare.
    if (wParam == IDOK || wParam == IDCANCEL) {
      char text[32];
      GetDlgItemText(h, 401, text, sizeof text);
      typed = text;
      dither = IsDlgButtonChecked(h, 408);
      EndDialog(h, static_cast<int>(wParam));
    }
    return 1;
  };
  QWidget* shown = nullptr;
  // The step runs when the dialog's loop first waits for input, with the dialog as the active
  // window.
  backend.then([&] {
    shown = backend.window_widget(GetActiveWindow());
    auto* edit = shown->findChild<QLineEdit*>();
    edit->setFocus();
    edit->insert("cat");
    shown->findChild<QCheckBox*>()->click();
    auto* list = shown->findChild<QListWidget*>();
    // Pressing item 1, "b.jpg", selects it; LBS_NOTIFY makes the list report LBN_SELCHANGE.
    send_mouse(list->viewport(), QEvent::MouseButtonPress,
               list->visualItemRect(list->item(1)).center());
    // Return in the edit triggers the default push button, so the dialog ends with IDOK.
    send_key(edit, Qt::Key_Return);
  });
  EXPECT_EQ(DialogBox(session.instance(), "keys", hwnd, procedure), IDOK);
  const std::vector<std::pair<int, WORD>> expected{{401, EN_CHANGE},     {401, EN_CHANGE},
                                                   {401, EN_CHANGE},     {408, BN_CLICKED},
                                                   {404, LBN_SELCHANGE}, {IDOK, BN_CLICKED}};
  EXPECT_EQ(notifications, expected);
  EXPECT_EQ(typed, "cat");
  EXPECT_EQ(dither, 1u);

  notifications.clear();
  // Escape on the dialog ends it through IDCANCEL, with no other notification.
  backend.then([&] { send_key(backend.window_widget(GetActiveWindow()), Qt::Key_Escape); });
  EXPECT_EQ(DialogBox(session.instance(), "keys", hwnd, procedure), IDCANCEL);
  EXPECT_EQ(notifications, (std::vector<std::pair<int, WORD>>{{IDCANCEL, BN_CLICKED}}));
}

TEST_F(QtInputTest, TypingGoesOnAtTheCaretAfterTheProgramHasSeenEachKey) {
  HWND edit_window = CreateWindow("edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 100, 20,
                                  hwnd, HMENU{432}, session.instance(), nullptr);
  auto* edit = qobject_cast<QLineEdit*>(backend.window_widget(edit_window));
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  for (int key : {Qt::Key_C, Qt::Key_A, Qt::Key_T}) {
    // Each key carries its lowercase text, and each is dispatched before the next is sent, so the
    // program sees every keystroke in turn.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(key).toLower()));
    QApplication::sendEvent(edit, &press);
    backend.dispatch_pending();
  }
  char text[8];
  GetWindowText(edit_window, text, sizeof text);
  EXPECT_STREQ(text, "cat");
  // The caret ends after the third character.
  EXPECT_EQ(edit->cursorPosition(), 3);
}

// Sends a press for each character, with the character's code as the key; nothing is dispatched
// between the keys.
void type_keys(QWidget* widget, const QString& keys) {
  for (QChar key : keys) {
    QKeyEvent press(QEvent::KeyPress, key.unicode(), Qt::NoModifier, QString(key));
    QApplication::sendEvent(widget, &press);
  }
}

TEST_F(QtInputTest, NumbersTypedAheadOfTheProgramReplaceTheFieldsAndKeepTheCaret) {
  session.resources().add_dialog(sizes_dialog());
  int caret = -1;
  backend.then([&] {
    QWidget* shown = backend.window_widget(GetActiveWindow());
    shown->activateWindow();
    QApplication::processEvents();
    auto* width =
        qobject_cast<QLineEdit*>(backend.window_widget(GetDlgItem(GetActiveWindow(), 431)));
    // All keys arrive before the program sees any of them.
    type_keys(width, "400");
    // Tab moves focus to the next field, and the next keys go to whatever widget has focus then.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(shown, &tab);
    type_keys(QApplication::focusWidget(), "225");
    // Read before the program has handled any key; three characters typed put the caret at 3.
    caret = width->cursorPosition();
  });
  // A second step, at the next wait, ends the dialog with Return.
  backend.then([&] { send_key(backend.window_widget(GetActiveWindow()), Qt::Key_Return); });
  std::string sizes;
  EXPECT_EQ(DialogBox(session.instance(), "sizes", hwnd, sizes_procedure(sizes)), 1);
  EXPECT_EQ(sizes, "400x225");
  EXPECT_EQ(caret, 3);
}

TEST_F(QtInputTest, ALongDirectoryShowsItsEnd) {
  const std::string directory = "/tmp/pv-a-rather-long-directory-name-for-the-label/own-folder";
  std::filesystem::create_directories(directory);
  HWND path = CreateWindow("static", "", WS_CHILD | WS_VISIBLE, 0, 0, 120, 16, hwnd, HMENU{403},
                           session.instance(), nullptr);
  std::string pattern = directory + "/*.jpg";
  // Fills static 403 with the directory part of the pattern; 1 means it succeeded.
  ASSERT_EQ(DlgDirList(hwnd, pattern.data(), 0, 403, 0), 1);
  auto* label = qobject_cast<QLabel*>(backend.window_widget(path));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), directory);
  // What it shows is what a label holding the path's elided end shows.
  QLabel expected(label->fontMetrics().elidedText(label->text(), Qt::ElideLeft, label->width()));
  expected.setAlignment(label->alignment());
  expected.resize(label->size());
  EXPECT_TRUE(expected.text().endsWith("own-folder"));
  // Renders a widget onto white, so the two labels can be compared pixel by pixel.
  auto drawn = [](QWidget* widget) {
    QImage image(widget->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  };
  EXPECT_EQ(drawn(label), drawn(&expected));
  // Removes the whole tree that create_directories made.
  std::filesystem::remove_all("/tmp/pv-a-rather-long-directory-name-for-the-label");
}

TEST_F(QtInputTest, TheHourglassAndAHiddenCursorAreTheApplicationsCursor) {
  // An empty override stack reads as the ordinary arrow.
  auto shape = [] {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor == nullptr ? Qt::ArrowCursor : cursor->shape();
  };
  SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT));
  EXPECT_EQ(shape(), Qt::WaitCursor);
  // Hiding the cursor shows a blank cursor, and showing it again restores the hourglass.
  ShowCursor(0);
  EXPECT_EQ(shape(), Qt::BlankCursor);
  ShowCursor(1);
  EXPECT_EQ(shape(), Qt::WaitCursor);
  // Going back to the arrow leaves no override cursor at all.
  SetCursor(LoadCursor(HINSTANCE{}, IDC_ARROW));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(QtInputTest, WaitingSleepsUntilTheTimerIsDueOrInputArrives) {
  // The clock starts before the timer is set: it cannot fire before 150 ms
  // from then, however long the set-up takes on a loaded machine.
  const auto start = Clock::now();
  SetTimer(hwnd, 1, 150);
  // The CPU count starts after the timer is set, so only the wait itself is measured.
  const double cpu_before = cpu_seconds();
  MSG msg;
  ASSERT_EQ(GetMessage(&msg, HWND{}, 0, 0), 1);
  const auto waited = Clock::now() - start;
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_GE(waited, std::chrono::milliseconds(149));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  EXPECT_LT(cpu_seconds() - cpu_before, 0.05);  // asleep, not spinning

  // With the timer 5 s away, only the mouse move sent after 40 ms can end this wait, and it must
  // do so within a second.
  SetTimer(hwnd, 1, 5000);
  QTimer::singleShot(40, canvas, [this] { send_mouse(canvas, QEvent::MouseMove, QPoint(1, 2)); });
  const auto input_start = Clock::now();
  ASSERT_EQ(GetMessage(&msg, HWND{}, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_MOUSEMOVE);
  EXPECT_LT(Clock::now() - input_start, std::chrono::milliseconds(1000));
}

}  // namespace
}  // namespace pv::win::testing
