// Vehicle crews and vehicle rules: posts, cover and armour, footprints and
// facings, damage and weapons.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// Declares the vehicle rules as free functions over the battle records, with no class to hold
// state between calls. Functions taking a const Vehicle* only query it through that pointer, while
// those taking a plain Vehicle* may change it.
void UpdateVehicleAndCrew(Vehicle* vehicle);
void PositionVehicleCrew(Vehicle* vehicle, int mode, int duration);
void PlaceCrewMember(Vehicle* vehicle, Soldier* soldier, int post, int mode, int duration);
int VehicleCrewPosition(const Soldier* soldier, const Vehicle* vehicle);
int VehicleCrewRole(const Soldier* soldier, const Vehicle* vehicle);
// Both results come back through the references, which bind only to int32_t variables, so a
// caller's int16_t field needs a temporary.
void VehicleCoverAndProtection(const Vehicle* vehicle, int tile, int subCell, int facing, int32_t& cover,
                               int32_t& protection);
void CrewFanCoverAndProtection(int ownElement, int direction, int tile, int subCell, int32_t& cover,
                               int32_t& protection);
int VehicleHitAspect(const Vehicle* vehicle, int mount, int direction);
int32_t VehicleArmour(const Vehicle* vehicle, int direction, int elevation);
bool VehicleScreenedInDirection(const Vehicle* vehicle, int direction, int elevation);
// The bool is the verdict; blockedByVehicle and cost are extra results, so callers must supply
// variables of exactly these widths.
bool VehicleCanStandAt(const Vehicle* vehicle, int tile, int subCell, int direction, uint8_t& blockedByVehicle,
                       int16_t& cost);
bool VehicleFootprintCellOk(const Vehicle* vehicle, int tile, int subCell, int cell, int direction,
                            int16_t& cost);
bool VehicleTerrainOk(const Vehicle* vehicle, int tile, int subCell, int strict);
// mount, angle and wanted are all plain ints, so swapped arguments compile without complaint.
void SetVehicleFacing(Vehicle* vehicle, int mount, int angle, int wanted);
int VehicleTurnCost(const Vehicle* vehicle, int tile, int subCell);
bool VehicleWaypointReached(const Vehicle* vehicle, int waypoint);
void VehicleGroundProfile(Vehicle* vehicle);
// Works from a vehicle type instead of a Vehicle, so no instance is needed to sample ground.
int GroundSample(int vehicleType, int tile, int subCell, int firstDirection, int secondDirection, int& raised,
                 int& lowered);
bool DamageVehicle(Vehicle* vehicle, int mount, int kind, int quiet);
bool VehicleHasWorkingWeapon(const Vehicle* vehicle);
bool SoldierUsingMainGun(const Vehicle* vehicle, const Soldier* soldier);
int VehicleBestPenetration(const Vehicle* vehicle, int distance);
int ForceVehicleFirepower(const ForceVehicleRecord* record, int distance, int targetKind);
int PickExtraVehicleType(int side);
// Takes an index, not a pointer, so a caller holding a Vehicle* must first find its index.
void ResetVehicle(int index, int side);
void ResetWeaponInstance(int index);

}  // namespace hf4
