// The dialog toolkit on the headless back end: scripted keys, characters and
// clicks drive real dialogs drawn with the built-in fixed font.
#include "platform/ui/dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/text/font.h"
#include "platform/ui/folder_chooser.h"
#include "platform/video/backend.h"
#include "platform/video/png.h"
#include "platform/video/window.h"

namespace {

using plat::DialogControlKind;
using plat::Event;
using plat::EventKind;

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

plat::DialogOptions Fixed(plat::Window *owner = nullptr) {
  plat::DialogOptions o;
  o.owner = owner;
  o.face = plat::kFixedFontFace;
  return o;
}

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
Event Mouse(EventKind kind, int x, int y) {
  Event e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  return e;
}

class DialogTest : public ::testing::Test {
protected:
  void SetUp() override { plat::UseBackend(plat::BackendKind::Headless); }
  // Events one millisecond apart, in order.
  void Script(const std::vector<Event> &events) {
    std::vector<plat::headless::ScriptStep> steps;
    uint64_t t = 1;
    for (const Event &e : events)
      steps.push_back({t++, e});
    plat::headless::SetScript(steps);
  }
  void Type(std::vector<Event> *events, std::string_view text) {
    for (char c : text)
      events->push_back(Char(c));
  }
  // Runs the name dialog; *text receives the field when OK is pressed.
  int RunName(int limit, std::string *text, int *refusals = nullptr,
              plat::Window *owner = nullptr) {
    plat::DialogHandlers h;
    h.command = [text](plat::Dialog &d, int id) {
      if (id == 1)
        *text = d.Text(100);
      return false;
    };
    h.limitReached = [refusals](plat::Dialog &, int id) {
      EXPECT_EQ(id, 100);
      if (refusals)
        ++*refusals;
    };
    return plat::RunDialog(NameLayout(limit), Fixed(owner), h);
  }
};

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
  l.controls.pop_back();
  Script({Key(plat::vk::kEscape), Char('q'), Key(plat::vk::kReturn)});
  std::string text;
  plat::DialogHandlers h;
  h.command = [&](plat::Dialog &d, int) {
    text = d.Text(100);
    return false;
  };
  EXPECT_EQ(plat::RunDialog(l, Fixed(), h), 1);
  EXPECT_EQ(text, "q");
}

TEST_F(DialogTest, WithoutAProgramWindowTheDialogOpensItsOwnAndPassesEventsOn) {
  Script({Of(EventKind::Deactivate), Of(EventKind::Activate),
          Key(plat::vk::kReturn)});
  std::vector<EventKind> passed;
  plat::DialogHandlers h;
  h.init = [](plat::Dialog &d) { d.SetTitle("Renamed"); };
  h.passOn = [&](const Event &e) { passed.push_back(e.kind); };
  EXPECT_EQ(plat::RunDialog(NameLayout(0), Fixed(), h), 1);
  const auto rec = plat::headless::Recorded();
  EXPECT_EQ(rec.dialogWindowsOpened, 1);
  EXPECT_FALSE(rec.dialogWindowOpen);
  EXPECT_EQ(rec.dialogWindow.title, "Renamed");
  EXPECT_EQ(rec.dialogFrame.width, 206);
  EXPECT_EQ(rec.dialogFrame.height, 80 + 18 + 6);
  EXPECT_EQ(passed, (std::vector<EventKind>{EventKind::Deactivate,
                                            EventKind::Activate}));
}

TEST_F(DialogTest,
       OverTheProgramWindowItIsDrawnOnTheLastPictureWhichComesBackAfterwards) {
  auto window = plat::OpenWindow({"game", 320, 200, false});
  ASSERT_NE(window, nullptr);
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
  h.command = [&](plat::Dialog &, int) {
    during = plat::headless::Recorded().lastFrame.pixels;
    return false;
  };
  EXPECT_EQ(plat::RunDialog(NameLayout(0), Fixed(window.get()), h), 1);
  const auto rec = plat::headless::Recorded();
  EXPECT_EQ(rec.dialogWindowsOpened, 0);
  EXPECT_EQ(rec.lastFrame.format, plat::PixelFormat::RGB555);
  EXPECT_NE(during, pixels) << "the dialog was shown over the picture";
  EXPECT_EQ(during[0], 0x42) << "the picture around it stays";
  EXPECT_EQ(rec.lastFrame.pixels, pixels)
      << "the picture comes back without the dialog";
}

TEST_F(DialogTest, AMinimisedProgramWindowLeavesTheDialogItsOwnWindow) {
  auto window = plat::OpenWindow({"game", 320, 200, false});
  ASSERT_NE(window, nullptr);
  Script({Of(EventKind::Minimize)});
  Event e;
  while (!window->minimized() && window->WaitEvent(e, 10)) {
  }
  ASSERT_TRUE(window->minimized());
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
  Script({Key(plat::vk::kSpace), Key(plat::vk::kTab), Key(plat::vk::kSpace),
          Key(plat::vk::kReturn)});
  bool checked = false;
  int toggles = 0;
  plat::DialogHandlers h;
  h.command = [&](plat::Dialog &d, int id) {
    if (id == 7)
      ++toggles;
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
    std::vector<uint8_t> pixels = plat::RenderDialogForTest(
        l, o,
        [](plat::Dialog &d) {
          d.SetText(100, "Typed");
          d.SetChecked(5, true);
        },
        &w, &h);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h * 2));
    const plat::PixelView view{pixels.data(), w * 2, w, h, format};
    const std::string golden =
        std::string(HFKS_SOURCE_DIR "/platform/ui/tests/golden/dialog_") +
        (format == plat::PixelFormat::RGB555 ? "555.png" : "565.png");
    if (std::getenv("HF4_WRITE_GOLDEN") != nullptr) {
      ASSERT_TRUE(plat::SavePng(view, golden));
    }
    const auto want = plat::LoadPng(golden);
    ASSERT_TRUE(want) << golden;
    ASSERT_EQ(want->width, w);
    ASSERT_EQ(want->height, h);
    int differing = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const plat::RGB8 c = plat::UnpackRGB(format, view.Get(x, y));
        const uint32_t got =
            0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        if (want->pixels[static_cast<size_t>(y * w + x)] != got)
          ++differing;
      }
    EXPECT_EQ(differing, 0) << golden;
  }
}

TEST_F(DialogTest, TheFolderChooserEntersSubfoldersAndAcceptsOnlyAFolder) {
  plat::testing::TempFolder temp;
  std::filesystem::create_directories(temp / "b/inner");
  std::filesystem::create_directories(temp / "a");
  std::filesystem::create_directories(temp / ".hidden");
  EXPECT_EQ(plat::Subfolders(temp.path()),
            (std::vector<std::string>{"a", "b"}));
  std::vector<Event> events;
  // Down to "a", Down to "b", Space enters it; a typed path that is no
  // folder is refused; OK takes the entered folder.
  events.push_back(Key(plat::vk::kTab));
  for (uint8_t k :
       {plat::vk::kDown, plat::vk::kDown, plat::vk::kDown, plat::vk::kSpace})
    events.push_back(Key(k));
  std::string chosen;
  plat::DialogHandlers h = plat::FolderChooserHandlers(temp.path(), &chosen);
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
  const std::string b = std::filesystem::weakly_canonical(temp / "b").string();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], b) << "Space entered the chosen folder";
  EXPECT_EQ(chosen, b);
  // Cancel.
  Script({Key(plat::vk::kEscape)});
  chosen.clear();
  EXPECT_EQ(plat::RunDialog(plat::FolderChooserLayout("Choose"), Fixed(),
                            plat::FolderChooserHandlers(temp.path(), &chosen)),
            2);
  EXPECT_TRUE(chosen.empty());
}

} // namespace
