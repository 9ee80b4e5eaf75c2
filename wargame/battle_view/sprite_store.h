// The battle view's sprite store: 174 slots, each holding one sprite file or
// shadow entry read whole into memory with its frames fixed up in place, and
// the tables into that image the view draws from. Sequences and direction
// sets are reached through the slot's own tables: the 32-bit pointer slots
// inside the image are left as stored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "wargame/shell/pixel_formats.h"

namespace hf4 {

inline constexpr int kSpriteSlots = 174;
// Slots the battle set-up fills; shadows start at kFirstShadowSlot.
inline constexpr int kSoldierSpriteSlot = 0;
inline constexpr int kTerrainSpriteSlot = 3;
inline constexpr int kFirstShadowSlot = 10;

// One animation sequence: its step values in the image. The mode's low 4
// bits are the kind (2: the values are direction-set numbers, else frame
// numbers), its high 4 bits the end rule (1 hold, 2 loop, 3 reverse).
struct SpriteSequenceEntry {
  const uint8_t* record = nullptr;  // the 8-byte record in the image
  uint16_t stepCount = 0;
  uint8_t mode = 0;
  const uint8_t* values = nullptr;  // stepCount little-endian uint16; null for 0 steps
  int kind() const { return mode & 0x0F; }
  // The flag word's upper byte (the record's fourth byte) is 2 for a
  // walking animation, which moves the thing from its start to its end.
  bool walking() const { return record != nullptr && (record[3] & 0x0F) == 2; }
  int endRule() const { return mode >> 4; }
  uint16_t Value(int step) const;
};

// One direction set: a frame number per viewing direction, in the image.
struct DirectionSetEntry {
  const uint8_t* record = nullptr;  // the 6-byte record in the image; null for shadow entries
  uint16_t count = 0;
  const uint8_t* values = nullptr;  // count little-endian uint16
  uint16_t Frame(int direction) const;
};

struct SpriteSlot {
  std::vector<uint8_t> image;                         // the file or entry, fixed up
  std::optional<std::array<uint8_t, 8>> headerCopy;   // frame, sequence, set counts and a spare word
  std::vector<uint8_t*> frames;                       // each frame's 12-byte header in the image
  std::vector<FrameRect> rects;
  std::vector<uint8_t*> rowTables;                    // each frame's trimmed row table
  std::vector<SpriteSequenceEntry> sequences;
  std::vector<DirectionSetEntry> directionSets;
  uint8_t viewByte = 0;                               // kept by the battle view
  bool loaded() const { return !image.empty(); }
  // The frame's fixed-up header (zeros for a frame number outside the table).
  SpriteFrameHeader FrameHeader(int frame) const;
};

struct SpriteStore {
  std::array<SpriteSlot, kSpriteSlots> slots;
  int16_t loadCount = 0;
};

// The battle view's one store.
SpriteStore& GetSpriteStore();
// Every slot empty, the count 0.
void ClearSpriteStore(SpriteStore& store);
// Frees one slot's image and tables.
void FreeSpriteSlot(SpriteSlot& slot);

}  // namespace hf4
