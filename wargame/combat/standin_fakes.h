// Checks put fakes of the later rules that team strength, action completion
// and the soldier action primitives call: each stand-in body of
// standins_actions.cpp asks its hook first and keeps its least answer when
// the hook is empty. The program never sets a hook.
#pragma once

#include <cstdint>
#include <functional>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

struct Operation;

struct StandInFakes {};

// The hooks in force (all empty in the program).
StandInFakes& Fakes();

}  // namespace hf4
