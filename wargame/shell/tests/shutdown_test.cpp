#include "wargame/shell/errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/video/window.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/memory_map.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/tests/shell_fixture.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/window.h"

namespace hf4 {
namespace {

class Shutdown : public testing::ShellTest {};

TEST_F(Shutdown, RunsOnceAndEndsTheProcessWithZero) {
  SetTraceTarget("-");
  EXPECT_EXIT(
      {
        ShutdownProgram();
        ShutdownProgram();
      },
      ::testing::ExitedWithCode(0), "shutdown: begin\nshutdown: settings\nshutdown: end\n$");
}

TEST_F(Shutdown, AFatalErrorShowsOneBoxAndShutsDown) {
  SetTraceTarget("-");
  EXPECT_EXIT(FatalError("Out of memory"), ::testing::ExitedWithCode(kFailureExitCode),
              "box \\[Hedgefire Error\\] Out of memory\nHedgefire Error: Out of memory\nshutdown: begin");
}

TEST_F(Shutdown, AFatalErrorDuringShutdownShowsItsBoxAndShutdownContinues) {
  OpenSettingsKey();
  LoadSettings(false);
  // The settings can no longer be written: the folder of the key's file
  // becomes a plain file.
  const std::string keyFolder = temp_ / "config/Hedgefire/Software/Larkmoor/Hedgefire";
  std::filesystem::remove_all(keyFolder);
  testing::WriteFile(keyFolder, {1});
  SetTraceTarget("-");
  EXPECT_EXIT(ShutdownProgram(), ::testing::ExitedWithCode(kFailureExitCode),
              "shutdown: settings\nbox \\[Hedgefire Error\\] The settings of Hedgefire could not be read or "
              "written\\.\nHedgefire Error: The settings of Hedgefire could not be read or written\\.\n"
              "shutdown: end\n$");
}

// A fatal error in the middle of a battle still gives back the battle's
// terrain-damage records and smoke and fire effects on its way out.
constexpr int kReleased = 5, kHeld = 6;
TEST_F(Shutdown, AFatalErrorReleasesTheTerrainDamageAndAreaEffectBuffers) {
  TerrainChanges.assign(kTerrainChangeRoom, TerrainChange{});
  TerrainChangeCount = 12;
  MapEffectPool.assign(kMapEffectSlots, MapEffect{});
  MapEffectCount = 40;
  EXPECT_EXIT(
      {
        std::atexit([] {
          const bool released = TerrainChanges.capacity() == 0 && TerrainChangeCount == 0 &&
                                MapEffectPool.capacity() == 0 && MapEffectCount == 0;
          std::_Exit(released ? kReleased : kHeld);
        });
        FatalError("Out of memory");
      },
      ::testing::ExitedWithCode(kReleased), "");
  FreeTerrainAndAreaBuffers();
}

constexpr int kOwned = 1, kWithoutOwner = 7;

TEST_F(Shutdown, AFatalErrorWhileMinimisedShowsItsBoxWithoutOwner) {
  OpenSettingsKey();
  LoadSettings(false);
  ASSERT_EQ(CreateMainWindow(), 1);
  GetPlatformWindow()->Minimize();
  Message m;
  while (NextPlatformMessage(&m, false)) {
  }
  ASSERT_TRUE(IsAppWindowMinimized());
  // The shutdown ends the process; what the box was is told on the way out.
  EXPECT_EXIT(
      {
        std::atexit([] {
          const auto boxes = plat::headless::Recorded().messageBoxes;
          std::_Exit(!boxes.empty() && !boxes.back().owned ? kWithoutOwner : kOwned);
        });
        FatalError("Out of memory");
      },
      ::testing::ExitedWithCode(kWithoutOwner), "");
  DestroyMainWindow();
  CloseSettingsKey();
}

TEST_F(Shutdown, AWarningReturnsAndIsDroppedAfterAFatalBox) {
  const std::string trace = temp_ / "trace";
  // The mark of a fatal box lasts as long as the process, so a process of
  // its own keeps it from the checks after this one.
  EXPECT_EXIT(
      {
        SetTraceTarget(trace);
        ShowErrorWarning("Careful");
        const bool cleared = !IsErrorStateSet();
        MarkFatalErrorShown();
        ShowErrorWarning("Dropped");
        FatalError("Dropped too");
        SetTraceTarget("");
        std::_Exit(cleared ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream in(trace);
  std::string line, all;
  while (std::getline(in, line)) all += line + "\n";
  EXPECT_EQ(all, "box [Hedgefire Error] Careful\n");
}

TEST(AutoMemoryMap, MapsOrThrowsWithTheSystemText) {
  testing::TempFolder temp;
  testing::WriteFile(temp / "data.bin", {1, 2, 3});
  {
    AutoMemoryMap map(temp / "data.bin", AutoMemoryMap::kPrivateCopy);
    ASSERT_EQ(map.GetSize(), 3u);
    map.GetBase()[0] = 9;
    EXPECT_EQ(map.GetBase()[0], 9);
  }
  AutoMemoryMap again(temp / "data.bin", AutoMemoryMap::kReadOnly);
  EXPECT_EQ(again.GetBase()[0], 1);  // the private copy never reached the file
  try {
    AutoMemoryMap missing(temp / "missing.bin", AutoMemoryMap::kReadOnly);
    FAIL();
  } catch (const HFWinException& e) {
    EXPECT_NE(e.Code(), 0);
    EXPECT_STRNE(e.Text(), "");
  }
  testing::WriteFile(temp / "empty.bin", {});
  EXPECT_THROW(AutoMemoryMap(temp / "empty.bin", AutoMemoryMap::kReadOnly), HFWinException);
  EXPECT_THROW(AutoMemoryMap(temp / "data.bin", 3), HFWinException);
}

}  // namespace
}  // namespace hf4
