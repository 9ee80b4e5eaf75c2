// Writer of the wargame's sprite files (".spr" and the shadow entries of
// "Shadows.azp") and the demo sprite sets: frames run-length coded from
// source pictures, animation sequences and direction sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// One source pixel: a 5-5-5 colour, or one of the marks below.
enum SpriteMark : uint32_t {
  kSpriteClear = 0x10000,    // transparent (a skip)
  kSpriteShadow = 0x20000,   // darkens what lies below (code 0xF5)
  kSpriteFill = 0x30000,     // the drawer's fill colour (code 0xF7)
  kSpriteFillOrShadow = 0x40000,  // fill, or shadow without one (code 0xF9)
  kSpriteTint = 0x50000,     // plus (tint << 16 is not used): colour | kSpriteTint | index << 20
};
inline uint32_t TintedPixel(uint16_t colour, int index) {
  return kSpriteTint | static_cast<uint32_t>(index & 15) << 20 | colour;
}

struct SpriteFrameSpec {
  int width = 0, height = 0;
  int anchorX = 0, anchorY = 0;
  std::vector<uint32_t> pixels;  // width x height, top row first
};
struct SpriteSequenceSpec {
  uint8_t mode = 0;  // low 4 bits kind, high 4 bits end rule
  std::vector<uint16_t> steps;
  uint8_t modeHigh = 0;  // the flag word's upper byte: 2 a walking animation
};
struct SpriteFileSpec {
  std::vector<SpriteFrameSpec> frames;
  std::vector<SpriteSequenceSpec> sequences;
  std::vector<std::vector<uint16_t>> directionSets;
  uint32_t version = 1;
};

// The run-length data of a frame (row table, then the rows).
std::vector<uint8_t> EncodeSpriteFrame(const SpriteFrameSpec& frame);
std::vector<uint8_t> BuildSpriteFile(const SpriteFileSpec& file);

// The demo sets: "Soldier" (slot 0: every pose in 8 facings, an animation
// for every row of the demo action table, falls 85-88 and lying poses 84 and
// 89-95) and "Terrain" (slot 3), and the shadow of a vehicle picture (normal
// or zoomed). The test set is a small soldier file of 16 frames: two poses,
// two direction sets and five sequences of every kind and end rule.
SpriteFileSpec DemoSoldierSprites();
SpriteFileSpec DemoSoldierTestSprites();
SpriteFileSpec DemoTerrainSprites();
SpriteFileSpec DemoVehicleShadow(const std::string& picture, bool zoomed);

// The soldier animation table ("SolActn.txt") matched to the demo soldier
// sprites, specific rows before general ones, and its writer into the base
// data folder.
std::string DemoSoldierActionTable();
bool WriteHf4SoldierActions(const std::string& baseFolder);

// Writes "Soldier", "Terrain" and "Shadows.azp" into the graphics folder.
bool WriteHf4Sprites(const std::string& graphicsFolder);
// The battle's other artwork archives: "FT.azp" (flame textures) and
// "Effects.azp" (effect data and animations) in the local effects folder,
// "Guns.azp", "Tanks.azp" and "Wrecks.azp" in the graphics folder (a battle
// cannot open without them).
bool WriteHf4BattleArchives(const std::string& programFolder);

}  // namespace demo
