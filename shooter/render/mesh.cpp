// The mesh pipeline: transform, clip, project, cull, light and route one
// part at a time, from fixed buffers (no allocation during a frame).
#include "shooter/render/mesh.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "shooter/render/model.h"
#include "shooter/render/scan.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/view.h"
#include "shooter/world/effects.h"
#include "shooter/world/world_modules.h"
#include "shooter/world/world.h"

namespace ks2 {

// The current frame number for each animation slot. DrawFaces adds it to the material index of
// animated materials whose slot is 10 or lower.
std::array<int32_t, kMeshAnimSlots> mesh_AnimSlots{};

namespace {

constexpr int32_t kNearDepth = 0x1000;  // 1/16 unit
constexpr int32_t kNoClip = 0x40;
// In 16.16 this is 16384 pixels either way, so the coordinate differences in DrawFaces fit easily
// in 64-bit products.
constexpr int32_t kMaxScreen = 1 << 30;  // projected coordinates kept well inside 32 bits

// One working vertex. Vertices transformed from the mesh leave u and v at zero, because the face
// corners carry their own texture coordinates; only CutEdge fills them, for SetCorner to copy into
// a face.
struct TVertex {
  int32_t depth, y, z;  // view space, 16.16
  int32_t u, v;         // texture coordinates of vertices made by clipping
  int32_t sx, sy;       // screen, 16.16
  bool projected;
};

// All working state, shared by the functions below. model_DrawMesh fills vertices and faces afresh
// for each part; pool and frame collect the resulting polygons until mesh_BeginFrame. The lists in
// frame hold pointers into pool, so a slot must not be reused while a list still names it.
struct Pipeline {
  Vec3 lightView{};          // 2.22, view space
  int32_t ambient = 0, diffuse = 0;
  int32_t tint = 0, extra = 0, defer = 0, countOnly = 0, mmx = 1;
  bool recording = false;
  // Per part.
  Vec3 light{};              // the light in the part's space
  std::array<TVertex, kMeshMaxVertices> vertices;
  int32_t vertexCount = 0;
  int32_t cutStart = 0;  // the first vertex made by clipping
  std::array<MeshFace, kMeshMaxFaces> faces;
  int32_t faceCount = 0;
  bool partOverflow = false;
  // Per frame.
  std::array<PolyRecord, kPolyPoolSize> pool;
  MeshFrame frame;
  std::array<int64_t, kPolyPoolSize> keys;
};

// The state is created on first use and never freed. A stored polygon takes one pool slot and goes
// into one list, so the reserved capacity suffices and push_back never has to move a list during a
// frame.
Pipeline& P() {
  static auto* p = [] {
    auto* q = new Pipeline();
    q->frame.special.reserve(kPolyPoolSize);
    q->frame.scan.reserve(kPolyPoolSize);
    q->frame.sorted.reserve(kPolyPoolSize);
    return q;
  }();
  return *p;
}

// Keeps the low 32 bits, so an overflowing sum wraps round instead of saturating.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
// Turns a mesh coordinate with 8 fraction bits into 16.16: 384 (1.5) becomes 0x18000. The shift is
// done unsigned so that negative values are well defined.
int32_t Shifted8(int16_t v) { return int32_t(uint32_t(int32_t{v}) << 8); }

Vec3 TransformExact(const Mat34& m, const MeshVertex& v) {
  Vec3 out;
  mat_TransformPoint(m, Vec3{Shifted8(v.x), Shifted8(v.y), Shifted8(v.z)}, &out);
  return out;
}

// Brings the light into the part's own space once, so that mesh_LightVertex can use the stored
// normals unrotated. Only the rotation is kept, since a direction must not be translated. In a
// skinned part the own matrix serves for lighting even where vertices follow other parts.
void SetupLight(const Mat34& m) {
  Pipeline& p = P();
  Mat44 inverse{};
  mat_MakeView4x4(m, inverse);
  const Mat34 r{inverse[0], inverse[1], inverse[2], 0, inverse[4], inverse[5], inverse[6], 0,
                inverse[8], inverse[9], inverse[10], 0};
  mat_RotateVector(r, p.lightView, &p.light);
}

// The signed distance of a vertex from a frustum plane, 16.16.
int32_t PlaneDistance(const ViewPlane& plane, const TVertex& v) {
  return Wrap(((int64_t{v.depth} * plane.nx) >> 22) + ((int64_t{v.y} * plane.ny) >> 22) +
              ((int64_t{v.z} * plane.nz) >> 22) - plane.distance);
}

// Appends the point of the edge from corner a to corner b of the face at
// which the plane distance changes sign; -1 when the buffer is full.
int CutEdge(const MeshFace& f, int a, int b, int32_t da, int32_t db) {
  Pipeline& p = P();
  if (p.vertexCount >= kMeshMaxVertices) return -1;
  const TVertex& A = p.vertices[size_t(f.vertex[a])];
  const TVertex& B = p.vertices[size_t(f.vertex[b])];
  // The fraction t has 22 fraction bits. With da = -1.0 and db = 3.0 the sum is 4.0 and t is 1 <<
  // 20, a quarter of the way from a to b. Two zero distances give t = 0 and avoid the division by
  // zero.
  const int64_t absA = std::llabs(int64_t{da}), sum = absA + std::llabs(int64_t{db});
  const int64_t t = sum == 0 ? 0 : std::min<int64_t>((absA << 22) / sum, int64_t{1} << 22);
  auto lerp = [t](int32_t x, int32_t y) { return Wrap(x + (((int64_t{y} - x) * t) >> 22)); };
  TVertex& n = p.vertices[size_t(p.vertexCount)];
  n.depth = lerp(A.depth, B.depth);
  n.y = lerp(A.y, B.y);
  n.z = lerp(A.z, B.z);
  n.u = lerp(f.u[a], f.u[b]);
  n.v = lerp(f.v[a], f.v[b]);
  n.projected = false;
  return p.vertexCount++;
}

// The corner's vertexNormal is left alone, so a cut corner is lit with whatever normal that corner
// already had.
void SetCorner(MeshFace* f, int corner, int vertex) {
  const TVertex& n = P().vertices[size_t(vertex)];
  f->vertex[corner] = int16_t(vertex);
  f->u[corner] = n.u;
  f->v[corner] = n.v;
}

// Clips the working faces against one plane; false when a buffer ran full
// (the rest of the part is not drawn).
bool ClipFacesToPlane(const ViewPlane& plane) {
  Pipeline& p = P();
  // Fixed before the loop: faces appended here already lie inside this plane and need testing only
  // against the later ones.
  const int32_t count = p.faceCount;
  for (int32_t i = 0; i < count; ++i) {
    MeshFace& f = p.faces[size_t(i)];
    // A first index of -1 marks a dropped face; the later planes and DrawFaces skip it too.
    if (f.vertex[0] < 0) continue;
    int32_t d[3];
    int out = 0;
    for (int c = 0; c < 3; ++c) {
      d[c] = PlaneDistance(plane, p.vertices[size_t(f.vertex[c])]);
      // Bit c is set when corner c lies outside. A corner exactly on the plane counts as inside.
      if (d[c] < 0) out |= 1 << c;
    }
    if (out == 0) continue;
    if (out == 7) {
      f.vertex[0] = -1;
      continue;
    }
    // One corner outside leaves a quad, which needs a second face.
    if (out == 1 || out == 2 || out == 4) {
      const int o = out == 1 ? 0 : out == 2 ? 1 : 2, i1 = (o + 1) % 3, i2 = (o + 2) % 3;
      if (p.faceCount >= kMeshMaxFaces) return false;
      // Both cuts run from the outside corner to the inside one, here and in the other branch. Two
      // faces sharing an edge therefore compute the same point and no crack opens between them.
      // Both must be made before SetCorner overwrites the corner they read.
      const int a = CutEdge(f, o, i1, d[o], d[i1]);
      const int b = CutEdge(f, o, i2, d[o], d[i2]);
      if (a < 0 || b < 0) return false;
      // The quad a, i1, i2, b as (a, i1, i2) and (b, a, i2), both in the
      // face's own winding.
      MeshFace copy = f;
      SetCorner(&f, o, a);
      SetCorner(&copy, o, b);
      SetCorner(&copy, i1, a);
      // Corner i1 of the copy now sits on the cut next to corner o, so it takes that corner's
      // normal to match the same point in the first face.
      copy.vertexNormal[i1] = f.vertexNormal[o];
      p.faces[size_t(p.faceCount++)] = copy;
    } else {
      // Two corners outside leave a smaller triangle, so the face is changed in place. For example
      // out = 5 means corners 0 and 2 are outside: in = 1, o1 = 2, o2 = 0.
      const int in = out == 6 ? 0 : out == 5 ? 1 : 2, o1 = (in + 1) % 3, o2 = (in + 2) % 3;
      const int a = CutEdge(f, o1, in, d[o1], d[in]);
      const int b = CutEdge(f, o2, in, d[o2], d[in]);
      if (a < 0 || b < 0) return false;
      SetCorner(&f, o1, a);
      SetCorner(&f, o2, b);
    }
  }
  return true;
}

// Each plane works on the faces the previous ones left, including those they added. Planes whose
// flag is not set are not tested.
bool ClipFaces(int32_t clipFlags) {
  const ViewPlane* planes = view_Main.planes;
  // Near, left, right, bottom, top (the view keeps top before bottom).
  static constexpr struct {
    int32_t flag;
    int plane;
  } kOrder[5] = {{kClipNear, 0}, {kClipLeft, 1}, {kClipRight, 2}, {kClipBottom, 4}, {kClipTop, 3}};
  for (const auto& c : kOrder)
    if ((clipFlags & c.flag) && !ClipFacesToPlane(planes[c.plane])) return false;
  return true;
}

void ProjectVertices() {
  Pipeline& p = P();
  // The extra 16 bits make the quotient 16.16 pixels: with focal 400, y = 1.0 and depth = 2.0 the
  // offset is 200 pixels. Positive y goes left of the centre and positive z goes above it.
  const int64_t focal16 = int64_t{view_Main.focal} * 65536;
  for (int32_t i = 0; i < p.vertexCount; ++i) {
    TVertex& v = p.vertices[size_t(i)];
    // A cut on the near plane may round to a hair behind it.
    if (i >= p.cutStart && v.depth < kNearDepth && v.depth > kNearDepth - 16) v.depth = kNearDepth;
    // Vertices nearer than the limit get no screen position, which also keeps the division away
    // from zero; DrawFaces skips every face that uses one.
    v.projected = v.depth >= kNearDepth;
    if (!v.projected) continue;
    const int64_t sx = view_Main.centreX16 - int64_t{v.y} * focal16 / v.depth;
    const int64_t sy = view_Main.centreY16 - int64_t{v.z} * focal16 / v.depth;
    v.sx = int32_t(std::clamp<int64_t>(sx, -kMaxScreen, kMaxScreen));
    v.sy = int32_t(std::clamp<int64_t>(sy, -kMaxScreen, kMaxScreen));
  }
}

// Routes one filled pool slot; false when the pool is full.
void Route(PolyRecord* poly) {
  Pipeline& p = P();
  MeshFrame& f = p.frame;
  if (p.countOnly) {
    ++f.counted;
    return;
  }
  const bool translucent = (poly->flags & (kPolyAlpha | kPolyAlphaMap)) != 0;
  if (p.defer) {
    // The special list is tested first, so a translucent polygon with such a material goes there
    // and is not depth sorted.
    if (poly->material->flags & kMaterialSpecialList)
      f.special.push_back(poly);
    else if (translucent)
      f.sorted.push_back(poly);
    else
      f.scan.push_back(poly);
    ++f.poolCount;
  } else if (translucent) {
    f.sorted.push_back(poly);
    ++f.poolCount;
  } else {
    ++f.drawn;
    rast_DrawPoly(poly->flags, poly->v, poly->material, uint32_t(poly->colour));
  }
}

// base is subtracted from the face's vertex indices to get positions in the working buffer: the
// part's first vertex for faces read straight from the mesh, 0 for clipped faces.
void DrawFaces(const Mesh& mesh, const MeshFace* faces, int32_t count, int32_t base) {
  Pipeline& p = P();
  MeshFrame& frame = p.frame;
  const int32_t materialCount = int32_t(mesh.materials.size());
  for (int32_t i = 0; i < count; ++i) {
    const MeshFace& face = faces[i];
    if (face.vertex[0] < 0) continue;
    if (frame.poolCount >= kPolyPoolSize) {
      // The flag stays set until mesh_BeginFrame, and model_DrawMesh draws no more parts while it
      // is.
      frame.full = true;
      return;
    }
    int idx[3];
    bool usable = true;
    for (int c = 0; c < 3; ++c) {
      idx[c] = face.vertex[c] - base;
      // A face that names a vertex outside the part, or one without a screen position, is left out
      // whole.
      usable = usable && idx[c] >= 0 && idx[c] < p.vertexCount && p.vertices[size_t(idx[c])].projected;
    }
    if (!usable || face.material < 0 || face.material >= materialCount) continue;
    int32_t mi = face.material;
    const Material* mat = &mesh.materials[size_t(mi)];
    if ((mat->flags & kMaterialAnimated) && mat->animSlot <= 10) {
      // The slot's frame, kept within the material's frames and the
      // mesh's materials.
      const int32_t last = std::max<int32_t>(mat->frameCount - 1, 0);
      // The frames of an animated material are consecutive materials. With frameCount 4 and a slot
      // value of 7 the frame is 3, so material mi + 3 is used.
      const int32_t frameNo = std::clamp<int32_t>(mesh_AnimSlots[mat->animSlot], 0, last);
      mi = std::min(mi + frameNo, materialCount - 1);
      mat = &mesh.materials[size_t(mi)];
    }
    if (mat->flags & kMaterialHidden) continue;

    PolyRecord& poly = p.pool[size_t(frame.poolCount)];
    for (int c = 0; c < 3; ++c) {
      const TVertex& v = p.vertices[size_t(idx[c])];
      poly.v[c] = PolyVertex{v.sx, v.sy, v.depth, face.u[c], face.v[c], 0, 0, 0, 0};
    }
    // Dropping 4 bits leaves 12 fraction bits; the products have 24 and the final shift leaves 8.
    // So g - f is twice the triangle's area in pixels, times 256.
    const int64_t x0 = poly.v[0].x >> 4, y0 = poly.v[0].y >> 4, x1 = poly.v[1].x >> 4, y1 = poly.v[1].y >> 4,
                  x2 = poly.v[2].x >> 4, y2 = poly.v[2].y >> 4;
    const int64_t f = ((x1 - x0) * (y2 - y0)) >> 16, g = ((y1 - y0) * (x2 - x0)) >> 16;
    bool flipped = false;
    int64_t area = g - f;
    // The face is turned away when f exceeds g. Corners (0,0), (0,16), (16,0) give f = 0 and g =
    // 65536, a front face; edge-on faces with f equal to g count as front.
    if (!(f - g < 0 || f == g)) {
      if (!(mat->flags & kMaterialTwoSided)) continue;
      flipped = true;
      area = f - g;
      // Slot 127 marks a material whose back side has its own material, the next one in the mesh.
      // The flags and light below must therefore be derived after this choice.
      if ((mat->flags & kMaterialAnimated) && mat->animSlot == 127 && mi + 1 < materialCount) {
        mat = &mesh.materials[size_t(mi + 1)];
        if (mat->flags & kMaterialHidden) continue;
      }
    }
    int32_t flags = 0;
    // More than 65536 means a triangle larger than 128 pixels: legs of 16 by 16 just miss it, 17
    // by 17 pass.
    if (area > 65536) flags |= kPolyCached;
    if (mat->flags & kMaterialTwoSided) flags |= kPolyTwoSided;
    flags |= (mat->flags & kMaterialTextured) ? kPolyTextured : kPolyUntextured;
    if (mat->flags & kMaterial32Bit) flags |= kPolyAlphaMap;
    if (mat->flags & kMaterialTranslucent) flags |= kPolyAlpha;
    if (p.extra) flags |= kPolyAdditive;

    const int32_t normalCount = int32_t(mesh.normals.size());
    if (face.flags & kFaceVertexNormals) {
      int32_t l[3];
      for (int c = 0; c < 3; ++c) {
        const int16_t n = face.vertexNormal[c];
        // A missing normal falls back to the ambient light.
        l[c] = n >= 0 && n < normalCount ? mesh_LightVertex(mesh.normals[size_t(n)], *mat, flipped) : p.ambient;
      }
      // Nearly equal corners are drawn flat with the first corner's light: 1000, 1200, 1400 become
      // 1000 throughout, while 1000, 1200, 1500 stay smooth.
      if (std::abs(l[0] - l[1]) < 256 && std::abs(l[1] - l[2]) < 256)
        l[1] = l[2] = l[0];
      else
        flags |= kPolySmooth;
      for (int c = 0; c < 3; ++c) poly.v[c].light = l[c];
    } else {
      const int32_t l = face.normal >= 0 && face.normal < normalCount
                            ? mesh_LightVertex(mesh.normals[size_t(face.normal)], *mat, flipped)
                            : p.ambient;
      for (PolyVertex& v : poly.v) v.light = l;
    }
    // Restores the front winding for a back face. This comes after lighting because the lights
    // were stored by face corner and must move with their vertices.
    if (flipped) std::swap(poly.v[1], poly.v[2]);
    poly.flags = flags;
    poly.material = mat;
    poly.colour = p.tint;
    Route(&poly);
  }
}

}  // namespace

// Uses the light that SetupLight left for the current part, so it is valid only after that call. A
// fixed light is returned as stored, without the clamp.
int32_t mesh_LightVertex(const MeshNormal& n, const Material& material, bool flipped) {
  Pipeline& p = P();
  if (material.flags & kMaterialFixedLight) return material.fixedLight;
  int64_t dot = (((int64_t{n.x} * p.light.x) >> 22) + ((int64_t{n.y} * p.light.y) >> 22) +
                 ((int64_t{n.z} * p.light.z) >> 22)) * 4;
  if (flipped) dot = -dot;
  // Surfaces turned from the light get a quarter of the strength instead of none. With ambient
  // 8000, diffuse 40000 and dot = -65536 the result is 8000 + 10000 = 18000.
  if (dot < 0) dot = -dot / 4;
  const int64_t light = p.ambient + int64_t{p.diffuse} * dot / 65536;
  return int32_t(std::clamp<int64_t>(light, 0, 0xFFFF));
}

Vec3 mesh_TransformReduced(const Mat34& m, const MeshVertex& v) {
  // Matrix entries cut to their bits 8..23 as signed 16-bit values; three
  // 16 x 16 products per row, the sum shifted right by 6.
  auto e = [&m](int i) { return int64_t{static_cast<int16_t>(static_cast<uint32_t>(m[size_t(i)]) >> 8)}; };
  auto row = [&](int r) {
    // An entry of 1.0 (1 << 22) is cut to 16384; times a coordinate of 256 (1.0) that is 1 << 22,
    // and the shift by 6 gives 65536, 1.0 in 16.16. The translation is added uncut.
    const int64_t sum = e(r * 4) * v.x + e(r * 4 + 1) * v.y + e(r * 4 + 2) * v.z;
    return Wrap((sum >> 6) + m[size_t(r * 4 + 3)]);
  };
  return Vec3{row(0), row(1), row(2)};
}

// view_Main must already hold the frame's matrix, because the light is rotated into view space
// here. Tint and extra flag are reset, while the defer, count-only, mmx and recording settings
// persist. Polygons not yet flushed are discarded.
void mesh_BeginFrame(const Vec3& light, int32_t ambient, int32_t diffuse) {
  Pipeline& p = P();
  const Vec3 scaled{Wrap(int64_t{light.x} * 64), Wrap(int64_t{light.y} * 64), Wrap(int64_t{light.z} * 64)};
  mat_RotateVector(view_Main.matrix, scaled, &p.lightView);
  p.ambient = ambient;
  p.diffuse = diffuse;
  p.tint = 0;
  p.extra = 0;
  MeshFrame& f = p.frame;
  f.poolCount = f.counted = f.drawn = 0;
  f.full = false;
  f.special.clear();
  f.scan.clear();
  f.sorted.clear();
}

void mesh_SetDefer(int32_t flag) { P().defer = flag; }
void mesh_SetCountOnly(int32_t flag) { P().countOnly = flag; }
// Affects only polygons filled from now on, since DrawFaces copies the tint into each one.
void mesh_SetPolyTint(int32_t value) {
  P().tint = value;
  mesh_Record().tint = value;
  ++mesh_Record().tintCalls;
}
void mesh_SetExtraFlag(int32_t flag) {
  P().extra = flag;
  mesh_Record().extraFlag = flag;
  ++mesh_Record().extraFlagCalls;
}
void mesh_SetMmx(int32_t flag) { P().mmx = flag; }
void mesh_ClearAnimSlots() {
  mesh_AnimSlots.fill(0);
  ++mesh_Record().slotClears;
}

MeshPipelineRecord& mesh_Record() {
  static MeshPipelineRecord record;
  return record;
}
void mesh_SetRecording(bool on) { P().recording = on; }

const MeshFrame& mesh_Frame() { return P().frame; }
const PolyRecord* mesh_Pool() { return P().pool.data(); }

// Transforms one part into the working buffer, clips copies of its faces if needed, projects, and
// hands the faces to DrawFaces. The part must be an element of mesh.parts, because recording
// derives its index from the address.
void model_DrawMesh(const Mesh& mesh, const MeshPart& part, std::span<const Mat34> matrices, int32_t clipFlags,
                    int32_t partIndex) {
  Pipeline& p = P();
  const bool partInTable = partIndex >= 0 && size_t(partIndex) < matrices.size();
  if (p.recording) {
    MeshPipelineRecord& r = mesh_Record();
    r.draws.push_back({&mesh, int32_t(&part - mesh.parts.data()),
                       partInTable ? matrices[size_t(partIndex)] : Mat34{}, int32_t(matrices.size()), clipFlags,
                       partIndex, mesh_AnimSlots, r.tint, r.extraFlag});
    // While recording, the call is only noted and nothing is drawn.
    return;
  }
  if (!partInTable || p.frame.full) return;
  if (part.vertexCount > kMeshMaxVertices || part.firstVertex < 0 ||
      size_t(part.firstVertex) + size_t(part.vertexCount) > mesh.vertices.size() || part.firstFace < 0 ||
      size_t(part.firstFace) + size_t(part.faceCount) > mesh.faces.size())
    return;
  const Mat34& own = matrices[size_t(partIndex)];
  SetupLight(own);

  // Transform.
  const bool skinned = (part.flags & kPartSkinned) != 0;
  p.vertexCount = p.cutStart = part.vertexCount;
  for (int32_t i = 0; i < part.vertexCount; ++i) {
    const MeshVertex& v = mesh.vertices[size_t(part.firstVertex + i)];
    // A skinned vertex follows the part it names; an index outside the table falls back to the
    // part's own matrix.
    const Mat34& m = skinned && v.part >= 0 && size_t(v.part) < matrices.size() ? matrices[size_t(v.part)] : own;
    const Vec3 t = p.mmx ? mesh_TransformReduced(m, v) : TransformExact(m, v);
    p.vertices[size_t(i)] = TVertex{t.x, t.y, t.z, 0, 0, 0, 0, false};
  }

  // Faces, clipped against the planes the sphere crosses.
  const MeshFace* faces = mesh.faces.data() + part.firstFace;
  int32_t faceCount = part.faceCount, base = part.firstVertex;
  // Without clipping the faces are read directly from the mesh. Clipping changes and adds faces,
  // so it works on copies.
  if (clipFlags != 0 && !(clipFlags & kNoClip)) {
    p.faceCount = std::min(faceCount, kMeshMaxFaces);
    for (int32_t i = 0; i < p.faceCount; ++i) {
      MeshFace& f = p.faces[size_t(i)];
      f = faces[i];
      for (int c = 0; c < 3; ++c) {
        const int32_t local = f.vertex[c] - base;
        if (local < 0 || local >= part.vertexCount) f.vertex[0] = -1;
      }
      if (f.vertex[0] < 0) continue;
      // Indices become relative to the working buffer, where CutEdge appends its vertices. This
      // happens only after all three corners have passed the range check.
      for (int c = 0; c < 3; ++c) f.vertex[c] = int16_t(f.vertex[c] - base);
    }
    ClipFaces(clipFlags);
    faces = p.faces.data();
    faceCount = p.faceCount;
    base = 0;
  }
  // Must follow clipping so that the vertices made by the cuts are projected too.
  ProjectVertices();
  DrawFaces(mesh, faces, faceCount, base);
}

void mesh_SortFarFirst(std::span<PolyRecord*> list) {
  Pipeline& p = P();
  const size_t n = std::min(list.size(), p.keys.size());
  // The key is the sum of the three depths, which orders like their average without a division.
  for (size_t i = 0; i < n; ++i)
    p.keys[i] = int64_t{list[i]->v[0].depth} + list[i]->v[1].depth + list[i]->v[2].depth;
  // Shell sort with the gaps 1, 4, 13, 40, ...: larger sums (farther) first.
  size_t h = 1;
  while (h < n) h = 3 * h + 1;
  // For 10 polygons h grows to 13, so the passes run with gaps 4 and 1. Keys and pointers move
  // together to stay matched.
  while (h > 1) {
    h /= 3;
    for (size_t i = h; i < n; ++i) {
      PolyRecord* poly = list[i];
      const int64_t key = p.keys[i];
      size_t j = i;
      while (j >= h && p.keys[j - h] < key) {
        list[j] = list[j - h];
        p.keys[j] = p.keys[j - h];
        j -= h;
      }
      list[j] = poly;
      p.keys[j] = key;
    }
  }
}

// Drawing far to near lets nearer translucent polygons blend over farther ones. The pool slots are
// not given back until mesh_BeginFrame.
void mesh_FlushSorted() {
  Pipeline& p = P();
  std::vector<PolyRecord*>& list = p.frame.sorted;
  mesh_SortFarFirst(list);
  for (PolyRecord* poly : list) {
    ++p.frame.drawn;
    rast_DrawPoly(poly->flags, poly->v, poly->material, uint32_t(poly->colour));
  }
  list.clear();
}

// The special polygons are drawn directly first; the rest are all added to the scan converter
// before its spans are built and drawn. Translucent polygons in the sorted list still need
// mesh_FlushSorted.
void mesh_FlushDeferred() {
  Pipeline& p = P();
  for (PolyRecord* poly : p.frame.special) {
    ++p.frame.drawn;
    rast_DrawPoly(poly->flags, poly->v, poly->material, uint32_t(poly->colour));
  }
  for (PolyRecord* poly : p.frame.scan) {
    ++p.frame.drawn;
    scan_AddPolygon(poly->flags, poly->v, poly->material, uint32_t(poly->colour));
  }
  p.frame.special.clear();
  p.frame.scan.clear();
  scan_BuildSpans();
  scan_DrawSpans();
}

void model_DrawObject(DCB* object, int32_t projectedRadius, int32_t clipFlags) {
  if (!object) return;
  const Model* model = (object->flags & kDcbSettled) && object->huskModel ? object->huskModel : object->model;
  // For a player this choice replaces the husk or normal model picked above.
  if (object->flags & kDcbPlayer) model = dcb_DrawModel(object);
  if (!model || projectedRadius <= 0x8000) return;
  for (int k = 0; k < kModelMaxLevels; ++k) {
    // Takes the first level whose threshold lies below the radius: with thresholds 40, 20, 5 a
    // radius of 25 selects level 1. If that level has no mesh or draw function, nothing is drawn
    // and no other level is tried.
    if (model->header.thresholds[k] >= projectedRadius) continue;
    const Mesh* mesh = model->levels[k];
    if (mesh && model->draw[k]) model->draw[k](mesh, clipFlags, object, k);
    return;
  }
}

}  // namespace ks2
