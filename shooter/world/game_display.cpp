// The mission screen around the frame: its binding to the frame buffer and
// the depth plane, the wait picture, the HUD colours, display changes
// during a mission, the full-screen command map mode, screenshots and the
// fog blend of the frames handed to the hardware rasteriser.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "shooter/menus/settings.h"
#include "shooter/render/chat.h"
#include "shooter/render/hud.h"
#include "shooter/render/image.h"
#include "shooter/render/mapview.h"
#include "shooter/render/model.h"
#include "shooter/render/rast.h"
#include "shooter/render/terrain.h"
#include "shooter/render/terrain_render.h"
#include "shooter/render/view.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/app.h"
#include "shooter/system/display.h"
#include "shooter/system/input.h"
#include "shooter/system/window.h"
#include "shooter/world/game.h"
#include "shooter/world/game_view.h"
#include "shooter/world/player.h"

namespace ks2 {

const uint32_t hud_TextColours[6] = {0xFFFFFFFF, 0x01010101, 0x00FF00, 0x1040FF, 0xFFFF00, 0xFF0000};
uint32_t hud_TextColour = hud_TextColours[0];
ViewWindow game_ViewWindow{};

namespace {

// Bytes of the depth plane by display size 1..7.
constexpr int32_t kDepthPlaneBytes[8] = {0, 307200, 480000, 786432, 1228800, 1920000, 3145728, 4915200};
// The width each display size asks for.
constexpr int32_t kSizeWidth[8] = {0, 320, 400, 512, 640, 800, 1024, 1280};
constexpr int32_t kMapScreenSize = 4;  // 640 x 480

struct DepthPlane {
  std::vector<uint32_t> words;
  int size = 0;
};
DepthPlane g_depth;

// The size the map screen switched away from, 0 when it switched none.
int g_sizeBeforeMap = 0;

// The smallest display size whose depth plane holds `bytes`, 0 none.
int SizeHolding(size_t bytes) {
  for (int size = 1; size <= 7; ++size)
    if (static_cast<size_t>(kDepthPlaneBytes[size]) >= bytes) return size;
  return 0;
}

uint8_t* AttachFrame(bool withDepth) {
  uint8_t* pixels = disp_GetFrameBuffer();
  const int32_t width = disp_State.pictureWidth, height = disp_State.pictureHeight;
  // The mission draws 32-bit pixels at the picture's own pitch: a frame of
  // another depth, or one smaller than the picture, is not drawn on.
  if (!pixels || disp_State.depth != 32 || width <= 0 || height <= 0 || disp_State.modeWidth < width ||
      disp_State.modeHeight < height)
    return nullptr;
  uint32_t* depth = nullptr;
  if (withDepth) {
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (g_depth.words.size() * 4 < bytes) game_SetDepthPlane(SizeHolding(bytes));
    if (g_depth.words.size() * 4 >= bytes) depth = g_depth.words.data();
  }
  VScreenFrame frame{width, height, 0, reinterpret_cast<uint32_t*>(pixels), depth};
  vscreen_Attach(&game_Screen, &frame);
  const ViewWindow& w = game_ViewWindow;
  if (w.height != height) game_SetViewRows(w.topRows, w.bottomRows);
  return pixels;
}

// The fog factor of a depth: limited to 0x7FFF as the blend's word, and then
// to 255 as the software fog's: a far pixel stays in the fog instead of
// passing beyond its colour.
inline uint32_t FogFactor(uint32_t depth, int shift) {
  return std::min<uint32_t>(std::min<uint32_t>(depth >> shift, 0x7FFF), 255);
}

// c + f (fog - c) / 256 for each colour byte, as (c (256 - f) + fog f) / 256,
// which never leaves 0..255; the top byte is kept.
inline uint32_t FogPixel(uint32_t p, uint32_t f, uint32_t fog) {
  uint32_t out = p & 0xFF000000;
  for (int s = 0; s < 24; s += 8) out |= ((((p >> s) & 0xFF) * (256 - f) + ((fog >> s) & 0xFF) * f) >> 8) << s;
  return out;
}

// Eight pixels at a time in 16-bit lanes (blue and red in one pair of
// lanes, green and the top byte in the other: no sum passes 255 x 256), the
// rest one by one; the same values as FogPixel. Where the processor has
// them, the wide registers take the eight pixels at once.
using U16x16 = uint16_t __attribute__((vector_size(32)));
using U32x8 = uint32_t __attribute__((vector_size(32)));
using I32x8 = int32_t __attribute__((vector_size(32)));
#if defined(__x86_64__) && defined(__GNUC__)
#define KS2_WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KS2_WIDE_CLONES
#endif

KS2_WIDE_CLONES void BlendFogRow(const uint32_t* pixels, const uint32_t* depth, uint32_t* out, int32_t width,
                                 int shift, uint32_t fog) {
  const U16x16 fogLow = reinterpret_cast<U16x16>(U32x8{} + ((fog & 0xFF) | (((fog >> 16) & 0xFF) << 16)));
  const U16x16 fogHigh = reinterpret_cast<U16x16>(U32x8{} + ((fog >> 8) & 0xFF));
  int32_t x = 0;
  if (shift >= 8) {
    for (; x + 8 <= width; x += 8) {
      U32x8 p, d;
      std::memcpy(&p, pixels + x, sizeof p);
      std::memcpy(&d, depth + x, sizeof d);
      I32x8 f32 = reinterpret_cast<I32x8>(d >> shift);  // below 2^24: the signed compare holds
      const I32x8 far = f32 > 255;
      f32 = (f32 & ~far) | (255 & far);
      const U16x16 f = reinterpret_cast<U16x16>(reinterpret_cast<U32x8>(f32) | (reinterpret_cast<U32x8>(f32) << 16));
      const U16x16 keep = 256 - f;
      const U16x16 lanes = reinterpret_cast<U16x16>(p);
      const U16x16 low = ((lanes & 0xFF) * keep + fogLow * f) >> 8;
      const U16x16 high = ((lanes >> 8) * keep + fogHigh * f) >> 8;
      const U32x8 blended = (reinterpret_cast<U32x8>(low | (high << 8)) & 0xFFFFFF) | (p & 0xFF000000);
      std::memcpy(out + x, &blended, sizeof blended);
    }
  }
  for (; x < width; ++x) out[x] = FogPixel(pixels[x], FogFactor(depth[x], shift), fog);
}

}  // namespace

uint8_t* game_AttachScreen() { return AttachFrame(true); }

void game_DrawProgressText(const char* text, int y) {
  vscreen_DrawText(&game_Screen, 50, y, 0, text, game_SmallFont, 0xff8000, kVScreenAlignLeft);
  app_PresentFrame();
}

void game_SetDepthPlane(int size) {
  if (size < 0 || size > 7) size = 0;
  if (size == g_depth.size && g_depth.words.size() * 4 == static_cast<size_t>(kDepthPlaneBytes[size])) return;
  std::vector<uint32_t>().swap(g_depth.words);
  g_depth.words.assign(static_cast<size_t>(kDepthPlaneBytes[size]) / 4, 0);
  g_depth.size = size;
}

uint32_t* game_DepthPlane(int32_t* bytes) {
  if (bytes) *bytes = static_cast<int32_t>(g_depth.words.size() * 4);
  return g_depth.words.empty() ? nullptr : g_depth.words.data();
}

void game_ScaleImage(const Image* image, int32_t width, int32_t height, uint32_t* destination) {
  if (!image || !image->pixels || !image->palette || !destination || image->width <= 0 || image->height <= 0 ||
      width <= 0 || height <= 0)
    return;
  const int32_t iw = image->width, ih = image->height;
  const uint32_t* palette = image->palette;
  if (iw == width && ih == height) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) destination[i] = palette[image->pixels[i]];
    return;
  }
  const int64_t stepX = int64_t{iw} * 65536 / width, stepY = int64_t{ih} * 65536 / height;
  int64_t y = 0;
  for (int32_t row = 0; row < height; ++row, y += stepY) {
    const uint8_t* source = image->pixels + static_cast<size_t>(std::min<int64_t>(y >> 16, ih - 1)) * iw;
    uint32_t* out = destination + static_cast<size_t>(row) * width;
    int64_t x = 0;
    for (int32_t column = 0; column < width; ++column, x += stepX)
      out[column] = palette[source[std::min<int64_t>(x >> 16, iw - 1)]];
  }
}

void game_ShowWaitScreen() {
  uint8_t* frame = AttachFrame(false);
  const int32_t width = disp_State.pictureWidth;
  Image image{};
  if (frame && image_LoadPcx(&image, "ks2_wait.pcx") == 0) {
    game_ScaleImage(&image, width, disp_State.pictureHeight, reinterpret_cast<uint32_t*>(frame));
    image_Free(&image);
    game_LoadFonts(width);
    app_PresentFrame();
    return;
  }
  game_LoadFonts(width);
}

void game_SetHudColours() {
  model_ComputeMeanColours();
  hud_Colours = kHudDefaultColours;
  hud_TextColour = hud_TextColours[std::clamp(game_Options.hudColour, 0, 5)];
  cmap_BuildElevationRamp();
}

void game_SetViewRows(int top, int bottom) {
  ViewWindow& w = game_ViewWindow;
  const int32_t height = std::max(game_Screen.height, 0);
  w.topRows = top;
  w.bottomRows = bottom;
  w.height = height;
  // Bars taller than the screen leave no view rows rather than reversed ones.
  w.top = std::clamp(top, 0, height);
  w.bottom = std::clamp(height - bottom, w.top, height);
  w.virtualTop = height > 0 ? w.top * kVirtualHeight / height : 0;
  w.virtualBottom = height > 0 ? w.bottom * kVirtualHeight / height : 0;
  w.changed = 1;
}

void game_ResetColours() {
  color_BuildTables(game_Options.gamma, 128, 128, 128);
  terrain_FlushCaches();
  cmap_BuildElevationRamp();
}

void game_SetDisplayMode(int driver, int size, int force) {
  if (!app_SetDisplayMode(driver, size, force)) return;
  game_ResetColours();
  game_SetDepthPlane(ModeTable.currentSize);
  game_AttachScreen();
  game_SetViewRows(0, 0);
  game_LoadFonts(disp_State.pictureWidth);
  hud_Load(disp_State.pictureWidth);
  static const char* const kDrivers[3] = {"Windowed", "DirectX", "D3D"};
  const int current = std::clamp(ModeTable.currentDriver, 0, 2);
  const int32_t asked = kSizeWidth[std::clamp(ModeTable.currentSize, 0, 7)];
  char line[64];
  if (disp_State.modeWidth == asked || current == 2) {
    std::snprintf(line, sizeof line, "%s, %ix%i", kDrivers[current], disp_State.pictureWidth,
                  disp_State.pictureHeight);
  } else {
    sys_PumpMessages();
    disp_ClearBorders();
    std::snprintf(line, sizeof line, "%s, emulating %ix%i", kDrivers[current], disp_State.pictureWidth,
                  disp_State.pictureHeight);
  }
  hud_AddSystemLine(line, static_cast<int32_t>(hud_TextColours[0]));
}

void game_ResetDisplay() {
  rast_InitSpans();
  const GameOptions& o = game_Options;
  const bool kept = o.videoType >= 0 && o.videoType < kDriverCount && o.gameRes >= 1 && o.gameRes <= 7;
  game_SetDisplayMode(kept ? o.videoType : ModeTable.currentDriver, kept ? o.gameRes : ModeTable.currentSize, 1);
}

int game_ToggleMapScreen() {
  if (game_MapScreen) {
    game_MapScreen = 0;
    if (g_sizeBeforeMap) game_SetDisplayMode(ModeTable.currentDriver, g_sizeBeforeMap, 1);
    g_sizeBeforeMap = 0;
  } else if (!game_Setup.networkGame || game_Setup.localPlayer) {
    g_sizeBeforeMap = 0;
    if (ModeTable.currentSize < kMapScreenSize) {
      g_sizeBeforeMap = ModeTable.currentSize;
      game_SetDisplayMode(ModeTable.currentDriver, kMapScreenSize, 1);
    }
    game_MapScreen = 1;
  }
  mouse_UpdateRelative();
  return game_MapScreen;
}

void game_Screenshot() {
  // The hardware display's frame is the library's back buffer: read back
  // whole, then written like the software frame.
  RastmillDescriptor* lib = rast_Library;
  if (ModeTable.currentDriver == 2 && lib && lib->lockColour) {
    RastmillSurface surface{};
    if (lib->lockColour(&surface) == 0 && surface.pixels && surface.width > 0 && surface.height > 0 &&
        surface.pitchBytes >= surface.width * 4) {
      VirtualScreen back{};
      VScreenFrame frame{surface.width, surface.height, surface.pitchBytes, static_cast<uint32_t*>(surface.pixels),
                         nullptr};
      vscreen_Attach(&back, &frame);
      if (back.colour) vscreen_WriteScreenshot(&back);
      if (lib->unlockColour) lib->unlockColour();
      return;
    }
  }
  vscreen_WriteScreenshot(&game_Screen);
}

void game_BlendFogRows(const uint8_t* source, uint8_t* destination, int pitch) {
  const VirtualScreen& s = game_Screen;
  const int32_t width = s.width, height = std::min(s.height, kVScreenRows);
  if (!source || !destination || width <= 0 || height <= 0 || pitch < width * 4) return;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  const ViewWindow& w = game_ViewWindow;
  const int32_t first = std::clamp(w.top, 0, height), end = std::clamp(w.bottom, first, height);
  int32_t level = 0;
  uint32_t fog = 0;
  terrain_GetFog(&level, &fog);
  const int shift = (level + 8) & 31;
  for (int32_t row = 0; row < height; ++row) {
    const auto* in = source + static_cast<size_t>(row) * rowBytes;
    auto* out = destination + static_cast<size_t>(row) * static_cast<size_t>(pitch);
    if (row < first || row >= end || !s.depth)
      std::memcpy(out, in, rowBytes);
    else
      BlendFogRow(reinterpret_cast<const uint32_t*>(in), s.depthRows[row], reinterpret_cast<uint32_t*>(out), width,
                  shift, fog);
  }
}

}  // namespace ks2
