// The mesh pipeline: one triangle at a time through transform, clipping,
// projection, the back-face test, lighting and routing, against a 64 x 64
// view whose camera stands at the origin looking along +x (so view space is
// world space); the object draw's detail levels; the far-to-near sort; the
// full pool and the count-only mode.
#include "shooter/render/mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "shooter/render/model.h"
#include "shooter/render/view.h"
#include "shooter/world/world.h"

namespace ks2 {
namespace mesh_checks {
namespace {

constexpr int32_t kUnit = 65536;
constexpr int16_t kU = 256;  // one unit in vertex coordinates
constexpr int32_t kAmbient = 0x4000, kDiffuse = 0x8000, kFull = kAmbient + kDiffuse;
// The light turned into the part's frame through the matrix inverse comes
// out a few parts in 2^22 short of 1.0.
constexpr int32_t kLightSlack = 4;

// A front-facing triangle (seen from the origin) at the part's origin:
// corners at y +1 / z +1, y 0 / z -1, y -1 / z +1.
const MeshVertex kFront[3] = {{0, kU, kU, 0}, {0, 0, int16_t(-kU), 0}, {0, int16_t(-kU), kU, 0}};

Mat34 At(int32_t depth, int32_t y = 0, int32_t z = 0) {
  Mat34 m;
  mat_Identity(m);
  m[3] = depth;
  m[7] = y;
  m[11] = z;
  return m;
}

// One part of `faces` faces over three vertices; normals: 0 the face's
// (towards the camera), 1..3 the corners'.
Mesh Triangle(const MeshVertex (&v)[3], std::vector<Material> materials, int faces = 1) {
  Mesh m;
  std::strcpy(m.name, "tri-H");
  m.vertices.assign(v, v + 3);
  m.normals = {{-16384, 0, 0, 0}, {-16384, 0, 0, 0}, {-16384, 0, 0, 0}, {-16384, 0, 0, 0}};
  MeshFace f;
  f.normal = 0;
  for (int c = 0; c < 3; ++c) {
    f.vertex[c] = int16_t(c);
    f.vertexNormal[c] = int16_t(c + 1);
    f.u[c] = c * 0x8000;
    f.v[c] = c == 1 ? 0x10000 : 0;
  }
  m.faces.assign(size_t(faces), f);
  MeshPart part;
  part.vertexCount = 3;
  part.faceCount = faces;
  part.normalCount = 4;
  m.parts = {part};
  m.materials = std::move(materials);
  return m;
}

Material Colour(uint32_t flags, uint32_t rgb = 0xC86432) {
  Material m;
  std::strcpy(m.name, "m");
  m.flags = flags;
  m.meanColour = rgb;
  return m;
}

class MeshPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    math_InitSineTable();
    rast_InitSpans();
    colour_.assign(64 * 64, 0);
    depth_.assign(64 * 64, 0xFFFFFFFFu);
    view_Main = ViewRecord{};
    ASSERT_EQ(view_Setup(&view_Main, view_CameraOverSurface(Placement{}, reinterpret_cast<uint8_t*>(colour_.data()),
                                                            reinterpret_cast<uint8_t*>(depth_.data()), 64, 64,
                                                            64 * 4, 90)),
              1);
    rast_BeginFrame(&view_Main, 0x10000, 0, 0, 0);
    mesh_SetMmx(1);
    mesh_SetDefer(0);
    mesh_SetCountOnly(0);
    mesh_ClearAnimSlots();
    // Light from the camera's side: a face turned to the camera gets
    // ambient + diffuse.
    mesh_BeginFrame(Vec3{-kUnit, 0, 0}, kAmbient, kDiffuse);
  }
  void TearDown() override {
    mesh_SetDefer(0);
    mesh_SetCountOnly(0);
    mesh_ClearAnimSlots();
    rast_BeginFrame(nullptr, 0x10000, 0, 0, 0);
  }
  void Draw(const Mesh& m, const Mat34& at, int32_t clip = 0) {
    model_DrawMesh(m, m.parts[0], std::span<const Mat34>(&at, 1), clip, 0);
  }
  // Screen x, y (16.16) of a part-space vertex drawn at depth d.
  static int32_t ScreenX(const MeshVertex& v, int32_t d) {
    return int32_t(view_Main.centreX16 - int64_t{v.y} * 256 * (int64_t{view_Main.focal} * 65536) / (d + v.x * 256));
  }
  std::vector<uint32_t> colour_, depth_;
};

// Each row draws one triangle in the deferred mode, where opaque polygons
// wait in the scan list and can be read.
TEST_F(MeshPipeline, TrianglesThroughThePipeline) {
  const MeshVertex back[3] = {kFront[0], kFront[2], kFront[1]};
  // One corner behind the near plane, then two.
  const MeshVertex oneBehind[3] = {{int16_t(-5 * kU), kU, kU, 0}, {0, 0, int16_t(-kU), 0}, {0, int16_t(-kU), kU, 0}};
  const MeshVertex twoBehind[3] = {{int16_t(-5 * kU), kU, kU, 0}, {0, 0, int16_t(-kU), 0},
                                   {int16_t(-5 * kU), int16_t(-kU), kU, 0}};
  const struct {
    const char* name;
    const MeshVertex* corners;
    uint32_t materialFlags;
    int16_t spread;  // corner normals 1 and 2 this much shorter towards the light
    int32_t clip;
    size_t polygons;
    bool smooth;
    bool swapped;
  } cases[] = {
      {"flat face", kFront, 0, 0, 0, 1, false, false},
      {"light differences below 256: flat, first vertex's light", kFront, 0, 100, 0, 1, false, false},
      {"light differences of 256 and more: smooth", kFront, 0, 6000, 0, 1, true, false},
      {"one-sided back face: skipped", back, 0, 0, 0, 0, false, false},
      {"two-sided back face: drawn with vertices 1 and 2 exchanged", back, kMaterialTwoSided, 0, 0, 1, false, true},
      {"one vertex behind the near plane: two polygons", oneBehind, 0, 0, kClipNear, 2, false, false},
      {"two vertices behind the near plane: one polygon", twoBehind, 0, 0, kClipNear, 1, false, false},
      {"behind the near plane, clipping off (0x40)", oneBehind, 0, 0, kClipNear | 0x40, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MeshVertex corners[3] = {c.corners[0], c.corners[1], c.corners[2]};
    Mesh m = Triangle(corners, {Colour(c.materialFlags)});
    // A back-wound face's normals point away from the camera.
    if (c.corners == back)
      for (MeshNormal& n : m.normals) n.x = 16384;
    if (c.spread) {
      m.faces[0].flags = kFaceVertexNormals;
      m.normals[2].x = m.normals[3].x = int16_t(-16384 + c.spread);
    }
    mesh_BeginFrame(Vec3{-kUnit, 0, 0}, kAmbient, kDiffuse);
    mesh_SetDefer(1);
    const int32_t depth = 4 * kUnit;
    Draw(m, At(depth), c.clip);
    const std::vector<PolyRecord*>& scan = mesh_Frame().scan;
    ASSERT_EQ(scan.size(), c.polygons);
    for (const PolyRecord* p : scan) {
      EXPECT_EQ((p->flags & kPolySmooth) != 0, c.smooth);
      EXPECT_EQ(p->flags & (kPolyUntextured | kPolyTextured), kPolyUntextured);
      EXPECT_EQ((p->flags & kPolyTwoSided) != 0, (c.materialFlags & kMaterialTwoSided) != 0);
      for (const PolyVertex& v : p->v) EXPECT_GE(v.depth, 0x1000) << "in front of the near plane";
      if (!c.smooth) {
        EXPECT_TRUE(p->v[0].light == p->v[1].light && p->v[1].light == p->v[2].light);
      }
    }
    if (c.polygons == 1 && c.clip == 0) {
      const PolyRecord& p = *scan[0];
      EXPECT_NEAR(p.v[0].light, kFull, kLightSlack);
      if (c.smooth) {
        EXPECT_NEAR(p.v[1].light, kFull - 2 * c.spread, kLightSlack);
      }
      const int second = c.swapped ? 2 : 1;
      EXPECT_EQ(p.v[1].x, ScreenX(corners[second], depth));
      EXPECT_EQ(p.v[1].u, m.faces[0].u[second]);
    }
  }
}

// The light of one normal: full towards the light, the ambient across it,
// a quarter of the dot product's size turned away, the fixed light of its
// material, and capped.
TEST_F(MeshPipeline, VertexLight) {
  Mesh m = Triangle(kFront, {Colour(0)});
  Draw(m, At(4 * kUnit));  // sets the part's light
  const Material plain = Colour(0);
  Material fixed = Colour(kMaterialFixedLight);
  fixed.fixedLight = 0x1234;
  EXPECT_NEAR(mesh_LightVertex({-16384, 0, 0, 0}, plain, false), kFull, kLightSlack);
  EXPECT_NEAR(mesh_LightVertex({0, 16384, 0, 0}, plain, false), kAmbient, kLightSlack);
  EXPECT_NEAR(mesh_LightVertex({16384, 0, 0, 0}, plain, false), kAmbient + kDiffuse / 4, kLightSlack);
  EXPECT_NEAR(mesh_LightVertex({16384, 0, 0, 0}, plain, true), kFull, kLightSlack);
  EXPECT_EQ(mesh_LightVertex({-16384, 0, 0, 0}, fixed, false), 0x1234);
  mesh_BeginFrame(Vec3{-kUnit, 0, 0}, 0xF000, kDiffuse);
  Draw(m, At(4 * kUnit));
  EXPECT_EQ(mesh_LightVertex({-16384, 0, 0, 0}, plain, false), 0xFFFF);
}

// The reduced-precision transform keeps bits 8..23 of each matrix entry:
// each of the three products loses at most 255 x |v| / 2^14 (16.16 units,
// under 510 for 16-bit coordinates), and the two forms' truncations add
// under 4 more.
TEST_F(MeshPipeline, ReducedTransformStaysNearTheExactOne) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int32_t> coordinate(-32768, 32767), offset(-(1 << 24), 1 << 24);
  int64_t worst = 0;
  for (int i = 0; i < 2000; ++i) {
    Mat34 m;
    mat_FromPlacement(m, Placement{offset(random), offset(random), offset(random), uint32_t(random()),
                                   uint32_t(random()), uint32_t(random())});
    const MeshVertex v{int16_t(coordinate(random)), int16_t(coordinate(random)), int16_t(coordinate(random)), 0};
    Vec3 exact;
    mat_TransformPoint(m, Vec3{v.x * 256, v.y * 256, v.z * 256}, &exact);
    const Vec3 reduced = mesh_TransformReduced(m, v);
    const int64_t bound = 3 * (255 * int64_t{std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)})} / 16384 + 1) + 4;
    for (int64_t d : {int64_t{reduced.x} - exact.x, int64_t{reduced.y} - exact.y, int64_t{reduced.z} - exact.z}) {
      EXPECT_LE(std::llabs(d), bound);
      worst = std::max<int64_t>(worst, std::llabs(d));
    }
  }
  EXPECT_GT(worst, 0) << "the two forms differ somewhere";
  // Both forms place a drawn triangle alike to within a pixel.
  for (int32_t mmx : {0, 1}) {
    mesh_SetMmx(mmx);
    mesh_BeginFrame(Vec3{-kUnit, 0, 0}, kAmbient, kDiffuse);
    mesh_SetDefer(1);
    Mesh m = Triangle(kFront, {Colour(0)});
    Draw(m, At(4 * kUnit));
    ASSERT_EQ(mesh_Frame().scan.size(), 1u);
    EXPECT_NEAR(mesh_Frame().scan[0]->v[0].x, ScreenX(kFront[0], 4 * kUnit), 0x10000);
  }
}

// Animated materials move on by their slot's frame, held within the
// material's frames and the mesh's materials; a two-sided back face on
// slot 127 takes the next material while there is one.
TEST_F(MeshPipeline, AnimatedMaterialsStayInsideTheMesh) {
  const MeshVertex back[3] = {kFront[0], kFront[2], kFront[1]};
  Material anim = Colour(kMaterialAnimated | kMaterialTwoSided);
  anim.frameCount = 3;
  anim.animSlot = 2;
  Material backSide = Colour(kMaterialAnimated | kMaterialTwoSided);
  backSide.animSlot = 127;
  const struct {
    const char* name;
    const MeshVertex* corners;
    std::vector<Material> materials;
    int32_t slot;
    int expected;  // material index drawn
  } cases[] = {
      {"frame 1", kFront, {anim, Colour(0), Colour(0)}, 1, 1},
      {"past the frame count", kFront, {anim, Colour(0), Colour(0)}, 40, 2},
      {"past the mesh's materials", kFront, {Colour(0), anim}, 2, 1},
      {"negative frame", kFront, {anim, Colour(0), Colour(0)}, -5, 0},
      {"slot 127 back face", back, {backSide, Colour(0)}, 0, 1},
      {"slot 127 back face on the last material", back, {backSide}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MeshVertex corners[3] = {c.corners[0], c.corners[1], c.corners[2]};
    Mesh m = Triangle(corners, c.materials);
    if (c.materials[0].flags & kMaterialAnimated) m.faces[0].material = 0;
    else m.faces[0].material = 1;
    mesh_BeginFrame(Vec3{-kUnit, 0, 0}, kAmbient, kDiffuse);
    mesh_SetDefer(1);
    mesh_AnimSlots[2] = c.slot;
    Draw(m, At(4 * kUnit));
    ASSERT_EQ(mesh_Frame().scan.size(), 1u);
    EXPECT_EQ(mesh_Frame().scan[0]->material - m.materials.data(), c.expected);
    mesh_ClearAnimSlots();
  }
}

TEST_F(MeshPipeline, TranslucentMaterialBlendsWithItsOwnAlpha) {
  for (uint8_t alpha : {uint8_t{100}, uint8_t{200}}) {
    std::fill(colour_.begin(), colour_.end(), 0x102030u);
    std::fill(depth_.begin(), depth_.end(), 0xFFFFFFFFu);
    rast_BeginFrame(&view_Main, 0x10000, 0, 0, 0);
    mesh_BeginFrame(Vec3{-kUnit, 0, 0}, kAmbient, kDiffuse);
    Material glass = Colour(kMaterialTranslucent, 0xC86432);
    glass.alpha = alpha;
    Mesh m = Triangle(kFront, {glass});
    Draw(m, At(4 * kUnit));
    ASSERT_EQ(mesh_Frame().sorted.size(), 1u);
    EXPECT_EQ(colour_[32 * 64 + 32], 0x102030u) << "not drawn before the flush";
    mesh_FlushSorted();
    EXPECT_TRUE(mesh_Frame().sorted.empty());
    const uint32_t expected = uint32_t(rast_Blend(0xC8, 0x10, alpha)) << 16 |
                              uint32_t(rast_Blend(0x64, 0x20, alpha)) << 8 | uint32_t(rast_Blend(0x32, 0x30, alpha));
    EXPECT_EQ(colour_[28 * 64 + 32], expected) << int(alpha);
  }
}

TEST_F(MeshPipeline, SortedPolygonsGoFarToNear) {
  std::mt19937 random(5);
  std::vector<PolyRecord> polys(1500);
  std::vector<PolyRecord*> list;
  for (PolyRecord& p : polys) {
    for (PolyVertex& v : p.v) v.depth = int32_t(random() % 5000) * 0x1000;
    list.push_back(&p);
  }
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{13}, size_t{14}, size_t{1500}}) {
    std::vector<PolyRecord*> part(list.begin(), list.begin() + std::ptrdiff_t(n));
    std::shuffle(part.begin(), part.end(), random);
    std::vector<PolyRecord*> before = part;
    mesh_SortFarFirst(part);
    auto sum = [](const PolyRecord* p) { return int64_t{p->v[0].depth} + p->v[1].depth + p->v[2].depth; };
    for (size_t i = 1; i < part.size(); ++i) EXPECT_GE(sum(part[i - 1]), sum(part[i])) << n;
    std::sort(before.begin(), before.end());
    std::sort(part.begin(), part.end());
    EXPECT_EQ(part, before) << "the same polygons";
  }
}

// 3100 translucent faces fill the 3000-polygon pool: the rest of the part
// and every later part of the frame are not drawn.
TEST_F(MeshPipeline, FullPoolEndsTheFrame) {
  Mesh glass = Triangle(kFront, {Colour(kMaterialTranslucent)}, 3100);
  Mesh solid = Triangle(kFront, {Colour(0)});
  Draw(glass, At(4 * kUnit));
  EXPECT_EQ(mesh_Frame().poolCount, kPolyPoolSize);
  EXPECT_TRUE(mesh_Frame().full);
  const int32_t drawn = mesh_Frame().drawn;
  Draw(solid, At(4 * kUnit));
  EXPECT_EQ(mesh_Frame().drawn, drawn);
  mesh_BeginFrame(Vec3{-kUnit, 0, 0}, kAmbient, kDiffuse);
  Draw(solid, At(4 * kUnit));
  EXPECT_EQ(mesh_Frame().drawn, drawn + 1) << "a new frame draws again";
}

TEST_F(MeshPipeline, CountOnlyDrawsNothing) {
  mesh_SetCountOnly(1);
  Mesh m = Triangle(kFront, {Colour(kMaterialTranslucent), Colour(0)}, 6);
  for (size_t f = 0; f < 3; ++f) m.faces[f].material = 1;
  Draw(m, At(4 * kUnit));
  EXPECT_EQ(mesh_Frame().counted, 6);
  EXPECT_EQ(mesh_Frame().drawn, 0);
  EXPECT_TRUE(mesh_Frame().sorted.empty());
  EXPECT_EQ(mesh_Frame().poolCount, 0);
  for (uint32_t c : colour_) ASSERT_EQ(c, 0u);
}

// The object draw: the husk of a destroyed object, the detail level by the
// projected radius, nothing at half a pixel or below every threshold.
int g_drawnLevel = -1;
const Mesh* g_drawnMesh = nullptr;
void RecordLevel(const Mesh* m, int32_t, DCB*, int32_t level) {
  g_drawnLevel = level;
  g_drawnMesh = m;
}

TEST_F(MeshPipeline, ObjectDrawChoosesModelAndDetailLevel) {
  Mesh meshes[4];
  Model model, husk;
  const int32_t thresholds[4] = {0x100000, 0x40000, 0x10000, 0x9000};
  for (int k = 0; k < 4; ++k) {
    model.header.thresholds[k] = thresholds[k];
    model.draw[k] = RecordLevel;
    model.levels[k] = &meshes[k];
  }
  model.levels[2] = nullptr;
  husk = model;
  husk.levels[0] = &meshes[3];
  const struct {
    int32_t radius;
    uint32_t flags;
    bool withHusk;
    int level;
    const Mesh* mesh;
  } cases[] = {
      {0x200000, 0, false, 0, &meshes[0]}, {0x100000, 0, false, 1, &meshes[1]}, {0x50000, 0, false, 1, &meshes[1]},
      {0x20000, 0, false, -1, nullptr},  // level 2 has no mesh
      {0xA000, 0, false, 3, &meshes[3]},  {0x9000, 0, false, -1, nullptr},    // at every threshold
      {0x8000, 0, false, -1, nullptr},    // half a pixel
      {0x200000, kDcbSettled, true, 0, &meshes[3]}, {0x200000, kDcbSettled, false, 0, &meshes[0]},
      {0x200000, kDcbPlayer, false, 0, &meshes[0]},
  };
  for (const auto& c : cases) {
    DCB object{};
    object.flags = c.flags;
    object.model = &model;
    object.huskModel = c.withHusk ? &husk : nullptr;
    g_drawnLevel = -1;
    g_drawnMesh = nullptr;
    model_DrawObject(&object, c.radius, 0);
    EXPECT_EQ(g_drawnLevel, c.level) << std::hex << c.radius << " " << c.flags;
    EXPECT_EQ(g_drawnMesh, c.mesh) << std::hex << c.radius << " " << c.flags;
  }
}

}  // namespace
}  // namespace mesh_checks
}  // namespace ks2
