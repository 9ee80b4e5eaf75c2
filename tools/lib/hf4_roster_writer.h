// Writers of the wargame's roster data: the nation name lists, the battle
// data files (".btd") of the demo maps, and the stored force blocks of a
// small demo battle, each written byte by byte from its layout.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// One victory location of a battle data file.
struct BattleLocationSpec {
  int column = 0, row = 0;  // in 3 x 3-tile blocks
  int points = 0;           // 200, 100, 50; 0 no location
  std::string name;
  int link = 254;
};

struct BattleFileSpec {
  int32_t battleValue = 0;
  int mapIndex = 0;
  std::vector<BattleLocationSpec> locations;  // at most 10
  std::string mapName;                        // at most 9 characters
  std::array<std::string, 2> briefing;
};

// The 8526 bytes of a battle data file.
std::vector<uint8_t> BuildBattleFile(const BattleFileSpec& spec);

// A name list: the count, then one name a line (CR LF line ends).
std::string BuildNameList(const std::vector<std::string>& names);

// A force block as the roster screens would have left it.
struct ForceSoldierSpec {
  std::string name;
  int soldierType = 0, post = 0, rank = 0;
  int32_t experience = 200, baseMorale = 250, leadership = 200, physical = 300, attrI = 250;
};
struct ForceTeamSpec {
  std::string name;
  int teamType = 0;
  std::vector<int> members;  // soldier entries, slot by slot
  int vehicle = -1;          // vehicle entry
};
struct ForceVehicleSpec {
  std::string name;
  int vehicleType = 0;
};
struct ForceBlockSpec {
  int side = 0;
  std::vector<ForceSoldierSpec> soldiers;
  std::vector<ForceVehicleSpec> vehicles;
  std::vector<ForceTeamSpec> teams;
};

// The 24792 stored bytes of a force block.
std::vector<uint8_t> BuildForceBlock(const ForceBlockSpec& spec);

// The demo battle on "Hamlet": a rifle squad and a tank against a rifle
// squad and an anti-tank gun (teams of the demo team tables).
ForceBlockSpec DemoForce(int side);
// The force a map's visibility file is computed with: before any other team
// a light team (a rifle squad) and a heavy one (a tank crew of kind 33).
ForceBlockSpec VisibilityTestForce(int side);
BattleFileSpec DemoBattleFile(const std::string& mapName, int mapIndex, int blockColumns,
                              int blockRows);

// The battle data file of a further operation map (6 to 9): a village and
// roads to its neighbours.
BattleFileSpec DemoHinterlandBattleFile(const std::string& mapName, int mapIndex);

// Writes the name lists ("<nation>Names.txt") into the base data folder.
bool WriteHf4NameLists(const std::string& baseFolder);
// Writes "<map>.btd" beside each demo operation map in the maps folder.
bool WriteHf4BattleFiles(const std::string& mapsFolder);

}  // namespace demo
