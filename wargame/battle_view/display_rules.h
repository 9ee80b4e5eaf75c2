// What the player may see of the battle: which teams and soldiers are drawn,
// and whose names and details are shown, by side, spot level, the see-enemy
// and full-information aids and whether the battle has started.
#pragma once

#include <cstdint>

namespace hf4 {

struct Soldier;
struct Team;
struct ViewObject;

bool TeamShown(const Team* team);
bool TeamNameShown(const Team* team);
bool TeamDetailsShown(const Team* team);
// `object` is the soldier's view object (its first run tells a fall or a
// lying pose).
bool SoldierShown(const Soldier* soldier, const ViewObject* object);

// The colour remap number of a uniform class (0..17) and the class of the
// weapon in hand (-1 none); `artBase` adds 28 for the second art set.
int RemapNumberFor(int uniformClass, int weaponClass, bool artBase);

}  // namespace hf4
