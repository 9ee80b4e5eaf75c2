// The record of the game being set up or played (side, kind of game,
// difficulty, strengths, aid and end options, chosen files, names) and the
// 680-byte settings block in which its game part travels: inside every
// operation, at the head of every saved game and to the network peer.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace hf4 {

inline constexpr size_t kSettingsBlockSize = 680;
inline constexpr int kGridCells = 625;  // 25 x 25 megatiles
using ControlGrid = std::array<uint8_t, kGridCells>;

// Index 0 and 1 of each per-side pair: 0 from the "O" option, 1 from "P".
enum AidOption : int { kAidSeeEnemy = 0, kAidFullInfo = 1, kAidObey = 2, kAidFear = 3, kAidInitiative = 4 };
enum EndOption : int { kEndDeath = 0, kEndTimer = 1, kEndSuddenDeath = 2, kEndSuddenDeathWarn = 3, kEndBattleMorale = 4 };

// The game values of the settings block. The block's 25 x 25 control grid
// belongs to the operation (its current battle's grid) and travels beside
// this record when the block is encoded or decoded.
struct GameSettingsBlock {
  int8_t playerSide = -1;
  int32_t networkGame = 0;
  int32_t difficulty = 3;
  std::array<int32_t, 2> strength{2, 2};
  std::array<uint8_t, 10> aid{};  // pairs: aid option x 2 + index
  std::array<uint8_t, 5> end{1, 0, 0, 0, 0};
  uint8_t spareOption = 0;
  int32_t timerValue = 0;
  int32_t gameMode = 0;
  int16_t turn = 0;
  int16_t turnCount = 0;
  int32_t phase = 0;

  uint8_t& Aid(int option, int index) { return aid[size_t(option * 2 + index)]; }
  uint8_t Aid(int option, int index) const { return aid[size_t(option * 2 + index)]; }
};

// The 680 bytes of a block and its grid.
std::array<uint8_t, kSettingsBlockSize> EncodeSettingsBlock(const GameSettingsBlock& block,
                                                            const ControlGrid& grid);
// False when fewer than 680 bytes are given (the outputs are then untouched).
bool DecodeSettingsBlock(std::span<const uint8_t> bytes, GameSettingsBlock& block, ControlGrid& grid);
// Whether every value of a block from a file or a peer is in its range: side
// 0..1, difficulty 0..3, strengths 0..4, aid and end
// bytes 0..1, timer 0 or more, game mode 1..4, grid cells 0..2, turn count
// 0..16, turn 0..turn count, phase 0..1.
bool SettingsBlockValuesValid(const GameSettingsBlock& block, const ControlGrid& grid);

struct GameSettingsRecord {
  // Reads the options (see ReloadFromSettings) and the lobby question.
  GameSettingsRecord();

  // The options again, before a game starts or when a saved game is chosen;
  // names (when lobby-launched), paths, flags and game mode stay.
  void ReloadFromSettings();
  // Side 0 or 1 becomes the player side (-1 keeps it). With `writeBack` the
  // options are stored (every aid, strength and end option but "EndDeath",
  // "FearP" and "FearO"; "PlayerSide" only when a side is given).
  void SetPlayerSide(int side, bool writeBack);
  // Levels 0-2 also give the player's side strength 4, 2 or 0 and the
  // other side 0, 2 or 4; level 3 keeps the strengths.
  void SetDifficulty(int level);
  // 100 less 40 for see-enemy, 10 full info, 25 obey, 5 initiative of that
  // index; fear does not count.
  int HandicapPercent(int index) const;
  // Game path and definition path from the folders, the file name and the
  // game set-up's chosen list entry.
  void BuildFilePaths();
  // Copies side, network flag, difficulty, the option bytes and game mode
  // into a block, zeroes its phase and returns the game mode. Turn, turn
  // count and the grid stay as they are.
  int WriteTransferBlock(GameSettingsBlock& block) const;
  // Takes difficulty, the option bytes, game mode and side from a block
  // (never its network flag); battles then end on force morale.
  void ReadTransferBlock(const GameSettingsBlock& block);

  int8_t playerSide = 0;
  int32_t networkGame = 0;
  int32_t gameMode = 0;  // 1 single battle, 2 or 3 operation, 4 boot camp
  int32_t difficulty = 0;
  std::array<int32_t, 2> strength{};
  std::array<uint8_t, 10> aid{};
  std::array<uint8_t, 5> end{};
  uint8_t spareOption = 0;
  int32_t timerValue = 0;
  uint8_t pathSearchPause = 0;
  std::array<uint8_t, 8> spare{};
  uint8_t savedGameChosen = 0;
  std::array<uint8_t, 2> spareFlags{};
  uint8_t userBattleChosen = 0;
  std::string fileName;        // of the chosen list entry
  std::string gamePath;        // single-battle definition, saved game or working file
  std::string definitionPath;  // definition a new operation is built from
  std::string playerName;
  std::string opponentName;
  uint8_t zoomedOut = 0;
  uint8_t battleStarted = 1;

  // Kept for the run only (never in the block): written by the battle's own
  // rules at set-up and while it runs.
  std::array<uint8_t, 2> computerControl{};  // side 0 first
  std::array<uint8_t, 2> facingOption{};     // orders also set the wanted facing
  std::array<uint8_t, 2> moraleWarning{};
  int32_t moraleReference = 0;
  uint8_t showAllMarkers = 0;

  uint8_t& Aid(int option, int index) { return aid[size_t(option * 2 + index)]; }
  uint8_t Aid(int option, int index) const { return aid[size_t(option * 2 + index)]; }
};

GameSettingsRecord* GetGameSettingsRecord();
// Built by the settings loader right after the options are read; kept for
// the run.
void CreateGameSettingsRecord();
void FreeGameSettingsRecord();

// The game set-up screen's chosen list entry as the paths need it: its
// folder's path and its name.
struct ChosenListEntry {
  std::string folderPath;
  std::string name;
};
ChosenListEntry GetChosenListEntry();
// Tests choose an entry in place of the game set-up screen.
void SetChosenListEntryForTest(ChosenListEntry entry);

}  // namespace hf4
