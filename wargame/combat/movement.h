// Movement steps, driving and ground control.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// Declares the calls for finishing a soldier's step, driving and timing vehicles, overruns, turret
// turning, mine checks and location control. VehicleStepTime and RotateTurret take blocked and
// angle by non-const reference, so callers must pass variables of their own.
struct Operation;

void CompleteSoldierStep(Operation* operation, Soldier* soldier);
void DriveVehicle(Operation* operation, Soldier* driver, Vehicle* vehicle);
int VehicleStepTime(Vehicle* vehicle, int tile, int subCell, int direction, uint8_t& blocked);
int OverrunAtPoint(Vehicle* vehicle, int tile, int subCell);
void RotateTurret(Vehicle* vehicle, Soldier* soldier, int& angle);
void MineCheckAfterMove(Team* team, int flag, int direction, int tile, int subCell);
void VehicleMineCheck(Team* team, int flag, int direction, int tile, int subCell);
void UpdateLocationControl(Operation* operation, Team* team);

}  // namespace hf4
