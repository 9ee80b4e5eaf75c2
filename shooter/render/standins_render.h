// Entry points of the renderer and in-mission interface that the shell's
// start-up and shutdown call.
// Stand-in: the renderer replaces this file with its own modules.
#pragma once

#include <cstdint>

namespace ks2 {

// 1, or 0 as soon as one cache block cannot be had.
int terrain_AllocCaches(int order, int twoSets);
void terrain_FreeCaches();
void color_SetShadeRamps(const uint8_t* darkRamp, const uint8_t* brightRamp);
void CommandTable_Arrange();
void model_Init();
void model_SetTextureSharing(int flag);
void scan_Init();
void rast_InitSpans();
void mesh_SetMmx(int flag);
void cmap_Init();

}  // namespace ks2
