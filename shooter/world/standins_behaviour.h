// The behaviour classes of the soldiers (soldier.cpp), vehicles
// (vehicle.cpp), helicopters (helicopter.cpp), animals and searchlights
// (animals.cpp), as the binding tables name them (the furniture's classes:
// destructible.h).
#pragma once

#include <cstdint>

#include "shooter/world/handlers.h"

namespace ks2 {

void ai_boat(DCB* object, int32_t event);
void ai_loco(DCB* object, int32_t event);
void ai_org1(DCB* object, int32_t event);
void ai_plyr(DCB* object, int32_t event);
void ai_slgt(DCB* object, int32_t event);
void ai_veh0(DCB* object, int32_t event);
void ai_helo(DCB* object, int32_t event);
void ai_spar(DCB* object, int32_t event);
void ai_sgul(DCB* object, int32_t event);
void ai_btre(DCB* object, int32_t event);
void ai_prnh(DCB* object, int32_t event);
void ai_vult(DCB* object, int32_t event);
void ai_peng(DCB* object, int32_t event);

void move_boat(DCB* object);
void move_herc(DCB* object);
void move_carg(DCB* object);
void move_loco(DCB* object);
void move_slgt(DCB* object);
void move_veh0(DCB* object);
void move_helo(DCB* object);
void move_spar(DCB* object);
void move_sgul(DCB* object);
void move_prnh(DCB* object);
void move_para(DCB* object);
void move_vult(DCB* object);
void move_peng(DCB* object);

}  // namespace ks2
