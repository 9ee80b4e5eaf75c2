// Terrain queries, crossing values and tile ratings.
#pragma once

#include <cstdint>

namespace hf4 {

struct Team;

int32_t TileCoverFrom(int category, int fromTile, int toTile, int fromSubCell, int toSubCell);
// TileCoverFrom for several team categories over one line, traced once.
void TileCoversFrom(const int* categories, int count, int fromTile, int toTile, int fromSubCell, int toSubCell,
                    int32_t* costs);
int32_t VehicleCrossingCost(int category, int fromTile, int toTile, int fromSubCell, int toSubCell);
int32_t VehicleTileCost(int tile, int mode, int length, int fromTile, int fromSubCell, int toTile, int toSubCell);
bool TileSideOpen(int direction, int halfStep, int tile, int subCell, int mode);
bool DiagonalCornerOpen(int direction, int tile, int subCell);
int TileCoverRating(int category, int tile, int direction);
int TileProtectionRating(int category, int tile, int direction);
int32_t TileFeatureValue(int tile);
bool TileIsBuilding(int tile);
int FireEffectRating(const Team* firerTeam, int firerCategory, int firerTile, const Team* targetTeam,
                     int targetCategory, int targetTile);
// While held (holds nest), the caller promises that no man, weapon or round
// changes: FireEffectRating then keeps a firing team's rating against ground
// (no target team) by range and target kind, for the last team asked, so a
// pass over every grid cell asks the team's men once per range.
void HoldFireEstimates(bool hold);

}  // namespace hf4
