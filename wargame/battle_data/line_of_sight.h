// Line of sight, cover and protection: eye heights, the straight line over
// the sub-cell grid, the sight walk with its blocking rules and obscuration,
// sight between teams, and the cover and protection of a map point.
//
// The ray and the previous point of the walk live in module storage: these
// are for the battle thread only.
#pragma once

#include <array>
#include <cstdint>

namespace hf4 {

struct Team;

inline constexpr int kTileListLength = 127;

void RayStepPoint(int tileA, int subA, int tileB, int subB, int step, int16_t& tile, int8_t& subCell);
void RayStepPointFine(int tileA, int subA, int fineXA, int fineYA, int tileB, int subB, int fineXB,
                      int fineYB, double distance, int16_t& tile, int8_t& subCell, int& fineX, int& fineY);
uint8_t InterpolateAlongLine(int tileA, int subA, int valueA, int tileB, int subB, int valueB,
                             int tileP, int subP);
// tileList, when given, receives 127 tile indices (-1 after the last).
uint8_t LineOfSight(int tileA, int subA, int stanceA, int sizeA, int inVehicleA, int tileB, int subB,
                    int stanceB, int sizeB, int inVehicleB, int32_t& obscuration, int16_t& firstTile,
                    int8_t& firstSub, int16_t& endTile, int8_t& endSub, int16_t* tileList);
int LineOfSightPointTest(int tile, int subCell, int eyeHeight, int32_t& obscuration, int endZone);
uint8_t TeamLineOfSight(const Team* team, const Team* targetTeam, int targetSoldier, int perSoldier,
                        int gunnerOnly, int targetTile, int targetSub, int16_t& firstTile,
                        int8_t& firstSub, int16_t& endTile, int8_t& endSub, int16_t* tileList,
                        int32_t& obscuration);
uint8_t PointCoverAndProtection(int tile, int subCell, int stance, int direction, int side,
                                int32_t& cover, int32_t& protection);
void NeighbourCoverAndProtection(int ownElement, int neighbourElement, int stance, int32_t& cover,
                                 int32_t& protection);
// PointCoverAndProtection toward each of the eight directions 0..7 (its
// return value in `near`), the point's own element read once.
struct PointCoverValues {
  std::array<int32_t, 8> cover{}, protection{};
  std::array<uint8_t, 8> near{};
};
void PointCoverFan(int tile, int subCell, int stance, int side, PointCoverValues& values);
int HeightAdvantageModifier(int eyeHeight, int tile, int stance, int subCell, int distance,
                            int16_t& slope);
int32_t CombineCoverProtection(int32_t a, int32_t b);
int VisibleElementAt(int tile, int subCell);
int TileSmokeLevel(int tile);
bool TileHasScreeningElement(int tile);

// Forgets the cached ray (a new map was loaded).
void ResetRayCache();

}  // namespace hf4
