// Damage, wounds and explosions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// A blast that waits for its time (the secondary blasts of burning ground
// and of what a burst sets off): 16 bytes a record, 150 records.
struct DelayedBlast {
  uint8_t weaponType = 255;  // 255 free
  int16_t range = 0;
  uint8_t kind = 0;
  int16_t tile = -1;
  uint8_t subCell = 0;
  uint8_t direction = 0;
  int32_t due = 0;
};
inline constexpr int kDelayedBlasts = 150;
extern std::array<DelayedBlast, kDelayedBlasts> DelayedBlasts;
// The records in use: the highest used index + 1.
extern int16_t DelayedBlastCount;

// What one explosion did, for whoever shows or records it (the battle
// harness's event list, the checks).
struct ExplosionNote {
  int kind = 0;
  int tile = -1;
  int subCell = 0;
  int mode = 0;
  int hits = 0;
};
// Told after every explosion that took place; empty in the program.
std::function<void(const ExplosionNote&)>& ExplosionListener();

// The centre of a blast passed to BlastSoldier and BlastVehicle: tile x 16 + sub-cell.
inline int BlastCentre(int tile, int subCell) { return tile * 16 + subCell; }

int Explode(WeaponInstance* weapon, int range, int kind, int direction, int tile, int subCell, int mode,
            Soldier* firer, int& hits, int32_t due, int extra);
int RingBlast(int weaponType, int range, int kind, int tile, int subCell, int direction, Soldier* firer,
              int32_t due, int extra);
int TileBlast(int targetTile, int centreTile, int centreSubCell, int weaponType, int range, int kind,
              int direction, Soldier* firer, int32_t due, int extra);
int BlastSoldier(Soldier* soldier, int direction, int centre, int weaponType, int range, int kind,
                 int destroying, int zero, int centreTerrainCode, Soldier* firer);
int BlastVehicle(Vehicle* vehicle, int direction, int centre, int weaponType, int range, int kind,
                 int destroying, int zero, int centreTerrainCode, Soldier* firer);
int BlastEffect(int tile, int subCell, int centreTile, int centreSubCell, int range, int kind, int weaponType,
                int strength, int isVehicle, int protection);
int DamageSoldier(Soldier* soldier, Soldier* attacker, int& penetration, int& protection, int direction,
                  int damageType, int resultScale);
int ResolveVehicleHit(Vehicle* vehicle, Soldier* firer, int kind, int& penetration, int& protection,
                      int direction, int quality, int part, int aspect, int elevation, int weaponType);
int PenetrationRoll(int damage, int protection, int toughness, int isVehicle, int damageType);
void QueueDelayedBlast(int weaponType, int range, int kind, int tile, int subCell, int direction, int32_t due);
void RunDueDelayedBlasts(int32_t now);
void ClearDelayedBlasts();

}  // namespace hf4
