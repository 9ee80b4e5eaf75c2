// Stand-in: the least of the renderer that lets the shell start.
#include "shooter/render/standins_render.h"

#include <array>
#include <cstddef>

#include "shooter/system/app.h"

namespace ks2 {

namespace {
// Stand-in: the terrain band caches, taken and freed as the renderer will.
std::array<void*, 12> g_caches{};
}  // namespace

int terrain_AllocCaches(int order, int twoSets) {
  const int count = twoSets ? 12 : 6;
  const size_t bytes = (size_t{1} << (2 * order)) * 8;
  for (int i = 0; i < count; ++i) {
    g_caches[i] = app_Malloc(bytes);
    if (!g_caches[i]) return 0;
  }
  return 1;
}

void terrain_FreeCaches() {
  for (void*& block : g_caches) {
    app_Free(block);
    block = nullptr;
  }
}

void color_SetShadeRamps(const uint8_t*, const uint8_t*) {}  // Stand-in: no renderer yet.
void CommandTable_Arrange() {}                               // Stand-in: no command table yet.
void model_Init() {}                                         // Stand-in: no model cache yet.
void model_SetTextureSharing(int) {}                         // Stand-in: no model cache yet.
void scan_Init() {}                                          // Stand-in: no scan converter yet.
void rast_InitSpans() {}                                     // Stand-in: no rasteriser yet.
void mesh_SetMmx(int) {}                                     // Stand-in: no mesh pipeline yet.
void cmap_Init() {}                                          // Stand-in: no command map yet.

}  // namespace ks2
