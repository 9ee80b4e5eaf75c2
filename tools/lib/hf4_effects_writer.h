// Writer of the wargame's effect artwork: the effect data "FXData.fx" and its
// animation entries in "Effects.azp" (explosions, smoke, dust, sparks, a
// flare and muzzle flashes in eight directions, whose pixel words use every
// blend-code class), and the flame-thrower textures "fl_0" to "fl_19" of
// "FT.azp".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/hf4_azp_writer.h"
#include "tools/lib/hf4_texture_writer.h"

namespace demo {

// One demo animation: its entry name, timing and frames of 32-bit words
// (row-major, hotspot at the frame's centre).
struct EffectAnimationSpec {
  std::string name;
  int frameRate = 10;
  bool looping = false, runToEnd = true;
  int width = 0, height = 0;
  std::vector<std::vector<uint32_t>> frames;
};
struct EffectGroupSpec {
  int layerClass = 0;
  std::vector<int> definitions;
  std::vector<int> children;
};

// The demo animations by definition number, and the 42 groups.
std::vector<EffectAnimationSpec> DemoEffectAnimations();
std::vector<EffectGroupSpec> DemoEffectGroups();
// "FXData.fx" of groups and animations: 142604 bytes, unread bytes zero.
std::vector<uint8_t> BuildEffectData(const std::vector<EffectGroupSpec>& groups,
                                     const std::vector<EffectAnimationSpec>& animations);
// An animation entry: magic 969, data size, frame count, offsets, words.
std::vector<uint8_t> BuildEffectEntry(const EffectAnimationSpec& animation);
// "Effects.azp" of the demo: "FXData.fx" and one entry per animation.
std::vector<AzpEntry> DemoEffectArchive();
// A flame texture of frame 0-19 (form A, white transparent).
TextureImageSpec DemoFlameTexture(int frame);
std::vector<AzpEntry> DemoFlameArchive();

}  // namespace demo
