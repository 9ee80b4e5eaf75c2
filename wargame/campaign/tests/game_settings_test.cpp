/*
 * Exercises the game settings record along its whole path: filled from the stored settings on
 * construction, altered, written back, exchanged through a settings block, and used to work out
 * the paths of a game's files. Records take their values from the settings as they are built, so
 * both fixtures open the key and load the settings before a test body runs. The block is checked
 * apart from the record as well, once as bytes packed independently by Python and once for the
 * values it may hold. The path tests also need an installed demo folder tree and a chosen list
 * entry.
 */
#include "wargame/campaign/game_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "tools/lib/demo_hf4_install.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/tests/shell_fixture.h"

namespace hf4 {
namespace {

// Gives each test loaded settings and nothing more. Tests change them through SetSetting and then
// build or reload a record to see the effect.
class GameSettings : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    OpenSettingsKey();
    LoadSettings(false);
  }
  void TearDown() override {
    CloseSettingsKey();
    ShellTest::TearDown();
  }
};

// On/off options come out as 0 or 1 whatever non-zero number is stored, while strengths and the
// timer value keep their numbers. An option that was not set here, such as the P side of
// see-enemy, shows its default.
TEST_F(GameSettings, TheRecordReadsIndexZeroFromTheOKeysAndOneFromThePKeys) {
  SetSetting(kSetSeeEnemyO, 1);
  SetSetting(kSetFullInfoO, 0);
  SetSetting(kSetFullInfoP, 7);  // any non-zero value is on
  SetSetting(kSetStrengthO, 4);
  SetSetting(kSetStrengthP, 1);
  SetSetting(kSetEndDeath, 3);
  SetSetting(kSetTimerVal, 1234);
  SetSetting(kSetPlayerSide, 1);
  SetSetting(kSetPlayerName, "Dana");
  // Built only after the settings above are in place, because the constructor is what reads them.
  const GameSettingsRecord record;
  EXPECT_EQ(record.Aid(kAidSeeEnemy, 0), 1);
  EXPECT_EQ(record.Aid(kAidSeeEnemy, 1), 0);
  EXPECT_EQ(record.Aid(kAidFullInfo, 0), 0);
  EXPECT_EQ(record.Aid(kAidFullInfo, 1), 1);
  EXPECT_EQ(record.strength, (std::array<int32_t, 2>{4, 1}));
  // The stored 3 is reduced to 1, as with the 7 for full info.
  EXPECT_EQ(record.end[kEndDeath], 1);
  EXPECT_EQ(record.timerValue, 1234);
  EXPECT_EQ(record.playerSide, 1);
  EXPECT_EQ(record.playerName, "Dana");
  EXPECT_EQ(record.gameMode, 0);
  EXPECT_EQ(record.battleStarted, 1);
  EXPECT_EQ(record.computerControl, (std::array<uint8_t, 2>{0, 0}));
  SetSetting(kSetPlayerSide, 9);  // a damaged settings file
  // A second record is needed, since the one above took its side when it was built. The
  // out-of-range 9 falls back to side 0.
  EXPECT_EQ(GameSettingsRecord().playerSide, 0);
}

// The record and the store are made to disagree on difficulty (0 against 2), so the 2 afterwards
// shows that the reload really ran and that the other fields were spared by it.
TEST_F(GameSettings, ReloadingKeepsTheNamesPathsFlagsAndModeAndTheLobbyName) {
  GameSettingsRecord record;
  record.gameMode = 2;
  record.fileName = "Op.op";
  record.savedGameChosen = 1;
  record.difficulty = 0;
  // The flag lives outside the record and must be on during the reload for the name to be kept. It
  // is switched off again straight afterwards so that it does not carry over into later tests.
  SetLobbyLaunchedForTest(true);
  record.playerName = "From the lobby";
  SetSetting(kSetDiffLevel, 2);
  record.ReloadFromSettings();
  SetLobbyLaunchedForTest(false);
  EXPECT_EQ(record.difficulty, 2);
  EXPECT_EQ(record.gameMode, 2);
  EXPECT_EQ(record.fileName, "Op.op");
  EXPECT_EQ(record.savedGameChosen, 1);
  EXPECT_EQ(record.playerName, "From the lobby");
}

// Level 0 gives the player's side 4 and the other side 0, level 2 swaps the two, and level 1 gives
// both 2. Level 3 leaves the strengths alone. For side 1 at level 0 the pair is therefore {0, 4},
// as index 0 is then the opponent.
TEST_F(GameSettings, DifficultySetsTheStrengthsOfThePlayersSideAndTheOther) {
  struct Case {
    int side, level;
    std::array<int32_t, 2> strength;
  };
  const Case cases[] = {
      {0, 0, {4, 0}}, {0, 1, {2, 2}}, {0, 2, {0, 4}}, {0, 3, {1, 3}},
      {1, 0, {0, 4}}, {1, 1, {2, 2}}, {1, 2, {4, 0}}, {1, 3, {1, 3}},
  };
  for (const Case& c : cases) {
    GameSettingsRecord record;
    record.playerSide = static_cast<int8_t>(c.side);
    // An uneven pair that none of the levels 0 to 2 produces, so an untouched pair can be told
    // from one that was set.
    record.strength = {1, 3};
    record.SetDifficulty(c.level);
    EXPECT_EQ(record.difficulty, c.level);
    EXPECT_EQ(record.strength, c.strength) << "side " << c.side << " level " << c.level;
  }
}

TEST_F(GameSettings, WritingBackStoresEveryOptionButPlayerSideEndDeathAndFear) {
  GameSettingsRecord record;
  // The stored side has to start at 0, or the check that the record's 1 was not written back would
  // prove nothing.
  ASSERT_EQ(GetSetting(kSetPlayerSide), 0);
  record.playerSide = 1;
  record.strength = {1, 4};
  // Turns fear on too, so the fear settings still reading 0 below shows that they are left out of
  // the writing.
  record.aid.fill(1);
  record.end = {1, 1, 0, 0, 0};  // each the other way from its stored default
  record.timerValue = 999;
  // A side of -1 keeps the record's side and leaves the stored one untouched, while the other
  // options are still written.
  record.SetPlayerSide(-1, true);
  EXPECT_EQ(record.playerSide, 1);
  EXPECT_EQ(GetSetting(kSetPlayerSide), 0);
  EXPECT_EQ(GetSetting(kSetStrengthO), 1);
  EXPECT_EQ(GetSetting(kSetStrengthP), 4);
  for (int id : {kSetSeeEnemyO, kSetSeeEnemyP, kSetFullInfoO, kSetFullInfoP, kSetObeyO, kSetObeyP,
                 kSetInitiativeO, kSetInitiativeP, kSetEndTimer})
    EXPECT_EQ(GetSetting(id), 1) << GetSettingInfo(id).name;
  for (int id : {kSetEndSDeath, kSetEndSDWarn, kSetEndBatMor, kSetEndDeath, kSetFearO, kSetFearP})
    EXPECT_EQ(GetSetting(id), 0) << GetSettingInfo(id).name;  // written 0, or never written
  EXPECT_EQ(GetSetting(kSetTimerVal), 999);
  // What reached the store, read afresh.
  plat::SettingsStore store(kSettingsApp, kSettingsKeyPath);
  ASSERT_TRUE(store.Open());
  // The value is held as four bytes, and the first one is enough to compare such small numbers.
  EXPECT_EQ((*store.GetBinary("StrengthP", 4))[0], 4);
  EXPECT_EQ((*store.GetBinary("PlayerSide", 4))[0], 0);
  EXPECT_EQ((*store.GetBinary("FearP", 4))[0], 0);
  // With a real side instead of -1, the side itself reaches the settings too.
  record.SetPlayerSide(1, true);
  EXPECT_EQ(GetSetting(kSetPlayerSide), 1);
}

// The percentage belongs to one side: all four counted aids on side 1 bring it down to 20 while
// side 0 stays at 100. Obey alone costs 25, giving 75, and fear costs nothing.
TEST_F(GameSettings, HandicapCountsSeeEnemyFullInfoObeyAndInitiativeButNotFear) {
  GameSettingsRecord record;
  record.aid.fill(0);
  for (int option : {kAidSeeEnemy, kAidFullInfo, kAidObey, kAidInitiative}) record.Aid(option, 1) = 1;
  EXPECT_EQ(record.HandicapPercent(1), 20);
  EXPECT_EQ(record.HandicapPercent(0), 100);
  record.aid.fill(0);
  record.Aid(kAidFear, 0) = 1;
  EXPECT_EQ(record.HandicapPercent(0), 100);
  record.Aid(kAidObey, 0) = 1;
  EXPECT_EQ(record.HandicapPercent(0), 75);
}

// Writing and reading are not mirror images. Writing puts the network flag into the block, but
// reading leaves the receiving record's own flag as it was.
TEST_F(GameSettings, TheTransferBlockCarriesTheOptionsButNotTheGridTurnOrNetworkFlag) {
  GameSettingsRecord record;
  record.playerSide = 1;
  record.networkGame = 1;
  record.difficulty = 2;
  record.strength = {3, 1};
  record.aid = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
  record.end = {1, 0, 1, 0, 0};
  record.spareOption = 1;
  record.timerValue = 3000;
  record.gameMode = 3;
  GameSettingsBlock block;
  // Values set beforehand show what writing leaves alone: turn and turn count survive, but the
  // phase is put back to 0.
  block.turn = 5;
  block.turnCount = 9;
  block.phase = 1;
  // The result equals the record's game mode.
  EXPECT_EQ(record.WriteTransferBlock(block), 3);
  EXPECT_EQ(block.playerSide, 1);
  EXPECT_EQ(block.networkGame, 1);
  EXPECT_EQ(block.difficulty, 2);
  EXPECT_EQ(block.strength, record.strength);
  EXPECT_EQ(block.aid, record.aid);
  EXPECT_EQ(block.end, record.end);
  EXPECT_EQ(block.spareOption, 1);
  EXPECT_EQ(block.timerValue, 3000);
  EXPECT_EQ(block.turn, 5);
  EXPECT_EQ(block.turnCount, 9);
  EXPECT_EQ(block.phase, 0);

  GameSettingsRecord other;
  other.networkGame = 0;
  // Set against the receiving record's 0, so that a flag copied by mistake would show.
  block.networkGame = 1;
  block.end[kEndBattleMorale] = 0;
  block.playerSide = 0;
  other.ReadTransferBlock(block);
  EXPECT_EQ(other.networkGame, 0);
  EXPECT_EQ(other.playerSide, 0);
  EXPECT_EQ(other.difficulty, 2);
  EXPECT_EQ(other.gameMode, 3);
  EXPECT_EQ(other.timerValue, 3000);
  // The last entry is 0 in the block but 1 after reading, so it is not taken from the block.
  EXPECT_EQ(other.end, (std::array<uint8_t, 5>{1, 0, 1, 0, 1}));
}

// The block as a script packs it with Python's struct, field by field.
constexpr const char* kBlockScript = R"(
import struct, sys
grid = bytes((c * 25 + r) % 3 for c in range(25) for r in range(25))
head = struct.pack('<b3xiiii10B5BBii', 1, 1, 2, 3, 4, *range(10), 1, 0, 1, 0, 1, 7, 18000, 3)
tail = struct.pack('<xhh2xi', 4, 12, 1)
sys.stdout.buffer.write(head + grid + tail)
)";

// Python packs 44 bytes of head, 625 of grid and 11 of tail, 680 in all, with the pad bytes
// spelled out. This ties the layout to fixed offsets instead of letting encoder and decoder merely
// agree with each other.
TEST_F(GameSettings, TheBlockHasTheOffsetsPythonPacks) {
  if (!plat::testing::HaveCommand("python3")) GTEST_SKIP() << "python3 not installed";
  const std::string script = temp_ / "block.py";
  std::ofstream(script) << kBlockScript;
  const auto out = plat::testing::RunCommand("python3 " + script);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), kSettingsBlockSize);
  const std::vector<uint8_t> bytes(out->begin(), out->end());
  GameSettingsBlock block;
  ControlGrid grid{};
  ASSERT_TRUE(DecodeSettingsBlock(bytes, block, grid));
  EXPECT_EQ(block.playerSide, 1);
  EXPECT_EQ(block.networkGame, 1);
  EXPECT_EQ(block.difficulty, 2);
  EXPECT_EQ(block.strength, (std::array<int32_t, 2>{3, 4}));
  EXPECT_EQ(block.aid, (std::array<uint8_t, 10>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(block.end, (std::array<uint8_t, 5>{1, 0, 1, 0, 1}));
  EXPECT_EQ(block.spareOption, 7);
  EXPECT_EQ(block.timerValue, 18000);
  EXPECT_EQ(block.gameMode, 3);
  // The grid is indexed as column * 25 + row, so column 1, row 2 is cell 27, and 27 % 3 is 0.
  EXPECT_EQ(grid[1 * 25 + 2], 0);
  EXPECT_EQ(grid[24 * 25 + 24], (24 * 25 + 24) % 3);
  EXPECT_EQ(block.turn, 4);
  EXPECT_EQ(block.turnCount, 12);
  EXPECT_EQ(block.phase, 1);
  // Encoding the decoded values must give the same bytes back, padding included, which struct
  // fills with zeros.
  const auto again = EncodeSettingsBlock(block, grid);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin()));
  // One byte short of the full 680 is refused.
  EXPECT_FALSE(DecodeSettingsBlock(std::span(bytes).first(679), block, grid));
}

// The starting block is valid and sits on two limits, with the turn equal to the turn count and
// each grid cell at 2. Each change then breaks one rule alone.
TEST_F(GameSettings, TheRangeCheckRefusesEachValueOutsideItsRange) {
  GameSettingsBlock good;
  good.playerSide = 0;
  good.gameMode = 2;
  good.turnCount = 4;
  good.turn = 4;
  ControlGrid grid;
  grid.fill(2);
  ASSERT_TRUE(SettingsBlockValuesValid(good, grid));
  using Change = void (*)(GameSettingsBlock&);
  // Some limits depend on others: turn 5 fails because the count is 4, whereas a count of 17 fails
  // by itself, as turn 4 lies within it.
  const Change changes[] = {
      [](GameSettingsBlock& b) { b.playerSide = -1; },  [](GameSettingsBlock& b) { b.playerSide = 2; },
      [](GameSettingsBlock& b) { b.difficulty = -1; },  [](GameSettingsBlock& b) { b.difficulty = 4; },
      [](GameSettingsBlock& b) { b.strength[1] = 5; },  [](GameSettingsBlock& b) { b.strength[0] = -1; },
      [](GameSettingsBlock& b) { b.aid[9] = 2; },       [](GameSettingsBlock& b) { b.end[4] = 255; },
      [](GameSettingsBlock& b) { b.timerValue = -1; },  [](GameSettingsBlock& b) { b.gameMode = 0; },
      [](GameSettingsBlock& b) { b.gameMode = 5; },     [](GameSettingsBlock& b) { b.turn = 5; },
      [](GameSettingsBlock& b) { b.turn = -1; },        [](GameSettingsBlock& b) { b.turnCount = 17; },
      [](GameSettingsBlock& b) { b.phase = 2; },
  };
  for (size_t k = 0; k < std::size(changes); ++k) {
    // A fresh copy each time keeps an earlier change from causing the refusal.
    GameSettingsBlock block = good;
    changes[k](block);
    EXPECT_FALSE(SettingsBlockValuesValid(block, grid)) << "change " << k;
  }
  // The last of the 625 cells, one above the accepted 2, shows that the check reaches the end of
  // the grid.
  grid[624] = 3;
  EXPECT_FALSE(SettingsBlockValuesValid(good, grid));
}

// Adds real program folders to the settings. The demo installation must exist and be the current
// folder before the folder table and data folders are set up.
class FilePaths : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(demo::WriteHf4Installation(temp_ / "demo"));
    ASSERT_TRUE(demo::SealHf4Media(temp_ / "demo"));
    ASSERT_TRUE(plat::SetCurrentFolder(temp_ / "demo/Program"));
    OpenSettingsKey();
    LoadSettings(false);
    InitFolderTable();
    ASSERT_EQ(SetUpDataFolders(), 0);
    // Stands in for a row picked in the lists, so no list has to be built.
    SetChosenListEntryForTest({"C:\\Chosen\\", "Entry.op"});
  }
  void TearDown() override {
    SetChosenListEntryForTest({});
    FreeFolders();
    // The current folder belongs to the whole process, so it is moved out of the demo tree before
    // the next test.
    plat::SetCurrentFolder(HFKS_BINARY_DIR);
    CloseSettingsKey();
    ShellTest::TearDown();
  }
  static std::string Folder(ProgramFolder which) { return GetFolderPath(GetProgramFolder(which)->index); }
};

// In a network game, mode 1 picks the battles folder or the player's own one, and the other modes
// use the saved games folder; the saved-game flag changes nothing. In a local game, mode 1 or a
// chosen save plays the chosen entry itself. Otherwise the game goes to the saved games folder
// under its file name and the chosen entry becomes the definition.
TEST_F(FilePaths, GameAndDefinitionPathsFollowTheKindOfGameAndTheChosenList) {
  const std::string chosen = "C:\\Chosen\\Entry.op";
  const std::string battles = Folder(ProgramFolder::BattleData) + "Name";
  const std::string own = Folder(ProgramFolder::SavedBattles) + "Name";
  const std::string save = Folder(ProgramFolder::SavedGames) + "Name";
  struct Case {
    int network, mode, userBattle, savedGame;
    std::string game, definition;
  };
  const Case cases[] = {
      {1, 1, 0, 0, battles, ""}, {1, 1, 1, 0, own, ""},       {1, 1, 0, 1, battles, ""},
      {1, 2, 0, 0, save, ""},    {1, 3, 1, 1, save, ""},       // a client: the host sends the definition
      {0, 1, 0, 0, chosen, ""},  {0, 1, 1, 0, chosen, ""},     {0, 2, 0, 1, chosen, ""},
      {0, 2, 0, 0, save, chosen}, {0, 3, 1, 0, save, chosen},
  };
  for (const Case& c : cases) {
    GameSettingsRecord record;
    record.networkGame = c.network;
    record.gameMode = c.mode;
    record.userBattleChosen = static_cast<uint8_t>(c.userBattle);
    record.savedGameChosen = static_cast<uint8_t>(c.savedGame);
    // Differs from the chosen entry's name, so each path shows which of the two it was built from.
    record.fileName = "Name";
    record.BuildFilePaths();
    EXPECT_EQ(record.gamePath, c.game) << c.network << c.mode << c.userBattle << c.savedGame;
    EXPECT_EQ(record.definitionPath, c.definition) << c.network << c.mode << c.userBattle << c.savedGame;
  }
  // A find result of 0 means that the battles path begins with the current folder, so it is a full
  // path inside the demo installation.
  ASSERT_EQ(battles.find(plat::CurrentFolder()), 0u);
}

}  // namespace
}  // namespace hf4
