// Hooks whose followers are not built yet.
#include "wargame/combat/change_hooks.h"

namespace hf4 {

// Stand-in: yields to the message pump once the battle hooks are built.
void SimulationYieldPoint() {}

// Stand-in: forwards threat changes to the view and the peer once they exist.
void MegatileThreatChanged(int, int32_t) {}

}  // namespace hf4
