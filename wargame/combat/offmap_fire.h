// Off-map fire missions: barrages and air strikes.
#pragma once

#include <cstdint>

namespace hf4 {

struct WeaponInstance;

void COM_OrderBarrage(int side, int x, int y);
int COM_OrderAirStrike(int side, int x, int y);
void CallInAirStrike(int side);
void CallInBarrage(int side);
void AirStrikeRun(int side, int x, int y);
void StrikeHitTile(int tile, int subCell, int32_t due, WeaponInstance* weapon, int ammoKind, int step);

}  // namespace hf4
