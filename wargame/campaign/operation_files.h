// The saved game: one file holding a whole single battle or operation while
// it is played (the working file in "Games\Save\"), rewritten after every
// battle and turn, continued by loading it and sent to a network peer. Its
// sections, in order: the settings block, the definition (header, turns,
// briefings, supports, placements, map states, start turn, resupply), the
// file name, the scores, the save version, the map marks, the location
// owners, the battle groups, the force pools, the weather, the 43 control
// grids, the battle's end bytes, the result, the campaign flag and, for
// operations, the turn manager's section.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/op_definition.h"

namespace hf4 {

struct Operation;

// The oldest save version (the current one is kSaveVersion), which held
// 12-byte placements (when its definition header says so) and one grid.
inline constexpr int32_t kSavedGameVersionOld = 19990323;
// Our text for a saved game that cannot be written or read (%s: its path).
inline constexpr int kMsgSavedGameUnopened = 28465;
// A whole game with every map marked and every group full is a few
// megabytes; a file far larger is not a saved game.
inline constexpr uint64_t kLargestSavedGame = 64u << 20;

// Writes the operation to `path` in one piece (the whole file to a
// temporary file beside it, renamed over the old one only once it was
// written). An operation (kind 2 or 3) first lets the turn manager end a
// phase with nothing left to fight and carries the manager's section.
// 1, or -1 (warned with the path; an older file at `path` stays as it was).
int SaveOperation(Operation* operation, std::string_view path);

// Reads the saved game at `path` into `operation`; with `withTurnSection`
// an operation's turn manager is rebuilt for it and takes the manager's
// section. Afterwards the battle's end bytes and result are reset and every
// map's location points are read from its battle data file (0 for a map
// whose file cannot be read, which is warned about). 1; -1 when the file
// cannot be read (warned), a section is short or damaged, or the save is of
// a version this program does not continue.
int LoadOperation(Operation* operation, std::string_view path, int withTurnSection);

// The settings block at the head of a saved game: 1; 0 for a file too short
// for it or a block out of range; -1 when the file cannot be opened. Nothing
// is shown.
int ReadSavedSettingsBlock(std::string_view path, GameSettingsBlock& block);

// The settings block and the definition part of a saved game, for the
// saves list: 1; 0 for a file too short for them, a definition header of
// a version outside 19990323..19990813, or a single battle's working file
// (game mode 1), which is deleted; -1 when the file cannot be opened.
// Nothing is shown.
int ReadSavedOpHeader(std::string_view path, GameSettingsBlock& block, OpDefinition& definition);

// The bytes of sections 1 to 9 parsed: 1, or 0 as ReadSavedOpHeader for a
// short file or an unknown definition version. `needed` (when given) takes
// how many bytes the sections need once that is known, so a caller reading
// a file's head can read more and try again.
int ParseSavedOpHeader(std::span<const uint8_t> bytes, GameSettingsBlock& block, OpDefinition& definition,
                       size_t* needed = nullptr);

}  // namespace hf4
