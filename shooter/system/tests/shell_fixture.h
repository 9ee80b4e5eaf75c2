// A clean shell for the start-up, display and whole-program tests: the
// headless back end, a temporary copy of the demo installation whose
// program folder is the current folder, and every shell module back at its start.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/backends/headless/headless.h"
#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/video/backend.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menures.h"
#include "shooter/render/render_modules.h"
#include "shooter/system/ambient.h"
#include "shooter/system/app.h"
#include "shooter/system/diag.h"
#include "shooter/system/dialogue.h"
#include "shooter/system/display.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/window.h"
#include "shooter/system/texttool.h"
#include "shooter/system/timer.h"
#include "shooter/world/itemdef.h"
#include "tools/lib/demo_ks2.h"

namespace ks2::testing {

inline void ResetShell() {
  mnu_ForgetAll();
  mm_Reset();
  terrain_FreeCaches();
  sys_SetBoxObserver(nullptr);
  sys_ResetWindowState();
  disp_Shutdown();
  file_CloseArchives();
  file_Init();
  // The sound definitions, banks and dialogue lived in the pools.
  sound_ResetAll();
  dlg_ResetState();
  // So did the item definitions of a mission the program left unfinished.
  itemdef_Free();
  mem_ReleaseAll();
  // The string tables lived in the pools too.
  texttool_ErrorTable = texttool_GameTable = texttool_WeaponTable = texttool_MissionTable = nullptr;
  SysMgr_Reset();
  ModeTable = ModeTableRecord{};
  app_Switches = AppSwitches{};
  sys_SetHeapAlloc(nullptr);
}

// Headless script lines: a key pressed at `at` ms (with its character) and
// let go 20 ms later; a left click at (x, y) held 50 ms.
inline std::string ScriptKey(int at, int vk, int ch) {
  return std::to_string(at) + " key-down " + std::to_string(vk) + "\n" + std::to_string(at) + " char " +
         std::to_string(ch) + "\n" + std::to_string(at + 20) + " key-up " + std::to_string(vk) + "\n";
}
inline std::string ScriptClick(int at, int x, int y) {
  const std::string where = std::to_string(x) + " " + std::to_string(y) + "\n";
  return std::to_string(at) + " mouse-move " + where + std::to_string(at) + " mouse-down left " + where +
         std::to_string(at + 50) + " mouse-up left " + where;
}
// From the main menu: a profile named "A", then Quick Mission, its first
// row's briefing and the start; the mission is on screen by 8000 ms.
inline std::string ScriptToQuickMission() {
  return ScriptClick(1000, 160, 116) + ScriptKey(1300, 'A', 'A') + ScriptKey(1600, 13, 13) + ScriptKey(2200, 27, 27) +
         ScriptClick(3000, 290, 100) + ScriptKey(4000, 13, 13) + ScriptKey(5000, 13, 13);
}

// The program started as its main starts it, up to the game's own start-up,
// with the headless script's lines to play (the whole-program tests).
inline ::testing::AssertionResult StartProgram(const std::string& scriptLines) {
  auto script = plat::headless::ParseScript(scriptLines);
  if (!script) return ::testing::AssertionFailure() << "bad script";
  plat::headless::UseScript(*script);
  if (!sys_RegisterWindowClass()) return ::testing::AssertionFailure() << "no window class";
  if (app_PreInit("KS2.EXE") != 1) return ::testing::AssertionFailure() << "no start-up";
  if (!sys_CreateMainWindow(1)) return ::testing::AssertionFailure() << "no window";
  sys_InitRecord();
  InitGame();
  return ::testing::AssertionSuccess();
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::UseBackend(plat::BackendKind::Headless);
    ResetShell();
    previous_ = plat::CurrentFolder();
    ASSERT_TRUE(demo::CopyKs2DataSet(tmp_.path()));
    ASSERT_TRUE(plat::SetCurrentFolder(tmp_ / "Program"));
  }
  void TearDown() override {
    ResetShell();
    plat::SetCurrentFolder(previous_);
  }

  plat::testing::TempFolder tmp_;
  std::string previous_;
};

}  // namespace ks2::testing
