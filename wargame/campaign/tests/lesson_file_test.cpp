// The lesson script as the battle opens it from the boot camp folder: a
// deployment naming sides, teams or tiles the battle lacks moves nobody,
// and a file far larger than any script reads as ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/campaign/lesson_script.h"
#include "wargame/campaign/tests/front_end_fixture.h"

namespace hf4::testing {
namespace {

class LessonFile : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    if (HasFatalFailure()) return;
    savedSides_ = Sides;
    savedTiles_ = Map.tileCount;
    Sides[0].teams.assign(1, Team{});
    Sides[0].teamCount = 1;
    Sides[1].teams.clear();
    Sides[1].teamCount = 0;
    Map.tileCount = 100;
  }
  void TearDown() override {
    CloseLessonFile();
    Sides = savedSides_;
    Map.tileCount = savedTiles_;
    FrontEndTest::TearDown();
  }
  void WriteScript(const std::string& text) {
    const std::filesystem::path folder = std::filesystem::path(root_) / "Program" / "Data" / "Bootcamp";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "boot0.txt", std::ios::binary) << text;
  }
  static bool IntroRead() {
    LessonPopupText popup;
    return CurrentLessonScript().ReadIntroOrOutro(popup, false);
  }

  decltype(Sides) savedSides_;
  int16_t savedTiles_ = 0;
};

TEST_P(LessonFile, DeploymentEntriesOutsideTheBattleMoveNobody) {
  // A side past the two, a team past the roster (of each side), a tile past
  // the map, negatives: each would index outside the battle's tables.
  WriteScript("first line\n[DEPLOY]\n* 2 0 5 0\n* 0 7 5 0\n* 1 0 5 0\n* -1 0 5 0\n* 0 -3 5 0\n"
              "* 0 0 100 0\n* 0 0 -2 0\n[INTRO]\n* 14 10\n* Welcome\n");
  const MapPoint before = Sides[0].teams[0].position;
  OpenLessonFileAndDeploy();
  EXPECT_EQ(Sides[0].teams[0].position.tile, before.tile);
  EXPECT_TRUE(IntroRead());
}

TEST_P(LessonFile, AFileOverAMebibyteReadsAsEnded) {
  const std::string head = "first line\n[INTRO]\n* 14 10\n* Welcome\n";
  const std::string pad(200, '#');
  std::string text = head;
  while (text.size() + pad.size() + 1 <= (1u << 20)) text += pad + "\n";
  WriteScript(text);
  OpenLessonFileAndDeploy();
  EXPECT_TRUE(IntroRead()) << "a script of " << text.size() << " bytes";

  text.append(std::string(1u << 20, '#'));
  WriteScript(text);
  OpenLessonFileAndDeploy();
  EXPECT_FALSE(IntroRead());
  EXPECT_TRUE(CurrentLessonScript().AtEnd());
}

INSTANTIATE_TEST_SUITE_P(Formats, LessonFile, ::testing::Values(false));

}  // namespace
}  // namespace hf4::testing
