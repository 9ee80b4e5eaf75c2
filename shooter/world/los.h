// Line of sight and the segment tests it shares with the rounds: whether one
// point sees another past the terrain and the collision faces of every
// decoration and item model (faces of see-through materials are counted as
// passed, not as blocking), and the point-in-triangle test of a model face.
#pragma once

#include <climits>
#include <cstdint>
#include <span>

#include "shooter/render/model3di.h"
#include "shooter/system/math.h"

namespace ks2 {

struct DCB;
struct Model;

// A segment and what the hit tests of one pass found on it. Points and
// lengths are 16.16 world units; the direction is a unit vector in 16.16.
struct SegmentQuery {
  Vec3 start, end;
  Vec3 direction;
  int32_t length = 0;
  Vec3 boxMin, boxMax;  // the segment's bounding box
  // The objects the tests pass by: the looker and the target, or a round's
  // shooter and the person it has just gone through.
  const DCB* ignore[2] = {};
  int32_t hit = 0;  // 1 when something was hit
  const Material* material = nullptr;
  int32_t distance = 0;  // of the nearest hit along the segment
  DCB* object = nullptr;
  int32_t part = 0;
  int32_t face = 0;
  const Mesh* mesh = nullptr;  // the hit object's level-0 mesh
  Mat34 partMatrix{};          // the hit part's transform into the world
};

// Material flags the tests read.
inline constexpr uint32_t kMaterialNotSolid = 0x1000000;  // rounds pass it
// Materials that line of sight looks through (counted, not blocking).
inline constexpr uint32_t kMaterialSeeThrough = 0x868C;

// The longest lines the two tests look along (about 800 units).
inline constexpr int32_t kSightLimit = 52426753;
inline constexpr int32_t kClearLimit = 52426752;

// 1 or more: visible, the value - 1 counting the see-through faces crossed
// (plus 1 when the water surface lies between); 0: the terrain blocks it;
// below 0: minus the distance to the face that blocks it. The looker and
// the target are passed by.
int ai_LineOfSight(const DCB* looker, const Vec3& from, const DCB* target, const Vec3& to);
// The same without the fog limit, over the plain terrain ray.
int los_Clear(const DCB* looker, const Vec3& from, const DCB* target, const Vec3& to);
// An object gathered for a run of sight tests about one place: the model
// it showed and where it stood when gathered, and its pose, made when a
// test first walks it and used while its placement and model stay those.
struct SightObject {
  DCB* object = nullptr;
  const Model* model = nullptr;
  Placement placement;
  bool posed = false;
  Mat34 matrix, inverse;  // made with `posed`
};
// los_Clear over only the objects listed (decorations before items), for
// a caller that knows no other object can meet the segment.
int los_ClearAmong(const DCB* looker, const Vec3& from, const DCB* target, const Vec3& to,
                   std::span<SightObject* const> objects);
// The segment against the models of one table's `count` slots: 0 at an
// opaque face (the query's hit fields filled), else 1 + the see-through
// faces crossed.
int los_TestObjects(DCB* table, int32_t count, SegmentQuery* query);
// The same over a list of gathered objects.
int los_TestObjectList(std::span<SightObject* const> objects, SegmentQuery* query);
// 1 when the point (16.16, in the face's model frame) lies inside the
// triangle, tested in the face's projection plane in 1/1024 units.
int los_PointInFace(const Vec3& point, const MeshFace& face, std::span<const MeshVertex> vertices);

// Shared by the line of sight and the rounds.
// Sets a query's ends, direction, length and box.
void segment_Set(SegmentQuery* query, const Vec3& start, const Vec3& end, const Vec3& direction, int32_t length);
// Whether a sphere about `centre` reaches the segment: within its box on
// every axis and no farther than `radius` (math_Distance3) from the nearest
// point of the segment's line.
bool segment_NearSphere(const SegmentQuery& query, const Vec3& centre, int32_t radius);
// One face the segment crosses inside, as the walk below hands it over.
struct FaceCrossing {
  const Mesh* mesh;
  const Mat34* partMatrix;
  int32_t part, face;
  const Material* material;
  int32_t distance;  // along the segment, 16.16
};
// Records the crossing as the query's hit on the object.
void segment_RecordHit(SegmentQuery* query, DCB* object, const FaceCrossing& crossing);
// p + d x distance (d a 16.16 unit vector), kept to 32 bits.
inline Vec3 segment_Point(const Vec3& p, const Vec3& d, int64_t distance) {
  const auto keep = [](int64_t v) {
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  };
  return {keep(p.x + ((d.x * distance) >> 16)), keep(p.y + ((d.y * distance) >> 16)),
          keep(p.z + ((d.z * distance) >> 16))};
}
// Walks the faces of the object's level-0 mesh (parts the parts routine
// skips, and faces of materials with any of `skipFlags`, are passed by)
// that the segment crosses inside, in order, handing each to `visit` until
// it answers false. A face whose plane values |U| + |V| pass 31 bits logs
// `overflowText` with |U| and the sum and is taken at `overflowDistance`.
// False when a visit stopped the walk.
bool segment_WalkFaces(DCB* object, const Model& model, const SegmentQuery& query, uint32_t skipFlags,
                       const char* overflowText, int64_t overflowDistance,
                       bool (*visit)(void* context, const FaceCrossing& crossing), void* context);
// The same walk for an object whose parts all stand where its placement
// puts them (what parts_rigid makes of it): `matrix` is that placement and
// `inverse` its view (mat_MakeView); no part is passed by. Faces it crosses
// beyond the query's `distance` (the nearest hit so far) may be passed by.
bool segment_WalkRigid(const Mesh& mesh, const Mat34& matrix, const Mat34& inverse, const SegmentQuery& query,
                       uint32_t skipFlags, const char* overflowText, int64_t overflowDistance,
                       bool (*visit)(void* context, const FaceCrossing& crossing), void* context);
// Starts a new gathering of the walks of rigid objects (segment_WalkRigid):
// the faces of each mesh they walk are read once into compact records, kept
// until the next gathering. A caller that changes a mesh's faces starts a
// new one before walking it again.
void segment_NewGathering();
// The model a segment meets of an object: the damaged one once its
// destruction has run and it has one, else its own.
const Model* segment_ObjectModel(const DCB& object);
// The signed distance (16.16) of a point in the model frame from a face's
// plane, positive in front.
int64_t face_PlaneValue(const Mesh& mesh, const MeshFace& face, const Vec3& point);
// Integer square root of a non-negative 64-bit value, rounded down.
int64_t math_Sqrt64(int64_t value);

}  // namespace ks2
