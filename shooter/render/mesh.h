// The mesh pipeline: every polygon object of the mission view. The object
// draw chooses a model and detail level and calls the level's draw routine;
// the draw routine places each part and calls `model_DrawMesh`, which
// transforms the part's vertices into view space, clips its faces against
// the frustum planes the object's sphere crosses, projects, drops back
// faces, lights each face and routes the polygon: opaque ones straight to
// the rasteriser (or, deferred, to the scan converter), translucent ones to
// a list drawn far to near at the end of the view.
//
// Fixed point throughout: positions 16.16, matrices and light directions
// 2.22, normals 1.0 = 16384, light values 0..0xFFFF.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "shooter/render/model3di.h"
#include "shooter/render/rast.h"
#include "shooter/system/math.h"

namespace ks2 {

struct DCB;

inline constexpr int kMeshAnimSlots = 12;
inline constexpr int kMeshMaxVertices = 4000;  // transformed vertices of one part, cuts included
inline constexpr int kMeshMaxFaces = 4000;     // working faces of one part being clipped
inline constexpr int kPolyPoolSize = 3000;     // polygons kept in one frame's lists

// Polygon flags the pipeline sets besides the rasteriser's own.
inline constexpr int32_t kPolyTwoSided = 0x100;

struct PolyRecord {
  int32_t flags;
  PolyVertex v[3];
  const Material* material;
  int32_t colour;  // the tint value, the rasteriser's colour argument
};

// The animation frame slots the graphic classes set before drawing.
extern std::array<int32_t, kMeshAnimSlots> mesh_AnimSlots;

// Starts a view: the light direction (16.16) turned into the view space of
// `view_Main`, ambient and diffuse (16.16, 1.0 = full light), empty pool and
// lists, no tint and no extra flag.
void mesh_BeginFrame(const Vec3& light, int32_t ambient, int32_t diffuse);
void mesh_SetDefer(int32_t flag);
void mesh_SetCountOnly(int32_t flag);
void mesh_SetPolyTint(int32_t value);
void mesh_SetExtraFlag(int32_t flag);
// Nonzero: the reduced-precision transform (16-bit matrix entries).
void mesh_SetMmx(int32_t flag);
void mesh_ClearAnimSlots();
void mesh_FlushDeferred();
void mesh_FlushSorted();

// Draws an object: its husk model when destroyed and it has one, a player's
// person in its outfit's model; the first detail level whose threshold is
// below the projected radius (16.16 pixels), none at half a pixel or less.
void model_DrawObject(DCB* object, int32_t projectedRadius, int32_t clipFlags);
// One part of a level. Skinned vertices take the matrix of their own part,
// the rest the one at `partIndex`. Clip flags as the sphere test gives
// them: 0, or any value with 0x40, clips nothing.
void model_DrawMesh(const Mesh& mesh, const MeshPart& part, std::span<const Mat34> matrices, int32_t clipFlags,
                    int32_t partIndex);

// The light one vertex gets from its normal (flipped: the back side's).
int32_t mesh_LightVertex(const MeshNormal& normal, const Material& material, bool flipped);
// A part-space point to view space by the reduced-precision form.
Vec3 mesh_TransformReduced(const Mat34& m, const MeshVertex& v);

// Far to near: decreasing sums of the three depths (Shell sort; equal
// sums keep no particular order).
void mesh_SortFarFirst(std::span<PolyRecord*> list);

// What one frame has done so far, for tests and the benchmark.
struct MeshFrame {
  int32_t poolCount = 0;   // polygons held by the lists
  int32_t counted = 0;     // polygons of the count-only mode
  int32_t drawn = 0;       // polygons handed to the rasteriser or the scan converter
  bool full = false;       // the pool ran full: the rest of the frame is not drawn
  std::vector<PolyRecord*> special, scan, sorted;
};
const MeshFrame& mesh_Frame();
// The pool slot a polygon occupies.
const PolyRecord* mesh_Pool();

// Recording hook for the graphic classes' tests: while on, a part handed to
// the pipeline is kept here with the slots and modes as they stood and is
// not drawn.
struct MeshDrawCall {
  const Mesh* mesh;
  int32_t part;       // index of the part in the mesh
  Mat34 matrix;       // the matrix at partIndex
  int32_t matrixCount;
  int32_t clipFlags;
  int32_t partIndex;
  std::array<int32_t, kMeshAnimSlots> slots;
  int32_t tint;
  int32_t extraFlag;
};
struct MeshPipelineRecord {
  std::vector<MeshDrawCall> draws;
  int32_t tint = 0;
  int32_t extraFlag = 0;
  int32_t tintCalls = 0;
  int32_t extraFlagCalls = 0;
  int32_t slotClears = 0;
};
MeshPipelineRecord& mesh_Record();
void mesh_SetRecording(bool on);

}  // namespace ks2
