// The program as a whole, played by keys through the input layer: leaving
// the mission with Escape and the yes letter, and a recorded demo that a
// second run plays back command for command, and the command map opened
// with its key.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/paths.h"
#include "platform/video/png.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/premenu.h"
#include "shooter/menus/quickmission.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/net/client.h"
#include "shooter/render/chat.h"
#include "shooter/render/cmap.h"
#include "shooter/render/demo.h"
#include "shooter/render/overlay.h"
#include "shooter/system/app.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/timer.h"
#include "shooter/system/tests/shell_fixture.h"
#include "shooter/system/window.h"
#include "shooter/world/game.h"

namespace ks2::testing {
namespace {

std::vector<std::string> g_states;

// A script of key presses from 3000 ms on (the mission has loaded by then),
// 80 ms apart, each with its character when it has one.
struct Keys {
  std::string text;
  int32_t at = 3000;
  Keys& Key(int vk, int character = 0) {
    text += std::to_string(at) + " key-down " + std::to_string(vk) + "\n";
    if (character) text += std::to_string(at) + " char " + std::to_string(character) + "\n";
    text += std::to_string(at + 20) + " key-up " + std::to_string(vk) + "\n";
    at += 80;
    return *this;
  }
  Keys& Hold(int vk, int ms) {
    text += std::to_string(at) + " key-down " + std::to_string(vk) + "\n";
    text += std::to_string(at + ms) + " key-up " + std::to_string(vk) + "\n";
    at += ms + 80;
    return *this;
  }
  Keys& Type(const char* line) {
    for (const char* c = line; *c; ++c) Key(std::toupper(static_cast<unsigned char>(*c)), *c);
    return *this;
  }
  // A left click at (x, y) in window pixels, after a move there.
  Keys& Click(int x, int y) {
    const std::string point = " " + std::to_string(x) + " " + std::to_string(y) + "\n";
    text += std::to_string(at) + " mouse-move" + point;
    text += std::to_string(at + 40) + " mouse-down left" + point;
    text += std::to_string(at + 80) + " mouse-up left" + point;
    at += 160;
    return *this;
  }
  std::string Close(int afterMs) { return text + std::to_string(at + afterMs) + " close\n"; }
};

// Runs the program from start-up into "Game Loop" on the demo mission with
// the program's own services, under `script` and `commandLine`, noting the
// states entered after it.
void RunMission(const char* commandLine, const std::string& script) {
  plat::headless::Reset();  // the clock at 0 for the script
  auto parsed = plat::headless::ParseScript(script);
  ASSERT_TRUE(parsed);
  plat::headless::UseScript(*parsed);
  ASSERT_TRUE(sys_RegisterWindowClass());
  ASSERT_EQ(app_PreInit(commandLine), 1);
  ASSERT_TRUE(sys_CreateMainWindow(1));
  sys_InitRecord();
  InitGame();
  game_Services = game_DefaultServices();
  com_Services = com_DefaultServices();
  game_Setup = GameSetup{};
  std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "%s", "D01M01.BMS");
  std::snprintf(game_Setup.playerName, sizeof game_Setup.playerName, "%s", "Ghost");
  game_Setup.isHost = 1;
  game_Setup.localPlayer = 1;
  static void (*const mainEnter)() = MainMenuState.enter;
  g_states.clear();
  MainMenuState.enter = [] {
    g_states.push_back("MainMenu");
    mainEnter();
  };
  PostMenuState.enter = [] { g_states.push_back("Post Menu"); };
  static void (*const quickEnter)() = QuickMissionState.enter;
  QuickMissionState.enter = [] {
    g_states.push_back("QuickMission");
    quickEnter();
  };
  state_Run(&GameLoopState);
  MainMenuState.enter = mainEnter;
  PostMenuState.enter = nullptr;
  QuickMissionState.enter = quickEnter;
  app_Shutdown();
}

std::vector<DemoBlock> Blocks(const char* name) {
  std::vector<DemoBlock> out;
  const auto bytes = plat::ReadWholeFile(name);
  if (!bytes || bytes->size() < kDemoHeaderSize) return out;
  for (size_t at = kDemoHeaderSize; at + kDemoBlockSize <= bytes->size(); at += kDemoBlockSize) {
    DemoBlock b{};
    demo_DecodeBlock(std::span<const uint8_t>(*bytes).subspan(at, kDemoBlockSize), &b);
    out.push_back(b);
  }
  return out;
}

std::string Text(const std::vector<DemoBlock>& blocks) {
  std::string out;
  for (const DemoBlock& b : blocks)
    out += std::to_string(b.command) + "@" + std::to_string(b.step) + "(" + std::to_string(b.p1) + "," +
           std::to_string(b.p2) + "," + std::to_string(b.p3) + ") ";
  return out;
}

TEST_F(ShellTest, EscapeAndTheYesLetterLeaveTheMissionThroughPostMenuToQuickMission) {
  RunMission("KS2.EXE", Keys().Key(27, 27).Key('Y', 'y').Close(2000));
  EXPECT_EQ(game_MissionResult, 1);
  EXPECT_EQ(g_states, (std::vector<std::string>{"Post Menu", "QuickMission"}));
  // The question was open and has been answered.
  EXPECT_EQ(chat_Questions.quitOpen, 0);
}

TEST_F(ShellTest, TheRecordSwitchWritesADemoThatASecondRunPlaysBackCommandForCommand) {
  // Forward held for a while, the console with "gamma 40", a screenshot.
  RunMission("KS2.EXE /R", Keys().Hold(38, 300).Key(192).Type("gamma 40").Key(13, 13).Key('I', 'i').Close(500));
  ASSERT_TRUE(plat::Exists("ksrec000.ksr"));
  const std::vector<DemoBlock> recorded = Blocks("ksrec000.ksr");
  const std::string stream = Text(recorded);
  EXPECT_NE(stream.find("143@"), std::string::npos) << stream;
  EXPECT_NE(stream.find("18@"), std::string::npos) << stream;
  EXPECT_NE(stream.find("(40,0,0)"), std::string::npos) << stream;
  EXPECT_NE(stream.find(" 2@"), std::string::npos) << stream;
  EXPECT_TRUE(plat::Exists("SS0000.pcx"));
  // The second run plays it back while recording: what it carried out is
  // the same stream, at the same steps; leaving a playback ends the program.
  ResetShell();
  RunMission("KS2.EXE /R /P ksrec000", Keys().Close(3000));
  EXPECT_EQ(Text(Blocks("ksrec001.ksr")), stream);
  EXPECT_EQ(game_MissionResult, 2);
  EXPECT_EQ(app_Switches.playDemo, 0);
  EXPECT_TRUE(plat::Exists("SS0001.pcx"));
}

// The map key opens the command map over the mission: the frame is the map
// page; a click on the Mission tab's label turns the page; the key again
// goes back to the 3D view.
TEST_F(ShellTest, TheMapKeyOpensTheCommandMapWhoseTabsTakeClicks) {
  // The prompt another test left open would take the key as text; it is
  // given back as it was at the end.
  const ChatPrompt prompt = chat_Prompt;
  chat_ClosePrompt();
  game_MapScreen = 0;
  RunMission("KS2.EXE", "frames map.png\n" + Keys().Key('C', 'c').Click(300, 250).Click(550, 90).Close(500));
  EXPECT_EQ(game_MapScreen, 1);
  EXPECT_EQ(cmap_State.tab, 5);
  const auto frame = plat::LoadPng("map.png");
  ASSERT_TRUE(frame);
  // The tiled backdrop in the corner, not the 3D view.
  const OverlayTexture& backdrop = ovl_Pictures.backdrop;
  EXPECT_EQ(frame->pixels[2 * frame->width + 2] & 0xFFFFFF, backdrop.palette[backdrop.pixels[2 * 128 + 2]] & 0xFFFFFF);
  ResetShell();
  game_MapScreen = 0;
  RunMission("KS2.EXE", Keys().Key('C', 'c').Key('C', 'c').Close(500));
  EXPECT_EQ(game_MapScreen, 0);
  game_MapScreen = 0;
  chat_Prompt = prompt;
}

}  // namespace
}  // namespace ks2::testing
