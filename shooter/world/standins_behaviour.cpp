// Stand-in: the behaviour classes behave as their table's default until
// each class is built: AI handlers as ai_null, move handlers as the empty
// routine.
#include "shooter/world/standins_behaviour.h"

#include "shooter/world/behaviour.h"

namespace ks2 {

void ai_bld2(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_brrl(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_clay(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_cly2(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_schg(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_dec0(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_ibom(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_sgen(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_smok(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_snd0(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_snd1(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_snd2(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_snd3(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_slgt(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_tree(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_spar(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_sgul(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_btre(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_prnh(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_vult(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_mine(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_gnrc(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_gnrl(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_cact(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_lamp(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_palm(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_oakt(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_wdsm(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_wdmd(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_wdlg(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_bldg(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_peng(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_vtrg(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.

void move_smok(DCB*) {}  // Stand-in: the empty routine.
void move_smk2(DCB*) {}  // Stand-in: the empty routine.
void move_slgt(DCB*) {}  // Stand-in: the empty routine.
void move_spar(DCB*) {}  // Stand-in: the empty routine.
void move_sgul(DCB*) {}  // Stand-in: the empty routine.
void move_prnh(DCB*) {}  // Stand-in: the empty routine.
void move_vult(DCB*) {}  // Stand-in: the empty routine.
void move_gdeb(DCB*) {}  // Stand-in: the empty routine.
void move_lamp(DCB*) {}  // Stand-in: the empty routine.
void move_psec(DCB*) {}  // Stand-in: the empty routine.
void move_peng(DCB*) {}  // Stand-in: the empty routine.
void move_shck(DCB*) {}  // Stand-in: the empty routine.

void move_fire(DCB*) {}  // Stand-in: a do-nothing routine of its own, distinct from the empty one.

}  // namespace ks2
