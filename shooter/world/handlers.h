// The four kinds of routine a world object behaves through, bound by class
// code: an AI handler that thinks at intervals and reacts to events, a move
// handler run every world tick, and per detail level of its model a draw
// routine and one parts routine.
#pragma once

#include <cstdint>

namespace ks2 {

struct DCB;
struct Mesh;           // one detail level of a model (shooter/render/model3di.h)
struct PartTransform;  // one entry of a graphic class's part table (shooter/world/graphics.h)

using AiHandler = void (*)(DCB* object, int32_t event);
using MoveHandler = void (*)(DCB* object);
using DrawRoutine = void (*)(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
// The part table of the object, entry 0 the whole object; null: none.
using PartsRoutine = const PartTransform* (*)(const Mesh* levelModel, DCB* object, int32_t unused);

// What an AI handler is called for.
enum AiEvent : int32_t {
  kAiThink = 0,      // the think delay ran out
  kAiDamaged = 1,    // a contact or a round (HitPart and HitDamage say which part and how much)
  kAiBlast = 2,
  kAiStun = 3,
  kAiDestroyed = 4,  // a client told by the server (HitPart holds the server's part)
  kAiSting = 5,
};

}  // namespace ks2
