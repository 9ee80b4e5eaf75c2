// The span-sorting scan converter: the opaque polygons of large, near
// objects are not drawn one by one. The mesh pipeline hands them here while
// deferral is on; once the terrain is drawn, every viewport row is walked
// left to right over an x-sorted list of polygon edges with a stack of the
// polygons under the current pixel ordered by 1/z, and each polygon keeps
// only the runs of pixels where it is the front one. Those runs are then
// drawn with perspective-correct texture and light (one divide every 32
// pixels) through the rasteriser's span routines, so every pixel of the
// near objects is written once.
//
// Values interpolated across the screen: 1/z = 2^38 / depth (depth 16.16),
// and u/z, v/z, light/z = value x (1/z) / 2^22; kept as doubles, so a
// polygon near the eye with large texture coordinates cannot overflow them.
#pragma once

#include <cstdint>

#include "shooter/render/model3di.h"
#include "shooter/render/rast.h"
#include "shooter/render/view.h"

namespace ks2 {

inline constexpr int kScanEdges = 6000;
inline constexpr int kScanSurfaces = 2000;
inline constexpr int kScanSpans = 20000;

// Start-up: the reciprocal table.
void scan_Init();
// Entry n of the reciprocal table: 0x10000 / n (n 1..128), 0x10000 for 0.
int32_t scan_Reciprocal(int n);
// A frame over the view's viewport (kept inside the surface); the four
// further values have no effect.
void scan_BeginFrame(const ViewRecord* view, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0);
// One triangle (vertices as the mesh pipeline projects them: 16.16 screen
// positions and depths, u and v with 1.0 the texture's side). The colour
// argument is the rasteriser's: low 24 bits in place of the material's
// mean colour, a top byte as the alpha. A polygon of almost no area, one
// behind the eye, or one that finds the surface or edge pool full adds
// nothing.
void scan_AddPolygon(int32_t flags, const PolyVertex* vertices, const Material* material, uint32_t colourArg = 0);
void scan_BuildSpans();
void scan_DrawSpans();

// What the frame holds so far (tests and the benchmark).
struct ScanFrameCounts {
  int32_t surfaces;  // taken
  int32_t edges;     // in the pool
  int32_t spans;     // emitted
  int32_t dropped;   // polygons refused for a full pool
};
ScanFrameCounts scan_Counts();

}  // namespace ks2
