// The demo data's force blocks and battle data files read by the program.
#include <gtest/gtest.h>

#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_map_writer.h"
#include "tools/lib/hf4_roster_writer.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/combat/terrain_queries.h"

namespace hf4::test {
namespace {

class DemoBattleTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    WeaponTypes = demo::DemoWeaponTypes();
    SoldierTypes = demo::DemoSoldierTypes();
    VehicleTypes = demo::DemoVehicleTypes();
    TeamTypes[0] = demo::DemoTeamTypes(0);
    TeamTypes[1] = demo::DemoTeamTypes(1);
  }
};

TEST_F(DemoBattleTest, BothForcesReadAndBuild) {
  std::array<ForceBlock, 2> forces;
  for (int side = 0; side < 2; ++side) {
    const std::vector<uint8_t> bytes = demo::BuildForceBlock(demo::DemoForce(side));
    ASSERT_EQ(bytes.size(), kForceBlockBytes);
    plat::ByteReader r(bytes);
    ASSERT_TRUE(ReadForceBlock(r, forces[side])) << side;
    EXPECT_EQ(ForceBytes(forces[side]), bytes) << side;  // the program writes what it read
    ASSERT_TRUE(ForceBlockValid(forces[side], side));
  }
  const int vehicles = forces[0].vehicleCount + forces[1].vehicleCount;
  const int soldiers = forces[0].soldierCount + forces[1].soldierCount;
  ASSERT_EQ(CreateWeaponPool(3 + 6 * (vehicles + 2) + 3 * soldiers), 1);
  for (int side = 0; side < 2; ++side) ASSERT_EQ(BuildSideRoster(side, &forces[side], 103, 1), 1);

  const Team& squad = T(0, 0);
  EXPECT_EQ(squad.menCount, 8);
  EXPECT_EQ(S(0, squad.leader).data.soldierType, 5);
  const Team& tank = T(0, 1);
  ASSERT_EQ(tank.forceData.teamType, 2) << tank.forceData.name.data();
  ASSERT_EQ(Sides[0].vehicleCount, 2);
  EXPECT_EQ(tank.forceData.vehicle, 0);
  EXPECT_EQ(V(0, 0).team, 1);
  EXPECT_EQ(V(0, 0).crewPost[0], 8);
  const Team& gun = T(1, 1);
  EXPECT_EQ(V(1, 0).team, 1);
  EXPECT_NE(gun.gunner, -1);  // the gun's crew serves it
  // Each side's aircraft follows its vehicles.
  EXPECT_EQ(V(0, 1).forceData.type, 2);
  EXPECT_EQ(V(1, 1).forceData.type, 5);
  for (int side = 0; side < 2; ++side)
    for (const Soldier& s : Sides[side].soldiers) EXPECT_NE(s.team, -1) << side << " " << s.index;
}

TEST(DemoBattleFileTest, TheDemoMapsFilesRead) {
  for (const demo::MapSpec& map : {demo::DemoSmallMap(), demo::DemoLargeMap()}) {
    const auto spec = demo::DemoBattleFile(map.name, 0, map.columns / 3, map.rows / 3);
    BattleData data;
    ASSERT_TRUE(ParseBattleFile(demo::BuildBattleFile(spec), data));
    EXPECT_EQ(data.mapName, map.name);
    EXPECT_EQ(data.locations[0].value, 200);
    EXPECT_EQ(data.locations[3].column, map.columns / 3 - 1);
    EXPECT_EQ(data.briefing[1], spec.briefing[1]);
  }
}

// On the demo maps woods, hedges, walls and rough ground cost each crossing
// mode its own (wheels pass no woods, hedges or walls).
TEST(DemoTerrainTest, TheCrossingModesAnswerDifferentlyOnTheDemoMaps) {
  ElementTypes = demo::DemoElementTypes();
  Map.elementCount = static_cast<int16_t>(ElementTypes.size());
  for (const demo::MapSpec& spec : {demo::DemoSmallMap(), demo::DemoLargeMap()}) {
    ParsedMap map;
    int error = 0;
    ASSERT_TRUE(ParseMapText(demo::BuildMapText(spec), Map.elementCount, map, error)) << spec.name;
    InstallMap(std::move(map));
    // Per kind of ground, a tile of it with an east neighbour, and the
    // answers of foot (1), guns by hand (14), wheels (8), tractors (9),
    // light wheels (10) and tracks (11).
    int found = 0;
    for (int ground : {demo::element::kWoods, demo::element::kHedge, demo::element::kStoneWall,
                       demo::element::kRough}) {
      for (int tile = 0; tile + 1 < Map.tileCount; ++tile) {
        if ((tile + 1) % Map.columns == 0) continue;
        int count = 0;
        for (int16_t e : MapTiles[static_cast<size_t>(tile)].subCellElement) count += e == ground;
        if (count < 4) continue;
        const int foot = TileCoverFrom(1, tile, tile + 1, 5, 5);
        const int wheels = TileCoverFrom(8, tile, tile + 1, 5, 5);
        const int tracks = TileCoverFrom(11, tile, tile + 1, 5, 5);
        const int tractors = TileCoverFrom(9, tile, tile + 1, 5, 5);
        EXPECT_NE(wheels, tracks) << spec.name << " ground " << ground << " tile " << tile;
        EXPECT_NE(foot == 0 ? -1 : tractors, foot) << spec.name << " ground " << ground << " tile " << tile;
        ++found;
        break;
      }
    }
    EXPECT_GE(found, 2) << spec.name;
    FreeMapArrays();
  }
  ElementTypes.clear();
}

}  // namespace
}  // namespace hf4::test
