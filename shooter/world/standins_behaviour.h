// The behaviour classes of the soldiers, vehicles, helicopters, animals,
// searchlights, destructible objects and graphic classes, as the binding
// tables name them.
// Stand-in: each behaves as its table's default until its class is built.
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

void draw_brdm(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_bird(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_bldg(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_bld2(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_bmb0(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_efct(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_ef3d(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_face(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_fish(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_gnrc(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_helo(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_hind(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_ka29(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_lamp(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_org0(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_palm(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_peng(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_pung(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_pwp0(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_shrk(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_tank(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_tire(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);
void draw_tree(Model* levelModel, int32_t clipFlags, DCB* object, int32_t level);

const PartTransform* parts_rigid(Model* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_bldg(Model* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_face(Model* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_fish(Model* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_helo(Model* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_lamp(Model* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_org0(Model* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_palm(Model* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_peng(Model* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_tire(Model* levelModel, DCB* object, int32_t unused);
const PartTransform* parts_tree(Model* levelModel, DCB* object, int32_t unused);

}  // namespace ks2
