// Test samples in the mixer's "SAMP" form.
#pragma once

#include <cstring>
#include <vector>

#include "shooter/system/mixer.h"

namespace ks2::testing {

// A "SAMP" sample held in a buffer of exactly its size, so a read past its
// data is a sanitizer error.
class Sample {
 public:
  explicit Sample(std::vector<uint8_t> data, uint32_t baseStep = 0x10000000, uint8_t attenuation = 0)
      : bytes_(sizeof(MixSample) + data.size()) {
    MixSample header{};
    std::memcpy(header.marker, "SAMP", 4);
    header.count = static_cast<uint32_t>(data.size());
    header.baseStep = baseStep;
    header.attenuation = attenuation;
    header.converted = 1;
    std::memcpy(bytes_.data(), &header, sizeof header);
    if (!data.empty()) std::memcpy(bytes_.data() + sizeof header, data.data(), data.size());
  }
  const MixSample* get() const { return reinterpret_cast<const MixSample*>(bytes_.data()); }

 private:
  std::vector<uint8_t> bytes_;
};

inline Sample Constant(size_t n, uint8_t value) { return Sample(std::vector<uint8_t>(n, value)); }

// Directions straight to the left and to the right.
inline constexpr int32_t kLeft = 64, kRight = 192;

}  // namespace ks2::testing
