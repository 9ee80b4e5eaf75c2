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

// Score categories (ZoneCell::scores).
enum ZoneCategory : int {
  kZoneGeneral = 0,     // classes 0, 1, 3, 4 and any other
  kZoneClass6 = 1,
  kZoneClass5 = 2,
  kZoneClass7And20 = 3,
  kZoneClasses11To13 = 4,
  kZoneTerrain = 5,     // set by the initial scoring, never chosen by
  kZoneClasses8To10 = 6,
  kZoneClasses14To16 = 7,
  kZoneClass2 = 8,
  kZoneClass17 = 9,
  kZoneClass18 = 10,
  kZoneClass19 = 11,
};
// The category a team class chooses cells by.
int ZoneCategoryOfClass(int teamClass);

// Bits of ZoneCell::flags: an objective was placed (bit 0), the cell's
// terrain bonus count (bits 1-3).
inline constexpr int32_t kZoneObjectivePlaced = 1;
inline int ZoneBonusCount(const ZoneCell& cell) { return (cell.flags >> 1) & 7; }

// What the initial scoring drew for a side: the stance 0..2 (2 deploys
// forward, 0 holds back), the terrain bonus switch, the aggression level
// 0..5 (kept for the battle: it widens the spread of later objective
// choices) and the bonus allowance PlaceTeamsAndObjectives draws.
struct ZoneSideState {
  int8_t stance = 0;
  int8_t bonusSwitch = 1;
  int8_t aggression = 0;
  int8_t bonusAllowance = 0;
};
extern std::array<ZoneSideState, 2> ZoneSides;

// The three draws of a side whose base posture is c (read as an unsigned
// byte) under the commander's operation flag.
ZoneSideState DrawZoneSide(int c, int operationFlag);
// The score spread and the three zone weights (left flank, right flank,
// centre) of one initial scoring.
struct ZoneSpread {
  int spread = 4;
  std::array<int, 3> weights{};
};
ZoneSpread DrawZoneSpread();

// One row of the initial scoring's schedule of small adjustments: what a
// held cell meeting `condition` gets added per score category. The table is
// docs/zone-scoring.md.
struct ZoneScoreRow {
  const char* condition;
  std::array<int16_t, kZoneScoreCategories> amounts;
};
const std::vector<ZoneScoreRow>& ZoneScoreSchedule();

void BuildZoneCells();
void FreeZoneCells();
void InitialZoneScoring();
int ZoneHolderOfCell(int index);
int ZoneEnemyDistanceOfCell(int index);
int ZoneVisibilityScore(int index, int ownWeight, int neutralWeight, int enemyWeight);
int CountVisibleCellsOfHolder(const GridPos& position, int holder);
void ChooseObjectiveCell(TeamControl* teamControl, int criterion, int side, GridPos& out, int useCommander,
                         int spreadBias);
int CommanderCellBonus(int dir, int e, int role, const GridPos& centre, const GridPos& cell, bool near);
int SubPositionByClass(const GridPos& cell, int criterion);
int SubPositionByDirection(const GridPos& cell, int side, int criterion, int classGroup, int dir, int role,
                           const GridPos& centre);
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
