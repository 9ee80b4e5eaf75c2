// The 32-bit pixel words of the effect frames and the terrain sprite store:
// red bits 0-4, green bits 7-12 (six bits), blue bits 16-20, a blend code in
// bits 24-31: 0 opaque, 1-31 blended (the destination scaled by code/32 and
// the colour added, each channel held at its largest value), 32
// transparent, 33-255 shade (the destination scaled by (code mod 32)/32).
// The one combine of such words with the display's 16-bit pixels.
#pragma once

#include <algorithm>
#include <cstdint>

namespace hf4 {

inline constexpr uint32_t kBlendTransparent = 32;

inline uint32_t BlendWord(uint32_t r5, uint32_t g6, uint32_t b5, uint32_t code) {
  return (r5 & 0x1F) | (g6 & 0x3F) << 7 | (b5 & 0x1F) << 16 | (code & 0xFF) << 24;
}

// One word combined with one destination pixel in 5-5-5 (red high) or 5-6-5.
inline uint16_t BlendStorePixel(uint32_t word, uint16_t dest, bool is555) {
  const uint32_t code = word >> 24;
  if (code == kBlendTransparent) return dest;
  const uint32_t r = word & 0x1F, g6 = (word >> 7) & 0x3F, b = (word >> 16) & 0x1F;
  const uint32_t gMax = is555 ? 0x1F : 0x3F;
  const uint32_t g = is555 ? g6 >> 1 : g6;
  const uint32_t dr = is555 ? (dest >> 10) & 0x1F : dest >> 11;
  const uint32_t dg = (dest >> 5) & gMax;
  const uint32_t db = dest & 0x1F;
  uint32_t nr = r, ng = g, nb = b;
  if (code >= 1 && code < 32) {
    nr = std::min<uint32_t>(dr * code / 32 + r, 0x1F);
    ng = std::min<uint32_t>(dg * code / 32 + g, gMax);
    nb = std::min<uint32_t>(db * code / 32 + b, 0x1F);
  } else if (code > 32) {
    const uint32_t f = code % 32;
    nr = dr * f / 32;
    ng = dg * f / 32;
    nb = db * f / 32;
  }
  return is555 ? static_cast<uint16_t>(nr << 10 | ng << 5 | nb) : static_cast<uint16_t>(nr << 11 | ng << 5 | nb);
}

// A row of words onto a row of pixels.
inline void BlendStoreRow(const uint8_t* words, uint16_t* dest, int count, bool is555) {
  for (int i = 0; i < count; ++i) {
    const uint32_t word = static_cast<uint32_t>(words[0]) | static_cast<uint32_t>(words[1]) << 8 |
                          static_cast<uint32_t>(words[2]) << 16 | static_cast<uint32_t>(words[3]) << 24;
    dest[i] = BlendStorePixel(word, dest[i], is555);
    words += 4;
  }
}

}  // namespace hf4
