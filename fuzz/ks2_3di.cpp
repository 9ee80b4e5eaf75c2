// "3DI" model files: the reader, then over each level the parts routine its
// class tag binds in the graphic function table, for objects in a few
// states (rotors slow and fast, palm stages, parts gone, steering).
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "shooter/render/model3di.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/world.h"

namespace {

// The parts routine's first parameter, whatever type names a level model.
template <typename R, typename Level, typename... Rest>
Level LevelArgument(R (*)(Level, Rest...));
using LevelPointer = decltype(LevelArgument(std::declval<ks2::PartsRoutine>()));

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ks2::ModelFile model;
  if (!ks2::model_Read3di(std::span(data, size), &model)) return 0;
  static constexpr int32_t kAux0[] = {0, 0xBFFFFFF, 0xC000000, 1, 2, 16, 17, 32};
  for (int level = 0; level < model.record.levelCount; ++level) {
    ks2::Mesh& mesh = model.levels[size_t(level)];
    const ks2::PartsRoutine parts = ks2::FindGraphicParts(model.record.ClassCode(level));
    if (!parts) continue;
    for (int32_t aux0 : kAux0) {
      ks2::DCB object{};
      object.aux[0] = aux0;
      object.aux[1] = aux0 * 3;
      object.aux[2] = aux0 ^ 0x5A5A5A5A;
      object.weapon = aux0 << 4;
      object.partsGone = uint32_t(aux0) * 0x9E3779B9u;
      object.heading = uint32_t(aux0) << 3;
      parts(reinterpret_cast<LevelPointer>(&mesh), &object, 0);
    }
  }
  return 0;
}
