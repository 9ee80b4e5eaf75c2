// Vehicle gunnery and crew: aiming mounts, driving, reversing.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// The weapon step sets a mount's fireDirection first and then calls VehicleCrewAction for the man
// serving that weapon; a true result becomes that step's own result of 1. The planning calls take
// the vehicle and hand their answers back through reference parameters, while the action calls
// take the soldier who is to carry them out.
bool VehicleCrewAction(Soldier* soldier);
void CheckCrewStation(Soldier* soldier);
bool AimMount(Team* team, Soldier* soldier, Vehicle* vehicle, int mount);
bool StartMountRotation(Soldier* soldier, Vehicle* vehicle, int mount);
bool ChooseDriveAction(Soldier* soldier, Vehicle* vehicle, int speed);
bool StartDrive(Soldier* soldier, Vehicle* vehicle, int speed);
int ChooseVehicleSpeed(const Team* team, int distance);
bool ShouldReverse(const Vehicle* vehicle, int speed, int distance, int angle);
void PlanVehicleStep(Vehicle* vehicle, int angle, int speed, int16_t& nextTile, uint8_t& nextSubCell,
                     uint8_t& fineX, uint8_t& fineY, int32_t& stepTime, int16_t& driveAngle);
void CheckVehicleSideSteps(const Vehicle* vehicle, int tile, int subCell, int direction, int category,
                           int preferClockwise, bool& clockwiseOpen, bool& anticlockwiseOpen);
bool ExposedByMountedWeapon(const Soldier* soldier, int post, const Vehicle* vehicle);

}  // namespace hf4
