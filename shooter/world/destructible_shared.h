// Helpers the furniture classes share (internal to shooter/world).
#pragma once

#include <cstdint>

#include "shooter/world/world.h"

namespace ks2 {

struct ItemDef;

namespace furniture {

inline constexpr int32_t kUnit = 0x10000;
inline constexpr int32_t kGravity = 308;  // per tick

int32_t Clamp32(int64_t v);
// 0..n-1 from one draw of the generator.
int32_t RandomBelow(int32_t n);
// -half..half.
int32_t Spread(int32_t half);
// low..high.
int32_t Between(int32_t low, int32_t high);
uint32_t RandomHeading();

// The sound id of the object's item (its "interrupt_sound_id"); 0 without.
int32_t ItemSound(const DCB* object);
void PlayNow(int32_t id, int32_t x, int32_t y, int32_t z);
// The item's sound 4 units above the object.
void SoundAbove(const DCB* object);
// The think delay of a repeat: (5 + random 0..3) x 64.
int32_t RepeatDelay();
int32_t Ground(int32_t x, int32_t y);

// A piece of the item id at the point: the type's models and handlers, a
// random heading and scale 2.0 to 2.5; itemIndex 0 when the type is missing.
DCB Piece(int32_t id, int32_t x, int32_t y, int32_t z);
// Placed in the temporary ring (ring) or the item table; null when it could
// not be.
DCB* Put(const DCB& piece, bool ring);

// The horizontal half size and the height of the object's model (16.16);
// 0 without a model.
int32_t HalfSize(const DCB* object);
int32_t ModelHeight(const DCB* object);

}  // namespace furniture
}  // namespace ks2
