// The system timer, the message queue and the window procedure.
#include <gtest/gtest.h>

#include <cstring>

#include "shooter/system/diag.h"
#include "shooter/system/input.h"
#include "shooter/system/tests/shell_fixture.h"
#include "shooter/system/timer.h"
#include "shooter/system/winmsg.h"

namespace ks2::testing {
namespace {

using WindowTest = ShellTest;

TEST_F(WindowTest, TimerCountsTwentyASecondOnlyWithFocus) {
  SysMgr.timerPeriod = 50;
  SysMgr.timerEnabled = 1;
  sys_InitRecord();
  EXPECT_EQ(SysMgr.focused.load(), 1);
  EXPECT_EQ(SysMgr.dumpStackWords, 64);
  sys_StartTimer();
  plat::headless::Advance(1000);
  EXPECT_EQ(sys_Timer.tickCount.load(), 20);
  SysMgr.focused = 0;
  plat::headless::Advance(1000);
  EXPECT_EQ(sys_Timer.tickCount.load(), 20);
  SysMgr.focused = 1;
  plat::headless::Advance(500);
  EXPECT_EQ(sys_Timer.tickCount.load(), 30);
  sys_StopTimer();
  sys_StopTimer();  // twice is harmless
  plat::headless::Advance(500);
  EXPECT_EQ(sys_Timer.tickCount.load(), 30);
}

TEST_F(WindowTest, PumpStopsAtTheQuitMessageAndLeavesTheRest) {
  sys_PostMessage(WM_KEYDOWN, 'A', 0);
  sys_PostQuitMessage(3);
  sys_PostMessage(WM_KEYDOWN, 'B', 0);
  kbd_Init();
  // The quit message comes once the queue before it is taken.
  EXPECT_EQ(sys_PumpMessages(), 1);
  EXPECT_EQ(kbd_IsKeyDown('A'), 1);
  EXPECT_EQ(kbd_IsKeyDown('B'), 1);
  sys_PostQuitMessage(3);
  sys_PostMessage(WM_KEYDOWN, 'C', 0);
  WindowMessage msg;
  ASSERT_TRUE(sys_PeekMessage(msg));
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  EXPECT_FALSE(sys_GetMessage(msg));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(sys_PumpMessages(), 0);
}

TEST_F(WindowTest, SystemCommandsSwallowedOrPassedOn) {
  // A scripted window asks to be closed once its script is used up: keep
  // one step far ahead.
  auto script = plat::headless::ParseScript("1000000 paint\n");
  ASSERT_TRUE(script);
  plat::headless::UseScript(*script);
  ASSERT_EQ(sys_CreateMainWindow(1), 1);
  SysMgr.blockScreenSaver = 1;
  EXPECT_EQ(sys_WindowProc(WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
  EXPECT_EQ(sys_WindowProc(WM_SYSCOMMAND, SC_SCREENSAVE | 3, 0), 0);
  // The window reports its new state as events: pump them before looking.
  auto minimized = [] {
    sys_PumpMessages();
    return sys_MainWindow()->minimized();
  };
  EXPECT_FALSE(minimized());
  sys_WindowProc(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(minimized());
  sys_WindowProc(WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(minimized());
  // Losing the activation minimises only an exclusive display.
  disp_State.windowed = 1;
  sys_WindowProc(WM_ACTIVATEAPP, 0, 0);
  EXPECT_FALSE(minimized());
  disp_State.windowed = 0;
  sys_WindowProc(WM_ACTIVATEAPP, 0, 0);
  EXPECT_TRUE(minimized());
  sys_WindowProc(WM_ACTIVATEAPP, 1, 0);
  EXPECT_FALSE(minimized());
}

int g_hookRuns = 0;
void CountHook() { ++g_hookRuns; }

TEST_F(WindowTest, CloseDestroysTheWindowOnceAndQuits) {
  ASSERT_EQ(sys_CreateMainWindow(1), 1);
  g_hookRuns = 0;
  sys_SetShutdownHook(CountHook);
  sys_PostMessage(WM_CLOSE, 0, 0);
  EXPECT_EQ(sys_PumpMessages(), 1);
  EXPECT_EQ(g_hookRuns, 1);
  EXPECT_EQ(SysMgr.quit, 1);
  EXPECT_EQ(sys_MainWindow(), nullptr);
  EXPECT_FALSE(plat::headless::Recorded().windowOpen);
  sys_DestroyWindow();  // already gone: nothing more runs
  EXPECT_EQ(g_hookRuns, 1);
}

int g_wheelUps = 0;
void CountWheel(int32_t event, uint64_t) { g_wheelUps += event == kMouseWheelUp; }

TEST_F(WindowTest, ScriptedEventsArriveAsWindowMessages) {
  ASSERT_EQ(sys_CreateMainWindow(1), 1);
  auto script = plat::headless::ParseScript(
      "5 key-down 16\n6 key-down 65\n6 char 65\n7 mouse-move 30 40\n8 wheel 240 30 40\n9 deactivate\n");
  ASSERT_TRUE(script);
  plat::headless::UseScript(*script);
  kbd_Init();
  mouse_ResetState();
  mouse_SetHandler(CountWheel);
  g_wheelUps = 0;
  for (int i = 0; i < 12; ++i) {
    plat::headless::Advance(1);
    sys_PumpMessages();
  }
  // Shift+A came through as its key event; focus went away, so the keys
  // read as up while the event stays.
  EXPECT_EQ(kbd_GetEvent(), 16u | 0x200u << 16);
  EXPECT_EQ(kbd_GetEvent(), 65u | 65u << 8 | 0x200u << 16);
  EXPECT_EQ(kbd_IsKeyDown(65), 0);
  EXPECT_EQ(SysMgr.focused.load(), 0);
  EXPECT_EQ(mouse_State.x, 30);
  EXPECT_EQ(mouse_State.y, 40);
  EXPECT_EQ(g_wheelUps, 2);
  mouse_SetHandler(nullptr);
}

TEST_F(WindowTest, FatalErrorShowsItsBoxAndQuitsWithCode1) {
  sys_FatalError("MNUCB_GO: Unable to initialize menu system");
  const auto boxes = plat::headless::Recorded().messageBoxes;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Fatal Error");
  EXPECT_EQ(boxes[0].icon, plat::MessageIcon::Error);
  EXPECT_FALSE(boxes[0].owned);
  WindowMessage msg;
  EXPECT_FALSE(sys_GetMessage(msg));
  EXPECT_EQ(msg.wParam, 1u);
}

TEST_F(WindowTest, ProgramErrorShowsItsBoxAndShutsDown) {
  ASSERT_EQ(sys_CreateMainWindow(1), 1);
  app_ShutDownFlag = 0;
  app_ProgramError("Terrain load failed");
  const auto boxes = plat::headless::Recorded().messageBoxes;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Program Error");
  EXPECT_TRUE(boxes[0].owned);
  EXPECT_EQ(app_ShutDownFlag, 1);
}

TEST_F(WindowTest, RelativeMouseStepRecentresTheCursorOnlyWithTheFocus) {
  auto script = plat::headless::ParseScript("1 mouse-move 350 200\n2 mouse-move 400 260\n1000000 paint\n");
  ASSERT_TRUE(script);
  plat::headless::UseScript(*script);
  ASSERT_EQ(sys_CreateMainWindow(1), 1);
  mouse_ResetState();
  plat::headless::Advance(5);
  // Without the focus the pointer is another window's: it stays where it
  // is and nothing turns.
  SysMgr.focused.store(0);
  mouse_UpdateRelative();
  EXPECT_EQ(mouse_State.relX, 0);
  EXPECT_EQ(mouse_State.relY, 0);
  EXPECT_NE(plat::headless::Recorded().cursor.x, 320);
  // With it the last pending move counts; the cursor goes back to the middle.
  SysMgr.focused.store(1);
  mouse_UpdateRelative();
  EXPECT_EQ(mouse_State.relX, 80);
  EXPECT_EQ(mouse_State.relY, 20);
  EXPECT_EQ(plat::headless::Recorded().cursor.x, 320);
  EXPECT_EQ(plat::headless::Recorded().cursor.y, 240);
  SysMgr.focused.store(0);
}

TEST_F(WindowTest, MessageBoxDuringExclusiveModeShowsOverAWindowAndComesBack) {
  auto script = plat::headless::ParseScript("1000000 paint\n");
  ASSERT_TRUE(script);
  plat::headless::UseScript(*script);
  ASSERT_EQ(sys_CreateMainWindow(1), 1);
  disp_Init();
  disp_SetDepth(32);
  app_ProbeDisplayModes();
  ASSERT_EQ(app_SetDisplayMode(1, 4, 0), 1);
  ASSERT_EQ(disp_State.windowed, 0);
  app_MessageBox("Mission", "Objective complete");
  const auto rec = plat::headless::Recorded();
  ASSERT_EQ(rec.messageBoxes.size(), 1u);
  EXPECT_EQ(rec.messageBoxes[0].caption, "Mission");
  EXPECT_TRUE(rec.messageBoxes[0].owned);
  // Back in the exclusive mode it was in.
  EXPECT_EQ(disp_State.windowed, 0);
  EXPECT_EQ(ModeTable.currentDriver, 1);
  EXPECT_EQ(ModeTable.currentSize, 4);
  EXPECT_TRUE(rec.window.fullScreen);
}

// The exclusive mode's frame reaches the window as it was drawn, and the
// window's last picture (what a dialog is drawn over) stays readable after a
// mode change let the surface it was shown from go.
TEST_F(WindowTest, ExclusiveFramesReachTheWindowAndOutliveTheirSurface) {
  ASSERT_EQ(sys_CreateMainWindow(1), 1);
  SysMgr.focused = 1;
  disp_Init();
  disp_SetDepth(32);
  ASSERT_EQ(disp_SetMode(640, 480, 0), 0);
  auto paint = [](uint32_t salt) {
    uint8_t* frame = disp_GetFrameBuffer();
    for (uint32_t i = 0; i < 640u * 480u; ++i) {
      const uint32_t p = (i * 2654435761u ^ salt) & 0x00FFFFFF;
      std::memcpy(frame + 4 * static_cast<size_t>(i), &p, 4);
    }
  };
  auto expectShown = [](uint32_t salt, int width) {
    const plat::PixelView last = sys_MainWindow()->LastFrame();
    ASSERT_EQ(last.width, width);
    const auto rec = plat::headless::Recorded();
    ASSERT_EQ(rec.lastFrame.width, width);
    for (uint32_t y = 0; y < 480; ++y)
      for (uint32_t x = 0; x < 640; ++x) {
        const uint32_t want = ((y * 640 + x) * 2654435761u ^ salt) & 0x00FFFFFF;
        uint32_t shown, recorded;
        std::memcpy(&shown, last.Row(static_cast<int>(y)) + 4 * x, 4);
        std::memcpy(&recorded, &rec.lastFrame.pixels[4 * (static_cast<size_t>(y) * width + x)], 4);
        ASSERT_EQ(shown, want) << x << "," << y;
        ASSERT_EQ(recorded, want) << x << "," << y;
      }
  };
  paint(0);
  disp_Present();
  expectShown(0, 640);
  // The frame buffer is drawn on; the window keeps what was presented.
  paint(0x5A5A5A);
  expectShown(0, 640);
  ASSERT_EQ(disp_SetMode(800, 600, 0), 0);
  expectShown(0, 640);
  // The next mode's frames come up in its own size.
  ASSERT_EQ(disp_SetMode(640, 480, 0), 0);
  paint(0x123456);
  disp_Present();
  expectShown(0x123456, 640);
  disp_Shutdown();
  expectShown(0x123456, 640);
}

}  // namespace
}  // namespace ks2::testing
