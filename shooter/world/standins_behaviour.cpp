// Stand-in: the behaviour classes behave as their table's default until
// each class is built: AI handlers as ai_null, move handlers as the empty
// routine.
#include "shooter/world/standins_behaviour.h"

#include "shooter/world/behaviour.h"

namespace ks2 {

void ai_slgt(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_spar(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_sgul(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_btre(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_prnh(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_vult(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.
void ai_peng(DCB* object, int32_t event) { ai_null(object, event); }  // Stand-in: as ai_null.

void move_slgt(DCB*) {}  // Stand-in: the empty routine.
void move_spar(DCB*) {}  // Stand-in: the empty routine.
void move_sgul(DCB*) {}  // Stand-in: the empty routine.
void move_prnh(DCB*) {}  // Stand-in: the empty routine.
void move_vult(DCB*) {}  // Stand-in: the empty routine.
void move_peng(DCB*) {}  // Stand-in: the empty routine.

}  // namespace ks2
