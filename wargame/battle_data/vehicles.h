// Vehicles and weapon instances of the battle: the weapon pool, building
// vehicles from the force block, wrecks, and the force block's vehicles.
#pragma once

#include <array>
#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

struct Operation;

int CreateWeaponPool(int count);
int CreateWeaponInstance(int weaponType, int ownerSoldier, int slot, int side, int ownerTeam, int vehicle,
                         int mount, int position);
int CreateVehicles(int side, ForceBlock* force, int supply, int extraVehicle);
int StoreSurvivingVehicles(int side, ForceBlock* force, int map, Operation* operation);
bool PlaceVehicleWreck(int tile, int subCell, int vehicleType, int facing, int mode, Vehicle* vehicle);
int AddForceVehicle(int vehicleType, ForceBlock* force);
bool RemoveForceVehicle(int entry, ForceBlock* force);
void ClearForceVehicleRecord(ForceVehicleRecord* record);

// The index of each side's extra vehicle (its aircraft), -1 none; the
// operation keeps it in its battle block.
extern std::array<int16_t, 2> ExtraVehicleIndex;

}  // namespace hf4
