// The animals and the searchlight of the main menu's mission, at the lake
// of the "demo" terrain: a searchlight watching the squad's spawn points, a
// bird tree beside them, a flock of gulls over the water, piranhas
// patrolling it, penguins walking in and out of it, and a vulture circling
// its home.
#pragma once

#include "tools/lib/bms_writer.h"

namespace demo {

// Adds the animals, their paths and the gulls' group to the mission.
void AddKs2DemoAnimals(BmsMission* mission);

}  // namespace demo
