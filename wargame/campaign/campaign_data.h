// The campaign's start-up data and the maps' battle data files: the map
// index "Index.mpi", the battle-group and force-pool databases after the
// unit databases, the resupply ammunition table, and the readers of a map's
// ".btd" (whole into the current battle, its locations, one side's text).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "wargame/battle_data/battle_files.h"

namespace hf4 {

struct Operation;

// Ammunition a group is filled to, in 128ths, by its resupply level 0..3.
extern const std::array<int32_t, 4> ResupplyAmmoTable;

// The largest unpacked table a campaign database may hold.
inline constexpr size_t kMaxCampaignTableBytes = 16u << 20;
inline constexpr size_t kMapIndexSize = 387;  // 43 names of 9 bytes
inline constexpr int kMsgCampaignFileMissing = 28465;

// The base data folder's path of a database.
std::string BaseDataPath(const char* name);
// A database file's bytes (GameFile::Open, no retries); false when it
// cannot be opened or is larger than any database.
bool ReadCampaignDatabase(const std::string& path, std::vector<uint8_t>& bytes);
// The packed table of a database at the reader, `packed` bytes unpacking
// into room for `count` records of `recordSize`: its records and how many
// of them the stream filled whole. False for a negative or oversized count
// or size, a stream past the end of the file, or one that does not unpack
// into its room.
bool UnpackCampaignTable(plat::ByteReader& r, int32_t count, int32_t packed, size_t recordSize,
                         std::vector<uint8_t>& records, size_t& wholeRecords);
// Reads a database of the base data folder and parses it; a missing or
// damaged one is reported (28465 and the path, which ends the program).
bool LoadCampaignDatabase(const char* name, bool (*parse)(std::span<const uint8_t> bytes));
// Reports a missing or damaged campaign database (28465 and the path); the
// error ends the program.
void ReportCampaignDatabase(const std::string& path);

// The names of "Index.mpi" into OperationMapNames, each ending within its
// nine bytes (a ninth character is cut); names past a short file are empty.
void ParseMapIndex(std::span<const uint8_t> bytes);
// Reads "Index.mpi" from the maps folder; a missing one, or one too short
// to hold the first name, is reported (28465 and the path) and gives -1.
int LoadMapIndex();

// Map `map`'s ".btd" read whole and checked; a missing, short or damaged
// file is warned about (28465 and the path) and gives false.
bool ReadBattleFile(int map, BattleData& data);

// Fills the current operation's battle from map `map`'s ".btd" (its own map
// byte wins) and the map's summary, with each location's run-time byte
// cleared; resets both sides' support, sets its timers from `flags` (the
// battle preparation's support flags, SetSupportTimers) and stores the
// defender. False, with nothing changed, when the file cannot be read.
bool LoadBattleBlock(Operation* operation, int map, int flags, int defender);
// The file's part of that: battle values, locations (run-time bytes
// cleared), texts, and both sides' support reset.
void FillBattleBlock(Operation& operation, const BattleData& read);
// The ten 32-byte location records of a map.
bool ReadMapLocations(std::span<uint8_t, 320> buffer, int map);
// One side's battle text of a map, terminated; empty on failure.
bool ReadMapSideText(std::span<char, 4096> buffer, int map, int side);

// One step of the start-up load: 1 success.
using CampaignLoadStep = int (*)();
// Tests replace the eight steps (terrain, weapons, soldiers, vehicles, team
// tables, map index, battle groups, force pools); an empty span restores them.
void SetCampaignLoadStepsForTest(std::span<const CampaignLoadStep> steps);
// Loads once per run: later calls return 1 without reading a file.
int LoadCampaignData();
void FreeCampaignData();

}  // namespace hf4
