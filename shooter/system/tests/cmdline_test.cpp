// The command line as app_PreInit reads it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/core/paths.h"
#include "shooter/system/diag.h"
#include "shooter/system/tests/shell_fixture.h"
#include "shooter/system/timer.h"

namespace ks2::testing {
namespace {

using CommandLineTest = ShellTest;

TEST_F(CommandLineTest, SwitchesInAnyCase) {
  struct Case {
    std::string line;
    AppSwitches expected;
  } cases[] = {
      {"KS2.EXE", {}},
      {"KS2.EXE /d /R /s", {1, 1, 0, "", 1}},
      {"KS2.EXE /P", {}},                        // "/P" last is ignored
      {"KS2.EXE /P demo", {0, 0, 1, "demo.ksr", 0}},
      {"KS2.EXE /p x.abc /S", {0, 0, 1, "x.ksr", 1}},
      {"KS2.EXE /P a.b.c", {0, 0, 1, "a.ksr", 0}},
      {"KS2.EXE /unknown /D", {1, 0, 0, "", 0}},
      // An over-long demo name is refused, not copied past its buffer.
      {"KS2.EXE /P " + std::string(300, 'n') + " /S", {0, 0, 0, "", 1}},
      {"KS2.EXE /P " + std::string(251, 'n'), {0, 0, 1, "", 0}},
      // An over-long command line is cut, safely.
      {"KS2.EXE /R " + std::string(3000, 'z'), {0, 1, 0, "", 0}},
  };
  for (const Case& c : cases) {
    // app_PreInit writes into a global, so each case starts from cleared switches.
    app_Switches = AppSwitches{};
    EXPECT_EQ(app_PreInit(c.line.c_str()), 1) << c.line.substr(0, 40);
    EXPECT_EQ(app_Switches.preferDisk, c.expected.preferDisk) << c.line.substr(0, 40);
    EXPECT_EQ(app_Switches.recordDemo, c.expected.recordDemo) << c.line.substr(0, 40);
    EXPECT_EQ(app_Switches.playDemo, c.expected.playDemo) << c.line.substr(0, 40);
    EXPECT_EQ(app_Switches.saveScores, c.expected.saveScores) << c.line.substr(0, 40);
    // An empty expected name is not compared, which lets the 251-character case leave its name to
    // the check after the loop.
    if (c.expected.demoFileName[0]) {
      EXPECT_STREQ(app_Switches.demoFileName, c.expected.demoFileName) << c.line.substr(0, 40);
    }
  }
  // 251 characters and ".ksr" fill the 256-byte name exactly.
  app_Switches = AppSwitches{};
  app_PreInit(("KS2.EXE /P " + std::string(251, 'n')).c_str());
  // strlen leaves out the closing zero, the 256th byte.
  EXPECT_EQ(std::strlen(app_Switches.demoFileName), 255u);
  EXPECT_TRUE(plat::headless::Recorded().messageBoxes.empty());
}

TEST_F(CommandLineTest, SetsTheRunValuesWhenItGoesOn) {
  ASSERT_EQ(app_PreInit("KS2.EXE"), 1);
  EXPECT_EQ(SysMgr.mainPoolSize, 0x3400000);
  EXPECT_EQ(SysMgr.tempPoolSize, 0x200000);
  EXPECT_EQ(SysMgr.sysPoolSize, 0x100000);
  EXPECT_EQ(SysMgr.timerPeriod, 50);
  EXPECT_EQ(SysMgr.timerEnabled, 1);
  EXPECT_EQ(sys_Timer.ticksPerCallback, 1);
  EXPECT_STREQ(SysMgr.title, "Kestrane 2, ");
  EXPECT_STREQ(SysMgr.version, "V1.04.19");
  // One byte per version part, highest first: 1, 4 and 19 (0x13), with the lowest byte 0.
  EXPECT_EQ(app_PackedVersion, 0x01041300u);
  EXPECT_EQ(app_DefinitionKey, kDefinitionFileKey);
  EXPECT_GT(app_PhysicalMemoryMB, 0);
}

TEST_F(CommandLineTest, InformationSwitchesEndAfterTheirBoxWithEarlierSwitchesApplied) {
  struct Case {
    const char* line;
    const char* caption;
  } cases[] = {
      {"KS2.EXE /d /sys /r", "System Information"},
      {"KS2.EXE /D /? /r", "Command Line Parameters"},
  };
  for (const Case& c : cases) {
    plat::headless::Reset();
    app_Switches = AppSwitches{};
    // app_PreInit sets this global on a normal start, so it is zeroed to make the early return
    // visible.
    SysMgr.mainPoolSize = 0;
    EXPECT_EQ(app_PreInit(c.line), 0) << c.line;
    // Switches are handled from left to right: /d stands before the information switch and is
    // applied, /r after it is not reached.
    EXPECT_EQ(app_Switches.preferDisk, 1) << c.line;
    EXPECT_EQ(app_Switches.recordDemo, 0) << c.line;
    EXPECT_EQ(SysMgr.mainPoolSize, 0) << c.line;  // ended before the run values
    const auto boxes = plat::headless::Recorded().messageBoxes;
    ASSERT_EQ(boxes.size(), 1u) << c.line;
    EXPECT_EQ(boxes[0].caption, c.caption);
  }
}

TEST_F(CommandLineTest, ErrorLogSwitchDeletesTheOldLogAndLogs) {
  ASSERT_TRUE(plat::WriteFileAtomic("errorlog.txt", std::vector<uint8_t>{'o', 'l', 'd', '\n'}));
  ASSERT_EQ(app_PreInit("KS2.EXE /L /l"), 1);
  // The switch just removes the old file; the new one appears with the first logged error.
  EXPECT_FALSE(plat::Exists("errorlog.txt"));
  EXPECT_EQ(log_Error("now on"), 1);
  const auto text = plat::ReadWholeFile("errorlog.txt");
  ASSERT_TRUE(text);
  // Compares the first six characters; what the log adds after them is left open.
  EXPECT_EQ(std::string(text->begin(), text->begin() + 6), "now on");
  // Logging is global state, so it is switched off again for the tests that follow.
  log_Enable(0);
}

}  // namespace
}  // namespace ks2::testing
