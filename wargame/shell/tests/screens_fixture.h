// Screen tests: a display in either pixel format, a headless window with
// the focus, fonts from the fixed face, a small image archive whose
// picture 11 is 40x30, and recording fakes in place of the screen manager's
// neighbours and the front-end screens.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/text/draw_context.h"
#include "platform/video/backend.h"
#include "tools/lib/hf4_images.h"
#include "wargame/Tools/qdText.h"
#include "wargame/shell/hf_screen.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/intro.h"
#include "wargame/shell/media.h"
#include "wargame/shell/popup_box.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/tests/display_fixture.h"
#include "wargame/shell/window.h"

namespace hf4::testing {

// What the fakes saw, in order.
inline std::vector<std::string>& Calls() {
  // One log for the whole test program: an inline function's static is shared by the files that
  // include it, and it is built on first use.
  static std::vector<std::string> calls;
  return calls;
}
inline void Note(const std::string& call) { Calls().push_back(call); }

// Holds the answers the fakes give. Assigning a new FakeWorld brings the defaults back:
// confirmations are accepted and videos are on, while the other flags are down and the counters
// are 0.
struct FakeWorld {
  bool suspended = false;
  bool network = false;
  bool confirm = true;
  bool linkUp = false;
  bool videos = true;
  bool lobby = false;
  bool chatOpen = false;
  bool buttonDown = false;
  int32_t cursorX = 0, cursorY = 0;
  // Not owned. A test that points this at a local help text sets it back to null before that text
  // is destroyed.
  const HelpText* help = nullptr;
  std::string opponent = "Rival";
  // One counter for each screen class, raised by createScreen below.
  int created[static_cast<int>(ScreenClass::Count)] = {};
};
inline FakeWorld& World() {
  static FakeWorld world;
  return world;
}

// Gives "0:120" for the character 'x' and "1:0" for a button press. Position and button are left
// out, so a left and a right click read alike.
inline std::string EventText(const ScreenInputEvent& e) {
  return std::to_string(e.kind) + ":" + std::to_string(e.code);
}

// A screen that notes what it is asked to do.
class RecordingScreen final : public HFScreen {
 public:
  explicit RecordingScreen(ScreenClass screenClass) : HFScreen(1), class_(static_cast<int>(screenClass)) {}
  // Opening makes this the current screen as well as noting the call. Close does not undo that.
  void Open() override {
    SetCurrentScreen(this);
    Note("open " + std::to_string(class_));
  }
  void Close() override { Note("close " + std::to_string(class_)); }
  // Leaves no entry, so tests cannot tell from the log whether a redraw was asked for.
  void Redraw() override {}
  void Key(ScreenInputEvent* e) override { Note("key " + std::to_string(class_) + " " + EventText(*e)); }
  void Mouse(ScreenInputEvent* e) override { Note("mouse " + std::to_string(class_) + " " + EventText(*e)); }
  void Tick() override { Note("tick " + std::to_string(class_)); }

 private:
  int class_;
};

inline ScreenNeighbours FakeNeighbours() {
  // Starts from the real set, so a neighbour that is not replaced below keeps its default
  // behaviour.
  ScreenNeighbours n = DefaultScreenNeighbours();
  n.isSuspended = [] { return World().suspended; };
  n.isNetworkGame = [] { return World().network; };
  // Really lowers the flag, so a mode switch that follows no longer counts as leaving a network
  // game.
  n.clearNetworkGame = [] { World().network = false; Note("clear network"); };
  // The question is noted before the answer is given, so a refusal shows in the log too.
  n.confirmLeaveGame = [](int mode) { Note("confirm " + std::to_string(mode)); return World().confirm; };
  n.isLinkUp = [] { return World().linkUp; };
  n.sendFrontEndMode = [](int mode) { Note("send mode " + std::to_string(mode)); };
  n.closeSession = [] { Note("close session"); };
  n.setLeaveRequest = [] { Note("leave request"); };
  n.reportLobbyResult = [] { Note("lobby result"); };
  // The pointer leads into World().opponent and holds until that string is changed or the world is
  // reset.
  n.opponentName = [] { return World().opponent.c_str(); };
  n.shouldPlayVideos = [] { return World().videos; };
  n.isLobbyLaunched = [] { return World().lobby; };
  // The caller receives a newly allocated screen and the fake keeps no pointer to it, only the
  // count.
  n.createScreen = [](ScreenClass c) -> HFScreen* {
    World().created[static_cast<int>(c)]++;
    return new RecordingScreen(c);
  };
  n.loadAndStartBattle = [] { Note("load battle"); };
  n.battleMouse = [](const ScreenInputEvent& e) { Note("battle mouse " + EventText(e)); };
  n.battleMouseState = [](const ScreenInputEvent& e) { Note("battle mouse state " + EventText(e)); };
  n.battleKey = [](const ScreenInputEvent& e) { Note("battle key " + EventText(e)); };
  n.repaintBattle = [] { Note("repaint battle"); };
  n.clearBattleInterface = [] { Note("clear interface"); };
  n.freeBattleData = [] { Note("free battle data"); };
  n.scenarioMouseUp = [](const ScreenInputEvent& e) { Note("scenario up " + EventText(e)); };
  n.strategicMouseUp = [](const ScreenInputEvent& e) { Note("strategic up " + EventText(e)); };
  n.playSound = [](int sound) { Note("sound " + std::to_string(sound)); };
  n.isChatOpen = [] { return World().chatOpen; };
  n.showChat = [](bool open) { World().chatOpen = open; Note(open ? "chat open" : "chat closed"); };
  // Returning true means that the overlay took the click. The key fake below returns false and
  // notes nothing.
  n.chatMouse = [](const ScreenInputEvent& e) { Note("chat mouse " + EventText(e)); return true; };
  n.chatKey = [](const ScreenInputEvent&) { return false; };
  n.addChatStatusLine = [](const char* text, int colour) {
    Note("chat line " + std::to_string(colour) + " " + text);
  };
  n.helpText = [] { return World().help; };
  n.isButtonDown = [] { return World().buttonDown; };
  n.cursorPosition = [](int32_t* x, int32_t* y) {
    *x = World().cursorX;
    *y = World().cursorY;
  };
  return n;
}

inline std::vector<demo::Hf4Picture> TestPictures() {
  std::vector<demo::Hf4Picture> pictures;
  // Twelve pictures, numbered 0 to 11; the last is the title's and differs in size. The same index
  // yields the same pixels, so a test can build the list again and compare.
  for (uint32_t i = 0; i < 12; ++i) pictures.push_back(demo::PatternPicture(i == 11 ? 40 : 4, i == 11 ? 30 : 4, i));
  return pictures;
}

class ScreensTest : public DisplayTest {
 protected:
  void SetUp() override {
    plat::UseBackend(plat::BackendKind::Headless);
    plat::headless::Reset();
    DisplayTest::SetUp();
    // Whatever face is asked for, the fixed one is opened, so text widths do not depend on
    // installed fonts. A LogFont height may be negative, hence the absolute value.
    SetFontMakerForTest([](const LogFont& lf) {
      return plat::OpenFont({plat::kFixedFontFace, std::abs(lf.height), lf.weight, lf.italic != 0, lf.underline != 0});
    });
    InitFonts();
    ASSERT_TRUE(CreatePlatformWindow("screens", 800, 600));
    MainWindowProc(Message{WindowMessage::SetFocus});
    auto bytes = demo::ImageArchiveBytes(TestPictures());
    // Read before the bytes are moved away in the next call, after which their size could no
    // longer be relied on.
    const uint64_t size = bytes.size();
    ASSERT_EQ(OpenImageArchiveFile(GraphicsFileFromBytes(std::move(bytes)), size), 1);
    World() = FakeWorld{};
    Calls().clear();
    SetScreenNeighbours(FakeNeighbours());
    CreateStatusBar();
    CreateScreenSurface();
    ResetScreenManager();
    MovieToPlay = ModeAfterMovie = 0;
  }
  void TearDown() override {
    ClosePopupBox();
    // This has to come before GoToMode(0), since going to mode 0 leaves nothing by itself.
    LeaveMode(GetCurrentMode());  // stops a movie, frees the title
    GoToMode(0);
    ResetScreenManager();
    DestroyStatusBar();
    // The fakes stay in place until the manager has let go of its mode, so cleanup does not reach
    // the real neighbours.
    SetScreenNeighbours(DefaultScreenNeighbours());
    MainWindowProc(Message{WindowMessage::KillFocus});
    DestroyPlatformWindow();
    SetFontMakerForTest({});
    DisplayTest::TearDown();
  }
  // Goes to a mode and forgets what that took.
  void At(int mode) {
    GoToMode(mode);
    // A failed assertion returns from this helper, not from the calling test, and the log then
    // stays uncleared.
    ASSERT_EQ(GetCurrentMode(), mode);
    Calls().clear();
  }
  static ScreenInputEvent Char(uint32_t c) { return {ScreenInputEvent::kCharacter, c, 0, 0, 0}; }
  static ScreenInputEvent Down(int x = 10, int y = 10, bool right = false) {
    // The last field carries the button: 0 for the left one, kRightButton for the right.
    return {ScreenInputEvent::kButtonDown, 0, x, y, static_cast<uint16_t>(right ? ScreenInputEvent::kRightButton : 0)};
  }
  static ScreenInputEvent Up(int x = 10, int y = 10) { return {ScreenInputEvent::kButtonUp, 0, x, y, 0}; }
};

}  // namespace hf4::testing
