// What a scenario designer defines for a single battle or an operation:
// maps, turns, battle groups and where they start, briefings, support and
// resupply levels; and its file, which the file lists, the scenario editor
// and new games read.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/bytes.h"

namespace hf4 {

inline constexpr int kOperationMaps = 43;
inline constexpr int32_t kOpFileVersion = 19990813;
inline constexpr int32_t kOpFileVersionOld = 19990323;  // 12-byte placements
inline constexpr size_t kOpFileHeaderSize = 320;
inline constexpr size_t kOpNameSize = 260;
inline constexpr size_t kOpDescriptionSize = 52;
inline constexpr size_t kOpBriefingSize = 4096;
// Message ids of the definition files.
inline constexpr int kMsgOpFileUnopened = 28465;

// Where and when one battle group enters the operation.
struct OpPlacement {
  int32_t definition = 0;  // row of the battle-group definitions
  int8_t map = 0;          // operation map 0..42
  int32_t arrivalTurn = 0;
  int8_t laterMap = -1;    // where a group not arriving this turn waits; -1 none
  bool operator==(const OpPlacement&) const = default;
};

struct OpDefinition {
  std::string name;         // at most 259 characters
  std::string description;  // at most 51
  int32_t kind = 1;         // 1 single battle, 2 or 3 operation
  int32_t version = kOpFileVersion;
  int8_t turnCount = 1;
  int32_t option = 0;  // how turns get weather and capacities: 0 tables, 1 random, 2 none
  int8_t mapCount = 0;
  std::array<std::string, 2> briefing;  // at most 4095 characters each
  std::array<int32_t, 2> supportLevel{};
  std::array<std::vector<OpPlacement>, 2> placements;
  std::array<int8_t, kOperationMaps> mapState{};       // -1 absent, 0/1 held by, 2 both present
  std::array<int8_t, kOperationMaps> mapStartOwner{};  // -1, 0 or 1
  int32_t startTurn = 0;
  std::array<int32_t, 2> resupplyLevel{};

  OpDefinition() { SetDefaults(*this); }
  static void SetDefaults(OpDefinition& definition);
  static void FreePlacements(OpDefinition& definition);
  bool operator==(const OpDefinition&) const = default;
};

// The bytes of a definition file parsed into `definition`, which keeps the
// map entries the file does not list. 1, or 0 (definition untouched) for a
// short header, a version outside 19990323..19990813, a short file, a
// placement count the file cannot hold or a map index above 42.
int ParseOpDefinition(std::span<const uint8_t> bytes, OpDefinition& definition);
// The file's bytes as WriteOpDefinition stores them (version 19990813).
std::vector<uint8_t> EncodeOpDefinition(const OpDefinition& definition);

// 1, 0 as ParseOpDefinition, or -1 (warned with the path) when the file
// cannot be opened.
int ReadOpDefinition(std::string_view path, OpDefinition& definition);
// Checks every value; a later map outside -1..42 is set to -1.
bool ValidateOpDefinition(OpDefinition& definition);
// Sets the version to 19990813 and saves; 1, or -1 (warned) when the file
// cannot be written.
int WriteOpDefinition(std::string_view path, OpDefinition& definition);
// Reads only the 320-byte header; 1 when its version is one this program
// reads, else -1 (also when the file cannot be opened).
int CheckOpFileHeader(std::string_view path, OpDefinition& definition);

// The pieces the definition file shares with the saved game. A text field
// ends at its first NUL and always inside its field; the header is name,
// description, kind and version (written as 19990813); a placement is 12
// bytes in version 19990323 (its later map then -1), else 16.
std::string ReadOpText(plat::ByteReader& r, size_t fieldSize);
void ReadOpHeader(plat::ByteReader& r, OpDefinition& definition);
void WriteOpHeader(plat::ByteWriter& w, const OpDefinition& definition);
OpPlacement ReadOpPlacement(plat::ByteReader& r, int32_t version);
void WriteOpPlacement(plat::ByteWriter& w, const OpPlacement& placement);

// The first map whose state is not -1; 43 when there is none.
int FirstDefinitionMap(const OpDefinition& definition);
// The two sides' battle-group points compared: 7 even, above 9 side 0 the
// stronger (up to 19), below 7 side 1 (down to 0).
int ForceBalanceCode(const OpDefinition& definition);

}  // namespace hf4
