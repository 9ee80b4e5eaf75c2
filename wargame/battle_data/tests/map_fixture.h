// A small battle map built in memory for the tests: a palette of element
// types and a grid of tiles, installed as the battle map.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/battle_tick.h"

namespace hf4::test {

// Elements of the test palette.
enum : int {
  kOpen = 0,     // passable everywhere, blocks nothing
  kWall = 1,     // solid building sub-cell: raised, impassable, blocks fire
  kDoor = 2,     // raised and screening: a door
  kBlock = 3,    // impassable in every mode, blocks fire, not raised
  kForest = 4,   // tall element blocking a line in mid-line
  kFoxhole = 5,  // foxhole
  kRaised = 6,   // raised position, passable
  kScreen = 7,   // sight obstruction 100
  kThicket = 8,  // sight obstruction 100, rising above the eyes
  kLow = 9,      // a low obstacle (top 3) blocking a line in mid-line
  kPaletteSize = 100,
};

inline std::vector<ElementType> TestPalette() {
  std::vector<ElementType> p(kPaletteSize);
  for (auto& e : p) {
    e.stanceAllowed = {1, 1, 1};
    e.moveCost = {10, 10, 10, 10, 10};
  }
  p[kWall].losFlags = kLosRaised;
  p[kWall].stanceAllowed = {0, 0, 0};
  p[kWall].moveCost = {0, 0, 0, 0, 0};
  p[kWall].heightUnits = 1;
  p[kDoor].losFlags = kLosRaised | kLosScreensVehicles;
  p[kDoor].heightUnits = 1;
  p[kBlock].stanceAllowed = {0, 0, 0};
  p[kBlock].moveCost = {0, 0, 0, 0, 0};
  p[kForest].obstacleHeight = 20;
  p[kForest].losFlags = kLosBlocksMid;
  p[kFoxhole].losFlags = kLosFoxhole;
  p[kRaised].losFlags = kLosRaised;
  p[kScreen].sightObstruction = {100, 100, 100, 100};
  p[kThicket].sightObstruction = {100, 100, 100, 100};
  p[kThicket].obstacleHeight = 10;
  p[kLow].obstacleHeight = 3;
  p[kLow].losFlags = kLosBlocksMid;
  p[kLow].coverInPlace = 2;
  p[kLow].overheadProtection = 7;
  p[kLow].elementKind = 1;
  p[kLow].coverByStance = {40, 50, 60, 70};
  p[kLow].protectionByStance = {4, 5, 6, 7};
  return p;
}

// Installs a columns x rows map of open ground; `edit` may change tiles
// before they are derived.
template <typename Edit>
void InstallTestMap(int columns, int rows, Edit edit) {
  ElementTypes = TestPalette();
  Map.elementCount = static_cast<int16_t>(ElementTypes.size());
  ParsedMap map;
  map.columns = static_cast<int16_t>(columns);
  map.rows = static_cast<int16_t>(rows);
  map.tiles.assign(static_cast<size_t>(columns * rows), MapTile{});
  edit(map.tiles);
  InstallMap(std::move(map));
}

inline void InstallOpenMap(int columns, int rows) {
  InstallTestMap(columns, rows, [](std::vector<MapTile>&) {});
}

class MapTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeMapArrays();
    ElementTypes.clear();
    PreBattle = 0;
  }
};

}  // namespace hf4::test
