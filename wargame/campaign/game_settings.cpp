/*
 * Holds the one record of the current game's setup and moves its values between the stored
 * options, a fixed-size byte block and the paths of the files to open. Options enter through
 * ReadOptions, both at construction and on reload, and go back through SetPlayerSide with
 * writeBack. For travel, WriteTransferBlock fills a block and EncodeSettingsBlock lays it out. On
 * the way in, DecodeSettingsBlock checks length alone; ranges are left to
 * SettingsBlockValuesValid, and ReadTransferBlock copies values as they come.
 */
#include "wargame/campaign/game_settings.h"

#include <algorithm>
#include <memory>

#include "platform/core/bytes.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"

namespace hf4 {

namespace {

std::unique_ptr<GameSettingsRecord> g_record;

// The options of each aid byte pair: index 0 from the "O" key, 1 from "P".
struct AidKeys {
  int option, keyO, keyP;
};
constexpr AidKeys kAidKeys[] = {
    {kAidSeeEnemy, kSetSeeEnemyO, kSetSeeEnemyP}, {kAidFullInfo, kSetFullInfoO, kSetFullInfoP},
    {kAidObey, kSetObeyO, kSetObeyP},             {kAidFear, kSetFearO, kSetFearP},
    {kAidInitiative, kSetInitiativeO, kSetInitiativeP},
};
// Indexed by EndOption value, so the order must follow that enum; the record's end bytes use the
// same positions.
constexpr int kEndKeys[5] = {kSetEndDeath, kSetEndTimer, kSetEndSDeath, kSetEndSDWarn, kSetEndBatMor};

// Compares with zero before narrowing: a stored 256 cast straight to a byte would read as 0.
uint8_t Flag(int id) { return GetSetting(id) != 0 ? 1 : 0; }

const std::string& ProgramFolderPath(ProgramFolder which) {
  // Static, so the returned reference stays valid after the call when the folder lookup gives
  // null.
  static const std::string none;
  const FolderId* folder = GetProgramFolder(which);
  return folder ? GetFolderPath(folder->index) : none;
}

// The 28 bytes from the strengths to the timer value, as the block holds them.
template <typename From, typename To>
void CopyOptions(const From& from, To& to) {
  to.strength = from.strength;
  to.aid = from.aid;
  to.end = from.end;
  to.spareOption = from.spareOption;
  to.timerValue = from.timerValue;
}

// Side, end options, timer, difficulty, strengths and aid options from the
// options (any non-zero flag becomes 1).
void ReadOptions(GameSettingsRecord& r) {
  // No write-back here: it would store the record's old strengths, aids and timer over options not
  // yet read.
  r.SetPlayerSide(GetSetting(kSetPlayerSide), false);
  for (int k = 0; k < 5; ++k) r.end[size_t(k)] = Flag(kEndKeys[k]);
  r.timerValue = GetSetting(kSetTimerVal);
  r.difficulty = GetSetting(kSetDiffLevel);
  r.strength = {GetSetting(kSetStrengthO), GetSetting(kSetStrengthP)};
  for (const AidKeys& k : kAidKeys) {
    r.Aid(k.option, 0) = Flag(k.keyO);
    r.Aid(k.option, 1) = Flag(k.keyP);
  }
}

}  // namespace

// Zero padding keeps the wider fields aligned: the grid fills bytes 44 to 668, one zero puts turn
// at 670, and two more after turnCount put phase at 676. DecodeSettingsBlock must skip the same
// gaps in the same order.
std::array<uint8_t, kSettingsBlockSize> EncodeSettingsBlock(const GameSettingsBlock& b, const ControlGrid& grid) {
  plat::ByteWriter w;
  w.i8(b.playerSide);
  w.Zeros(3);
  w.i32(b.networkGame);
  w.i32(b.difficulty);
  for (int32_t s : b.strength) w.i32(s);
  w.Bytes(b.aid.data(), b.aid.size());
  w.Bytes(b.end.data(), b.end.size());
  w.u8(b.spareOption);
  w.i32(b.timerValue);
  w.i32(b.gameMode);
  w.Bytes(grid.data(), grid.size());
  w.Zeros(1);
  w.i16(b.turn);
  w.i16(b.turnCount);
  w.Zeros(2);
  w.i32(b.phase);
  std::array<uint8_t, kSettingsBlockSize> out{};
  // Copies as many bytes as were written, so the fields above must never add up to more than the
  // array holds.
  std::copy(w.bytes().begin(), w.bytes().end(), out.begin());
  return out;
}

bool DecodeSettingsBlock(std::span<const uint8_t> bytes, GameSettingsBlock& block, ControlGrid& grid) {
  plat::ByteReader r(bytes.first(std::min(bytes.size(), kSettingsBlockSize)));
  // Filled in place of the outputs because a short input is noticed only at the ok() test, after
  // all reads.
  GameSettingsBlock b;
  ControlGrid g{};
  b.playerSide = r.i8();
  r.Skip(3);
  b.networkGame = r.i32();
  b.difficulty = r.i32();
  for (int32_t& s : b.strength) s = r.i32();
  r.Bytes(b.aid.data(), b.aid.size());
  r.Bytes(b.end.data(), b.end.size());
  b.spareOption = r.u8();
  b.timerValue = r.i32();
  b.gameMode = r.i32();
  r.Bytes(g.data(), g.size());
  r.Skip(1);
  b.turn = r.i16();
  b.turnCount = r.i16();
  r.Skip(2);
  b.phase = r.i32();
  if (!r.ok()) return false;
  block = b;
  grid = g;
  return true;
}

// A default-constructed block does not pass: its side is -1 and its game mode 0.
bool SettingsBlockValuesValid(const GameSettingsBlock& b, const ControlGrid& grid) {
  auto in = [](int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
  if (!in(b.playerSide, 0, 1) || !in(b.difficulty, 0, 3)) return false;
  for (int32_t s : b.strength)
    if (!in(s, 0, 4)) return false;
  for (uint8_t v : b.aid)
    if (v > 1) return false;
  for (uint8_t v : b.end)
    if (v > 1) return false;
  if (b.timerValue < 0 || !in(b.gameMode, 1, 4)) return false;
  for (uint8_t cell : grid)
    if (cell > 2) return false;
  // The turn is limited by the block's own count: with a count of 5, turn 5 passes and 6 fails.
  return in(b.turnCount, 0, 16) && in(b.turn, 0, b.turnCount) && in(b.phase, 0, 1);
}

GameSettingsRecord::GameSettingsRecord() {
  networkGame = net_IsLobbyLaunched() ? 1 : 0;
  const char* name = GetSettingText(kSetPlayerName);
  // Assigning a null pointer to a std::string is undefined, so a missing name becomes empty text.
  playerName = name ? name : "";
  ReadOptions(*this);
}

void GameSettingsRecord::ReloadFromSettings() {
  if (!net_IsLobbyLaunched()) {
    const char* name = GetSettingText(kSetPlayerName);
    playerName = name ? name : "";
  }
  ReadOptions(*this);
}

void GameSettingsRecord::SetPlayerSide(int side, bool writeBack) {
  // A stored side that is neither side (a damaged settings file) is not taken.
  if (side == 0 || side == 1) playerSide = static_cast<int8_t>(side);
  if (!writeBack) return;
  ChangeSettingsTogether([&] {
    // Tests the argument, not the field, so a call with -1 stores the other options and leaves the
    // side option alone.
    if (side == 0 || side == 1) SetSetting(kSetPlayerSide, playerSide);
    SetSetting(kSetStrengthP, strength[1]);
    SetSetting(kSetStrengthO, strength[0]);
    for (const AidKeys& k : kAidKeys) {
      if (k.option == kAidFear) continue;  // read, never written back
      SetSetting(k.keyP, Aid(k.option, 1));
      SetSetting(k.keyO, Aid(k.option, 0));
    }
    // Starts at kEndTimer, which leaves out kEndDeath at index 0.
    for (int k = kEndTimer; k <= kEndBattleMorale; ++k) SetSetting(kEndKeys[k], end[size_t(k)]);
    SetSetting(kSetTimerVal, timerValue);
  });
}

void GameSettingsRecord::SetDifficulty(int level) {
  difficulty = level;
  if (level < 0 || level > 2) return;
  // Strengths are placed by the side held now, so set the side first; changing it later does not
  // swap them. With side 1 and level 0, strength becomes {0, 4}.
  const int player = playerSide == 1 ? 1 : 0;
  strength[size_t(player)] = 4 - 2 * level;
  strength[size_t(1 - player)] = 2 * level;
}

// With all four counted aids on, 100 - 40 - 10 - 25 - 5 leaves 20, the lowest result. An index
// other than 0 or 1 gives 100.
int GameSettingsRecord::HandicapPercent(int index) const {
  if (index < 0 || index > 1) return 100;
  int percent = 100;
  if (Aid(kAidSeeEnemy, index)) percent -= 40;
  if (Aid(kAidFullInfo, index)) percent -= 10;
  if (Aid(kAidObey, index)) percent -= 25;
  if (Aid(kAidInitiative, index)) percent -= 5;
  return percent;
}

void GameSettingsRecord::BuildFilePaths() {
  const ChosenListEntry chosen = GetChosenListEntry();
  // Plain joining: the folder path must bring its own trailing separator.
  const std::string chosenPath = chosen.folderPath + chosen.name;
  const std::string& saves = ProgramFolderPath(ProgramFolder::SavedGames);
  if (networkGame) {
    if (gameMode == 1) {
      gamePath = ProgramFolderPath(userBattleChosen ? ProgramFolder::SavedBattles : ProgramFolder::BattleData) +
                 fileName;
    } else {
      gamePath = saves + fileName;
      // Only the host gets a definition path; on a guest, as in the single-battle and saved-game
      // cases, the earlier value stays.
      if (net_IsHost()) definitionPath = chosenPath;
    }
  } else if (gameMode == 1 || savedGameChosen) {
    gamePath = chosenPath;
  } else {
    gamePath = saves + fileName;
    definitionPath = chosenPath;
  }
}

int GameSettingsRecord::WriteTransferBlock(GameSettingsBlock& block) const {
  block.playerSide = playerSide;
  block.networkGame = networkGame;
  block.difficulty = difficulty;
  CopyOptions(*this, block);
  block.gameMode = gameMode;
  block.phase = 0;
  return gameMode;
}

void GameSettingsRecord::ReadTransferBlock(const GameSettingsBlock& block) {
  difficulty = block.difficulty;
  CopyOptions(block, *this);
  gameMode = block.gameMode;
  playerSide = block.playerSide;
  // Must follow CopyOptions, which overwrites all five end bytes with the block's.
  end[kEndBattleMorale] = 1;
}

// Null before CreateGameSettingsRecord and after FreeGameSettingsRecord. The record stays owned
// here, and creating another destroys the previous one, so don't keep the pointer across either
// call.
GameSettingsRecord* GetGameSettingsRecord() { return g_record.get(); }
void CreateGameSettingsRecord() { g_record = std::make_unique<GameSettingsRecord>(); }
void FreeGameSettingsRecord() { g_record.reset(); }

}  // namespace hf4
