// Off-map fire missions: barrages and air strikes.
#pragma once

#include <cstdint>

namespace hf4 {

struct WeaponInstance;

// Aims the side's barrage at a map pixel point while it is ready and not
// yet aimed; a point off the map aims nothing.
void COM_OrderBarrage(int side, int x, int y);
// Aims the side's ready air strike at a map pixel point and chooses the
// approach direction (0..127); -1 when the strike is not ready, already
// aimed, or the point lies off the map.
int COM_OrderAirStrike(int side, int x, int y);
void CallInAirStrike(int side);
void CallInBarrage(int side);
void AirStrikeRun(int side, int x, int y);
// One strike weapon on one map point: wounds and vehicle hits go to the
// delayed-effect rings, due at `due`.
void StrikeHitTile(int tile, int subCell, int32_t due, WeaponInstance* weapon, int ammoKind, int step);

// The offset `length` pixels out along direction + quarter (128ths of a
// turn; cosine along the columns, sine along the rows), truncated.
void AirStrikeOffset(int direction, int quarter, int length, int& dx, int& dy);

}  // namespace hf4
