// The effect data "FXData.fx" on any bytes: checked whole, and when it is
// accepted every group's chain of children is walked as spawning walks it,
// stopping at a group that is already one of its ancestors. Refusals are
// fine; a read outside the bytes or a walk without end is not.
#include <cstdint>
#include <span>

#include "wargame/battle_view/effects.h"

namespace {

int Walk(const hf4::EffectData& data, int group, uint64_t ancestors, int depth) {
  if (group < 0 || group >= hf4::kEffectGroups || (ancestors >> group & 1) != 0 || depth > hf4::kEffectGroups)
    return 0;
  int spawned = 1;
  for (int32_t child : data.groups[static_cast<size_t>(group)].children)
    if (child != -1) spawned += Walk(data, child, ancestors | uint64_t{1} << group, depth + 1);
  return spawned;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto decoded = hf4::DecodeEffectData(std::span<const uint8_t>(data, size));
  if (decoded == nullptr) return 0;
  for (int g = 0; g < hf4::kEffectGroups; ++g) {
    // Every animation named lies inside the definition table.
    const hf4::EffectGroup& group = decoded->groups[static_cast<size_t>(g)];
    for (int i = 0; i < group.animationCount; ++i)
      (void)decoded->definitions.at(static_cast<size_t>(group.definitions.at(static_cast<size_t>(i))));
    Walk(*decoded, g, 0, 0);
  }
  return 0;
}
