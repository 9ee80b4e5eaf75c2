// The dialog toolkit on the headless back end: scripted keys, characters and
// clicks drive real dialogs drawn with the built-in fixed font.
#include "platform/ui/dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/clock.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/text/font.h"
#include "platform/ui/file_chooser.h"
#include "platform/ui/folder_chooser.h"
#include "platform/ui/message_box.h"
#include "platform/video/backend.h"
#include "platform/video/png.h"
#include "platform/video/window.h"

namespace {

using plat::DialogControlKind;
using plat::Event;
using plat::EventKind;

// The small dialog most tests here run. Tests rely on the order of its controls as well as on the
// ids: the edit field is controls[1], which one test widens, and Cancel is last, which another
// removes with pop_back. The label has id -1 and takes no part in the Tab order. A limit of 0
// leaves the field unlimited.
plat::DialogLayout NameLayout(int limit) {
  plat::DialogLayout l;
  l.title = "Name";
  l.width = 200;
  l.height = 80;
  l.controls = {
      {DialogControlKind::Text, -1, 10, 6, 180, 14, "Your name:", 0},
      {DialogControlKind::Edit, 100, 10, 22, 180, 20, "", limit},
      {DialogControlKind::DefaultButton, 1, 20, 52, 60, 20, "OK", 0},
      {DialogControlKind::Button, 2, 110, 52, 60, 20, "Cancel", 0},
  };
  return l;
}

// The fixed face keeps pixels and row heights the same on each machine, which the golden pictures
// and the click positions in the combo test depend on. With no owner the dialog has to open a
// window of its own.
plat::DialogOptions Fixed(plat::Window *owner = nullptr) {
  plat::DialogOptions o;
  o.owner = owner;
  o.face = plat::kFixedFontFace;
  return o;
}

// A key event alone types nothing into the field; text needs Char events. A test that cares about
// the character a key also types has to script both.
Event Key(uint8_t vk, bool down = true) {
  Event e;
  e.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
  e.vk = vk;
  return e;
}
Event Char(char c) {
  Event e;
  e.kind = EventKind::Char;
  e.ch = static_cast<uint8_t>(c);
  return e;
}
Event Of(EventKind kind) {
  Event e;
  e.kind = kind;
  return e;
}
// The position is counted from the top left of the window that receives it: the client area in the
// dialog's own window, but the whole program picture when the dialog is drawn over that.
Event Mouse(EventKind kind, int x, int y) {
  Event e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  return e;
}

// Compares a picture with the one kept in golden/<stem>555.png or 565.png
// (HF4_WRITE_GOLDEN=1 writes it again).
void ExpectGolden(const plat::PixelView &view, const std::string &stem) {
  const int w = view.width, h = view.height;
  const std::string golden =
      std::string(HFKS_SOURCE_DIR "/platform/ui/tests/golden/") + stem +
      (view.format == plat::PixelFormat::RGB555 ? "555.png" : "565.png");
  // The variable's presence is what counts, so even an empty value rewrites the picture. The
  // comparison below still runs, then against the file just written. A failed ASSERT leaves this
  // helper but not the calling test, so a loop over formats goes on to the next one.
  if (std::getenv("HF4_WRITE_GOLDEN") != nullptr) {
    ASSERT_TRUE(plat::SavePng(view, golden));
  }
  const auto want = plat::LoadPng(golden);
  ASSERT_TRUE(want) << golden;
  ASSERT_EQ(want->width, w);
  ASSERT_EQ(want->height, h);
  // Differences are counted and reported once, since a check on each pixel would bury the log when
  // a whole picture shifts.
  int differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The 16-bit pixel is widened to 8 bits a channel and packed as alpha, red, green, blue to
      // match the loaded picture: pure red gives 0xFFFF0000. Alpha is fixed at 255, so a golden
      // pixel that is not opaque counts as different.
      const plat::RGB8 c = plat::UnpackRGB(view.format, view.Get(x, y));
      const uint32_t got =
          0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
      if (want->pixels[static_cast<size_t>(y * w + x)] != got)
        ++differing;
    }
  EXPECT_EQ(differing, 0) << golden;
}

// Shared ground for the dialog tests. Running a dialog blocks until it ends, so a test hands over
// its whole script first, then runs the dialog, and looks at the recorded state afterwards or from
// inside a handler. A script therefore needs an event that ends the dialog.
class DialogTest : public ::testing::Test {
protected:
  void SetUp() override { plat::UseBackend(plat::BackendKind::Headless); }
  // Events one millisecond apart, in order.
  void Script(const std::vector<Event> &events) {
    // Times start at 1 and rise by one, so three events come at 1, 2 and 3 and no two share a
    // moment that could leave their order open. A test that needs real gaps sets its own times, as
    // the tick test does.
    std::vector<plat::headless::ScriptStep> steps;
    uint64_t t = 1;
    for (const Event &e : events)
      steps.push_back({t++, e});
    plat::headless::SetScript(steps);
  }
  // Appends characters without key presses to the caller's list. Nothing reaches the back end
  // until Script is called with that list.
  void Type(std::vector<Event> *events, std::string_view text) {
    for (char c : text)
      events->push_back(Char(c));
  }
  // Runs the name dialog; *text receives the field when OK is pressed.
  int RunName(int limit, std::string *text, int *refusals = nullptr,
              plat::Window *owner = nullptr) {
    plat::DialogHandlers h;
    // The field is read here because the dialog exists only while it runs. Returning false leaves
    // the button to its normal effect, which is to end the dialog with its id; returning true
    // would keep it open. On Cancel *text stays as the caller set it.
    h.command = [text](plat::Dialog &d, int id) {
      if (id == 1)
        *text = d.Text(100);
      return false;
    };
    // Called for a character the full field turns away. The counter is optional, as most callers
    // pass a limit of 0 and have nothing to count.
    h.limitReached = [refusals](plat::Dialog &, int id) {
      EXPECT_EQ(id, 100);
      if (refusals)
        ++*refusals;
    };
    return plat::RunDialog(NameLayout(limit), Fixed(owner), h);
  }
};

// With a limit of 3, a, b and c go in and d is turned away, giving "abc" and one refusal. Enter
// afterwards still works, so a refusal neither closes the dialog nor blocks it.
TEST_F(DialogTest, TypingStopsAtTheLimitAndSignalsEachRefusedCharacter) {
  std::vector<Event> events;
  Type(&events, "abcd");
  events.push_back(Key(plat::vk::kReturn));
  Script(events);
  std::string text;
  int refusals = 0;
  EXPECT_EQ(RunName(3, &text, &refusals), 1);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(refusals, 1);
}

// Traced with | as the caret: "abc|" becomes "a|bc" after two Lefts, "|bc" after Backspace, and
// "X|bc" after X. Home and Delete take the X away again, End and Z give "bcZ|", and Right at the
// end of the text changes nothing.
TEST_F(DialogTest, TheCaretKeysEditTheField) {
  std::vector<Event> events;
  Type(&events, "abc");
  for (uint8_t k : {plat::vk::kLeft, plat::vk::kLeft, plat::vk::kBack})
    events.push_back(Key(k));
  events.push_back(
      Char('\b')); // the character a Backspace also types is no edit
  events.push_back(Char('X'));
  events.push_back(Key(plat::vk::kHome));
  events.push_back(Key(plat::vk::kDelete));
  events.push_back(Key(plat::vk::kEnd));
  events.push_back(Char('Z'));
  events.push_back(Key(plat::vk::kRight));
  events.push_back(Key(plat::vk::kReturn));
  Script(events);
  std::string text;
  EXPECT_EQ(RunName(0, &text), 1);
  EXPECT_EQ(text, "bcZ");
}

TEST_F(DialogTest, EnterEscapeTabAndCloseEndTheDialogAsRuled) {
  struct Case {
    const char *name;
    std::vector<Event> events;
    int result;
  };
  // Focus starts in the edit field and Tab goes to OK, Cancel and back to the field. Shift is
  // scripted as a key held down and let go, so the dialog has to track it itself. Closing the
  // window gives 0, which callers can tell from Cancel's 2.
  const Case cases[] = {
      {"Enter presses the default button", {Key(plat::vk::kReturn)}, 1},
      {"Escape presses button 2", {Key(plat::vk::kEscape)}, 2},
      {"Tab to OK, Tab to Cancel, Space",
       {Key(plat::vk::kTab), Key(plat::vk::kTab), Key(plat::vk::kSpace)},
       2},
      {"Tab wraps to the edit (Space types)",
       {Key(plat::vk::kTab), Key(plat::vk::kTab), Key(plat::vk::kTab),
        Key(plat::vk::kSpace), Key(plat::vk::kReturn)},
       1},
      {"Shift+Tab goes back to Cancel",
       {Key(plat::vk::kShift), Key(plat::vk::kTab),
        Key(plat::vk::kShift, false), Key(plat::vk::kSpace)},
       2},
      {"closing the window", {Of(EventKind::CloseRequest)}, 0},
  };
  for (const Case &c : cases) {
    Script(c.events);
    std::string text;
    EXPECT_EQ(RunName(0, &text), c.result) << c.name;
  }
}

TEST_F(DialogTest, EscapeDoesNothingWithoutButtonTwo) {
  plat::DialogLayout l = NameLayout(0);
  // Takes away Cancel, the last control and the one with id 2. The q typed after Escape shows that
  // the dialog was still running and its field still had the focus.
  l.controls.pop_back();
  Script({Key(plat::vk::kEscape), Char('q'), Key(plat::vk::kReturn)});
  std::string text;
  plat::DialogHandlers h;
  // The id can be ignored because OK is the one button left.
  h.command = [&](plat::Dialog &d, int) {
    text = d.Text(100);
    return false;
  };
  EXPECT_EQ(plat::RunDialog(l, Fixed(), h), 1);
  EXPECT_EQ(text, "q");
}

TEST_F(DialogTest, WithoutAProgramWindowTheDialogOpensItsOwnAndPassesEventsOn) {
  // The two activation events concern the program and must reach passOn, in order. Enter belongs
  // to the dialog and must not show up there, which the exact comparison at the end checks.
  Script({Of(EventKind::Deactivate), Of(EventKind::Activate),
          Key(plat::vk::kReturn)});
  std::vector<EventKind> passed;
  plat::DialogHandlers h;
  // The title is changed after the layout was given, so the recorded "Renamed" proves that the
  // window follows SetTitle and not just the layout.
  h.init = [](plat::Dialog &d) { d.SetTitle("Renamed"); };
  h.passOn = [&](const Event &e) { passed.push_back(e.kind); };
  EXPECT_EQ(plat::RunDialog(NameLayout(0), Fixed(), h), 1);
  const auto rec = plat::headless::Recorded();
  EXPECT_EQ(rec.dialogWindowsOpened, 1);
  EXPECT_FALSE(rec.dialogWindowOpen);
  EXPECT_EQ(rec.dialogWindow.title, "Renamed");
  // The desktop frames and titles the window: it shows the client area
  // alone, the face colour where a drawn caption would be.
  EXPECT_EQ(rec.dialogWindow.width, 200);
  EXPECT_EQ(rec.dialogWindow.height, 80);
  EXPECT_EQ(rec.dialogFrame.width, 200);
  EXPECT_EQ(rec.dialogFrame.height, 80);
  auto frame = rec.dialogFrame;
  // The sample lies in the middle of the second row, at x = 100, y = 1, where a drawn caption bar
  // would be. A red value above 150 fits the light face and rules out a dark bar.
  const plat::RGB8 corner =
      plat::UnpackRGB(frame.format, frame.view().Get(frame.width / 2, 1));
  EXPECT_GT(corner.r, 150) << "no dark caption bar";
  EXPECT_EQ(passed, (std::vector<EventKind>{EventKind::Deactivate,
                                            EventKind::Activate}));
}

TEST_F(DialogTest,
       OverTheProgramWindowItIsDrawnOnTheLastPictureWhichComesBackAfterwards) {
  auto window = plat::OpenWindow({"game", 320, 200, false});
  ASSERT_NE(window, nullptr);
  // Two bytes a pixel, so a row takes 640 bytes, the pitch given below. A single repeated byte
  // makes any trace the dialog leaves behind show up in a plain comparison of the buffers.
  std::vector<uint8_t> pixels(320 * 200 * 2, 0x42);
  const plat::PixelView picture{pixels.data(), 640, 320, 200,
                                plat::PixelFormat::RGB555};
  window->Present(picture);
  // Clicking OK: the box is centred, its client area starts below the
  // title bar.
  const int ox = (320 - 206) / 2 + 3, oy = (200 - 104) / 2 + 3 + 18;
  std::vector<uint8_t> during;
  Script({Mouse(EventKind::MouseDown, ox + 30, oy + 60),
          Mouse(EventKind::MouseUp, ox + 30, oy + 60)});
  plat::DialogHandlers h;
  // The command runs while the box is still up, so this copy holds the picture with the dialog on
  // it. After RunDialog returns the last frame is already the restored one.
  h.command = [&](plat::Dialog &, int) {
    during = plat::headless::Recorded().lastFrame.pixels;
    return false;
  };
  EXPECT_EQ(plat::RunDialog(NameLayout(0), Fixed(window.get()), h), 1);
  const auto rec = plat::headless::Recorded();
  EXPECT_EQ(rec.dialogWindowsOpened, 0);
  EXPECT_EQ(rec.lastFrame.format, plat::PixelFormat::RGB555);
  EXPECT_NE(during, pixels) << "the dialog was shown over the picture";
  // The first byte belongs to the top left pixel, well outside the box that starts at (57, 48).
  EXPECT_EQ(during[0], 0x42) << "the picture around it stays";
  EXPECT_EQ(rec.lastFrame.pixels, pixels)
      << "the picture comes back without the dialog";
}

// The desktop types a character for Enter and Escape as well as the key.
// When the key ends a dialog over the program's window, the program sees
// neither: a screen that opens its chat line on Enter stays as it was.
TEST_F(DialogTest, TheKeyThatEndsADialogTypesNothingIntoTheProgramUnderIt) {
  auto window = plat::OpenWindow({"game", 320, 200, false});
  ASSERT_NE(window, nullptr);
  struct Case {
    const char *name;
    std::vector<Event> events;  // after the dialog's own
    std::string typed;          // what the program then reads
  };
  // Just one carriage return is swallowed, the one belonging to the Enter that ended the dialog.
  // Other characters pass even before Enter is released, as the third case shows. In the last case
  // a second key press comes without a release, and its character does reach the program.
  const Case cases[] = {
      {"Enter's own character", {Char('\r'), Key(plat::vk::kReturn, false)}, ""},
      {"typing after the release", {Char('\r'), Key(plat::vk::kReturn, false), Char('a')}, "a"},
      {"another key before the release",
       {Char('\r'), Key(plat::vk::kA), Char('a'), Key(plat::vk::kReturn, false)}, "a"},
      {"a held Enter repeats into the program",
       {Char('\r'), Key(plat::vk::kReturn), Char('\r')}, "\r"},
  };
  for (const Case &c : cases) {
    // This Enter is used up by the dialog; the events added after it stay in the script for the
    // program's window to read.
    std::vector<Event> events = {Key(plat::vk::kReturn)};
    events.insert(events.end(), c.events.begin(), c.events.end());
    Script(events);
    std::string text;
    EXPECT_EQ(RunName(0, &text, nullptr, window.get()), 1) << c.name;
    std::string typed;
    // Reads until WaitEvent reports that nothing more came, and gathers the characters alone,
    // since key events such as the release of Enter may still arrive.
    for (Event e; window->WaitEvent(e, 10);)
      if (e.kind == EventKind::Char)
        typed += static_cast<char>(e.ch);
    EXPECT_EQ(typed, c.typed) << c.name;
  }
}

// A desktop that cannot show message boxes (an X server without the core
// fonts its boxes are drawn with) still gets every question on screen: the
// toolkit asks it, in a window of its own or over the program's window.
TEST_F(DialogTest, AMessageBoxTheDesktopCannotShowIsAskedByTheToolkit) {
  using plat::MessageButtons;
  using plat::MessageResult;
  struct Case {
    std::vector<Event> events;
    MessageButtons buttons;
    MessageResult want;
    bool overWindow;
  };
  // Focus starts on the first button, so one Tab in YesNoCancel reaches No and two in
  // AbortRetryIgnore reach Ignore. Escape and the close button give the closing answer of each
  // set: No, Cancel and Abort. Cases with and without a program window cover both places the
  // toolkit can draw in.
  const Case cases[] = {
      {{Key(plat::vk::kReturn)}, MessageButtons::YesNo, MessageResult::Yes, false},
      {{Key(plat::vk::kReturn)}, MessageButtons::YesNo, MessageResult::Yes, true},
      {{Key(plat::vk::kEscape)}, MessageButtons::YesNo, MessageResult::No, false},
      {{Of(EventKind::CloseRequest)}, MessageButtons::YesNoCancel, MessageResult::Cancel, false},
      {{Key(plat::vk::kTab), Key(plat::vk::kSpace)}, MessageButtons::YesNoCancel, MessageResult::No, false},
      {{Key(plat::vk::kTab), Key(plat::vk::kTab), Key(plat::vk::kSpace)},
       MessageButtons::AbortRetryIgnore, MessageResult::Ignore, true},
      {{Key(plat::vk::kEscape)}, MessageButtons::AbortRetryIgnore, MessageResult::Abort, false},
      {{Key(plat::vk::kSpace)}, MessageButtons::Ok, MessageResult::Ok, false},
  };
  for (const Case &c : cases) {
    // The window count checked below is 0 or 1 for a single case, so each case sets up the back
    // end again. The failure switch is set after that, and before the box is asked for.
    plat::UseBackend(plat::BackendKind::Headless);
    plat::headless::SetDesktopBoxFails(true);
    std::unique_ptr<plat::Window> window;
    if (c.overWindow) {
      window = plat::OpenWindow({"game", 640, 480, false});
      ASSERT_NE(window, nullptr);
      // The program shows a picture before asking, as the toolkit draws its box over the last one.
      // Two bytes a pixel make a row of 640 pixels 1280 bytes long.
      std::vector<uint8_t> pixels(640 * 480 * 2, 0);
      window->Present({pixels.data(), 1280, 640, 480, plat::PixelFormat::RGB565});
    }
    Script(c.events);
    EXPECT_EQ(plat::ShowMessageBox({"Quit", "Do you really want to quit?",
                                    plat::MessageIcon::Question, c.buttons,
                                    window.get()}),
              c.want)
        << static_cast<int>(c.buttons) << " " << c.overWindow;
    const auto rec = plat::headless::Recorded();
    // An empty list shows that the back end recorded no box of its own, so the answer came from
    // the toolkit.
    EXPECT_TRUE(rec.messageBoxes.empty());
    EXPECT_EQ(rec.dialogWindowsOpened, c.overWindow ? 0 : 1);
    if (!c.overWindow) {
      EXPECT_EQ(rec.dialogWindow.title, "Quit");
      // The question and its buttons are drawn: black text on the face.
      auto frame = rec.dialogFrame;
      // Black is 0 in either 16-bit format, so this needs no unpacking. The bound of 100 pixels
      // asks that some lettering is there, without tying the test to exact shapes.
      int dark = 0;
      for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
          dark += frame.view().Get(x, y) == 0 ? 1 : 0;
      EXPECT_GT(dark, 100);
    }
  }
}

TEST_F(DialogTest, AMinimisedProgramWindowLeavesTheDialogItsOwnWindow) {
  auto window = plat::OpenWindow({"game", 320, 200, false});
  ASSERT_NE(window, nullptr);
  Script({Of(EventKind::Minimize)});
  Event e;
  // The window becomes minimised by handling the scripted event, so events have to be read first.
  // The loop also stops when none are left, and the assertion after it then reports the failure
  // instead of hanging.
  while (!window->minimized() && window->WaitEvent(e, 10)) {
  }
  ASSERT_TRUE(window->minimized());
  // A minimised window shows nothing, so the dialog opens its own although an owner is given.
  // Restore is meant for the program and is passed on; Escape ends the dialog with 2.
  Script({Of(EventKind::Restore), Key(plat::vk::kEscape)});
  std::vector<EventKind> passed;
  plat::DialogHandlers h;
  h.passOn = [&](const Event &ev) { passed.push_back(ev.kind); };
  EXPECT_EQ(plat::RunDialog(NameLayout(0), Fixed(window.get()), h), 2);
  EXPECT_EQ(plat::headless::Recorded().dialogWindowsOpened, 1);
  EXPECT_EQ(passed, std::vector<EventKind>{EventKind::Restore});
}

TEST_F(DialogTest, ChecksToggleAndTheClipboardIsTheDialogWindows) {
  plat::DialogLayout l;
  l.title = "Sound";
  l.width = 200;
  l.height = 60;
  l.controls = {
      {DialogControlKind::Check, 7, 10, 10, 180, 16, "Again", 0},
      {DialogControlKind::Button, 9, 10, 34, 60, 20, "Copy", 0},
      {DialogControlKind::DefaultButton, 1, 110, 34, 60, 20, "OK", 0}};
  // Space toggles the focused check box, Tab moves to Copy and Space presses it. Enter then ends
  // the dialog with 1 although Copy still has the focus, so it goes to the default button.
  Script({Key(plat::vk::kSpace), Key(plat::vk::kTab), Key(plat::vk::kSpace),
          Key(plat::vk::kReturn)});
  bool checked = false;
  int toggles = 0;
  plat::DialogHandlers h;
  h.command = [&](plat::Dialog &d, int id) {
    if (id == 7)
      ++toggles;
    // Returning true marks the press as dealt with and keeps the dialog open; with false, Copy
    // would end it with 9. The check box also reports through this handler, but returning false
    // for it does not close anything.
    if (id == 9) {
      EXPECT_TRUE(d.CopyToClipboard("report", true));
      return true;
    }
    checked = d.Checked(7);
    return false;
  };
  EXPECT_EQ(plat::RunDialog(l, Fixed(), h), 1);
  EXPECT_EQ(toggles, 1);
  EXPECT_TRUE(checked);
  EXPECT_EQ(plat::headless::Recorded().clipboard, "report");
}

TEST_F(DialogTest, ABadLayoutIsRefused) {
  plat::DialogLayout l = NameLayout(0);
  // The field starts at x = 10 and would reach 510 in a dialog 200 wide. Such a layout gives -1
  // before a window is opened, which the count at the end confirms. The second layout fails on its
  // own width of 0.
  l.controls[1].width = 500;
  EXPECT_FALSE(plat::DialogLayoutValid(l));
  EXPECT_EQ(plat::RunDialog(l, Fixed(), {}), -1);
  l = NameLayout(0);
  l.width = 0;
  EXPECT_EQ(plat::RunDialog(l, Fixed(), {}), -1);
  EXPECT_EQ(plat::headless::Recorded().dialogWindowsOpened, 0);
}

// The look of a dialog in both 16-bit formats, against pictures kept in
// golden/ (HF4_WRITE_GOLDEN=1 writes them again).
TEST_F(DialogTest, ALayoutDrawsAsItsGoldenPicture) {
  plat::DialogLayout l = NameLayout(20);
  // The usual 80 rows are too few for the added controls: the check box ends at row 92 and the
  // group at 106.
  l.height = 110;
  l.controls.push_back(
      {DialogControlKind::Check, 5, 10, 78, 90, 14, "Check", 0});
  l.controls.push_back(
      {DialogControlKind::Group, -1, 100, 76, 90, 30, "Group", 0});
  for (plat::PixelFormat format :
       {plat::PixelFormat::RGB555, plat::PixelFormat::RGB565}) {
    plat::DialogOptions o = Fixed();
    o.format = format;
    int w = 0, h = 0;
    // The callback sets the state before drawing, so the picture covers typed text and a ticked
    // box. The size comes back through w and h, and the rows are packed at w * 2 bytes.
    std::vector<uint8_t> pixels = plat::RenderDialogForTest(
        l, o,
        [](plat::Dialog &d) {
          d.SetText(100, "Typed");
          d.SetChecked(5, true);
        },
        &w, &h);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h * 2));
    ExpectGolden({pixels.data(), w * 2, w, h, format}, "dialog_");
  }
}

// The dotted focus frame around a check box's or radio button's text keeps
// a blank column from the letters' ink on either side, in the toolkit's own
// face, some of whose letters ("f") reach past their advance.
TEST_F(DialogTest, TheFocusFrameStaysClearOfTheLetters) {
  struct Case {
    DialogControlKind kind;
    const char *text;
    int pixelSize;
  };
  const Case cases[] = {{DialogControlKind::Check, "Hide trees", 12},
                        {DialogControlKind::Check, "Hide trees", 18},
                        {DialogControlKind::Check, "Sound effects off", 15},
                        {DialogControlKind::Radio, "Off", 10},
                        {DialogControlKind::Radio, "Show the inset map", 12}};
  for (const Case &c : cases) {
    plat::DialogLayout l;
    l.title = "Focus";
    l.width = 300;
    l.height = 40;
    // The second control exists to hold the focus for the comparison picture. Its empty label adds
    // no lettering, and it lies below the rows that are searched.
    l.controls = {{c.kind, 7, 10, 10, 260, 16, c.text, 0},
                  {DialogControlKind::Button, 2, 10, 30, 40, 8, "", 0}};
    plat::DialogOptions o;  // the toolkit's own face
    o.pixelSize = c.pixelSize;
    // Draws the same layout with the focus on the given control, so two calls differ in little
    // more than the focus frame.
    auto render = [&](int focus) {
      int w = 0, h = 0;
      std::vector<uint8_t> pixels = plat::RenderDialogForTest(
          l, o, [focus](plat::Dialog &d) { d.Focus(focus); }, &w, &h);
      EXPECT_EQ(pixels.size(), static_cast<size_t>(w * h * 2));
      return std::make_pair(pixels, w);
    };
    const auto [focused, w] = render(7);
    const std::vector<uint8_t> plain = render(2).first;
    // A pixel is black when both its bytes are 0, in either format. The width is captured as w = w
    // because it is a structured binding, which C++17 does not let a lambda capture by name.
    auto black = [w = w](const std::vector<uint8_t> &p, int x, int y) {
      const size_t at = static_cast<size_t>(y * w + x) * 2;
      return p[at] == 0 && p[at + 1] == 0;
    };
    // The frame: what is black with the focus and not without it, in the
    // check box's rows (the button is drawn the same in both).
    const int top = 3 + 18 + 10, bottom = top + 16;
    // The starting values are reversed so that the first black pixel replaces them. A right edge
    // still at -1 means nothing was found, which the assertions below catch before the edges are
    // compared.
    int frameLeft = w, frameRight = -1, inkLeft = w, inkRight = -1;
    for (int y = top - 2; y < bottom + 2; ++y)
      for (int x = 3 + 10 + 14; x < w; ++x) {
        if (black(focused, x, y) && !black(plain, x, y)) {
          frameLeft = std::min(frameLeft, x);
          frameRight = std::max(frameRight, x);
        }
        if (black(plain, x, y)) {
          inkLeft = std::min(inkLeft, x);
          inkRight = std::max(inkRight, x);
        }
      }
    ASSERT_GE(frameRight, 0) << c.text << " " << c.pixelSize;
    ASSERT_GE(inkRight, 0) << c.text << " " << c.pixelSize;
    // One clear column must lie between frame and ink: with ink starting at 30 the frame may be at
    // 28, leaving 29 blank, but not at 29. The right side is held to the same rule.
    EXPECT_LT(frameLeft, inkLeft - 1) << c.text << " " << c.pixelSize;
    EXPECT_GT(frameRight, inkRight + 1) << c.text << " " << c.pixelSize;
  }
}

TEST_F(DialogTest, TheFolderChooserEntersSubfoldersAndAcceptsOnlyAFolder) {
  plat::testing::TempFolder temp;
  std::filesystem::create_directories(temp / "b/inner");
  std::filesystem::create_directories(temp / "a");
  std::filesystem::create_directories(temp / ".hidden");
  // Only direct subfolders count, so b/inner does not appear, and the dot keeps .hidden out.
  EXPECT_EQ(plat::Subfolders(temp.path()),
            (std::vector<std::string>{"a", "b"}));
  std::vector<Event> events;
  // Down to "a", Down to "b", Space enters it; a typed path that is no
  // folder is refused; OK takes the entered folder.
  events.push_back(Key(plat::vk::kTab));
  // Three Downs are needed since the list begins with "..": the first lands there, the second on a
  // and the third on b.
  for (uint8_t k :
       {plat::vk::kDown, plat::vk::kDown, plat::vk::kDown, plat::vk::kSpace})
    events.push_back(Key(k));
  std::string chosen;
  plat::DialogHandlers h = plat::FolderChooserHandlers(temp.path(), &chosen);
  // The original handler is kept before h.command is replaced, as the wrapper has to call it. Its
  // result is handed back unchanged because it decides whether the dialog stays open, and the path
  // is noted after the call so that it shows what the command did.
  auto command = h.command;
  std::vector<std::string> seen;
  h.command = [&](plat::Dialog &d, int id) {
    const bool handled = command(d, id);
    seen.push_back(d.Text(plat::kFolderChooserPath));
    return handled;
  };
  // After entering "b": type a path that does not exist, press OK (it
  // stays open, showing b), then OK again.
  events.push_back(Key(plat::vk::kTab));
  events.push_back(Key(plat::vk::kTab));
  events.push_back(Key(plat::vk::kTab));
  events.push_back(Key(plat::vk::kTab)); // list -> OK -> Cancel -> edit
  events.push_back(Key(plat::vk::kEnd));
  Type(&events, "/nothing");
  events.push_back(Key(plat::vk::kReturn));
  events.push_back(Key(plat::vk::kReturn));
  Script(events);
  EXPECT_EQ(plat::RunDialog(plat::FolderChooserLayout("Choose"), Fixed(), h),
            1);
  // Paths are compared as text, so the expected one is resolved first; a temporary folder may be
  // reached through a symbolic link.
  const std::string b = std::filesystem::weakly_canonical(temp / "b").string();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], b) << "Space entered the chosen folder";
  EXPECT_EQ(chosen, b);
  // Cancel.
  Script({Key(plat::vk::kEscape)});
  // Cleared so that the check after Cancel shows that nothing was written, not what the earlier
  // run left.
  chosen.clear();
  EXPECT_EQ(plat::RunDialog(plat::FolderChooserLayout("Choose"), Fixed(),
                            plat::FolderChooserHandlers(temp.path(), &chosen)),
            2);
  EXPECT_TRUE(chosen.empty());
}

TEST_F(DialogTest, TheFileChooserOpensOnlyAFileListedInItsFolder) {
  plat::testing::TempFolder temp;
  std::filesystem::create_directories(temp / "sub");
  for (const char *name : {"b.op", "a.op", ".hidden"})
    std::ofstream(temp / name) << "x";
  EXPECT_EQ(plat::FolderFiles(temp.path()),
            (std::vector<std::string>{"a.op", "b.op"}));
  // A name that leads out of the folder is refused, the dialog stays; a
  // listed name is taken.
  std::vector<Event> events;
  // The path names a file that does exist, since b.op lies in the folder above sub only by name;
  // joined to this folder it points outside. Were it taken, the dialog would end on the first
  // Enter and the second name would never be typed.
  Type(&events, "../b.op");
  events.push_back(Key(plat::vk::kReturn));
  // The refused name is 7 characters long and stays in the field, so seven Backspaces from its end
  // empty it.
  for (int k = 0; k < 7; ++k)
    events.push_back(Key(plat::vk::kBack));
  Type(&events, "b.op");
  events.push_back(Key(plat::vk::kReturn));
  Script(events);
  std::string chosen;
  EXPECT_EQ(plat::RunDialog(plat::FileChooserLayout("Load Scenario"), Fixed(),
                            plat::FileChooserHandlers(temp.path(), &chosen)),
            1);
  // The result is the full path, the folder joined with the name, not the bare name that was
  // typed.
  EXPECT_EQ(chosen, temp / "b.op");
  // The list's first file chosen (Space), then OK.
  events.clear();
  for (uint8_t k : {plat::vk::kTab, plat::vk::kTab, plat::vk::kTab,
                    plat::vk::kDown, plat::vk::kSpace, plat::vk::kTab,
                    plat::vk::kTab, plat::vk::kReturn})
    events.push_back(Key(k));
  Script(events);
  chosen.clear();
  EXPECT_EQ(plat::RunDialog(plat::FileChooserLayout("Load Scenario"), Fixed(),
                            plat::FileChooserHandlers(temp.path(), &chosen)),
            1);
  EXPECT_EQ(chosen, temp / "a.op");
  Script({Key(plat::vk::kEscape)});
  chosen.clear();
  EXPECT_EQ(plat::RunDialog(plat::FileChooserLayout("Load Scenario"), Fixed(),
                            plat::FileChooserHandlers(temp.path(), &chosen)),
            2);
  EXPECT_TRUE(chosen.empty());
}

} // namespace

namespace {

// Page A: a combo box, two radio groups (a text apart) and a check box;
// page B: one check box.
std::vector<plat::PropertyPage> TwoPages(std::vector<std::string> *log) {
  // Each callback adds a line to *log, which makes the order of calls visible to the tests. The
  // pages hold the bare pointer, so the log has to outlive them.
  plat::PropertyPage a;
  a.title = "First";
  a.layout.width = 220;
  a.layout.height = 120;
  a.layout.controls = {
      {DialogControlKind::Combo, 10, 10, 10, 120, 20, "", 0},
      {DialogControlKind::Radio, 20, 10, 40, 90, 14, "Up", 0},
      {DialogControlKind::Radio, 21, 10, 56, 90, 14, "Down", 0},
      {DialogControlKind::Text, -1, 110, 40, 100, 14, "Other", 0},
      {DialogControlKind::Radio, 22, 110, 56, 90, 14, "On", 0},
      {DialogControlKind::Radio, 23, 110, 72, 90, 14, "Off", 0},
      {DialogControlKind::Check, 30, 10, 96, 120, 14, "Check", 0},
  };
  // Sets the starting state: the first combo item, Down in one radio group and On in the other,
  // which reads as 0110 over ids 20 to 23. Setting values here adds no command lines to the
  // expected logs.
  a.handlers.init = [log](plat::Dialog &d) {
    log->push_back("init A");
    d.SetListItems(10, {"one", "two", "three"});
    d.SetListSelection(10, 0);
    d.SetChecked(21, true);
    d.SetChecked(22, true);
  };
  a.handlers.command = [log](plat::Dialog &, int id) {
    log->push_back("command A " + std::to_string(id));
    return true;
  };
  a.leave = [log](plat::Dialog &) { log->push_back("leave A"); };
  a.apply = [log](plat::Dialog &d) {
    // Reads the controls when the sheet is applied and writes the four radio buttons in id order,
    // so 1010 means Up and On.
    log->push_back("apply A combo " + std::to_string(d.ListSelection(10)) +
                   " radios " + std::to_string(d.Checked(20)) +
                   std::to_string(d.Checked(21)) +
                   std::to_string(d.Checked(22)) +
                   std::to_string(d.Checked(23)));
  };
  // Page B leaves release unset, so the expected logs hold a single release line.
  a.release = [log] { log->push_back("release A"); };
  plat::PropertyPage b;
  b.title = "Second";
  b.layout.width = 200;
  b.layout.height = 60;
  b.layout.controls = {
      {DialogControlKind::Check, 40, 10, 10, 120, 14, "Other check", 0}};
  b.handlers.init = [log](plat::Dialog &) { log->push_back("init B"); };
  b.leave = [log](plat::Dialog &) { log->push_back("leave B"); };
  b.apply = [log](plat::Dialog &d) {
    log->push_back("apply B " + std::to_string(d.Checked(40)));
  };
  return {a, b};
}

// Control is given as a modifier on the event itself, unlike Shift in the earlier test, which is
// scripted as a key of its own.
Event CtrlTab() {
  Event e = Key(plat::vk::kTab);
  e.mods = plat::kModCtrl;
  return e;
}

} // namespace

TEST_F(DialogTest, ASheetRunsItsPagesTabOrderCombosAndRadioGroups) {
  // Down changes the combo; Tab goes on to the first radio button, Space
  // sets it (its neighbour clears, the other group keeps its choice);
  // Ctrl+Tab leaves for the second page, Space checks its box, Enter is OK.
  Script({Key(plat::vk::kDown), Key(plat::vk::kTab), Key(plat::vk::kSpace),
          CtrlTab(), Key(plat::vk::kSpace), Key(plat::vk::kReturn)});
  std::vector<std::string> log;
  EXPECT_EQ(plat::RunPropertySheet("Sheet", TwoPages(&log), 0, Fixed()), 1);
  // Both pages are initialised before the first event, the hidden one too. Ctrl+Tab leaves A, OK
  // leaves B, and after that both are applied in page order, including the one no longer shown.
  // Space on Up turns 0110 into 1010. Ticking B's box adds no command line because that page has
  // no command handler.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "init A", "init B", "command A 10", "command A 20",
                     "leave A", "leave B", "apply A combo 1 radios 1010",
                     "apply B 1", "release A"}));
  EXPECT_EQ(plat::headless::Recorded().dialogWindow.title, "Sheet");
}

TEST_F(DialogTest, EscapeCancelsASheetWithoutApplyingAndAnOpenDropListFirst) {
  // The first page shown is the second; Escape ends it (Cancel) unapplied.
  Script({Key(plat::vk::kEscape)});
  std::vector<std::string> log;
  EXPECT_EQ(plat::RunPropertySheet("Sheet", TwoPages(&log), 1, Fixed()), 0);
  // Both pages were initialised although just one was shown. Cancel calls neither leave nor apply,
  // but release still runs, so cleanup belongs there.
  EXPECT_EQ(log, (std::vector<std::string>{"init A", "init B", "release A"}));
  // A dropped list takes Escape for itself: Space drops it, Down moves the
  // choice, Escape closes the list, the second Escape cancels.
  log.clear();
  Script({Key(plat::vk::kSpace), Key(plat::vk::kDown), Key(plat::vk::kDown),
          Key(plat::vk::kEscape), Key(plat::vk::kEscape)});
  EXPECT_EQ(plat::RunPropertySheet("Sheet", TwoPages(&log), 0, Fixed()), 0);
  // Each Down reports a command while the list is open, hence two lines. Had the first Escape
  // cancelled the sheet, the log would look the same, so the closing order is not visible in it.
  EXPECT_EQ(log, (std::vector<std::string>{"init A", "init B", "command A 10",
                                           "command A 10", "release A"}));
  // A sheet without pages is refused with -1, which differs from Cancel's 0.
  EXPECT_EQ(plat::RunPropertySheet("Sheet", {}, 0, Fixed()), -1);
}

TEST_F(DialogTest, AClickDropsAComboAndASecondChoosesAnItem) {
  plat::DialogLayout l;
  l.title = "Combo";
  l.width = 160;
  l.height = 120;
  l.controls = {{DialogControlKind::Combo, 10, 10, 10, 120, 20, "", 0},
                {DialogControlKind::DefaultButton, 1, 10, 90, 60, 20, "OK", 0}};
  // Own window: it shows the client area alone. Rows of the drop list are
  // 14 pixels high (the fixed font's 12 and 2) from y = 30 + 2.
  const int cx = 0, cy = 0;
  // The first click, at y = 20, hits the combo and drops its list. The second is at 32 + 28 + 5 =
  // 65, inside the third row, which covers 60 to 73, and picks c at index 2. Up then moves the
  // choice to index 1, giving 2 and 1.
  Script({Mouse(EventKind::MouseDown, cx + 40, cy + 20),
          Mouse(EventKind::MouseUp, cx + 40, cy + 20),
          Mouse(EventKind::MouseDown, cx + 40, cy + 32 + 14 * 2 + 5),
          Mouse(EventKind::MouseUp, cx + 40, cy + 32 + 14 * 2 + 5),
          Key(plat::vk::kUp), Key(plat::vk::kReturn)});
  std::vector<int> seen;
  plat::DialogHandlers h;
  h.init = [](plat::Dialog &d) { d.SetListItems(10, {"a", "b", "c", "d"}); };
  h.command = [&](plat::Dialog &d, int id) {
    if (id == 10)
      seen.push_back(d.ListSelection(10));
    return false;
  };
  EXPECT_EQ(plat::RunDialog(l, Fixed(), h), 1);
  EXPECT_EQ(seen, (std::vector<int>{2, 1}));
}

TEST_F(DialogTest, APictureAreaTicksOnTheVirtualClockFromTheDialogsLoop) {
  plat::DialogLayout l;
  l.title = "Picture";
  l.width = 100;
  l.height = 80;
  l.controls = {{DialogControlKind::Picture, 9, 10, 10, 40, 30, "", 0},
                {DialogControlKind::Button, 2, 60, 50, 30, 20, "X", 0}};
  // Escape comes at 1000 ms, well after the twentieth tick at 600. Ticks that failed to stop would
  // reach 33 by then, so the count also tests SetTick(0).
  plat::headless::SetScript({{1000, Key(plat::vk::kEscape)}});
  int ticks = 0;
  uint32_t firstAt = 0, lastAt = 0;
  plat::DialogHandlers h;
  const uint32_t start = plat::ClockMs();
  h.init = [](plat::Dialog &d) { d.SetTick(30); };
  h.tick = [&](plat::Dialog &d) {
    const uint32_t now = plat::ClockMs() - start;
    // The count goes up inside the comparison, so the rest of the handler sees 1 to 20. The column
    // written below therefore stays within the 40 pixels of the picture.
    if (ticks++ == 0)
      firstAt = now;
    lastAt = now;
    const plat::PixelView p = d.PictureView(9);
    ASSERT_EQ(p.width, 40);
    ASSERT_EQ(p.height, 30);
    p.Set(ticks % 40, 0, 0xFF0000);
    if (ticks == 20)
      d.SetTick(0);
  };
  EXPECT_EQ(plat::RunDialog(l, Fixed(), h), 2);
  EXPECT_EQ(ticks, 20);
  EXPECT_EQ(firstAt, 30u);
  EXPECT_EQ(lastAt, 600u);
}

TEST_F(DialogTest, ASheetDrawsAsItsGoldenPicture) {
  for (plat::PixelFormat format :
       {plat::PixelFormat::RGB555, plat::PixelFormat::RGB565}) {
    std::vector<std::string> log;
    std::vector<plat::PropertyPage> pages = TwoPages(&log);
    pages[0].layout.controls.push_back(
        {DialogControlKind::Picture, 50, 140, 90, 60, 20, "", 0});
    // The page's own init is kept and called first, because it fills the combo and sets the radio
    // buttons that the golden picture shows.
    auto init = pages[0].handlers.init;
    pages[0].handlers.init = [init](plat::Dialog &d) {
      init(d);
      const plat::PixelView p = d.PictureView(50);
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
          p.Set(x, y, ((x / 4 + y / 4) % 2) != 0 ? 0x2040C0 : 0xF0E010);
    };
    plat::DialogOptions o = Fixed();
    o.format = format;
    int w = 0, h = 0;
    std::vector<uint8_t> pixels =
        plat::RenderSheetForTest("Sheet", pages, 0, o, &w, &h);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h * 2));
    ExpectGolden({pixels.data(), w * 2, w, h, format}, "sheet_");
  }
}
