// The voxel terrain renderer: the ground, the sky and the water of the
// mission view, drawn in software into the view's colour and depth planes.
// For every pair of screen columns a ray leaves the camera and is marched
// outward through distance bands, each with its own step and level of
// detail; wherever the ground rises above the ray the column pair is filled
// upward with the ground's colour and distance. Near bands read tiles built
// on demand from the detail tiles into cache blocks (one per detail level);
// far bands read the level chains directly. The sky is drawn first, the
// water after the objects (in software, or as textured strips through the
// hardware library).
//
// Depths are 16.16 distances along the view axis; 0x7FFFFFFF is the sky.
#pragma once

#include <cstdint>

#include "shooter/render/view.h"

namespace ks2 {

inline constexpr int kTerrainMaxBands = 32;
inline constexpr int32_t kTerrainSkyDepth = 0x7FFFFFFF;
// The distance bound of rows above every band: objects there are never hidden.
inline constexpr int32_t kTerrainOpenBound = 0x7D00000;

// terrain_BeginView flags.
inline constexpr int32_t kTerrainShowFronts = 0x1;  // two white pixels per ray after each near band
inline constexpr int32_t kTerrainPlainSky = 0x2;    // the sky as plain gradient rows
inline constexpr int32_t kTerrainNoGround = 0x4;    // no terrain: the ground rows get blue and the sky depth

struct TerrainBand {
  int32_t nearFlag;   // 1 a near (detail) band, 0 a far band
  int32_t end;        // 16.16, along the ray before the column correction
  double endReal;
  double step;        // cells
  double levelScale;  // 2^-L near, 2^L far
  int32_t step16;     // 16.16
  int32_t level;      // near: detail level and cache block 1..6; far: height and colour level 0..8
  int32_t ratio;      // 16.16, next band's step / this one's; 0 for the last
  int32_t topRow;     // after drawing: every column pair is filled from the bottom up to this row
};

// What the renderer keeps between frames, open to the view composition and
// the tests.
struct TerrainRenderState {
  TerrainBand bands[kTerrainMaxBands];
  int32_t bandCount;   // bands set up
  int32_t bandsDrawn;  // bands drawn in the last frame
  int32_t horizonRow;  // the lowest sky row, -1 none, 2048 every row
  uint8_t skyIndex[kViewMaxRows];    // per row, into the sky gradient
  int32_t rowBound[kViewMaxRows];    // per row: the farthest the terrain may have left open
  int32_t tilesBuilt[7];             // near tiles built, per detail level (statistics)
  int32_t tableBuilds;               // band and column table rebuilds
  int32_t sineBuilds;                // wave table rebuilds
  int32_t classBuilds;               // class colour table rebuilds
};
extern TerrainRenderState terrain_Render;
// 1 (the program's): the bands skip empty space over the coarse maxima; 0
// marches every step, the reference the tests hold the skip against.
extern int32_t terrain_CoarseSkip;

// Per-frame set-up. factor1 and factor2 set the near and far band lengths
// (2.0 in the main view, 3.2 through a scope); factor3 is not used; time
// (ticks) drives the waves and the cloud drift; nearBands is 4 or 6.
void terrain_BeginView(int32_t flags, float factor1, float factor2, float factor3, ViewRecord* view, int32_t time,
                       int32_t nearBands);
void terrain_DrawSky();
void terrain_DrawBands();
// fromBelow 0 draws when the camera is above the water level, 1 when at or below it.
void terrain_DrawWater(int fromBelow);
void terrain_DrawWaterHardware(int fromBelow);

// The band caches: 6 blocks (12 with twoSets) of 2^order x 2^order entries
// of two words, from the program's allocator. 1, or 0 as soon as a block
// cannot be had (or for an order outside 8..12, whose page tags would not
// tell the pages apart or whose blocks would not fit a 32-bit index).
int terrain_AllocCaches(int order, int twoSets);
void terrain_FreeCaches();
// Every block to 0xFF: no entry matches a page, so every tile is built anew.
void terrain_FlushCaches();
// The Game Loop's hooks at mission load.
void terrain_ReadyMission();
void terrain_ReadyRenderer();

// One near sample as the bands read it (its tile built first on a miss):
// the height in 10.22 with the page tag in its low 16 bits, and the colour.
struct TerrainNearSample {
  uint32_t height;
  uint32_t colour;
};
// Sample (xs, ys) of detail level 1..6 (2^level samples a cell, wrapping);
// zeros without caches or terrain.
TerrainNearSample terrain_NearSample(int level, uint32_t xs, uint32_t ys);

}  // namespace ks2
