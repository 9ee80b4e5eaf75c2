// Behaviour binding: three static tables map four-letter class codes to
// routines (AI handlers, move handlers, and draw and parts routines per
// graphic class); start-up binds every item type's AI and move handlers,
// and a model's first load binds its graphic routines. Also the behaviour
// helpers every AI handler shares: the wait, the skeleton of a think on a
// host or a client, and the part and points of the last hit.
#pragma once

#include <cstdint>
#include <span>

#include "shooter/world/handlers.h"

namespace ks2 {

// A row of the AI and move tables. `code` is the tag's four characters as
// one number, first character in the top byte; these lookups read the tag.
template <typename Routine>
struct BehaviourRow {
  char tag[8];
  uint32_t code;
  Routine routine;
};
struct GraphicRow {
  char tag[8];
  uint32_t code;  // the lookup key
  DrawRoutine draw;
  PartsRoutine parts;
};

// The four tag characters as a class code, first character in the top byte.
constexpr uint32_t ClassCode(const char (&tag)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(tag[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 8 | static_cast<uint8_t>(tag[3]);
}

std::span<const BehaviourRow<AiHandler>> ai_FunctionTable();      // 41 rows, row 0 "null"
std::span<const BehaviourRow<MoveHandler>> move_FunctionTable();  // 20 rows
std::span<const GraphicRow> draw_GraphicTable();                  // 24 rows

// The handler of the first row whose tag equals the name ignoring case;
// `ai_null` when none does (or the name is null).
AiHandler FindAiFunction(const char* name);
// The same over the move table; the empty routine when none matches.
MoveHandler FindMoveFunction(const char* name);
// The routines of the first graphic row with that code; the "null" row's
// when none has it (draws nothing, no part table).
DrawRoutine FindGraphicDraw(uint32_t code);
PartsRoutine FindGraphicParts(uint32_t code);
// A model's routines from the four level codes of its file: one draw
// routine per level and the parts routine of the level-0 code.
void model_BindGraphics(const uint32_t levelCodes[4], DrawRoutine draw[4], PartsRoutine* parts);

// The default routines of each table.
void ai_null(DCB* object, int32_t event);  // sleeps 2^24 ticks
void ai_DoNothing(DCB* object, int32_t event);
void move_DoNothing(DCB* object);  // the empty move routine the world update skips
void draw_DoNothing(const Mesh* levelModel, int32_t clipFlags, DCB* object, int32_t level);
const PartTransform* parts_ReturnZero(const Mesh* levelModel, DCB* object, int32_t unused);

// The part and the points of the hit handed with events 1 and 4.
extern int32_t HitPart;
extern int32_t HitDamage;

// Sets the think delay, advances the state's timers by it (seen or unseen
// by the target-in-sight bit) and marks the object for the network.
void ai_Wait(DCB* object, int32_t ticks);

// The shared start of an AI handler's call.
enum class AiTurn {
  kDone,        // handled here: the object sleeps
  kClientIdle,  // a client's call other than event 4: the object sleeps 1024 ticks, may animate
  kClientDestroy,  // a client's event 4: play the destruction, then ai_Settle
  kDestroy,     // host: destroyed and not settled: run the destruction, then ai_Settle
  kMarked,      // host: hit points gone: now destroyed, thinks again after the given delay
                // (exploding classes run their destruction at once)
  kLive,        // host: alive; ai_Sleep when there is nothing to do
};
AiTurn ai_Begin(DCB* object, int32_t event, int32_t markedDelay);
// Ends a destruction: destroyed and settled, the think delay, the network
// mark; on the host the clients are told with the part of the last hit.
void ai_Settle(DCB* object, int32_t thinkDelay);
// A live object with nothing to do sleeps 1920 ticks.
void ai_Sleep(DCB* object);

}  // namespace ks2
