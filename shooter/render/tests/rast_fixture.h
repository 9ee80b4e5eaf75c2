// A small frame to rasterise into: colour and depth planes with a view
// record over them, and vertex helpers in pixels.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "shooter/render/rast.h"

namespace ks2::rasttest {

inline PolyVertex Vertex(double x, double y, int32_t depth = 0x10000, int32_t u = 0, int32_t v = 0,
                         int32_t light = 0xFF00) {
  PolyVertex p{};
  p.x = int32_t(std::lround(x * 65536.0));
  p.y = int32_t(std::lround(y * 65536.0));
  p.depth = depth;
  p.u = u;
  p.v = v;
  p.light = light;
  return p;
}

struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> colour, depth;
  std::unique_ptr<ViewRecord> view = std::make_unique<ViewRecord>();

  // A frame with the clip rectangle (x1, y1)-(x2, y2), inclusive; colour 0,
  // depth the farthest.
  void Make(int w, int h, int x1, int y1, int x2, int y2, int32_t debugFlags = 0) {
    width = w;
    height = h;
    colour.assign(size_t(w) * size_t(h), 0);
    depth.assign(size_t(w) * size_t(h), 0xFFFFFFFF);
    *view = ViewRecord{};
    view->colourPlane = reinterpret_cast<uint8_t*>(colour.data());
    view->depthPlane = reinterpret_cast<uint8_t*>(depth.data());
    view->surfaceWidth = w;
    view->surfaceHeight = h;
    view->pitchBytes = w * 4;
    view->pitchPixels = w;
    view->x1 = x1;
    view->y1 = y1;
    view->x2 = x2;
    view->y2 = y2;
    rast_BeginFrame(view.get(), 0x10000, debugFlags, 0, 0);
  }
  uint32_t& Pixel(int x, int y) { return colour[size_t(y) * size_t(width) + size_t(x)]; }
  uint32_t& Depth(int x, int y) { return depth[size_t(y) * size_t(width) + size_t(x)]; }
  int Drawn() const {
    int n = 0;
    for (uint32_t c : colour) n += c != 0;
    return n;
  }
};

// A material that counts: a 1 x 1 texture whose palette entry adds 1 to
// the blue channel, drawn additively (flags 0x840), so each pixel's blue
// byte counts the times it was written.
struct CountingMaterial {
  uint8_t texel = 0;
  std::vector<uint32_t> palette = std::vector<uint32_t>(256, 1);
  Material material;
  CountingMaterial() {
    material.pixels = &texel;
    material.palette = palette.data();
  }
};
inline constexpr int32_t kCountFlags = kPolyAdditive | kPolyTextured;

// A hardware library that records its triangle and line calls, each with
// the palette current at the call.
struct HardwareCall {
  char kind;  // 'c' coloured, 't' textured, 'l' line
  RastmillVertex a, b, c;
  uint32_t colour;  // coloured/line colour
  uint32_t flags;   // coloured flags, textured format word
  uint32_t modulation;
  const RastmillTexture* texture;
  const uint8_t* palette;
};
inline std::vector<HardwareCall>& HardwareCalls() {
  static std::vector<HardwareCall> calls;
  return calls;
}
inline const uint8_t*& CurrentHardwarePalette() {
  static const uint8_t* palette = nullptr;
  return palette;
}
inline RastmillDescriptor RecordingDescriptor() {
  RastmillDescriptor d;
  d.setPalette = [](const uint8_t* p) { CurrentHardwarePalette() = p; };
  d.colouredTriangle = [](RastmillVertex* a, RastmillVertex* b, RastmillVertex* c, uint32_t colour, uint32_t flags,
                          uint32_t modulation) {
    HardwareCalls().push_back({'c', *a, *b, *c, colour, flags, modulation, nullptr, CurrentHardwarePalette()});
  };
  d.texturedTriangle = [](RastmillVertex* a, RastmillVertex* b, RastmillVertex* c, const RastmillTexture* texture,
                          uint32_t format, uint32_t modulation) {
    HardwareCalls().push_back({'t', *a, *b, *c, 0, format, modulation, texture, CurrentHardwarePalette()});
  };
  d.line = [](RastmillVertex* a, RastmillVertex* b, uint32_t colour, uint32_t flags, uint32_t zero) {
    HardwareCalls().push_back({'l', *a, *b, RastmillVertex{}, colour, flags, zero, nullptr, CurrentHardwarePalette()});
  };
  return d;
}

}  // namespace ks2::rasttest
