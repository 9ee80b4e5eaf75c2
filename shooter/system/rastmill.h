// The hardware rasteriser library's descriptor: a typed table of the
// library's entry points that the program requests once at start-up
// (`rast_Load`) and then calls for display modes, texture registration,
// triangles, lines, surface locks and presentation. The library fills the
// table; the program never reads it as raw bytes.
#pragma once

#include <cstdint>

namespace ks2 {

// The request: the size word the program sets before asking, and the
// interface version it asks for. The library's entry is
//   int rastmill_GetDescriptor(const RastmillHost* host, RastmillDescriptor* descriptor,
//                              int32_t* size, int32_t version)
// (0 = the descriptor is filled), then `int rastmill_InitOnce()` (0 = ready).
inline constexpr int32_t kRastmillDescriptorSize = 132;
inline constexpr int32_t kRastmillVersion = 257;

// One vertex as the library takes it: five leading words (always zero),
// depth (0.8 x depth / 16 of the view's 16.16 depth), x and y in 1/128
// pixels, u and v (16.16, 1.0 = the texture's side), and a colour word
// whose top byte is the vertex alpha.
struct RastmillVertex {
  int32_t reserved[5];
  int32_t depth;
  int32_t x, y;
  int32_t u, v;
  uint32_t colour;
};
static_assert(sizeof(RastmillVertex) == 11 * 4);

// A texture as registered with the library, embedded in every `Material`.
struct RastmillTexture {
  const uint8_t* pixels = nullptr;   // 8-bit indices, or 32-bit texels (format bit 0x10000000)
  uint32_t colour = 0;               // the mean colour
  uint8_t log2Width = 0, log2Height = 0;
  uint16_t zero = 0;
  uint32_t format = 0;               // 9 palette texture; 0x20000: takes the vertex alpha
  uint32_t zero2[2] = {};
  const uint8_t* palette = nullptr;  // 256 x (red, green, blue)
};

// A locked surface: the first field is the pixel pointer.
struct RastmillSurface {
  void* pixels;
  int32_t pitchBytes;
  int32_t width, height;
};

// Format-word and flag values the program passes.
inline constexpr uint32_t kRastmillVertexAlpha = 0x20000;   // format: the texture takes the vertex alpha
inline constexpr uint32_t kRastmillModulateAlpha = 0x1;     // textured call: modulate by the colour's alpha
inline constexpr uint32_t kRastmillFullModulation = 0xFFFFFF;

// What the program lends the library: its present hands the finished colour
// surface (0x00RRGGBB pixels, top row first) to the program's display, which
// shows it by the path of the software drivers.
struct RastmillHost {
  int32_t size = sizeof(RastmillHost);
  void* context = nullptr;
  void (*showFrame)(void* context, const void* pixels, int32_t width, int32_t height, int32_t pitchBytes) = nullptr;
};

using RastmillGetDescriptor = int(const RastmillHost* host, struct RastmillDescriptor* descriptor, int32_t* size,
                                  int32_t version);
using RastmillInitOnce = int();

struct RastmillDescriptor {
  int32_t size = kRastmillDescriptorSize;  // set by the program before the request
  // The library's current 3-byte palette, set before each textured triangle.
  void (*setPalette)(const uint8_t* rgb) = nullptr;
  int (*init)() = nullptr;  // 0 = success
  int (*setMode)(int32_t width, int32_t height, int32_t depth, int32_t flag) = nullptr;
  int (*probeMode)(int32_t width, int32_t height, int32_t depth, int32_t flag) = nullptr;  // 0 = available
  void (*shutdown)() = nullptr;
  // The mode-change settings, whose meaning only the library knows: one
  // value (49), the fog colour, one value (-1024) and a pair (6, 1).
  void (*setModeValue)(int32_t value) = nullptr;
  void (*setFogColour)(int32_t red, int32_t green, int32_t blue) = nullptr;
  void (*setDepthValue)(int32_t value) = nullptr;
  void (*setModePair)(int32_t first, int32_t second) = nullptr;
  int (*registerTexture)(RastmillTexture* texture, const uint8_t* palette, int32_t, int32_t) = nullptr;
  void (*present)() = nullptr;
  void (*colouredTriangle)(RastmillVertex* a, RastmillVertex* b, RastmillVertex* c, uint32_t colour,
                           uint32_t flags, uint32_t modulation) = nullptr;
  void (*texturedTriangle)(RastmillVertex* a, RastmillVertex* b, RastmillVertex* c,
                           const RastmillTexture* texture, uint32_t format, uint32_t modulation) = nullptr;
  void (*line)(RastmillVertex* a, RastmillVertex* b, uint32_t colour, uint32_t flags, uint32_t zero) = nullptr;
  int (*lockColour)(RastmillSurface* surface) = nullptr;
  void (*unlockColour)() = nullptr;
  int (*lockDepth)(RastmillSurface* surface) = nullptr;
  void (*unlockDepth)() = nullptr;
};

// The loaded library's descriptor, or null when none was loaded (tests
// put a recording descriptor here).
extern RastmillDescriptor* rast_Library;

}  // namespace ks2
