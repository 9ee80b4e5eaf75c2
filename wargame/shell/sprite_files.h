// Sprite files and vehicle shadow sprites: read whole into a slot of the
// battle view's sprite store, their frames fixed up once, and the slot's
// frame, rectangle, row-table, sequence and direction-set tables built. A
// file or entry whose counts or sizes do not fit its bytes, or with a frame
// whose runs pass its width or use an unknown tint, loads nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "wargame/battle_view/sprite_store.h"
#include "wargame/shell/folders.h"

namespace hf4 {

struct Vehicle;

inline constexpr uint32_t kSpriteMagic = 0x53505249;
inline constexpr uint32_t kSpriteVersion = 1;
// Where the sprite header and the first frame lie in a file or entry.
inline constexpr size_t kSpriteHeaderOffset = 10;
inline constexpr size_t kSpriteFramesOffset = 20;

// 0 when loaded, and also when the file is empty, not a sprite file, does
// not fit its counts or the slot is outside the store (nothing loaded then);
// otherwise the DataFile code. A name the folder refuses ends the program
// with text 5.
int LoadSpriteFile(const FolderId& folder, std::string_view name, SpriteStore& store, int slot);
// "Soldier" into slot 0 and "Terrain" into slot 3, from the graphics folder.
void LoadBattleSprites(SpriteStore& store);
// The named entry of "Shadows.azp"; a missing, unreadable or malformed entry
// loads nothing, without a message.
void LoadShadowSprite(std::string_view entry, SpriteStore& store, int slot);
// The vehicle type's "%s_zoom_sh.spr" or "%s_norm_sh.spr", unless its shadow
// is loaded.
void LoadVehicleShadow(const Vehicle& vehicle, int unused, SpriteStore& store, bool zoomed);
// The normal shadows of every vehicle type on both sides (battle start).
void LoadAllVehicleShadows(SpriteStore& store);
// The direction-set table of a shadow entry: `count` sets from `position`
// in the image. False when a set does not fit.
bool BuildDirectionSets(SpriteSlot& slot, std::span<const uint8_t> image, size_t position, int count);

// The walk shared by both loaders over an image: fixes its frames up and
// fills `slot` (image included). False, with the image unchanged in meaning
// and `slot` untouched, when anything does not fit.
bool BuildSpriteSlot(std::vector<uint8_t> image, bool directionSetsInImage, SpriteSlot& slot);

}  // namespace hf4
