#include "tools/lib/hf4_roster_writer.h"

#include <filesystem>
#include <span>

#include "platform/core/bytes.h"
#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_map_writer.h"

namespace demo {

namespace {

// The soldier data block (144 bytes) of a new, healthy soldier.
void SoldierData(plat::ByteWriter& w, const ForceSoldierSpec* s, int forceSlot) {
  w.FixedString(s ? s->name : "Unknown", 26);
  w.u8(s ? static_cast<uint8_t>(s->soldierType) : 0xFF);
  w.u8(static_cast<uint8_t>(forceSlot));
  w.u8(s ? static_cast<uint8_t>(s->rank) : 0xFF);
  w.Zeros(3);
  w.i32(s ? s->leadership : 0);
  w.i32(s ? s->physical : 0);
  w.i32(s ? s->attrI : 0);
  w.i32(s ? s->experience : 0);
  w.i32(s ? s->baseMorale : 0);
  w.i32(s ? s->post : 0);
  w.Zeros(28);               // career points, two bytes, the five awards, wounds
  w.i32(s ? 1 : 0);          // health
  w.Zeros(14 + 2 + 4);       // career tallies, penalty level, four bytes
  w.i32(0);                  // crew role
  w.Zeros(32);
}

}  // namespace

std::vector<uint8_t> BuildBattleFile(const BattleFileSpec& spec) {
  plat::ByteWriter w;
  w.i32(spec.battleValue);
  w.u8(static_cast<uint8_t>(spec.mapIndex));
  for (size_t k = 0; k < 10; ++k) {
    const BattleLocationSpec* l = k < spec.locations.size() ? &spec.locations[k] : nullptr;
    w.u8(l ? static_cast<uint8_t>(l->column) : 0);
    w.u8(l ? static_cast<uint8_t>(l->row) : 0);
    w.Zeros(2);
    w.i32(l ? l->points : 0);
    w.FixedString(l ? l->name : "", 20);
    w.u8(0);
    w.u8(l ? static_cast<uint8_t>(l->link) : 0);
    w.Zeros(2);
  }
  // A base name of up to 9 characters; one of 9 fills the field without a NUL.
  const std::string name = spec.mapName.substr(0, 9);
  w.Bytes(name.data(), name.size());
  w.Zeros(9 - name.size());
  for (const std::string& text : spec.briefing) w.FixedString(text, 4096);
  return w.Take();
}

std::string BuildNameList(const std::vector<std::string>& names) {
  std::string text = std::to_string(names.size()) + "\r\n";
  for (const std::string& n : names) text += n + "\r\n";
  return text;
}

std::vector<uint8_t> BuildForceBlock(const ForceBlockSpec& spec) {
  plat::ByteWriter w;
  // Which slot each soldier fills, from the teams.
  std::vector<int> slotOf(150, 0xFF);
  for (const ForceTeamSpec& t : spec.teams)
    for (size_t j = 0; j < t.members.size() && j < 10; ++j)
      if (t.members[j] >= 0 && t.members[j] < 150) slotOf[t.members[j]] = static_cast<int>(j);
  for (int i = 0; i < 150; ++i) {
    w.i16(static_cast<int16_t>(i));
    w.u8(static_cast<uint8_t>(spec.side));
    w.u8(0);
    const ForceSoldierSpec* s = i < static_cast<int>(spec.soldiers.size()) ? &spec.soldiers[i] : nullptr;
    SoldierData(w, s, s ? slotOf[i] : 0xFF);
  }
  w.i16(static_cast<int16_t>(spec.soldiers.size()));
  w.Zeros(2);
  for (int i = 0; i < 15; ++i) {
    const ForceVehicleSpec* v = i < static_cast<int>(spec.vehicles.size()) ? &spec.vehicles[i] : nullptr;
    w.u8(static_cast<uint8_t>(i));
    w.u8(static_cast<uint8_t>(spec.side));
    w.Zeros(2);
    w.FixedString(v ? v->name : "Unknown", 30);
    w.u8(v ? static_cast<uint8_t>(v->vehicleType) : 0xFF);
    w.Zeros(8 + 41);  // weapon-lost flags, the two state flags, the rest
  }
  w.u8(static_cast<uint8_t>(spec.vehicles.size()));
  w.Zeros(3);
  for (int i = 0; i < 15; ++i) {
    const ForceTeamSpec* t = i < static_cast<int>(spec.teams.size()) ? &spec.teams[i] : nullptr;
    w.i16(static_cast<int16_t>(i));
    w.u8(static_cast<uint8_t>(spec.side));
    w.u8(0);
    w.FixedString(t ? t->name : "Unknown", 26);
    w.i16(static_cast<int16_t>(t ? t->teamType : -1));
    for (size_t j = 0; j < 10; ++j)
      w.i16(static_cast<int16_t>(t && j < t->members.size() ? t->members[j] : -1));
    w.u8(static_cast<uint8_t>(t ? t->vehicle : -1));
    w.Zeros(3 + 4 + 4 + 2 + 2 + 4 + 1 + 11);  // means, value, left-map flag, the rest
    w.u8(t ? 1 : 0);                          // new-team flag
    w.Zeros(3);
  }
  w.i16(static_cast<int16_t>(spec.teams.size()));
  w.Zeros(2);
  return w.Take();
}

ForceBlockSpec DemoForce(int side) {
  // Team tables of both sides: 0 rifle squad (eight men: leader, riflemen,
  // a machine gunner, an anti-tank soldier), 1 anti-tank gun, 2 tank.
  ForceBlockSpec f;
  f.side = side;
  const char* a = side == 0 ? "Pvt. " : "Gfr. ";
  const int squad[8] = {5, 0, 0, 1, 0, 0, 2, 0};
  const int squadPost[8] = {1, 0, 0, 2, 3, 0, 0, 0};
  for (int i = 0; i < 8; ++i)
    f.soldiers.push_back({std::string(a) + std::to_string(i + 1), squad[i], squadPost[i], i == 0 ? 3 : 0});
  f.teams.push_back({side == 0 ? "1st Squad" : "1. Gruppe", 0, {0, 1, 2, 3, 4, 5, 6, 7}, -1});
  if (side == 0) {
    const int crew[5] = {5, 3, 3, 3, 3};
    for (int i = 0; i < 5; ++i) f.soldiers.push_back({"Cpl. " + std::to_string(i + 1), crew[i], i, 1});
    f.vehicles.push_back({"Medium tank A", 0});
    f.teams.push_back({"Tank A", 2, {8, 9, 10, 11, 12}, 0});
  } else {
    const int crew[4] = {5, 3, 3, 3};
    for (int i = 0; i < 4; ++i) f.soldiers.push_back({"Ogfr. " + std::to_string(i + 1), crew[i], i + 1, 1});
    f.vehicles.push_back({"Anti-tank gun G", 4});
    f.teams.push_back({"Pak", 1, {8, 9, 10, 11}, 0});
  }
  return f;
}

ForceBlockSpec VisibilityTestForce(int side) {
  ForceBlockSpec f;
  f.side = side;
  // One scout is light enough: every test moves the whole team.
  f.soldiers.push_back({"Scout", 5, 1, 0});
  for (int i = 0; i < 5; ++i) f.soldiers.push_back({"Crew " + std::to_string(i + 1), i == 0 ? 5 : 3, i, 1});
  f.vehicles.push_back({"Test tank", side == 0 ? 0 : 3});
  f.teams.push_back({"Light", 0, {0}, -1});
  // The crew team's type is the last of the side's table.
  f.teams.push_back({"Heavy", side == 0 ? 8 : 9, {1, 2, 3, 4, 5}, 0});
  return f;
}

BattleFileSpec DemoBattleFile(const std::string& mapName, int mapIndex, int blockColumns,
                              int blockRows) {
  BattleFileSpec b;
  b.battleValue = 100;
  b.mapIndex = mapIndex;
  b.mapName = mapName;
  const int midRow = blockRows / 2;
  b.locations.push_back({blockColumns / 2, midRow, 200, "Crossroads", 254});
  b.locations.push_back({blockColumns / 4, midRow / 2, 100, "Farm", 254});
  // Exits link the two demo maps: the small map's east road leads to the
  // large map, whose west road leads back; the small map's west road is
  // side 0's way in and the large map's east exit side 1's.
  b.locations.push_back({0, midRow, 50, "West road", mapIndex == 1 ? 0 : 254});
  if (mapIndex == 1) {
    b.locations.push_back({blockColumns - 1, midRow, 50, "to The Reich", 254});
    // The valley's north road leads on to the orchard.
    b.locations.push_back({blockColumns / 2, 0, 50, "North road", 6});
  } else {
    b.locations.push_back({blockColumns - 1, midRow, 50, "East road", 1});
  }
  b.briefing[0] = "Advance from the west and take the crossroads before the enemy can dig in.";
  b.briefing[1] = "Hold the crossroads. Reinforcements are not expected.";
  return b;
}

BattleFileSpec DemoHinterlandBattleFile(const std::string& mapName, int mapIndex) {
  BattleFileSpec b;
  b.battleValue = 100;
  b.mapIndex = mapIndex;
  b.mapName = mapName;
  b.locations.push_back({2, 2, 200, "Village", 254});
  // The roads between the orchard (6), the mill (7), the ridge (8) and the
  // chapel (9), and from the orchard back to the valley (1), one edge each.
  struct Road {
    int column, row;
    const char* name;
  };
  static constexpr Road kRoads[] = {{0, 1, "West road"}, {3, 1, "East road"}, {1, 0, "North road"}, {1, 3, "South road"}};
  std::vector<int> links;
  switch (mapIndex) {
    case 6: links = {1, 7, 8, 9}; break;
    case 7: links = {6, 8}; break;
    case 8: links = {6, 7, 9}; break;
    default: links = {6, 8}; break;
  }
  for (size_t k = 0; k < links.size(); ++k)
    b.locations.push_back({kRoads[k].column, kRoads[k].row, 50, kRoads[k].name, links[k]});
  b.briefing[0] = "Clear the village and keep the roads open.";
  b.briefing[1] = "Hold the village and its roads.";
  return b;
}

bool WriteHf4NameLists(const std::string& baseFolder) {
  struct Nation {
    const char* code;
    std::vector<std::string> names;
  };
  const Nation nations[] = {
      {"US", {"Adams", "Baker", "Carter", "Dalton", "Ellis", "Foster", "Grant", "Hayes", "Irwin", "Jensen",
              "Keller", "Lawson", "Morgan", "Nolan", "Owens", "Porter", "Quinn", "Reed", "Sutton", "Tucker"}},
      {"RU", {"Antonov", "Belov", "Chernov", "Dolgov", "Egorov", "Frolov", "Gusev", "Ilyin"}},
      {"BR", {"Ashby", "Bramwell", "Cotton", "Dunmore", "Fairley", "Gosling", "Hartley", "Ingram"}},
      {"FR", {"Arnaud", "Besson", "Carre", "Delorme", "Fabre", "Gauthier", "Hebert", "Joubert"}},
      {"PO", {"Adamski", "Borowski", "Czajka", "Dudek", "Filipek", "Gorski", "Jasinski", "Kowal"}},
      {"GE", {"Albers", "Brandt", "Dietz", "Eckert", "Fuchs", "Gerber", "Hahn", "Jung", "Kessler", "Lange",
              "Maier", "Noll", "Ott", "Pohl", "Rausch", "Seidel", "Thiel", "Vogt", "Wendt", "Ziegler"}},
      {"IT", {"Amato", "Bruno", "Conti", "De Luca", "Ferri", "Gallo", "Lombardi", "Marino"}},
      {"JA", {"Abe", "Fujita", "Goto", "Hayashi", "Ishii", "Kato", "Mori", "Ueda"}},
  };
  std::error_code ec;
  std::filesystem::create_directories(baseFolder, ec);
  for (const Nation& n : nations) {
    const std::string text = BuildNameList(n.names);
    if (!WriteDemoFile(baseFolder + "/" + n.code + "Names.txt", std::as_bytes(std::span(text)))) return false;
  }
  return true;
}

bool WriteHf4BattleFiles(const std::string& mapsFolder) {
  std::error_code ec;
  std::filesystem::create_directories(mapsFolder, ec);
  for (const DemoOperationMap& m : DemoOperationMaps()) {
    const MapSpec& map = m.map;
    const std::vector<uint8_t> bytes =
        BuildBattleFile(m.index <= 1 ? DemoBattleFile(map.name, m.index, map.columns / 3, map.rows / 3)
                                     : DemoHinterlandBattleFile(map.name, m.index));
    if (!WriteDemoFile(mapsFolder + "/" + map.name + ".btd", std::as_bytes(std::span(bytes)))) return false;
  }
  return true;
}

}  // namespace demo
