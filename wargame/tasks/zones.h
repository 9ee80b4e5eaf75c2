// The planner's zone cells (which side holds each grid cell and how desirable
// it is per class) and the sector tally the side commander weighs sectors by.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "wargame/tasks/grid_pos.h"

namespace hf4 {

struct TeamControl;

inline constexpr int kZoneScoreCategories = 12;

struct ZoneCell {
  int8_t holder = -1;  // 0 or 1, 255 (-1) unheld
  int16_t enemyDistance = 0;
  int16_t enemyVisible = 0;
  int16_t neutralVisible = 0;
  int16_t ownVisible = 0;
  int16_t adjustTotal = 0;
  int32_t flags = 0;
  std::array<int16_t, kZoneScoreCategories> scores{};
};

// One per grid cell in cell index order; empty while none is built.
extern std::vector<ZoneCell> ZoneCells;

void BuildZoneCells();
void FreeZoneCells();
int ZoneHolderOfCell(int index);
int ZoneEnemyDistanceOfCell(int index);
int CountVisibleCellsOfHolder(const GridPos& position, int holder);
void ChooseObjectiveCell(TeamControl* teamControl, int criterion, int side, GridPos& out, int useCommander,
                         int spreadBias);
void AdjustZoneScores(int category, int side, const GridPos& centre, int radius, int amount, int includeCentre);
void UseZoneCell(ZoneCell& zoneCell, const GridPos& position);
void ClearCellBonuses(int side);
void PlaceTeamsAndObjectives();
bool PlaceTeamAtCell(TeamControl* teamControl, int side, const GridPos& cell);

// Lateral band l, depth band d, side x (2 = unheld where a query allows it).
struct SectorTally {
  uint8_t built = 0;
  int32_t heldCells[2]{};
  int32_t cells[3][3][2]{};
  int32_t unheldCells[3]{};
  int32_t exposure[3][3][2][5]{};
  int32_t unheldExposure[3][5]{};
  int32_t moveCost[3][3][2][5]{};
  int32_t unheldMoveCost[3][5]{};
  int32_t features[3][3][2]{};
  int32_t unheldFeatures[3]{};
  int32_t locations[3][3][2]{};
  int32_t unheldLocations[3]{};
  int32_t locationPoints[3][3][2]{};
  int32_t unheldLocationPoints[3]{};

  void Clear() { *this = SectorTally{}; }
  void Build(int side);
  int32_t Cells(int l, int d, int x) const;
  int32_t LateralCells(int l, int x) const;
  int32_t DepthCells(int d, int x) const;
  int32_t Exposure(int l, int d, int x, int k) const;
  int32_t LateralExposure(int l, int x, int k) const;
  int32_t DepthExposure(int d, int x, int k) const;
  int32_t MoveCost(int l, int d, int x, int k) const;
  int32_t LateralMoveCost(int l, int x, int k) const;
  int32_t DepthMoveCost(int d, int x, int k) const;
  int32_t Locations(int l, int d, int x) const;
  int32_t LateralLocations(int l, int x) const;
  int32_t LocationPoints(int l, int d, int x) const;
  int32_t LateralLocationPoints(int l, int x) const;
  int32_t DepthLocationPoints(int d, int x) const;
};
SectorTally& TheSectorTally();

}  // namespace hf4
