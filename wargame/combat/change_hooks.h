// The hooks through which battle changes reach the planner, the view, the
// network peer and the sound thread, and the simulation's yield point.
#pragma once

#include <cstdint>

namespace hf4 {

// Lets the program's message pump run during long battle work.
void SimulationYieldPoint();
// A megatile's threat is about to change to `value`.
void MegatileThreatChanged(int megatile, int32_t value);

}  // namespace hf4
