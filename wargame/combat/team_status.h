// Team status updates of the status pass.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// Declares free functions that take teams by pointer; Operation is only forward-declared because a
// pointer suffices here, so code that dereferences it needs the full definition.
struct Operation;

void TeamStatusUpdate(Operation* operation, Team* team);
void TeamAlertUpdate(Team* team);
void TeamSituationPressure(Team* team);
int16_t TeamThreatWeight(const Team* team, const Team* otherTeam);
void TeamMoraleCheck(const uint8_t* moraleFreeFlags, Team* team);
void VehicleAbandonCheck(Team* team);
void VehicleThreatUpdate(Team* team);

}  // namespace hf4
