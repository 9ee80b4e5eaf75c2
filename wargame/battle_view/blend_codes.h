// The 32-bit pixel words of the effect frames and the terrain sprite store:
// red bits 0-4, green bits 7-12 (six bits), blue bits 16-20, a blend code in
// bits 24-31: 0 opaque, 1-31 blended (the destination scaled by code/32 and
// the colour added, each channel held at its largest value), 32
// transparent, 33-255 shade (the destination scaled by (code mod 32)/32).
// The one combine of such words with the display's 16-bit pixels.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace hf4 {

inline constexpr uint32_t kBlendTransparent = 32;

inline uint32_t BlendWord(uint32_t r5, uint32_t g6, uint32_t b5, uint32_t code) {
  return (r5 & 0x1F) | (g6 & 0x3F) << 7 | (b5 & 0x1F) << 16 | (code & 0xFF) << 24;
}

// One word combined with one destination pixel in 5-5-5 (red high) or 5-6-5.
template <bool kIs555>
inline uint16_t BlendStorePixelIn(uint32_t word, uint16_t dest) {
  constexpr uint32_t kGreenMax = kIs555 ? 0x1F : 0x3F;
  constexpr int kRedShift = kIs555 ? 10 : 11;
  const uint32_t code = word >> 24;
  if (code == kBlendTransparent) return dest;
  const uint32_t r = word & 0x1F, g = kIs555 ? (word >> 8) & 0x1F : (word >> 7) & 0x3F, b = (word >> 16) & 0x1F;
  if (code == 0) return static_cast<uint16_t>(r << kRedShift | g << 5 | b);
  const uint32_t dr = (dest >> kRedShift) & 0x1F, dg = (dest >> 5) & kGreenMax, db = dest & 0x1F;
  uint32_t nr, ng, nb;
  if (code < 32) {
    nr = std::min<uint32_t>(((dr * code) >> 5) + r, 0x1F);
    ng = std::min<uint32_t>(((dg * code) >> 5) + g, kGreenMax);
    nb = std::min<uint32_t>(((db * code) >> 5) + b, 0x1F);
  } else {
    const uint32_t f = code & 31;
    nr = (dr * f) >> 5;
    ng = (dg * f) >> 5;
    nb = (db * f) >> 5;
  }
  return static_cast<uint16_t>(nr << kRedShift | ng << 5 | nb);
}

inline uint16_t BlendStorePixel(uint32_t word, uint16_t dest, bool is555) {
  return is555 ? BlendStorePixelIn<true>(word, dest) : BlendStorePixelIn<false>(word, dest);
}

// A row of little-endian words onto a row of pixels.
template <bool kIs555>
inline void BlendStoreRowIn(const uint8_t* words, uint16_t* dest, int count) {
  for (int i = 0; i < count; ++i, words += 4) {
    uint32_t word;
    std::memcpy(&word, words, 4);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    dest[i] = BlendStorePixelIn<kIs555>(word, dest[i]);
  }
}

inline void BlendStoreRow(const uint8_t* words, uint16_t* dest, int count, bool is555) {
  if (is555)
    BlendStoreRowIn<true>(words, dest, count);
  else
    BlendStoreRowIn<false>(words, dest, count);
}

}  // namespace hf4
