/*
 * Bounds-checked reads from the sprite images, and the one store that holds them. A number outside
 * its table yields 0 or a zeroed header, which callers cannot tell from a stored zero.
 */
#include "wargame/battle_view/sprite_store.h"

#include <span>

namespace hf4 {

namespace {
// Built bytewise, so neither alignment nor host byte order matters: 0x34, 0x12 gives 0x1234.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
}  // namespace

uint16_t SpriteSequenceEntry::Value(int step) const {
  return values != nullptr && step >= 0 && step < stepCount ? Le16(values + 2 * step) : 0;
}

uint16_t DirectionSetEntry::Frame(int direction) const {
  return values != nullptr && direction >= 0 && direction < count ? Le16(values + 2 * direction) : 0;
}

SpriteFrameHeader SpriteSlot::FrameHeader(int frame) const {
  if (frame < 0 || static_cast<size_t>(frame) >= frames.size()) return {};
  return ReadSpriteFrameHeader(std::span<const uint8_t, kSpriteFrameHeaderSize>(frames[frame], kSpriteFrameHeaderSize));
}

SpriteStore& GetSpriteStore() {
  static SpriteStore store;
  return store;
}

// Replaces image and tables together, as the tables point into the image.
void FreeSpriteSlot(SpriteSlot& slot) { slot = SpriteSlot{}; }

void ClearSpriteStore(SpriteStore& store) {
  for (SpriteSlot& slot : store.slots) FreeSpriteSlot(slot);
  store.loadCount = 0;
}

}  // namespace hf4
