// The 3DI reader.
#include "shooter/render/model3di.h"

namespace ks2 {

uint32_t ModelRecord::ClassCode(int level) const {
  if (level < 0 || level >= kModelMaxLevels) return 0;
  const auto* tag = reinterpret_cast<const uint8_t*>(classTags[level]);
  return uint32_t{tag[0]} << 24 | uint32_t{tag[1]} << 16 | uint32_t{tag[2]} << 8 | tag[3];
}

bool model_Read3di(std::span<const uint8_t>, ModelFile* out, std::string* error) {
  if (out) *out = {};
  if (error) *error = "not read yet";
  return false;
}

}  // namespace ks2
