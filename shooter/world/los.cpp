#include "shooter/world/los.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shooter/render/render_modules.h"
#include "shooter/system/diag.h"
#include "shooter/world/graphics.h"
#include "shooter/world/round.h"
#include "shooter/world/world.h"

namespace ks2 {

namespace {

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The face's box (1/256 units) against the segment's box in the part frame.
bool FaceBoxMeets(const MeshFace& f, const Vec3& lo, const Vec3& hi) {
  return int32_t{f.box[0]} * 256 <= hi.x && int32_t{f.box[1]} * 256 >= lo.x && int32_t{f.box[2]} * 256 <= hi.y &&
         int32_t{f.box[3]} * 256 >= lo.y && int32_t{f.box[4]} * 256 <= hi.z && int32_t{f.box[5]} * 256 >= lo.z;
}

// Where a segment of `length` whose ends have the plane values u and v
// crosses one face: its distance along the segment (16.16), or false for
// none. A sum |U| + |V| past 31 bits is the one a 32-bit sum would have
// wrapped below |U|: it keeps the logged fallback, `overflowText` with |U|
// and the sum, taken at `overflowDistance`.
bool CrossFace(int64_t u, int64_t v, bool twoSided, int64_t length, const char* overflowText,
               int64_t overflowDistance, int64_t* distance) {
  const bool frontToBack = u > 0 && v <= 0;
  const bool backToFront = u <= 0 && v > 0;
  if (!frontToBack && !(twoSided && backToFront)) return false;
  const int64_t absU = std::llabs(u);
  const int64_t sum = absU + std::llabs(v);
  if (sum > INT32_MAX) {
    char line[96];
    std::snprintf(line, sizeof line, overflowText, Clamp32(absU), Clamp32(sum));
    log_Error(line);
    *distance = overflowDistance;
    return true;
  }
  if (sum == 0) return false;
  *distance = (((absU << 16) / sum) * length) >> 16;
  return true;
}

struct LosCount {
  SegmentQuery* query;
  DCB* object;
  int32_t seen;
};

bool CountFace(void* context, const FaceCrossing& c) {
  LosCount& n = *static_cast<LosCount*>(context);
  if (c.material && (c.material->flags & kMaterialSeeThrough)) {
    ++n.seen;
    return true;
  }
  segment_RecordHit(n.query, n.object, c);
  return false;
}

int Sight(const DCB* looker, const Vec3& from, const DCB* target, const Vec3& to, bool clearForm,
          const std::span<SightObject* const>* among = nullptr) {
  const RoundServices& s = round_Services;
  const int64_t dx = int64_t{to.x} - from.x, dy = int64_t{to.y} - from.y, dz = int64_t{to.z} - from.z;
  const int64_t length = math_Sqrt64(((dx * dx) >> 22) + ((dy * dy) >> 22) + ((dz * dz) >> 22)) << 11;
  if (length == 0) return 1;
  if (clearForm ? length > kClearLimit : length >= kSightLimit) return 0;
  if (!clearForm) {
    const int32_t fog = s.fogLevel ? s.fogLevel() : 0;
    // The terrain keeps the fog level to 0..14, so the bound fits 31 bits.
    if (fog != 0 && length > (int64_t{1} << (fog + 16))) return 0;
  }
  const Vec3 direction{static_cast<int32_t>((dx << 16) / length), static_cast<int32_t>((dy << 16) / length),
                       static_cast<int32_t>((dz << 16) / length)};
  SegmentQuery q;
  segment_Set(&q, from, to, direction, static_cast<int32_t>(length));
  q.ignore[0] = looker;
  q.ignore[1] = target;
  const auto ray = clearForm ? s.traceRay : s.traceRayRelief;
  const int32_t ground = ray ? ray(from, direction, static_cast<int32_t>(length)) : 1;
  if (ground != 1) return ground;
  const int a = among ? los_TestObjectList(*among, &q)
                     : los_TestObjects(world_Table(kDecorations), world_Tables.count[kDecorations], &q);
  if (a != 0) {
    const int b = among ? 1 : los_TestObjects(world_Table(kItems), world_Tables.count[kItems], &q);
    if (b != 0) {
      const int32_t water = s.waterLevel ? s.waterLevel() : 0;
      return water != 0 && (water >= from.z || water >= to.z) ? a + b : a + b - 1;
    }
  }
  return -q.distance;
}

}  // namespace

void segment_RecordHit(SegmentQuery* q, DCB* object, const FaceCrossing& c) {
  q->hit = 1;
  q->material = c.material;
  q->distance = c.distance;
  q->object = object;
  q->part = c.part;
  q->face = c.face;
  q->mesh = c.mesh;
  q->partMatrix = *c.partMatrix;
}

int64_t math_Sqrt64(int64_t value) {
  if (value <= 0) return 0;
  // The double's root is within one of the true one; the squares, below
  // 2^64 for any root of a 63-bit value, settle it without a division.
  const uint64_t v = static_cast<uint64_t>(value);
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(value)));
  while (r > 0 && r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return static_cast<int64_t>(r);
}

void segment_Set(SegmentQuery* q, const Vec3& start, const Vec3& end, const Vec3& direction, int32_t length) {
  q->start = start;
  q->end = end;
  q->direction = direction;
  q->length = length;
  q->boxMin = {std::min(start.x, end.x), std::min(start.y, end.y), std::min(start.z, end.z)};
  q->boxMax = {std::max(start.x, end.x), std::max(start.y, end.y), std::max(start.z, end.z)};
  q->hit = 0;
  q->distance = length;
}

bool segment_NearSphere(const SegmentQuery& q, const Vec3& c, int32_t radius) {
  const int64_t r = radius;
  if (c.x + r < q.boxMin.x || c.x - r > q.boxMax.x || c.y + r < q.boxMin.y || c.y - r > q.boxMax.y ||
      c.z + r < q.boxMin.z || c.z - r > q.boxMax.z)
    return false;
  const int64_t ox = int64_t{c.x} - q.start.x, oy = int64_t{c.y} - q.start.y, oz = int64_t{c.z} - q.start.z;
  const int64_t t = (ox * q.direction.x + oy * q.direction.y + oz * q.direction.z) >> 16;
  const Vec3 near = segment_Point(q.start, q.direction, t);
  const int64_t ax = std::llabs(int64_t{c.x} - near.x), ay = std::llabs(int64_t{c.y} - near.y),
                az = std::llabs(int64_t{c.z} - near.z);
  if (ax > r || ay > r || az > r) return false;
  return math_Distance3(static_cast<int32_t>(ax), static_cast<int32_t>(ay), static_cast<int32_t>(az)) <= radius;
}

const Model* segment_ObjectModel(const DCB& object) {
  if ((object.flags & kDcbSettled) && object.huskModel) return object.huskModel;
  return object.model;
}

int64_t face_PlaneValue(const Mesh& mesh, const MeshFace& face, const Vec3& p) {
  const size_t n = static_cast<size_t>(face.normal);
  if (face.normal < 0 || n >= mesh.normals.size()) return face.planeDistance;
  const MeshNormal& normal = mesh.normals[n];
  return ((int64_t{normal.x} * p.x + int64_t{normal.y} * p.y + int64_t{normal.z} * p.z) >> 14) + face.planeDistance;
}

namespace {

// The faces of part k of the mesh that the segment, brought into the part's
// frame (s to e along d), crosses inside.
bool WalkPart(const Mesh& mesh, int k, const Mat34& matrix, const Vec3& s, const Vec3& e, const Vec3& d,
              const SegmentQuery& q, uint32_t skipFlags, const char* overflowText, int64_t overflowDistance,
              bool (*visit)(void* context, const FaceCrossing& crossing), void* context) {
  const Vec3 lo{std::min(s.x, e.x), std::min(s.y, e.y), std::min(s.z, e.z)};
  const Vec3 hi{std::max(s.x, e.x), std::max(s.y, e.y), std::max(s.z, e.z)};
  const MeshPart& part = mesh.parts[static_cast<size_t>(k)];
  const int32_t end = std::min<int32_t>(part.firstFace + part.faceCount, static_cast<int32_t>(mesh.faces.size()));
  for (int32_t f = std::max(part.firstFace, 0); f < end; ++f) {
    const MeshFace& face = mesh.faces[static_cast<size_t>(f)];
    if (!FaceBoxMeets(face, lo, hi)) continue;
    const size_t mi = static_cast<size_t>(face.material);
    const Material* material = face.material >= 0 && mi < mesh.materials.size() ? &mesh.materials[mi] : nullptr;
    const uint32_t flags = material ? material->flags : 0;
    if (flags & skipFlags) continue;
    // A one-sided face is crossed only from its front.
    const bool twoSided = (flags & kMaterialTwoSided) != 0;
    const int64_t u = face_PlaneValue(mesh, face, s);
    if (u <= 0 && !twoSided) continue;
    int64_t distance = 0;
    if (!CrossFace(u, face_PlaneValue(mesh, face, e), twoSided, q.length, overflowText, overflowDistance, &distance))
      continue;
    if (!los_PointInFace(segment_Point(s, d, distance), face, mesh.vertices)) continue;
    const FaceCrossing crossing{&mesh, &matrix, k, f, material, Clamp32(distance)};
    if (!visit(context, crossing)) return false;
  }
  return true;
}

// The faces of a mesh as the walks read them, kept for one gathering:
// each face's box in 16.16, its plane, its material's flags and its
// corners on the axes of its inside test, so that a walk reads one small
// record a face with nothing left to look up or check. The arithmetic is
// the record-by-record walk's own, so both find the same crossings.
struct WalkFace {
  int32_t box[6];  // min x, max x, min y, max y, min z, max z
  int32_t normal[3];  // zero when the face has none: its plane value is its distance alone
  int32_t planeDistance;
  uint32_t flags;  // its material's
  const Material* material;
  int32_t first, second;  // the inside test's axes
  bool corners;           // false: a corner is missing, so no point lies inside
  int32_t a[3], b[3];     // the corners on those axes, 1/1024 units
};
struct WalkMesh {
  const Mesh* mesh = nullptr;
  const MeshFace* faces = nullptr;  // what the records were made from
  size_t faceCount = 0;
  uint32_t stamp = 0;
  std::vector<WalkFace> records;
};
constexpr uint32_t kWalkMeshSlots = 256;
WalkMesh g_walkMeshes[kWalkMeshSlots];
uint32_t g_walkStamp = 1;

void MakeWalkMesh(WalkMesh& w, const Mesh& mesh) {
  w.mesh = &mesh;
  w.faces = mesh.faces.data();
  w.faceCount = mesh.faces.size();
  w.stamp = g_walkStamp;
  w.records.resize(w.faceCount);
  for (size_t f = 0; f < w.faceCount; ++f) {
    const MeshFace& face = mesh.faces[f];
    WalkFace& r = w.records[f];
    for (int i = 0; i < 6; ++i) r.box[i] = int32_t{face.box[i]} * 256;
    const size_t n = static_cast<size_t>(face.normal);
    const bool hasNormal = face.normal >= 0 && n < mesh.normals.size();
    r.normal[0] = hasNormal ? mesh.normals[n].x : 0;
    r.normal[1] = hasNormal ? mesh.normals[n].y : 0;
    r.normal[2] = hasNormal ? mesh.normals[n].z : 0;
    r.planeDistance = face.planeDistance;
    const size_t mi = static_cast<size_t>(face.material);
    r.material = face.material >= 0 && mi < mesh.materials.size() ? &mesh.materials[mi] : nullptr;
    r.flags = r.material ? r.material->flags : 0;
    r.first = face.axes == kFaceAxesYZ ? 1 : 0;
    r.second = face.axes == kFaceAxesXY ? 1 : 2;
    r.corners = true;
    for (int i = 0; i < 3; ++i) {
      const size_t v = static_cast<size_t>(face.vertex[i]);
      if (face.vertex[i] < 0 || v >= mesh.vertices.size()) {
        r.corners = false;
        r.a[i] = r.b[i] = 0;
        continue;
      }
      const MeshVertex& c = mesh.vertices[v];
      const int32_t at[3] = {int32_t{c.x} * 4, int32_t{c.y} * 4, int32_t{c.z} * 4};
      r.a[i] = at[r.first];
      r.b[i] = at[r.second];
    }
  }
}

// The mesh's records for this gathering, made on first use; null when
// every slot is taken by another mesh (the walk then reads the mesh).
const WalkMesh* WalkMeshOf(const Mesh& mesh) {
  const uintptr_t key = reinterpret_cast<uintptr_t>(&mesh);
  const uint32_t home = static_cast<uint32_t>((key >> 4) * 2654435761u) >> 24;
  for (uint32_t probe = 0; probe < 8; ++probe) {
    WalkMesh& w = g_walkMeshes[(home + probe) & (kWalkMeshSlots - 1)];
    if (w.stamp == g_walkStamp && w.mesh == &mesh && w.faces == mesh.faces.data() && w.faceCount == mesh.faces.size())
      return &w;
    if (w.stamp != g_walkStamp) {
      MakeWalkMesh(w, mesh);
      return &w;
    }
  }
  return nullptr;
}

int64_t PlaneValue(const WalkFace& r, const Vec3& p) {
  return ((int64_t{r.normal[0]} * p.x + int64_t{r.normal[1]} * p.y + int64_t{r.normal[2]} * p.z) >> 14) +
         r.planeDistance;
}

// los_PointInFace over a record.
bool PointInRecord(const Vec3& point, const WalkFace& r) {
  const int64_t p[3] = {point.x >> 6, point.y >> 6, point.z >> 6};
  const int64_t pa = p[r.first], pb = p[r.second];
  int crossings = 0;
  for (int i = 0; i < 3; ++i) {
    const int j = i == 2 ? 0 : i + 1;
    if ((r.b[i] > pb) == (r.b[j] > pb)) continue;
    const int64_t db = int64_t{r.b[j]} - r.b[i];
    const int64_t lhs = (r.a[i] - pa) * db + (pb - r.b[i]) * (int64_t{r.a[j]} - r.a[i]);
    if (db > 0 ? lhs > 0 : lhs < 0) ++crossings;
  }
  return crossings == 1;
}

// The segment in a rigid object's frame: its start, and its end, direction
// and box made only once a face lies ahead of the start (from inside a
// closed model none does).
// An object standing unturned (most decorations) has a view that only
// moves: the transforms reduce to the sums, as each product by 1.0 gives
// back its factor and each by 0 nothing.
struct LocalSegment {
  const Mat34& inverse;
  const SegmentQuery& q;
  const bool unturned;
  Vec3 s;
  bool made = false;
  Vec3 e, d;
  int32_t lx, hx, ly, hy, lz, hz;
  LocalSegment(const Mat34& view, const SegmentQuery& query)
      : inverse(view), q(query), unturned(Unturned(view)) {
    Place(q.start, &s);
  }
  static bool Unturned(const Mat34& m) {
    return m[0] == kFixedOne && m[5] == kFixedOne && m[10] == kFixedOne && m[1] == 0 && m[2] == 0 && m[4] == 0 &&
           m[6] == 0 && m[8] == 0 && m[9] == 0;
  }
  void Place(const Vec3& p, Vec3* out) const {
    if (!unturned) return mat_TransformPointView(inverse, p, out);
    const auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
    *out = Vec3{wrap(int64_t{p.x} + inverse[3]), wrap(int64_t{p.y} + inverse[7]), wrap(int64_t{p.z} + inverse[11])};
  }
  void Make() {
    made = true;
    Place(q.end, &e);
    if (unturned) d = q.direction;
    else mat_RotateVector(inverse, q.direction, &d);
    lx = std::min(s.x, e.x), hx = std::max(s.x, e.x);
    ly = std::min(s.y, e.y), hy = std::max(s.y, e.y);
    lz = std::min(s.z, e.z), hz = std::max(s.z, e.z);
  }
};

// WalkPart over the mesh's records.
bool WalkRecords(const WalkMesh& w, int k, const Mat34& matrix, LocalSegment& l, const SegmentQuery& q,
                 uint32_t skipFlags, const char* overflowText, int64_t overflowDistance,
                 bool (*visit)(void* context, const FaceCrossing& crossing), void* context) {
  const Mesh& mesh = *w.mesh;
  const Vec3& s = l.s;
  const MeshPart& part = mesh.parts[static_cast<size_t>(k)];
  const int32_t end = std::min<int32_t>(part.firstFace + part.faceCount, static_cast<int32_t>(w.faceCount));
  const WalkFace* records = w.records.data();
  for (int32_t f = std::max(part.firstFace, 0); f < end; ++f) {
    const WalkFace& r = records[f];
    // The side of the start first: every one-sided face a segment starts
    // behind is passed by, as all of a closed model's are from inside it.
    const bool twoSided = (r.flags & kMaterialTwoSided) != 0;
    const int64_t u = PlaneValue(r, s);
    if (u <= 0 && !twoSided) continue;
    if (!l.made) l.Make();
    if (r.box[0] > l.hx || r.box[1] < l.lx || r.box[2] > l.hy || r.box[3] < l.ly || r.box[4] > l.hz || r.box[5] < l.lz)
      continue;
    if (r.flags & skipFlags) continue;
    const int64_t v = PlaneValue(r, l.e);
    // Beyond the nearest hit so far, where no crossing matters: CrossFace's
    // distance is at least |U| L / S - L / 65536 - 1 (L the length, S the
    // sum), so one whose |U| L passes (nearest + L / 65536 + 2) S is, in the
    // doubles' rounding too. No crossing lies beyond the whole length. The
    // logged overflow is left to CrossFace.
    const int64_t absU = std::llabs(u), sum = absU + std::llabs(v);
    if (q.distance < q.length && sum <= INT32_MAX && static_cast<double>(absU) * q.length >
                                (static_cast<double>(q.distance) + q.length / 65536.0 + 2) * sum * (1 + 1e-12))
      continue;
    int64_t distance = 0;
    if (!CrossFace(u, v, twoSided, q.length, overflowText, overflowDistance, &distance)) continue;
    if (!r.corners || !PointInRecord(segment_Point(s, l.d, distance), r)) continue;
    const FaceCrossing crossing{&mesh, &matrix, k, f, r.material, Clamp32(distance)};
    if (!visit(context, crossing)) return false;
  }
  return true;
}

}  // namespace

void segment_NewGathering() {
  if (++g_walkStamp == 0) {
    for (WalkMesh& w : g_walkMeshes) w.stamp = 0;
    g_walkStamp = 1;
  }
}

bool segment_WalkFaces(DCB* object, const Model& model, const SegmentQuery& q, uint32_t skipFlags,
                       const char* overflowText, int64_t overflowDistance,
                       bool (*visit)(void* context, const FaceCrossing& crossing), void* context) {
  const Mesh* mesh = model.levels[0];
  if (!mesh || !model.parts) return true;
  if (model.parts == parts_rigid) {
    // Every part of a rigid object stands where its placement puts it: one
    // pose for all, without filling a part table.
    if (!object) return true;
    Mat34 matrix, inverse;
    mat_FromPlacement(matrix, Placement{object->x, object->y, object->z, object->heading, object->pitch, object->roll});
    mat_MakeView(matrix, inverse);
    return segment_WalkRigid(*mesh, matrix, inverse, q, skipFlags, overflowText, overflowDistance, visit, context);
  }
  const PartTransform* table = model.parts(mesh, object, 0);
  if (!table) return true;
  const int partCount = std::min(mesh->PartCount(), kPartTableSize);
  for (int k = 0; k < partCount; ++k) {
    const PartTransform& entry = table[k];
    if (entry.skip == kPartSkipped) continue;
    Mat34 inverse;
    mat_MakeView(entry.matrix, inverse);
    Vec3 s, e, d;
    mat_TransformPointView(inverse, q.start, &s);
    mat_TransformPointView(inverse, q.end, &e);
    mat_RotateVector(inverse, q.direction, &d);
    if (!WalkPart(*mesh, k, entry.matrix, s, e, d, q, skipFlags, overflowText, overflowDistance, visit, context))
      return false;
  }
  return true;
}

bool segment_WalkRigid(const Mesh& mesh, const Mat34& matrix, const Mat34& inverse, const SegmentQuery& q,
                       uint32_t skipFlags, const char* overflowText, int64_t overflowDistance,
                       bool (*visit)(void* context, const FaceCrossing& crossing), void* context) {
  LocalSegment l(inverse, q);
  const int partCount = std::min(mesh.PartCount(), kPartTableSize);
  if (const WalkMesh* w = WalkMeshOf(mesh)) {
    for (int k = 0; k < partCount; ++k)
      if (!WalkRecords(*w, k, matrix, l, q, skipFlags, overflowText, overflowDistance, visit, context)) return false;
    return true;
  }
  l.Make();
  for (int k = 0; k < partCount; ++k)
    if (!WalkPart(mesh, k, matrix, l.s, l.e, l.d, q, skipFlags, overflowText, overflowDistance, visit, context))
      return false;
  return true;
}

int los_PointInFace(const Vec3& point, const MeshFace& face, std::span<const MeshVertex> vertices) {
  // The plane's first and second axis: 1 x and y, 2 x and z, 4 y and z.
  const int first = face.axes == kFaceAxesYZ ? 1 : 0;
  const int second = face.axes == kFaceAxesXY ? 1 : 2;
  const int64_t p[3] = {point.x >> 6, point.y >> 6, point.z >> 6};
  const int64_t pa = p[first], pb = p[second];
  int64_t a[3], b[3];
  for (int i = 0; i < 3; ++i) {
    const size_t n = static_cast<size_t>(face.vertex[i]);
    if (face.vertex[i] < 0 || n >= vertices.size()) return 0;
    const MeshVertex& v = vertices[n];
    const int64_t c[3] = {int64_t{v.x} * 4, int64_t{v.y} * 4, int64_t{v.z} * 4};
    a[i] = c[first];
    b[i] = c[second];
  }
  int crossings = 0;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    if ((b[i] > pb) == (b[j] > pb)) continue;
    // The edge's first coordinate where it meets the point's second one,
    // compared without a division: beyond the point when
    // a[i] + (pb - b[i]) (a[j] - a[i]) / (b[j] - b[i]) > pa.
    const int64_t db = b[j] - b[i];
    const int64_t lhs = (a[i] - pa) * db + (pb - b[i]) * (a[j] - a[i]);
    if (db > 0 ? lhs > 0 : lhs < 0) ++crossings;
  }
  return crossings == 1;
}

namespace {
constexpr const char* kSightOverflow = "Check Divide Error: %i / %i";

bool SamePlacement(const Placement& p, const DCB& o) {
  return p.x == o.x && p.y == o.y && p.z == o.z && p.a1 == o.heading && p.a2 == o.pitch && p.a3 == o.roll;
}

// One object of a sight test: false when an opaque face of it stops the
// segment. `kept`, when given, is the object as gathered: its pose stands
// for the rigid parts routine while nothing of it has changed.
bool SightPasses(DCB& o, LosCount& n, SightObject* kept = nullptr) {
  SegmentQuery& q = *n.query;
  if (!o.itemIndex || &o == q.ignore[0] || &o == q.ignore[1]) return true;
  const Model* model = segment_ObjectModel(o);
  if (!model || !segment_NearSphere(q, {o.x, o.y, o.z}, model->header.radius)) return true;
  n.object = &o;
  const int64_t overflowAt = int64_t{q.length} * 16384;
  if (kept && model == kept->model && model->parts == parts_rigid && model->levels[0] &&
      SamePlacement(kept->placement, o)) {
    if (!kept->posed) {
      mat_FromPlacement(kept->matrix, kept->placement);
      mat_MakeView(kept->matrix, kept->inverse);
      kept->posed = true;
    }
    return segment_WalkRigid(*model->levels[0], kept->matrix, kept->inverse, q, kMaterialHidden, kSightOverflow,
                             overflowAt, CountFace, &n);
  }
  return segment_WalkFaces(&o, *model, q, kMaterialHidden, kSightOverflow, overflowAt, CountFace, &n);
}
}  // namespace

int los_TestObjects(DCB* table, int32_t count, SegmentQuery* query) {
  query->hit = 0;
  query->distance = query->length;
  LosCount n{query, nullptr, 0};
  for (int32_t i = 0; i < count; ++i)
    if (!SightPasses(table[i], n)) return 0;
  return n.seen + 1;
}

int los_TestObjectList(std::span<SightObject* const> objects, SegmentQuery* query) {
  query->hit = 0;
  query->distance = query->length;
  LosCount n{query, nullptr, 0};
  for (SightObject* o : objects)
    if (o && o->object && !SightPasses(*o->object, n, o)) return 0;
  return n.seen + 1;
}

int ai_LineOfSight(const DCB* looker, const Vec3& from, const DCB* target, const Vec3& to) {
  return Sight(looker, from, target, to, false);
}

int los_Clear(const DCB* looker, const Vec3& from, const DCB* target, const Vec3& to) {
  return Sight(looker, from, target, to, true);
}

int los_ClearAmong(const DCB* looker, const Vec3& from, const DCB* target, const Vec3& to,
                   std::span<SightObject* const> objects) {
  return Sight(looker, from, target, to, true, &objects);
}

}  // namespace ks2
