// The behaviour classes of the soldiers, vehicles, helicopters, animals,
// searchlights and destructible objects, as the binding tables name them.
// Stand-in: each behaves as its table's default until its class is built
// (the soldiers' ai_org1 and ai_plyr are built: soldier.cpp).
#pragma once

#include <cstdint>

#include "shooter/world/handlers.h"

namespace ks2 {

void ai_bld2(DCB* object, int32_t event);
void ai_boat(DCB* object, int32_t event);
void ai_loco(DCB* object, int32_t event);
void ai_org1(DCB* object, int32_t event);
void ai_plyr(DCB* object, int32_t event);
void ai_brrl(DCB* object, int32_t event);
void ai_clay(DCB* object, int32_t event);
void ai_cly2(DCB* object, int32_t event);
void ai_schg(DCB* object, int32_t event);
void ai_dec0(DCB* object, int32_t event);
void ai_ibom(DCB* object, int32_t event);
void ai_sgen(DCB* object, int32_t event);
void ai_smok(DCB* object, int32_t event);
void ai_snd0(DCB* object, int32_t event);
void ai_snd1(DCB* object, int32_t event);
void ai_snd2(DCB* object, int32_t event);
void ai_snd3(DCB* object, int32_t event);
void ai_slgt(DCB* object, int32_t event);
void ai_tree(DCB* object, int32_t event);
void ai_veh0(DCB* object, int32_t event);
void ai_helo(DCB* object, int32_t event);
void ai_spar(DCB* object, int32_t event);
void ai_sgul(DCB* object, int32_t event);
void ai_btre(DCB* object, int32_t event);
void ai_prnh(DCB* object, int32_t event);
void ai_vult(DCB* object, int32_t event);
void ai_mine(DCB* object, int32_t event);
void ai_gnrc(DCB* object, int32_t event);
void ai_gnrl(DCB* object, int32_t event);
void ai_cact(DCB* object, int32_t event);
void ai_lamp(DCB* object, int32_t event);
void ai_palm(DCB* object, int32_t event);
void ai_oakt(DCB* object, int32_t event);
void ai_wdsm(DCB* object, int32_t event);
void ai_wdmd(DCB* object, int32_t event);
void ai_wdlg(DCB* object, int32_t event);
void ai_bldg(DCB* object, int32_t event);
void ai_peng(DCB* object, int32_t event);
void ai_vtrg(DCB* object, int32_t event);

void move_boat(DCB* object);
void move_herc(DCB* object);
void move_carg(DCB* object);
void move_loco(DCB* object);
void move_smok(DCB* object);
void move_smk2(DCB* object);
void move_slgt(DCB* object);
void move_veh0(DCB* object);
void move_helo(DCB* object);
void move_spar(DCB* object);
void move_sgul(DCB* object);
void move_prnh(DCB* object);
void move_para(DCB* object);
void move_vult(DCB* object);
void move_gdeb(DCB* object);
void move_lamp(DCB* object);
void move_psec(DCB* object);
void move_peng(DCB* object);
void move_shck(DCB* object);

// The collapse sparks' move routine, which handlers install (no item type
// names it); the efct class draws sparks that move by it additively.
void move_fire(DCB* object);

}  // namespace ks2
