// The hit tests of the rounds: a segment against the faces of the
// decorations' and items' models and against the posed parts of the
// people, over the whole tables or through the step's gathering.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shooter/render/render_modules.h"
#include "shooter/world/graphics.h"
#include "shooter/world/los.h"
#include "shooter/world/round.h"
#include "shooter/world/world.h"

namespace ks2 {

namespace {

constexpr int32_t kOne = 0x10000;

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
Vec3 Along(const Vec3& p, const Vec3& d, int64_t distance) { return segment_Point(p, d, distance); }

// What parts_rigid makes of an object's placement, kept for the step:
// every part's matrix, its view, and the upright placement a person's parts
// are carried by.
struct RigidPose {
  Mat34 matrix, inverse, upright;
};

// One object of a decoration or item table against the segment: the
// nearest face hit not beyond the best so far becomes the query's hit.
// `pose`, when given, stands for the object's rigid parts routine.
void TestObject(DCB& o, SegmentQuery* query, const RigidPose* pose = nullptr) {
  const int64_t widen = 128 * int64_t{kOne};
  if (!o.itemIndex || &o == query->ignore[0] || &o == query->ignore[1] || (o.flags & kDcbOutOfWorld)) return;
  if (o.x < query->boxMin.x - widen || o.x > query->boxMax.x + widen || o.y < query->boxMin.y - widen ||
      o.y > query->boxMax.y + widen)
    return;
  const Model* model = segment_ObjectModel(o);
  if (!model || !segment_NearSphere(*query, {o.x, o.y, o.z}, model->header.radius)) return;
  struct Nearest {
    SegmentQuery* query;
    DCB* object;
  } nearest{query, &o};
  const auto visit = [](void* context, const FaceCrossing& c) {
    Nearest& n = *static_cast<Nearest*>(context);
    const SegmentQuery& q = *n.query;
    // Not beyond the best: on a tie the later object of the table wins, in whatever
    // order the objects are visited.
    if (c.distance < q.distance || (c.distance == q.distance && (!q.hit || q.object <= n.object)))
      segment_RecordHit(n.query, n.object, c);
    return true;
  };
  constexpr const char* kOverflow = "Rounds Divide Error: %i / %i";
  if (pose)
    segment_WalkRigid(*model->levels[0], pose->matrix, pose->inverse, *query, kMaterialNotSolid, kOverflow, 0x40000000,
                      visit, &nearest);
  else
    segment_WalkFaces(&o, *model, *query, kMaterialNotSolid, kOverflow, 0x40000000, visit, &nearest);
}

// One person against the segment: the first 15 posed parts' centres.
void TestOrganic(DCB& o, SegmentQuery& q, const RigidPose* pose = nullptr) {
  const int64_t widen = 2 * int64_t{kOne};
  if (!o.itemIndex || &o == q.ignore[0] || &o == q.ignore[1] || (o.flags & kDcbOutOfWorld) || o.recentTimer != 0)
    return;
  if (o.x < q.boxMin.x - widen || o.x > q.boxMax.x + widen || o.y < q.boxMin.y - widen || o.y > q.boxMax.y + widen ||
      o.z < q.boxMin.z - widen || o.z > q.boxMax.z + widen)
    return;
  const int64_t t = ((int64_t{o.x} - q.start.x) * q.direction.x + (int64_t{o.y} - q.start.y) * q.direction.y +
                     (int64_t{o.z} - q.start.z) * q.direction.z) >> 16;
  if (t < 0) return;
  const Vec3 near = Along(q.start, q.direction, t);
  if (math_Distance3(Clamp32(std::llabs(int64_t{o.x} - near.x)), Clamp32(std::llabs(int64_t{o.y} - near.y)),
                     Clamp32(std::llabs(int64_t{o.z} - near.z))) > 0x18000)
    return;
  const Model* model = o.model;
  const Mesh* mesh = model ? model->levels[0] : nullptr;
  if (!mesh || !model->parts) return;
  const PartTransform* table = pose ? nullptr : model->parts(mesh, &o, 0);
  if (!pose && !table) return;
  Mat34 upright;
  if (pose) upright = pose->upright;
  else mat_FromPlacement(upright, Placement{o.x, o.y, o.z, o.heading, 0, o.roll});
  const int parts = std::min(mesh->PartCount(), kPoseParts);
  for (int k = 0; k < parts; ++k) {
    if (table && table[k].skip == kPartSkipped) continue;
    const MeshPart& part = mesh->parts[static_cast<size_t>(k)];
    Vec3 local{part.Centre(0), part.Centre(1), part.Centre(2)}, body, centre;
    mat_TransformPoint(table ? table[k].matrix : pose->matrix, local, &body);
    mat_TransformPoint(upright, body, &centre);
    const int64_t tc = ((int64_t{centre.x} - q.start.x) * q.direction.x +
                        (int64_t{centre.y} - q.start.y) * q.direction.y +
                        (int64_t{centre.z} - q.start.z) * q.direction.z) >> 16;
    if (tc < 0 || tc > q.distance || (tc == q.distance && q.hit && q.object > &o)) continue;
    const Vec3 at = Along(q.start, q.direction, tc);
    if (math_Distance3(Clamp32(std::llabs(int64_t{centre.x} - at.x)), Clamp32(std::llabs(int64_t{centre.y} - at.y)),
                       Clamp32(std::llabs(int64_t{centre.z} - at.z))) > part.radius)
      continue;
    q.hit = 1;
    q.object = &o;
    q.part = k;
    q.face = 0;
    q.material = nullptr;
    q.mesh = mesh;
    q.distance = static_cast<int32_t>(tc);
  }
}

// Where each object can be hit, gathered for the steps that have rounds in
// flight into two trees of boxes, so that a segment visits only the
// objects whose box it passes through, nearest first, up to the first box
// that lies beyond the best hit. A box holds every point at which the
// object's test can hit:
// - a rigid object (parts_rigid) whose faces are true to their planes: its
//   faces' corners, turned with it, widened by what the rounding of the
//   plane crossing and of the inside test can add;
// - a rigid person: its parts' spheres about their centres;
// - any other person: anywhere, but a person is tested only when its feet
//   lie within 2.0 of the segment's box on every axis and within 1.5 of
//   the ray from the segment's start (the person test's own gates), which
//   its box also holds.
// Any other object could be hit anywhere along the segment (its faces may
// move with its parts, or lie off their corners): it is tested on every
// pass, outside the trees, as are the objects a round has hit that have
// become such. The tests themselves stay the ones over the whole tables, so
// a segment finds the same hit either way; ties still go to the later
// object of the table.
constexpr double kInfinity = 1e300;
constexpr int kLeafSize = 8;
constexpr int32_t kPlaneSlack = 1024;  // 1/64: how far a face's corners may lie off its plane
constexpr double kFaceMargin = 4096;   // 1/16: twice the slack, and the rounding of the crossing and the inside test
constexpr double kWorldMargin = 1024;  // the turn into the part frame and back
// One tree holds the decorations and the items, one the people.
enum TreeKind { kObjectTree, kPersonTree };
constexpr int kMaxTreeObjects = kTableSize[kDecorations] + kTableSize[kItems];

struct HitBox {
  double lo[3], hi[3];          // where it can be hit
  double feetLo[3], feetHi[3];  // a person's feet
};
struct TreeObject {
  HitBox box;
  bool hittable;
  int32_t leaf;  // its node
  int32_t position;  // its place in the tree's order and `leaves`
  int32_t number;  // the DCB number
  const Model* model;  // the model the box was made for
  Placement placement;  // where it stood when the box was made
  bool rigid;           // its parts routine is parts_rigid: `pose` stands for it while `placement` holds
  RigidPose pose;
  double cornerLo[3], cornerHi[3];  // a decoration's or item's: its mesh's corner box the box was made from
};
struct TreeNode {
  HitBox box;
  int32_t first, count;  // a leaf's run of `order`; count 0: an inner node
  int32_t left, right;
  int32_t parent;  // -1 at the root
};
// What the building sorts: an object's box centre and where it is kept.
struct TreeKey {
  double centre[3];
  uint64_t code;  // its place along the curve
  int32_t object;
};
// What a leaf's walk reads of each of its objects, kept in the leaves'
// order: the objects themselves are large, and scattered over the table.
struct LeafEntry {
  HitBox box;
  bool hittable;
  int32_t object;
};
struct Tree {
  TreeObject objects[kMaxTreeObjects];
  TreeKey order[kMaxTreeObjects];
  LeafEntry leaves[kMaxTreeObjects];  // by place in `order`
  int32_t objectCount;
  TreeNode nodes[2 * kMaxTreeObjects];
  int32_t nodeCount;
  // The tree is kept from step to step while the same objects have boxes:
  // their boxes are made again (or kept, for what has not moved) and the
  // nodes' boxes refitted, until the leaves' boxes have grown to twice
  // their size when built (objects that moved far), when it is built anew.
  bool kept;
  double builtSize;  // the leaves' boxes' edges added up when built
};
struct CornerBox {  // a mesh's corners, measured once a step
  const Mesh* mesh;
  uint32_t stamp;
  bool boxed;  // its faces lie on their planes, so a hit lies among its corners
  bool empty;  // no face can be hit
  double lo[3], hi[3];  // the corners' box in the model frame, widened
};
constexpr int kCornerBoxSlots = 1024;
struct HitTrees {
  bool built;
  Tree trees[2];
  int32_t builtCount[kDecorations + 1];  // the tables' counts when gathered
  int32_t slot[kWorldDcbCount];  // an object's place in its tree, -1 for none
  // The objects that could be hit anywhere, and those hit during the step
  // that have become such, tested outside the trees.
  int32_t loose[2][kMaxTreeObjects];
  int32_t looseCount[2];
  CornerBox meshes[kCornerBoxSlots];
  uint32_t stamp;
};
HitTrees g_trees;

// The face's third axis, the one its inside test leaves out.
int ThirdAxis(const MeshFace& f) { return f.axes == kFaceAxesXY ? 2 : f.axes == kFaceAxesYZ ? 0 : 1; }

void MeasureMesh(CornerBox& b) {
  const Mesh& m = *b.mesh;
  b.boxed = true;
  b.empty = true;
  for (int i = 0; i < 3; ++i) b.lo[i] = kInfinity, b.hi[i] = -kInfinity;
  for (const MeshFace& f : m.faces) {
    bool valid = f.normal >= 0 && static_cast<size_t>(f.normal) < m.normals.size();
    for (int16_t v : f.vertex) valid = valid && v >= 0 && static_cast<size_t>(v) < m.vertices.size();
    if (!valid) continue;  // a face without a plane or a corner is never crossed inside
    const MeshNormal& n = m.normals[static_cast<size_t>(f.normal)];
    const int16_t along[3] = {n.x, n.y, n.z};
    // Off the plane the inside test does not look: a steep plane or
    // corners off it could put a crossing anywhere along the third axis.
    if (std::abs(int32_t{along[ThirdAxis(f)]}) < 8192) {
      b.boxed = false;
      return;
    }
    for (int16_t index : f.vertex) {
      const MeshVertex& v = m.vertices[static_cast<size_t>(index)];
      const Vec3 p{v.x * 256, v.y * 256, v.z * 256};
      if (std::llabs(face_PlaneValue(m, f, p)) > kPlaneSlack) {
        b.boxed = false;
        return;
      }
      const int32_t c[3] = {p.x, p.y, p.z};
      for (int i = 0; i < 3; ++i) b.lo[i] = std::min<double>(b.lo[i], c[i]), b.hi[i] = std::max<double>(b.hi[i], c[i]);
    }
    b.empty = false;
  }
  for (int i = 0; i < 3; ++i) b.lo[i] -= kFaceMargin, b.hi[i] += kFaceMargin;
}

const CornerBox& MeshBounds(const Mesh* mesh) {
  const uintptr_t key = reinterpret_cast<uintptr_t>(mesh);
  const uint32_t home = static_cast<uint32_t>((key >> 4) * 2654435761u);
  for (uint32_t probe = 0; probe < kCornerBoxSlots; ++probe) {
    CornerBox& b = g_trees.meshes[(home + probe) & (kCornerBoxSlots - 1)];
    if (b.stamp == g_trees.stamp && b.mesh == mesh) return b;
    if (b.stamp != g_trees.stamp) {
      b = CornerBox{mesh, g_trees.stamp, false, false, {}, {}};
      MeasureMesh(b);
      return b;
    }
  }
  // More meshes than slots: measured again each time.
  static CornerBox spare;
  spare = CornerBox{mesh, 0, false, false, {}, {}};
  MeasureMesh(spare);
  return spare;
}


Placement PlacementOf(const DCB& o) { return {o.x, o.y, o.z, o.heading, o.pitch, o.roll}; }
bool SamePlacement(const Placement& a, const Placement& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.a1 == b.a1 && a.a2 == b.a2 && a.a3 == b.a3;
}

enum class Reach { kNever, kBoxed, kAnywhere };

// Where the object can be hit; a rigid object's pose is made on the way.
Reach ObjectBox(WorldTable t, const DCB& o, TreeObject* entry) {
  HitBox& box = entry->box;
  const Model* model = t == kOrganics ? o.model : segment_ObjectModel(o);
  entry->model = model;
  entry->placement = PlacementOf(o);
  if (!model || !model->levels[0] || !model->parts) return Reach::kNever;
  const Mesh& mesh = *model->levels[0];
  entry->rigid = model->parts == parts_rigid;
  if (entry->rigid) {
    mat_FromPlacement(entry->pose.matrix, entry->placement);
    if (t == kOrganics) mat_FromPlacement(entry->pose.upright, Placement{o.x, o.y, o.z, o.heading, 0, o.roll});
    else mat_MakeView(entry->pose.matrix, entry->pose.inverse);
  }
  for (int i = 0; i < 3; ++i) box.lo[i] = kInfinity, box.hi[i] = -kInfinity;
  if (t == kOrganics) {
    const double feet[3] = {static_cast<double>(o.x), static_cast<double>(o.y), static_cast<double>(o.z)};
    for (int i = 0; i < 3; ++i) box.feetLo[i] = box.feetHi[i] = feet[i];
    if (!entry->rigid) {
      for (int i = 0; i < 3; ++i) box.lo[i] = -kInfinity, box.hi[i] = kInfinity;
      return Reach::kBoxed;
    }
    // The parts' centres as the person test poses them.
    const int parts = std::min(mesh.PartCount(), kPoseParts);
    for (int k = 0; k < parts; ++k) {
      const MeshPart& part = mesh.parts[static_cast<size_t>(k)];
      if (part.radius < 0) continue;  // never within it
      Vec3 body, centre;
      mat_TransformPoint(entry->pose.matrix, {part.Centre(0), part.Centre(1), part.Centre(2)}, &body);
      mat_TransformPoint(entry->pose.upright, body, &centre);
      const double c[3] = {static_cast<double>(centre.x), static_cast<double>(centre.y), static_cast<double>(centre.z)};
      for (int i = 0; i < 3; ++i)
        box.lo[i] = std::min(box.lo[i], c[i] - part.radius - kWorldMargin),
        box.hi[i] = std::max(box.hi[i], c[i] + part.radius + kWorldMargin);
    }
    return box.lo[0] <= box.hi[0] ? Reach::kBoxed : Reach::kNever;
  }
  if (!entry->rigid) return Reach::kAnywhere;
  const CornerBox& b = MeshBounds(&mesh);
  if (!b.boxed) return Reach::kAnywhere;
  if (b.empty) return Reach::kNever;
  for (int i = 0; i < 3; ++i) entry->cornerLo[i] = b.lo[i], entry->cornerHi[i] = b.hi[i];
  const Mat34& m = entry->pose.matrix;
  for (int i = 0; i < 3; ++i) {
    double centre = m[static_cast<size_t>(4 * i + 3)], half = kWorldMargin;
    for (int j = 0; j < 3; ++j) {
      const double r = m[static_cast<size_t>(4 * i + j)] / double{kFixedOne};
      centre += r * (b.lo[j] + b.hi[j]) / 2;
      half += std::abs(r) * (b.hi[j] - b.lo[j]) / 2;
    }
    box.lo[i] = centre - half;
    box.hi[i] = centre + half;
  }
  return Reach::kBoxed;
}

void Unite(HitBox& into, const HitBox& b) {
  for (int i = 0; i < 3; ++i) {
    into.lo[i] = std::min(into.lo[i], b.lo[i]), into.hi[i] = std::max(into.hi[i], b.hi[i]);
    into.feetLo[i] = std::min(into.feetLo[i], b.feetLo[i]), into.feetHi[i] = std::max(into.feetHi[i], b.feetHi[i]);
  }
}

// Halves the run (in the order of its objects' places along a curve that
// fills space, so that each half lies together); a node's box is its
// children's, or its objects', put together.
int32_t BuildNode(Tree& tree, int32_t first, int32_t count, int32_t parent) {
  const int32_t index = tree.nodeCount++;
  TreeNode& node = tree.nodes[index];
  node.parent = parent;
  if (count <= kLeafSize) {
    node.first = first;
    node.count = count;
    node.box = tree.objects[tree.order[first].object].box;
    for (int32_t k = first; k < first + count; ++k) {
      TreeObject& object = tree.objects[tree.order[k].object];
      Unite(node.box, object.box);
      object.leaf = index;
    }
    return index;
  }
  const int32_t half = count / 2;
  const int32_t left = BuildNode(tree, first, half, index);
  const int32_t right = BuildNode(tree, first + half, count - half, index);
  TreeNode& built = tree.nodes[index];
  built.first = 0;
  built.count = 0;
  built.left = left;
  built.right = right;
  built.box = tree.nodes[left].box;
  Unite(built.box, tree.nodes[right].box);
  return index;
}

// Spreads the low 21 bits of v to every third bit.
uint64_t Spread(uint64_t v) {
  v &= 0x1FFFFF;
  v = (v | v << 32) & 0x1F00000000FFFFull;
  v = (v | v << 16) & 0x1F0000FF0000FFull;
  v = (v | v << 8) & 0x100F00F00F00F00Full;
  v = (v | v << 4) & 0x10C30C30C30C30C3ull;
  v = (v | v << 2) & 0x1249249249249249ull;
  return v;
}

// Orders the objects along the curve of their centres.
void OrderObjects(Tree& tree) {
  double lo[3] = {kInfinity, kInfinity, kInfinity}, hi[3] = {-kInfinity, -kInfinity, -kInfinity};
  for (int32_t k = 0; k < tree.objectCount; ++k)
    for (int i = 0; i < 3; ++i)
      lo[i] = std::min(lo[i], tree.order[k].centre[i]), hi[i] = std::max(hi[i], tree.order[k].centre[i]);
  for (int32_t k = 0; k < tree.objectCount; ++k) {
    TreeKey& key = tree.order[k];
    key.code = 0;
    for (int i = 0; i < 3; ++i) {
      const double span = hi[i] - lo[i];
      const uint64_t cell = span > 0 ? static_cast<uint64_t>((key.centre[i] - lo[i]) / span * 0x1FFFFF) : 0;
      key.code |= Spread(cell) << i;
    }
  }
  std::sort(tree.order, tree.order + tree.objectCount,
            [](const TreeKey& a, const TreeKey& b) { return a.code < b.code; });
}

// The tables of a tree.
std::span<const WorldTable> TablesOf(TreeKind kind) {
  static constexpr WorldTable kObjects[] = {kDecorations, kItems}, kPeople[] = {kOrganics};
  return kind == kObjectTree ? std::span<const WorldTable>(kObjects) : std::span<const WorldTable>(kPeople);
}

// The edges of the leaves' boxes added up: how loosely the tree holds its
// objects.
double LeafSize(const Tree& tree) {
  double size = 0;
  for (int32_t index = 0; index < tree.nodeCount; ++index) {
    const TreeNode& node = tree.nodes[index];
    if (node.count > 0)
      for (int i = 0; i < 3; ++i) size += node.box.hi[i] - node.box.lo[i];
  }
  return size;
}

void BuildTree(TreeKind kind) {
  Tree& tree = g_trees.trees[kind];
  tree.objectCount = tree.nodeCount = 0;
  for (const WorldTable t : TablesOf(kind)) {
    std::fill(g_trees.slot + kTableFirst[t], g_trees.slot + kTableFirst[t] + kTableSize[t], -1);
    for (DCB& o : world_Used(t)) {
      TreeObject& entry = tree.objects[tree.objectCount];
      const Reach reach = o.itemIndex ? ObjectBox(t, o, &entry) : Reach::kNever;
      if (reach == Reach::kAnywhere) g_trees.loose[kind][g_trees.looseCount[kind]++] = dcb_Number(&o);
      if (reach != Reach::kBoxed) continue;
      TreeKey& key = tree.order[tree.objectCount];
      for (int i = 0; i < 3; ++i)
        key.centre[i] = kind == kPersonTree ? entry.box.feetLo[i] : (entry.box.lo[i] + entry.box.hi[i]) / 2;
      entry.hittable = true;
      entry.number = dcb_Number(&o);
      g_trees.slot[entry.number] = tree.objectCount;
      key.object = tree.objectCount++;
    }
    g_trees.builtCount[t] = world_Tables.count[t];
  }
  OrderObjects(tree);
  for (int32_t k = 0; k < tree.objectCount; ++k) {
    TreeObject& entry = tree.objects[tree.order[k].object];
    entry.position = k;
    tree.leaves[k] = LeafEntry{entry.box, entry.hittable, tree.order[k].object};
  }
  if (tree.objectCount > 0) BuildNode(tree, 0, tree.objectCount, -1);
  tree.kept = true;
  tree.builtSize = LeafSize(tree);
}

// Whether a decoration's or item's box and pose, made in an earlier step,
// still hold: the same model, placement and mesh corners.
bool BoxHolds(WorldTable t, const DCB& o, const TreeObject& entry) {
  if (t == kOrganics || !entry.hittable || !entry.rigid || !o.itemIndex) return false;
  const Model* model = segment_ObjectModel(o);
  if (model != entry.model || !SamePlacement(entry.placement, PlacementOf(o))) return false;
  if (!model || !model->levels[0] || model->parts != parts_rigid) return false;
  const CornerBox& b = MeshBounds(model->levels[0]);
  if (!b.boxed || b.empty) return false;
  for (int i = 0; i < 3; ++i)
    if (b.lo[i] != entry.cornerLo[i] || b.hi[i] != entry.cornerHi[i]) return false;
  return true;
}

// The kept tree over this step's boxes; false when it cannot serve (its
// objects are no longer the ones with boxes, or they moved too far), and
// the tree is then to be built anew.
bool RefitTree(TreeKind kind) {
  Tree& tree = g_trees.trees[kind];
  if (!tree.kept) return false;
  tree.kept = false;  // until refitted whole
  const int32_t looseFrom = g_trees.looseCount[kind];
  int32_t boxed = 0;
  for (const WorldTable t : TablesOf(kind)) {
    for (DCB& o : world_Used(t)) {
      const int32_t number = dcb_Number(&o);
      const int32_t slot = g_trees.slot[number];
      if (slot >= tree.objectCount || (slot >= 0 && tree.objects[slot].number != number)) return false;
      static TreeObject outside;
      TreeObject& entry = slot >= 0 ? tree.objects[slot] : outside;
      Reach reach = Reach::kBoxed;
      if (slot < 0 || !BoxHolds(t, o, entry)) reach = o.itemIndex ? ObjectBox(t, o, &entry) : Reach::kNever;
      if ((reach == Reach::kBoxed) != (slot >= 0)) {
        g_trees.looseCount[kind] = looseFrom;
        return false;
      }
      if (reach == Reach::kAnywhere) g_trees.loose[kind][g_trees.looseCount[kind]++] = number;
      if (reach == Reach::kBoxed) entry.hittable = true, ++boxed;
    }
  }
  if (boxed != tree.objectCount) {
    g_trees.looseCount[kind] = looseFrom;
    return false;
  }
  for (const WorldTable t : TablesOf(kind)) g_trees.builtCount[t] = world_Tables.count[t];
  for (int32_t k = 0; k < tree.objectCount; ++k) {
    LeafEntry& leaf = tree.leaves[k];
    leaf.box = tree.objects[leaf.object].box;
    leaf.hittable = true;
  }
  // Children come after their parents.
  for (int32_t index = tree.nodeCount - 1; index >= 0; --index) {
    TreeNode& node = tree.nodes[index];
    if (node.count == 0) {
      node.box = tree.nodes[node.left].box;
      Unite(node.box, tree.nodes[node.right].box);
      continue;
    }
    node.box = tree.leaves[node.first].box;
    for (int32_t k = node.first + 1; k < node.first + node.count; ++k) Unite(node.box, tree.leaves[k].box);
  }
  if (LeafSize(tree) > 2 * tree.builtSize) {
    g_trees.looseCount[kind] = looseFrom;
    return false;
  }
  tree.kept = true;
  return true;
}


// The segment as the box tests read it.
struct Ray {
  double start[3], inverse[3], lo[3], hi[3];
  bool moves[3];
  bool flat;  // it moves along x and y both: their slabs are cut side by side
  double length;
};
Ray MakeRay(const SegmentQuery& q) {
  Ray ray;
  const int32_t s[3] = {q.start.x, q.start.y, q.start.z}, d[3] = {q.direction.x, q.direction.y, q.direction.z};
  const int32_t lo[3] = {q.boxMin.x, q.boxMin.y, q.boxMin.z}, hi[3] = {q.boxMax.x, q.boxMax.y, q.boxMax.z};
  for (int i = 0; i < 3; ++i) {
    ray.start[i] = s[i];
    ray.moves[i] = d[i] != 0;
    ray.inverse[i] = ray.moves[i] ? 1 / (d[i] / 65536.0) : 0;
    ray.lo[i] = lo[i];
    ray.hi[i] = hi[i];
  }
  ray.flat = ray.moves[0] && ray.moves[1];
  ray.length = q.length;
  return ray;
}

// The part [enter, leave] of the ray's stretch [enter, leave] inside the
// box; false when none is. The box's sides are never NaN, so the lesser
// and greater of an axis's two crossings are those the swap would give.
inline bool Clip(const Ray& ray, const double (&lo)[3], const double (&hi)[3], double& enter, double& leave) {
  double in = enter, out = leave;
  int from = 0;
#if defined(__SSE2__)
  if (ray.flat) {
    const __m128d start = _mm_loadu_pd(ray.start), inverse = _mm_loadu_pd(ray.inverse);
    const __m128d a = _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(lo), start), inverse);
    const __m128d b = _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(hi), start), inverse);
    const __m128d near = _mm_min_pd(a, b), far = _mm_max_pd(a, b);
    const double nx = _mm_cvtsd_f64(near), ny = _mm_cvtsd_f64(_mm_unpackhi_pd(near, near));
    const double fx = _mm_cvtsd_f64(far), fy = _mm_cvtsd_f64(_mm_unpackhi_pd(far, far));
    in = std::max(std::max(in, nx), ny);
    out = std::min(std::min(out, fx), fy);
    from = 2;
  }
#endif
  for (int i = from; i < 3; ++i) {
    if (!ray.moves[i]) {
      if (ray.start[i] < lo[i] || ray.start[i] > hi[i]) return false;
      continue;
    }
    double a = (lo[i] - ray.start[i]) * ray.inverse[i], b = (hi[i] - ray.start[i]) * ray.inverse[i];
    if (a > b) std::swap(a, b);
    in = std::max(in, a);
    out = std::min(out, b);
  }
  enter = in;
  leave = out;
  return in <= out;
}

// The least distance along the segment at which an object in the box can
// be hit (on the segment itself), or infinity when none can. A person is
// tested only when its feet lie within 2.0 of the segment's box on every
// axis and within 1.5 of the ray from the segment's start: the person
// test's own gates.
template <bool person>
[[gnu::always_inline]] inline double Entry(const Ray& ray, const HitBox& box) {
  if constexpr (person) {
    constexpr double kGate = 2.0 * kOne, kNear = 1.5 * kOne + kWorldMargin;
    double lo[3], hi[3], enter = 0, leave = kInfinity;
    for (int i = 0; i < 3; ++i) {
      if (box.feetHi[i] + kGate < ray.lo[i] || box.feetLo[i] - kGate > ray.hi[i]) return kInfinity;
      lo[i] = box.feetLo[i] - kNear;
      hi[i] = box.feetHi[i] + kNear;
    }
    if (!Clip(ray, lo, hi, enter, leave)) return kInfinity;
  }
  double enter = 0, leave = ray.length;
  return Clip(ray, box.lo, box.hi, enter, leave) ? enter : kInfinity;
}

template <bool person>
void TestTree(SegmentQuery* q) {
  const TreeKind kind = person ? kPersonTree : kObjectTree;
  const Tree& tree = g_trees.trees[kind];
  const Ray ray = MakeRay(*q);
  struct Pending {
    int32_t node;
    double entry;
  } stack[64];
  int depth = 0;
  const double rootEntry = tree.objectCount > 0 ? Entry<person>(ray, tree.nodes[0].box) : kInfinity;
  if (rootEntry <= q->distance) stack[depth++] = {0, rootEntry};
  while (depth > 0) {
    const Pending p = stack[--depth];
    if (p.entry > q->distance) continue;
    const TreeNode& node = tree.nodes[p.node];
    if (node.count == 0) {
      // The nearer child is visited first.
      const double a = Entry<person>(ray, tree.nodes[node.left].box);
      const double b = Entry<person>(ray, tree.nodes[node.right].box);
      const Pending near{a <= b ? node.left : node.right, std::min(a, b)}, far{a <= b ? node.right : node.left,
                                                                               std::max(a, b)};
      if (far.entry <= q->distance) stack[depth++] = far;
      if (near.entry <= q->distance) stack[depth++] = near;
      continue;
    }
    for (int32_t k = node.first; k < node.first + node.count; ++k) {
      const LeafEntry& leaf = tree.leaves[k];
      if (!leaf.hittable || Entry<person>(ray, leaf.box) > q->distance) continue;
      const TreeObject& entry = tree.objects[leaf.object];
      DCB& o = world_Tables.block[entry.number];
      const Model* model = person ? o.model : segment_ObjectModel(o);
      const RigidPose* pose =
          entry.rigid && model == entry.model && SamePlacement(entry.placement, PlacementOf(o)) ? &entry.pose : nullptr;
      if (person) TestOrganic(o, *q, pose);
      else TestObject(o, q, pose);
    }
  }
  // The objects outside the tree, and any added since the gathering.
  const auto test = [&](DCB& o) {
    if (person) TestOrganic(o, *q);
    else TestObject(o, q);
  };
  for (int32_t i = 0; i < g_trees.looseCount[kind]; ++i) test(world_Tables.block[g_trees.loose[kind][i]]);
  for (const WorldTable t : TablesOf(kind))
    for (int32_t i = g_trees.builtCount[t]; i < world_Tables.count[t]; ++i) test(world_Table(t)[i]);
}

}  // namespace

int round_HitObjects(DCB* table, int32_t count, SegmentQuery* query) {
  for (int32_t i = 0; i < count; ++i) TestObject(table[i], query);
  return query->hit ? 0 : 1;
}

int round_HitOrganics(SegmentQuery* query) {
  for (DCB& o : world_Used(kOrganics)) TestOrganic(o, *query);
  return query->hit ? 0 : 1;
}

// After a hit, whatever the object's handlers did to it: its box and pose
// made again, the boxes above it grown to hold it.
void round_Regather(DCB* o) {
  if (!g_trees.built || !o) return;
  const int32_t number = dcb_Number(o);
  for (const WorldTable t : {kDecorations, kItems, kOrganics}) {
    if (number < kTableFirst[t] || number >= kTableFirst[t] + g_trees.builtCount[t]) continue;
    const TreeKind kind = t == kOrganics ? kPersonTree : kObjectTree;
    Tree& tree = g_trees.trees[kind];
    const int32_t slot = g_trees.slot[number];
    if (slot < 0) {
      // Out of the tree: tested on its own from now on.
      int32_t* loose = g_trees.loose[kind];
      int32_t& n = g_trees.looseCount[kind];
      if (std::find(loose, loose + n, number) == loose + n) loose[n++] = number;
      return;
    }
    TreeObject& entry = tree.objects[slot];
    const Model* model = t == kOrganics ? o->model : segment_ObjectModel(*o);
    if (entry.hittable && o->itemIndex && model == entry.model && SamePlacement(entry.placement, PlacementOf(*o)))
      return;  // as it was
    const Reach reach = o->itemIndex ? ObjectBox(t, *o, &entry) : Reach::kNever;
    entry.hittable = reach == Reach::kBoxed;
    tree.leaves[entry.position].box = entry.box;
    tree.leaves[entry.position].hittable = entry.hittable;
    if (entry.hittable)
      for (int32_t node = entry.leaf; node >= 0; node = tree.nodes[node].parent) Unite(tree.nodes[node].box, entry.box);
    if (reach == Reach::kAnywhere) {
      g_trees.slot[number] = -1;
      g_trees.loose[kind][g_trees.looseCount[kind]++] = number;
    }
    return;
  }
}

int round_HitGathered(SegmentQuery* query, bool people) {
  if (g_trees.built) {
    if (people) TestTree<true>(query);
    else TestTree<false>(query);
  } else {
    for (const WorldTable t : TablesOf(people ? kPersonTree : kObjectTree))
      for (DCB& o : world_Used(t)) {
        if (people) TestOrganic(o, *query);
        else TestObject(o, query);
      }
  }
  return query->hit ? 0 : 1;
}

void round_Gather() {
  if (++g_trees.stamp == 0) {
    for (CornerBox& b : g_trees.meshes) b.stamp = 0;
    g_trees.stamp = 1;
  }
  segment_NewGathering();
  g_trees.looseCount[kObjectTree] = g_trees.looseCount[kPersonTree] = 0;
  for (const TreeKind kind : {kObjectTree, kPersonTree})
    if (!RefitTree(kind)) BuildTree(kind);
  g_trees.built = true;
}

void round_DropGathering() { g_trees.built = false; }

}  // namespace ks2
