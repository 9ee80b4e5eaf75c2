/*
 * Builds 3D models in memory and turns them into 3DI bytes or a readable listing. MeshBuilder
 * collects geometry under the part added last, and Finish derives offsets, bounds and sizes from
 * it. MakeMaterial and MakeTexture supply the surfaces, and FinishModel fills the model record
 * from the finished levels, so it has to run after they are in place and before Write3di.
 * ParseModelDescription drives the same calls from a text, one keyword per line, and Dump3di
 * prints the result field by field.
 */
#include "tools/lib/model3di_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include "platform/core/bytes.h"

namespace demo {

// Rounds to the nearest 16.16 step, so 1.5 becomes 98304. Nothing is clamped here: units must stay
// below 32768 in magnitude to fit the result.
int32_t To1616(double units) { return static_cast<int32_t>(std::lround(units * 65536.0)); }
// Rounds to 1/256 unit, so 1.5 becomes 384. 128 units would be 32768, which is clamped to 32767
// rather than wrapping to a negative coordinate.
int16_t To256(double units) {
  return static_cast<int16_t>(std::clamp<long>(std::lround(units * 256.0), -32768, 32767));
}

namespace {

// Clears the whole field first, so the bytes after the name are zero in the file, and copies at
// most size - 1 characters to keep a terminator: a 16-byte field holds 15.
void CopyName(char* field, size_t size, const std::string& name) {
  std::memset(field, 0, size);
  std::memcpy(field, name.data(), std::min(name.size(), size - 1));
}

}  // namespace

// Gives geometry added before any part a root part to belong to. The reference points into the
// parts vector, so it must not be kept across an AddPart.
ks2::MeshPart& MeshBuilder::Current() {
  if (mesh_.parts.empty()) AddPart(-1, {});
  return mesh_.parts.back();
}

// Opens a new part; geometry added from now on belongs to it until the next call. The first part
// becomes the root with parent -1, whatever parent was passed.
int MeshBuilder::AddPart(int parent, ModelVec pivot, uint32_t flags) {
  ks2::MeshPart part;
  // A skinned mesh marks each of its parts as skinned, so the mesh flags have to be set before the
  // first part is added.
  part.flags = flags | ((mesh_.flags & ks2::kMeshSkinned) ? ks2::kPartSkinned : 0);
  part.parent = mesh_.parts.empty() ? -1 : parent;
  part.pivot[0] = To1616(pivot.x);
  part.pivot[1] = To1616(pivot.y);
  part.pivot[2] = To1616(pivot.z);
  // The part's ranges start where the mesh's arrays end now. As geometry goes to the last part,
  // each range stays contiguous and a start with a count describes it.
  part.firstVertex = VertexCount();
  part.firstFace = static_cast<int32_t>(mesh_.faces.size());
  part.firstNormal = static_cast<int32_t>(mesh_.normals.size());
  part.firstBox = static_cast<int32_t>(mesh_.boxes.size());
  mesh_.parts.push_back(part);
  return PartCount() - 1;
}

// These pivots form a list of the mesh's own, apart from the pivot stored in each part; the result
// is the index in that list.
int MeshBuilder::AddPivot(ModelVec at) {
  mesh_.pivots.push_back({To1616(at.x), To1616(at.y), To1616(at.z)});
  return static_cast<int>(mesh_.pivots.size()) - 1;
}

// The returned index is the number AddFace expects as its material.
int MeshBuilder::AddMaterial(const ks2::Material& material) {
  mesh_.materials.push_back(material);
  return static_cast<int>(mesh_.materials.size()) - 1;
}

// Stores the position twice under one index: rounded to 1/256 unit for the file, and unrounded in
// exact_, from which AddFace takes its normals. The two lists must grow together.
int MeshBuilder::AddVertex(ModelVec at) {
  ks2::MeshPart& part = Current();
  ++part.vertexCount;
  mesh_.vertices.push_back({To256(at.x), To256(at.y), To256(at.z), static_cast<int16_t>(PartCount() - 1)});
  exact_.push_back(at);
  return VertexCount() - 1;
}

// The corners are mesh-wide indices, and at() throws for one that does not exist. The normal is
// the cross product of the edges from v0, so counter-clockwise corners face the viewer: (0,0,0),
// (1,0,0), (0,1,0) gives +z.
void MeshBuilder::AddFace(int v0, int v1, int v2, int material, const double uv[6]) {
  ks2::MeshPart& part = Current();
  const ModelVec a = exact_.at(size_t(v0)), b = exact_.at(size_t(v1)), c = exact_.at(size_t(v2));
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  // A face without area has a zero cross product; it gets +z as its normal instead of a division
  // by zero.
  if (len > 0) {
    nx /= len;
    ny /= len;
    nz /= len;
  } else {
    nz = 1;
  }
  // 16384 stands for 1.0, so a component of 0.7071 is stored as 11585.
  ks2::MeshNormal normal{static_cast<int16_t>(std::lround(nx * 16384)), static_cast<int16_t>(std::lround(ny * 16384)),
                         static_cast<int16_t>(std::lround(nz * 16384)), 0};
  mesh_.normals.push_back(normal);
  ++part.normalCount;
  // Faces hold normal and vertex indices in 16 bits, so a mesh must keep each of these lists
  // within 32768 entries.
  const int16_t n = static_cast<int16_t>(mesh_.normals.size() - 1);

  ks2::MeshFace face;
  face.normal = n;
  const int corners[3] = {v0, v1, v2};
  static constexpr double kDefaultUv[6] = {0, 0, 1, 0, 1, 1};
  if (!uv) uv = kDefaultUv;
  for (int k = 0; k < 3; ++k) {
    face.vertex[k] = static_cast<int16_t>(corners[k]);
    // The three corners share the face's own normal; nothing is averaged with neighbouring faces.
    face.vertexNormal[k] = n;
    face.u[k] = To1616(uv[k * 2]);
    face.v[k] = To1616(uv[k * 2 + 1]);
  }
  // Signed distance of a point p (16.16) from the plane: n . p / 16384 + planeDistance.
  const ks2::MeshVertex& first = mesh_.vertices.at(size_t(v0));
  // Uses the rounded vertex, so the plane agrees with the coordinates in the file. The shift takes
  // 8.8 to 16.16, and the products outgrow 32 bits: 127 units times 16384 needs about 37. An
  // upward face at z = 2 gives 16384 * 131072, hence a planeDistance of -131072.
  const int64_t dot = int64_t{normal.x} * (int64_t{first.x} << 8) + int64_t{normal.y} * (int64_t{first.y} << 8) +
                      int64_t{normal.z} * (int64_t{first.z} << 8);
  face.planeDistance = static_cast<int32_t>(-dot / 16384);
  // Starts each minimum at the top of the range and each maximum at the bottom, so the first
  // corner replaces both. The box is in 8.8 units, as minimum and maximum per axis.
  face.box[0] = face.box[2] = face.box[4] = 32767;
  face.box[1] = face.box[3] = face.box[5] = -32768;
  for (int v : corners) {
    const ks2::MeshVertex& p = mesh_.vertices.at(size_t(v));
    const int16_t xyz[3] = {p.x, p.y, p.z};
    for (int axis = 0; axis < 3; ++axis) {
      face.box[axis * 2] = std::min(face.box[axis * 2], xyz[axis]);
      face.box[axis * 2 + 1] = std::max(face.box[axis * 2 + 1], xyz[axis]);
    }
  }
  // The inside test works in the plane the face is least foreshortened in.
  const double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
  // Drops the axis with the largest normal component: (0.6, 0, 0.8) is tested in XY. Ties prefer
  // XY, then XZ, so the choice is the same on each run.
  face.axes = (az >= ax && az >= ay) ? ks2::kFaceAxesXY : (ay >= ax ? ks2::kFaceAxesXZ : ks2::kFaceAxesYZ);
  face.material = material;
  mesh_.faces.push_back(face);
  ++part.faceCount;
}

// Splits the quad along the diagonal from v0 to v2, keeping the winding in both halves. The two
// sets of texture coordinates agree on that diagonal, so the texture runs across without a seam.
// Each half adds a normal of its own.
void MeshBuilder::AddQuad(int v0, int v1, int v2, int v3, int material) {
  static constexpr double kFirst[6] = {0, 0, 1, 0, 1, 1};
  static constexpr double kSecond[6] = {0, 0, 1, 1, 0, 1};
  AddFace(v0, v1, v2, material, kFirst);
  AddFace(v0, v2, v3, material, kSecond);
}

// Adds eight corners shared by twelve triangles. lo has to be below hi on each axis, since
// swapping one axis mirrors the corners and turns the faces inward.
void MeshBuilder::AddCuboid(ModelVec lo, ModelVec hi, int material) {
  int v[8];
  // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is therefore
  // (hi.x, lo.y, hi.z).
  for (int i = 0; i < 8; ++i)
    v[i] = AddVertex({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
  // Corners counter-clockwise seen from outside.
  AddQuad(v[0], v[2], v[3], v[1], material);  // bottom
  AddQuad(v[4], v[5], v[7], v[6], material);  // top
  AddQuad(v[0], v[1], v[5], v[4], material);  // -y
  AddQuad(v[2], v[6], v[7], v[3], material);  // +y
  AddQuad(v[0], v[4], v[6], v[2], material);  // -x
  AddQuad(v[1], v[3], v[7], v[5], material);  // +x
}

// Describes the box by six planes and adds no vertices or faces, so it neither shows nor widens
// the part's bounds.
void MeshBuilder::AddCollisionBox(int32_t kind, ModelVec lo, ModelVec hi) {
  ks2::MeshPart& part = Current();
  ks2::MeshBox box;
  box.kind = kind;
  // The six planes are appended in one run starting here. Write3di stores their count but not this
  // start, so planes must stay in the order of their boxes.
  box.firstPlane = static_cast<int32_t>(mesh_.planes.size());
  // D = n . p + d: negative inside every plane.
  const double bounds[6] = {lo.x, hi.x, lo.y, hi.y, lo.z, hi.z};
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      ks2::MeshPlane plane;
      // The low side points towards negative and the high side towards positive, which makes both
      // normals face outward.
      const int16_t n = side ? 16384 : -16384;
      (axis == 0 ? plane.x : axis == 1 ? plane.y : plane.z) = n;
      // For lo.x = -1 and hi.x = 2 the distances are -256 and -512 in 8.8 units. A point at x = 0
      // then lies at -1 and -2, inside both planes.
      plane.d = To256(side ? -bounds[axis * 2 + 1] : bounds[axis * 2]);
      mesh_.planes.push_back(plane);
      ++box.planeCount;
    }
  }
  mesh_.boxes.push_back(box);
  ++part.boxCount;
}

// Works on a copy, so the builder keeps its own mesh without the derived values and can take more
// geometry before another Finish.
ks2::Mesh MeshBuilder::Finish() {
  ks2::Mesh mesh = mesh_;
  const bool skinned = mesh.flags & ks2::kMeshSkinned;
  for (ks2::MeshPart& part : mesh.parts) {
    const ks2::MeshPart* parent = part.parent >= 0 ? &mesh.parts[size_t(part.parent)] : nullptr;
    // The offset is the pivot relative to the parent's: a child at x = 3 under a parent at x = 1
    // gets 2 units, or 131072. A root's offset equals its pivot.
    for (int axis = 0; axis < 3; ++axis) part.offset[axis] = part.pivot[axis] - (parent ? parent->pivot[axis] : 0);
    // A part without vertices, such as a bare joint, gets its offset but keeps the bounds and
    // radius it was created with.
    if (part.vertexCount == 0) continue;
    for (int axis = 0; axis < 3; ++axis) {
      part.bounds[axis * 2] = INT32_MAX;
      part.bounds[axis * 2 + 1] = INT32_MIN;
    }
    // Bounds in the part's frame: a skinned part's vertices are kept about its pivot.
    auto frame = [&](const ks2::MeshVertex& v, int axis) {
      const int16_t xyz[3] = {v.x, v.y, v.z};
      // Brings the 8.8 vertex to the 16.16 scale of the pivot before subtracting; other meshes
      // keep their vertices about the mesh's origin.
      return (int32_t{xyz[axis]} << 8) - (skinned ? part.pivot[axis] : 0);
    };
    for (int i = part.firstVertex; i < part.firstVertex + part.vertexCount; ++i)
      for (int axis = 0; axis < 3; ++axis) {
        part.bounds[axis * 2] = std::min(part.bounds[axis * 2], frame(mesh.vertices[size_t(i)], axis));
        part.bounds[axis * 2 + 1] = std::max(part.bounds[axis * 2 + 1], frame(mesh.vertices[size_t(i)], axis));
      }
    // A second walk over the vertices, because the part's centre is asked for once the bounds are
    // complete.
    double radius = 0;
    for (int i = part.firstVertex; i < part.firstVertex + part.vertexCount; ++i) {
      double sum = 0;
      for (int axis = 0; axis < 3; ++axis) {
        const double d = double(frame(mesh.vertices[size_t(i)], axis)) - part.Centre(axis);
        sum += d * d;
      }
      radius = std::max(radius, std::sqrt(sum));
    }
    // Rounded up, so that the sphere does not fall short of the farthest vertex.
    part.radius = static_cast<int32_t>(std::ceil(radius));
  }
  // The extents are measured from the origin, not across the mesh: vertices from x = 1 to x = 3
  // give a halfX of 3. The height is the highest z and stays 0 for a mesh wholly below the origin.
  mesh.halfX = mesh.halfY = mesh.height = 0;
  for (const ks2::MeshVertex& v : mesh.vertices) {
    mesh.halfX = std::max(mesh.halfX, std::abs(int32_t{v.x}) << 8);
    mesh.halfY = std::max(mesh.halfY, std::abs(int32_t{v.y}) << 8);
    mesh.height = std::max(mesh.height, int32_t{v.z} << 8);
  }
  // Dump3di prints this size, while Write3di works out its own from the arrays; a new kind of
  // record has to be added in both places.
  mesh.dataSize = static_cast<int32_t>(
      mesh.vertices.size() * ks2::kMeshVertexSize + mesh.normals.size() * ks2::kMeshNormalSize +
      mesh.faces.size() * ks2::kMeshFaceSize + mesh.parts.size() * ks2::kMeshPartSize +
      mesh.pivots.size() * ks2::kMeshPivotSize + mesh.planes.size() * ks2::kMeshPlaneSize +
      mesh.boxes.size() * ks2::kMeshBoxSize + mesh.materials.size() * ks2::kMaterialSize);
  return mesh;
}

// A negative textureId means an untextured material, and a positive frameCount turns the animated
// flag on. These flags are added to the ones passed in and do not replace them.
ks2::Material MakeMaterial(const std::string& name, uint32_t flags, uint8_t r, uint8_t g, uint8_t b, int textureId,
                           int frameTime, int frameCount, int slot) {
  ks2::Material m;
  CopyName(m.name, sizeof m.name, name);
  m.flags = flags | (textureId >= 0 ? ks2::kMaterialTextured : 0) | (frameCount > 0 ? ks2::kMaterialAnimated : 0);
  m.textureIndex = 0;
  m.frameTime = static_cast<int16_t>(frameTime);
  m.frameCount = static_cast<int8_t>(frameCount);
  m.animSlot = static_cast<uint8_t>(slot);
  // Each colour entry of the material gets the same colour.
  for (auto& rgb : m.rgb) {
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
  }
  // The ids are signed bytes, so a texture id has to be below 128. Untextured materials store 0
  // here and are told apart by the missing flag.
  for (int8_t& id : m.textureIds) id = static_cast<int8_t>(textureId >= 0 ? textureId : 0);
  return m;
}

namespace {

// Seven segments (a top, b top right, c bottom right, d bottom, e bottom
// left, f top left, g middle) per digit.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Tells whether pixel (x, y) of a w by h image belongs to the digit, by testing it against the
// bars of the lit segments. The digit must not be negative, as the remainder would index before
// the table.
bool DigitPixel(int digit, int x, int y, int w, int h) {
  const uint8_t s = kSegments[digit % 10];
  // For 64 by 64 pixels the bars lie at x = 16 and 47 and at y = 8, 32 and 55, with t = 8. A bar
  // covers 2 * t - 1 = 15 pixels across, and at least one in tiny images.
  const int t = std::max(1, w / 8), l = w / 4, r = w - 1 - w / 4, top = h / 8, mid = h / 2, bot = h - 1 - h / 8;
  auto hbar = [&](int yc) { return x >= l && x <= r && std::abs(y - yc) < t; };
  auto vbar = [&](int xc, int y0, int y1) { return std::abs(x - xc) < t && y >= y0 && y <= y1; };
  return ((s & 0x01) && hbar(top)) || ((s & 0x02) && vbar(r, top, mid)) || ((s & 0x04) && vbar(r, mid, bot)) ||
         ((s & 0x08) && hbar(bot)) || ((s & 0x10) && vbar(l, mid, bot)) || ((s & 0x20) && vbar(l, top, mid)) ||
         ((s & 0x40) && hbar(mid));
}

}  // namespace

// Makes an image of one palette index per pixel. The same arguments give the same bytes, noise
// included, so files built from it can be compared. The name is used for both name fields; a
// caller wanting another second name overwrites it.
ks2::ModelTexture MakeTexture(const std::string& name, int16_t id, int width, int height, uint8_t r, uint8_t g,
                              uint8_t b, TexturePattern pattern, int digit) {
  ks2::ModelTexture t;
  CopyName(t.name, sizeof t.name, name);
  CopyName(t.secondName, sizeof t.secondName, name);
  t.id = id;
  t.flags = ks2::kTextureEveryScheme;
  t.width = static_cast<int16_t>(width);
  t.height = static_cast<int16_t>(height);
  t.byteCount = width * height;
  // Palette: a ramp from black through the base colour to white, blue, green, red, 0.
  t.palette.resize(ks2::kModelPaletteSize);
  for (int i = 0; i < 256; ++i) {
    auto ramp = [i](int c) {
      // For a component of 100, entry 96 is 50, entry 191 is the full 100, entry 223 is 177 and
      // entry 255 is 255. The patterns below choose their brightness by index on this ramp.
      return static_cast<uint8_t>(i < 192 ? c * i / 191 : c + (255 - c) * (i - 191) / 64);
    };
    t.palette[size_t(i) * 4] = ramp(b);
    t.palette[size_t(i) * 4 + 1] = ramp(g);
    t.palette[size_t(i) * 4 + 2] = ramp(r);
  }
  t.pixels.resize(size_t(t.byteCount));
  // Mixing in the id gives noise textures with different ids different pixels.
  uint32_t seed = 0x9E3779B9u ^ uint32_t(id);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t index = 0;
      switch (pattern) {
        // Squares of 8 pixels, at about 92 and 75 percent of the base colour.
        case TexturePattern::kChecker: index = ((x / 8 + y / 8) & 1) ? 176 : 144; break;
        // Bands of 4 rows, at about 94 and 63 percent of the base colour.
        case TexturePattern::kStripes: index = (y / 4 & 1) ? 180 : 120; break;
        case TexturePattern::kNoise:
          seed = seed * 1664525u + 1013904223u;
          // Takes the top 6 bits, as the low bits of such a generator repeat after short periods.
          // The index falls in 128 to 191, the upper third of the ramp up to the base colour.
          index = static_cast<uint8_t>(128 + (seed >> 26));
          break;
        // Nearly white strokes on a nearly black ground, whatever the base colour.
        case TexturePattern::kDigit: index = DigitPixel(digit, x, y, width, height) ? 250 : 24; break;
      }
      t.pixels[size_t(y) * size_t(width) + size_t(x)] = index;
    }
  return t;
}

// Expects an image of one index per pixel, as MakeTexture returns it, and widens each pixel to two
// bytes (index, alpha) or four (blue, green, red, alpha).
ks2::ModelTexture WithAlpha(const ks2::ModelTexture& t, TextureTexels kind) {
  if (kind == TextureTexels::k8Bit) return t;
  ks2::ModelTexture out = t;
  const size_t size = kind == TextureTexels::kIndexAlpha ? 2 : 4;
  // A 64 by 64 image grows from 4096 bytes to 8192 or 16384.
  out.byteCount = t.width * t.height * int32_t(size);
  out.pixels.assign(size_t(out.byteCount), 0);
  const double cx = (t.width - 1) / 2.0, cy = (t.height - 1) / 2.0;
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      const size_t i = size_t(y) * size_t(t.width) + size_t(x);
      // The distance is 0 at the centre and about 1 at the middle of an edge, so alpha fades from
      // 255 to 0; corners come out above 1 and are clamped. The + 1 keeps the divisor from being
      // zero in an image one pixel wide or high.
      const double d = std::sqrt((x - cx) * (x - cx) / (cx * cx + 1) + (y - cy) * (y - cy) / (cy * cy + 1));
      const uint8_t alpha = uint8_t(std::clamp(255.0 * (1.0 - d), 0.0, 255.0));
      const uint8_t index = t.pixels[i];
      uint8_t* texel = &out.pixels[i * size];
      if (size == 2) {
        texel[0] = index;
        texel[1] = alpha;
      } else {
        // Copies three bytes in the palette's own order; the entry's fourth byte gives way to the
        // alpha.
        std::copy_n(&t.palette[size_t(index) * 4], 3, texel);
        texel[3] = alpha;
      }
    }
  return out;
}

// Derives the record's extents from level 0 alone, so its mesh must already have been through
// Finish. Name, tags and thresholds are left as they are.
void FinishModel(ks2::ModelFile* model) {
  ks2::ModelRecord& r = model->record;
  r.version = ks2::kModelVersion;
  r.levelCount = static_cast<int32_t>(model->levels.size());
  r.radius = r.halfSize = r.height = 0;
  // Without a level the extents stay at the zeros just set.
  if (model->levels.empty()) return;
  const ks2::Mesh& level0 = model->levels[0];
  // Measured from the model's origin, unlike a part's radius. A vertex at (3, 4, 0) is stored as
  // (768, 1024, 0), whose length 1280 times 256 is 327680, or 5 units in 16.16.
  double radius = 0;
  for (const ks2::MeshVertex& v : level0.vertices)
    radius = std::max(radius, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z) * 256.0);
  r.radius = static_cast<int32_t>(std::ceil(radius));
  r.halfSize = std::max(level0.halfX, level0.halfY);
  r.height = level0.height;
}

// Writes the record, the textures and then each level, with the fields in a fixed order and zeros
// in the gaps. Record values go out as they stand, so levelCount has to match the number of
// levels, which FinishModel sees to.
std::vector<uint8_t> Write3di(const ks2::ModelFile& model) {
  plat::ByteWriter out;
  const ks2::ModelRecord& r = model.record;
  out.Bytes("3DI", 3);
  out.u8(r.version);
  out.Bytes(r.name, sizeof r.name);
  out.i32(r.levelCount);
  for (int32_t t : r.thresholds) out.i32(t);
  // A tag is four bare characters with no terminator.
  for (const auto& tag : r.classTags) out.Bytes(tag, 4);
  out.Zeros(40);
  out.i32(r.radius);
  out.i32(r.halfSize);
  out.i32(r.height);
  out.Zeros(4);
  out.i16(r.firstTexture);
  out.i16(r.endTexture);
  out.i32(r.longestAnimation);
  out.Zeros(4);

  out.i32(static_cast<int32_t>(model.textures.size()));
  for (const ks2::ModelTexture& t : model.textures) {
    out.Bytes(t.name, sizeof t.name);
    out.Bytes(t.secondName, sizeof t.secondName);
    out.u32(t.meanColour);
    // The length comes from the pixels themselves and not from byteCount, so it matches the bytes
    // that follow.
    out.i32(static_cast<int32_t>(t.pixels.size()));
    out.i16(t.id);
    out.u8(t.flags);
    out.u8(t.loadClass);
    out.i16(t.width);
    out.i16(t.height);
    out.Zeros(12);
    out.Bytes(t.pixels);
    out.Bytes(t.palette);
    // Fills up a short or absent palette, so the next texture starts where a reader expects it.
    out.Zeros(size_t(std::max(0, ks2::kModelPaletteSize - int(t.palette.size()))));
  }

  for (const ks2::Mesh& m : model.levels) {
    // Materials stand sixth in this table of counts, yet their records are written last, after
    // planes and boxes. Keep both orders when changing either.
    const int32_t counts[8] = {int32_t(m.vertices.size()), int32_t(m.normals.size()), int32_t(m.faces.size()),
                               int32_t(m.parts.size()),    int32_t(m.pivots.size()),  int32_t(m.materials.size()),
                               int32_t(m.planes.size()),   int32_t(m.boxes.size())};
    // Worked out afresh, so a mesh changed after Finish still gets a size that matches its arrays.
    const int32_t dataSize = counts[0] * ks2::kMeshVertexSize + counts[1] * ks2::kMeshNormalSize +
                             counts[2] * ks2::kMeshFaceSize + counts[3] * ks2::kMeshPartSize +
                             counts[4] * ks2::kMeshPivotSize + counts[5] * ks2::kMaterialSize +
                             counts[6] * ks2::kMeshPlaneSize + counts[7] * ks2::kMeshBoxSize;
    out.Bytes(m.name, sizeof m.name);
    out.u32(m.flags);
    out.i32(dataSize);
    out.Zeros(4);
    out.i32(m.halfX);
    out.i32(m.halfY);
    out.i32(m.height);
    out.i32(m.frameTime);
    out.i32(m.frameCount);
    // The fields above take 48 bytes, a 16-byte name and eight 4-byte values; zeros bring the
    // header to 128.
    out.Zeros(128 - 48);
    // Each count takes eight bytes, the value and four zeros, so the table is 64 bytes long.
    for (int32_t c : counts) {
      out.i32(c);
      out.Zeros(4);
    }
    for (const ks2::MeshVertex& v : m.vertices) {
      out.i16(v.x);
      out.i16(v.y);
      out.i16(v.z);
      out.i16(v.part);
    }
    for (const ks2::MeshNormal& n : m.normals) {
      out.i16(n.x);
      out.i16(n.y);
      out.i16(n.z);
      out.i16(n.pad);
    }
    for (const ks2::MeshFace& f : m.faces) {
      out.u8(f.flags);
      out.u8(f.unused);
      out.i16(f.normal);
      // The three u values come first and then the three v values, not pairs per corner.
      for (int32_t u : f.u) out.i32(u);
      for (int32_t v : f.v) out.i32(v);
      for (int16_t v : f.vertex) out.i16(v);
      for (int16_t n : f.vertexNormal) out.i16(n);
      out.i32(f.planeDistance);
      for (int16_t b : f.box) out.i16(b);
      out.i32(f.axes);
      out.Bytes(f.reserved, sizeof f.reserved);
      out.i32(f.material);
    }
    // Parts store how many vertices, faces, normals and boxes they own but not where these begin.
    // The arrays must therefore hold the parts' items one part after another, as MeshBuilder lays
    // them out.
    for (const ks2::MeshPart& p : m.parts) {
      out.u32(p.flags);
      out.i32(p.vertexCount);
      out.Zeros(4);
      out.i32(p.faceCount);
      out.Zeros(4);
      out.i32(p.normalCount);
      out.Zeros(4);
      out.i32(p.boxCount);
      out.Zeros(4);
      out.i32(p.parent);
      for (int32_t o : p.offset) out.i32(o);
      for (int32_t v : p.pivot) out.i32(v);
      for (int32_t b : p.bounds) out.i32(b);
      out.i32(p.radius);
      for (int32_t v : p.reserved) out.i32(v);
    }
    for (const ks2::MeshPivot& p : m.pivots) {
      out.i32(p.x);
      out.i32(p.y);
      out.i32(p.z);
    }
    for (const ks2::MeshPlane& p : m.planes) {
      out.i16(p.x);
      out.i16(p.y);
      out.i16(p.z);
      out.i16(p.d);
    }
    for (const ks2::MeshBox& b : m.boxes) {
      out.i32(b.kind);
      out.Bytes(b.carried, sizeof b.carried);
      out.i32(b.planeCount);
      out.Zeros(4);
    }
    for (const ks2::Material& mat : m.materials) {
      out.Bytes(mat.name, sizeof mat.name);
      out.u32(mat.flags);
      out.u32(mat.meanColour);
      out.i16(mat.textureIndex);
      out.Zeros(2);
      out.i16(mat.frameTime);
      out.i8(mat.frameCount);
      out.u8(mat.animSlot);
      out.Zeros(8);
      for (const auto& rgb : mat.rgb) out.Bytes(rgb, 3);
      for (int8_t id : mat.textureIds) out.i8(id);
      out.Zeros(4);
      out.i32(mat.fixedLight);
      out.Zeros(1);
      out.u8(mat.alpha);
      // The fields up to alpha fill 66 bytes; zeros bring the record to 120.
      out.Zeros(120 - 66);
    }
  }
  return out.Take();
}

namespace {

// One line of the description, split into words.
struct Line {
  // Counted from 1, blank and comment lines included, for the error messages.
  int number;
  // Holds at least the keyword, since Parse skips lines without words.
  std::vector<std::string> words;
};

// Accepts the word only if strtod used all of it, so "1.5x" fails. strtod also reads "inf" and
// "nan", which isfinite turns away.
bool Number(const std::string& word, double* out) {
  char* end = nullptr;
  *out = std::strtod(word.c_str(), &end);
  return end && *end == 0 && !word.empty() && std::isfinite(*out);
}
// Base 0 takes the base from the prefix: "0x10" is 16, and "010" is octal and gives 8.
bool Integer(const std::string& word, long* out) {
  char* end = nullptr;
  *out = std::strtol(word.c_str(), &end, 0);
  return end && *end == 0 && !word.empty();
}

// Reads the description line by line and keeps the open level in builder_. A level has no closing
// keyword: it is stored when the next one begins or the text ends. The first bad line stops the
// parse and leaves its message in error.
class DescriptionParser {
 public:
  bool Parse(std::string_view text, ks2::ModelFile* out) {
    std::istringstream in{std::string(text)};
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
      ++number;
      // A '#' starts a comment anywhere in the line, even inside a word, so names cannot contain
      // it.
      if (const size_t hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
      std::istringstream words(raw);
      Line line{number, {}};
      for (std::string w; words >> w;) line.words.push_back(w);
      if (line.words.empty()) continue;
      if (!Take(line, out)) return false;
    }
    // Stores the last level, which no later keyword closes. This has to come before the check for
    // levels and before FinishModel, which reads level 0.
    EndLevel(out);
    if (out->levels.empty()) return Fail(number, "no level");
    FinishModel(out);
    return true;
  }
  std::string error;

 private:
  // Returns false so that a caller can record the message and leave in one statement.
  bool Fail(int line, const std::string& why) {
    error = "line " + std::to_string(line) + ": " + why;
    return false;
  }
  // The numbers after the keyword; `count` of them at least.
  bool Numbers(const Line& line, size_t count, std::vector<double>* values) {
    if (line.words.size() < count + 1) return Fail(line.number, line.words[0] + " needs " + std::to_string(count) + " values");
    values->clear();
    for (size_t i = 1; i <= count; ++i) {
      double v;
      long n;
      // Tried first so that flags can be written in hexadecimal; fractions fall through to Number.
      if (Integer(line.words[i], &n)) v = double(n);
      else if (!Number(line.words[i], &v)) return Fail(line.number, "\"" + line.words[i] + "\" is not a number");
      values->push_back(v);
    }
    return true;
  }
  // Does nothing when no level is open, so the first "level" line and the end of the text can call
  // it without asking.
  void EndLevel(ks2::ModelFile* out) {
    if (!builder_) return;
    ks2::Mesh mesh = builder_->Finish();
    CopyName(mesh.name, sizeof mesh.name, levelName_);
    out->levels.push_back(std::move(mesh));
    builder_.reset();
  }
  bool NeedLevel(const Line& line) {
    if (!builder_) return Fail(line.number, line.words[0] + " before any level");
    return true;
  }
  // MeshBuilder would quietly make a root part here; the description has to name its parts itself.
  bool NeedPart(const Line& line) {
    if (!NeedLevel(line)) return false;
    if (builder_->PartCount() == 0) return Fail(line.number, line.words[0] + " before any part");
    return true;
  }
  // A vertex index of the current part into the mesh's.
  bool Vertex(const Line& line, double local, int* out) {
    // In a part whose vertices start at 8, local index 2 means vertex 10 of the mesh. The upper
    // limit is the vertices read so far, so faces follow the vertices they use.
    const int index = partFirstVertex_ + int(local);
    if (local < 0 || index >= builder_->VertexCount()) return Fail(line.number, "no vertex " + std::to_string(int(local)) + " in this part");
    *out = index;
    return true;
  }
  // Counts the open level's materials alone, so a material has to be declared before the first
  // face that uses it.
  bool MaterialIndex(const Line& line, double value) {
    if (value < 0 || value >= materials_) return Fail(line.number, "no material " + std::to_string(int(value)));
    return true;
  }

  // Handles one line. "model" and "texture" may stand anywhere, the next group needs an open
  // level, and geometry needs a part too; the two checks between the groups enforce this.
  bool Take(const Line& line, ks2::ModelFile* out) {
    const std::string& key = line.words[0];
    std::vector<double> v;
    // Level names are built from this name when a level starts, so this line belongs before the
    // first "level".
    if (key == "model") {
      if (line.words.size() != 2 || line.words[1].size() > 15) return Fail(line.number, "model takes a name of at most 15 characters");
      CopyName(out->record.name, sizeof out->record.name, line.words[1]);
      return true;
    }
    if (key == "texture") {
      if (line.words.size() < 10) return Fail(line.number, "texture NAME SECOND ID FLAGS WIDTH HEIGHT R G B [PATTERN [index-alpha|rgba]]");
      // Leaves out the two names so that Numbers sees figures alone: v holds id, flags, width,
      // height and the three colours. The keyword stays in front for the error message.
      Line numbers{line.number, {"texture"}};
      numbers.words.insert(numbers.words.end(), line.words.begin() + 3, line.words.begin() + 10);
      if (!Numbers(numbers, 7, &v)) return false;
      // At most 1048576 pixels, for example 1024 by 1024. The product is taken in doubles, so huge
      // sizes cannot overflow before they are refused.
      if (v[2] < 1 || v[3] < 1 || v[2] * v[3] > 1 << 20) return Fail(line.number, "texture size out of range");
      TexturePattern pattern = TexturePattern::kChecker;
      long digit = 0;
      const std::string kind = line.words.size() > 10 ? line.words[10] : "checker";
      if (kind == "stripes") pattern = TexturePattern::kStripes;
      else if (kind == "noise") pattern = TexturePattern::kNoise;
      else if (kind == "digit" && line.words.size() > 11 && Integer(line.words[11], &digit) && digit >= 0 && digit <= 9)
        pattern = TexturePattern::kDigit;
      else if (kind != "checker") return Fail(line.number, "pattern checker, stripes, noise or digit 0..9");
      // The texels after the pattern: 8-bit unless index-alpha or rgba.
      TextureTexels texels = TextureTexels::k8Bit;
      // "digit" is followed by its figure, which moves the texel word one place on.
      const size_t texelWord = kind == "digit" ? 12 : 11;
      if (line.words.size() > texelWord) {
        const std::string& w = line.words[texelWord];
        if (w == "index-alpha") texels = TextureTexels::kIndexAlpha;
        else if (w == "rgba") texels = TextureTexels::k32Bit;
        else return Fail(line.number, "texels index-alpha or rgba");
      }
      ks2::ModelTexture t = WithAlpha(MakeTexture(line.words[1], int16_t(v[0]), int(v[2]), int(v[3]), uint8_t(v[4]),
                                                  uint8_t(v[5]), uint8_t(v[6]), pattern, int(digit)),
                                      texels);
      // MakeTexture repeated the first name and set default flags; the line's own values replace
      // both.
      CopyName(t.secondName, sizeof t.secondName, line.words[2]);
      t.flags = uint8_t(v[1]);
      out->textures.push_back(std::move(t));
      return true;
    }
    if (key == "level") {
      // Closes the previous level first, so that it is counted: a fifth "level" line finds four
      // stored and fails.
      EndLevel(out);
      if (out->levels.size() >= size_t(ks2::kModelMaxLevels)) return Fail(line.number, "more than 4 levels");
      if (line.words.size() < 3 || line.words[1].size() != 4) return Fail(line.number, "level TAG THRESHOLD [skinned]");
      Line numbers{line.number, {"level", line.words[2]}};
      if (!Numbers(numbers, 1, &v)) return false;
      const size_t level = out->levels.size();
      // Copies exactly four bytes, which is why the tag's length is checked above.
      std::memcpy(out->record.classTags[level], line.words[1].data(), 4);
      out->record.thresholds[level] = int32_t(v[0]);
      const bool skinned = line.words.size() > 3 && line.words[3] == "skinned";
      // The skinned flag is given at construction because AddPart copies it into each part.
      builder_.emplace(skinned ? ks2::kMeshSkinned : 0);
      static const char* kSuffix[4] = {"-H", "-M", "-L", "-T"};
      // For a model "tree" the second level is called "tree-M".
      levelName_ = std::string(out->record.name) + kSuffix[level];
      // Each level has its own material list, so numbering starts again at 0.
      materials_ = 0;
      return true;
    }
    if (!NeedLevel(line)) return false;
    if (key == "animation") {
      if (!Numbers(line, 2, &v)) return false;
      if (v[0] < 0 || v[1] < 0) return Fail(line.number, "negative animation");
      builder_->SetAnimation(int32_t(v[0]), int32_t(v[1]));
      return true;
    }
    if (key == "material") {
      // material NAME FLAGS R G B [texture ID] [anim TIME COUNT SLOT] [light N]
      if (line.words.size() < 6) return Fail(line.number, "material NAME FLAGS R G B [texture ID] [anim TIME COUNT SLOT] [light N] [alpha N]");
      Line numbers{line.number, {"material"}};
      numbers.words.insert(numbers.words.end(), line.words.begin() + 2, line.words.begin() + 6);
      if (!Numbers(numbers, 4, &v)) return false;
      long texture = -1, time = 0, count = 0, slot = 0, light = 0, alpha = 255;
      // Each option moves i past its own values. ok stays false for an unknown word, a missing
      // value or one out of range, so one check below reports them all.
      for (size_t i = 6; i < line.words.size(); ++i) {
        const std::string& w = line.words[i];
        bool ok = false;
        // The limit of 128 matches the signed byte the id is stored in; the ranges below likewise
        // match their fields.
        if (w == "texture" && i + 1 < line.words.size()) ok = Integer(line.words[++i], &texture) && texture >= 0 && texture < 128;
        else if (w == "anim" && i + 3 < line.words.size()) {
          ok = Integer(line.words[i + 1], &time) && Integer(line.words[i + 2], &count) &&
               Integer(line.words[i + 3], &slot) && count >= 0 && count < 128 && slot >= 0 && slot < 256 &&
               time >= 0 && time < 32768;
          i += 3;
        }
        else if (w == "light" && i + 1 < line.words.size()) ok = Integer(line.words[++i], &light);
        else if (w == "alpha" && i + 1 < line.words.size()) ok = Integer(line.words[++i], &alpha) && alpha >= 0 && alpha < 256;
        if (!ok) return Fail(line.number, "bad material option \"" + w + "\"");
      }
      if (line.words[1].size() > 11) return Fail(line.number, "material names have at most 11 characters");
      ks2::Material m = MakeMaterial(line.words[1], uint32_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]),
                                     int(texture), int(time), int(count), int(slot));
      m.fixedLight = int32_t(light);
      m.alpha = uint8_t(alpha);
      builder_->AddMaterial(m);
      // Must keep step with AddMaterial, since MaterialIndex checks faces against this count.
      ++materials_;
      return true;
    }
    if (key == "pivot") {
      if (!Numbers(line, 3, &v)) return false;
      builder_->AddPivot({v[0], v[1], v[2]});
      return true;
    }
    if (key == "part") {
      // part PARENT X Y Z [flags N]
      if (!Numbers(line, 4, &v)) return false;
      const int index = builder_->PartCount();
      if (index >= ks2::kMeshMaxParts) return Fail(line.number, "more than " + std::to_string(ks2::kMeshMaxParts) + " parts");
      // With parents limited to earlier parts, the hierarchy cannot contain a cycle.
      if (index == 0 ? v[0] != -1 : (v[0] < 0 || v[0] >= index)) return Fail(line.number, "a part's parent comes before it (part 0: -1)");
      long flags = 0;
      // A line has five words, or seven with flags; six words are refused below.
      if (line.words.size() == 7 && line.words[5] == "flags") {
        if (!Integer(line.words[6], &flags)) return Fail(line.number, "bad part flags");
      } else if (line.words.size() != 5) {
        return Fail(line.number, "part PARENT X Y Z [flags N]");
      }
      // Taken before the part has vertices, so that the description can number them from 0 in each
      // part.
      partFirstVertex_ = builder_->VertexCount();
      builder_->AddPart(int(v[0]), {v[1], v[2], v[3]}, uint32_t(flags));
      return true;
    }
    if (!NeedPart(line)) return false;
    if (key == "vertex") {
      if (!Numbers(line, 3, &v)) return false;
      // Stored coordinates end just below 128 units, and To256 would clamp anything beyond.
      // Refusing it here keeps the shape from being bent unnoticed.
      for (double c : v)
        if (std::fabs(c) > 127.0) return Fail(line.number, "vertex beyond 127 units");
      builder_->AddVertex({v[0], v[1], v[2]});
      return true;
    }
    if (key == "face" || key == "quad") {
      // The material follows the corners, so it is v[3] for a face and v[4] for a quad.
      const size_t corners = key == "face" ? 3 : 4;
      if (!Numbers(line, corners + 1, &v)) return false;
      int idx[4];
      for (size_t i = 0; i < corners; ++i)
        if (!Vertex(line, v[i], &idx[i])) return false;
      if (!MaterialIndex(line, v[corners])) return false;
      if (corners == 3) builder_->AddFace(idx[0], idx[1], idx[2], int(v[3]));
      else builder_->AddQuad(idx[0], idx[1], idx[2], idx[3], int(v[4]));
      return true;
    }
    if (key == "cuboid") {
      if (!Numbers(line, 7, &v)) return false;
      for (int i = 0; i < 6; ++i)
        if (std::fabs(v[size_t(i)]) > 127.0) return Fail(line.number, "cuboid beyond 127 units");
      if (!MaterialIndex(line, v[6])) return false;
      // The eight corners count as vertices of the part: after one cuboid the next "vertex" line
      // has local index 8 or higher.
      builder_->AddCuboid({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, int(v[6]));
      return true;
    }
    if (key == "box") {
      if (!Numbers(line, 7, &v)) return false;
      // Starts at 1 because v[0] is the box's kind, not a coordinate.
      for (int i = 1; i < 7; ++i)
        if (std::fabs(v[size_t(i)]) > 127.0) return Fail(line.number, "box beyond 127 units");
      builder_->AddCollisionBox(int32_t(v[0]), {v[1], v[2], v[3]}, {v[4], v[5], v[6]});
      return true;
    }
    // Reached with a level and a part open; before that, an unknown word gets the message about
    // the missing level or part.
    return Fail(line.number, "unknown keyword \"" + key + "\"");
  }

  // Empty while no level is open.
  std::optional<MeshBuilder> builder_;
  std::string levelName_;
  int materials_ = 0;
  // Mesh-wide index of the current part's first vertex, added to the local indices by Vertex.
  int partFirstVertex_ = 0;
};

// Stops at the field's size as well as at a zero, since a four-character class tag has no
// terminator.
std::string Text(const char* field, size_t size) {
  std::string s;
  for (size_t i = 0; i < size && field[i]; ++i) s += field[i];
  return s;
}

}  // namespace

// On failure out is emptied again, so the caller does not get half a model. error may be null and
// is left alone on success.
bool ParseModelDescription(std::string_view text, ks2::ModelFile* out, std::string* error) {
  *out = {};
  DescriptionParser parser;
  if (parser.Parse(text, out)) return true;
  if (error) *error = parser.error;
  *out = {};
  return false;
}

// Prints the stored integers without converting them to units, so two dumps differ wherever a
// printed value differs by a single step.
std::string Dump3di(const ks2::ModelFile& model) {
  std::string s;
  char buf[512];
  auto put = [&](const char* fmt, auto... args) {
    // Each call adds at most 511 characters; snprintf cuts longer output instead of overrunning
    // the buffer.
    std::snprintf(buf, sizeof buf, fmt, args...);
    s += buf;
  };
  const ks2::ModelRecord& r = model.record;
  // The strings returned by Text live until the whole call has ended, so their c_str pointers stay
  // valid inside put.
  put("model \"%s\" version %d levels %d\n", Text(r.name, 16).c_str(), r.version, r.levelCount);
  put("  thresholds %d %d %d %d\n", r.thresholds[0], r.thresholds[1], r.thresholds[2], r.thresholds[3]);
  put("  class tags \"%s\" \"%s\" \"%s\" \"%s\"\n", Text(r.classTags[0], 4).c_str(), Text(r.classTags[1], 4).c_str(),
      Text(r.classTags[2], 4).c_str(), Text(r.classTags[3], 4).c_str());
  put("  radius %d half size %d height %d (16.16)\n", r.radius, r.halfSize, r.height);
  put("  first texture %d end texture %d longest animation %d\n", r.firstTexture, r.endTexture, r.longestAnimation);
  put("textures %zu\n", model.textures.size());
  for (size_t i = 0; i < model.textures.size(); ++i) {
    const ks2::ModelTexture& t = model.textures[i];
    put("  texture %zu \"%s\" \"%s\" id %d flags 0x%02x load class %d %dx%d bytes %d mean 0x%08x\n", i,
        Text(t.name, 12).c_str(), Text(t.secondName, 12).c_str(), t.id, t.flags, t.loadClass, t.width, t.height,
        t.byteCount, t.meanColour);
  }
  for (size_t l = 0; l < model.levels.size(); ++l) {
    const ks2::Mesh& m = model.levels[l];
    // Prints the size held in the mesh, which is not recomputed from the arrays here.
    put("level %zu \"%s\" flags 0x%x data %d bytes\n", l, Text(m.name, 16).c_str(), m.flags, m.dataSize);
    put("  half x %d half y %d height %d (16.16) frame time %d frame count %d\n", m.halfX, m.halfY, m.height,
        m.frameTime, m.frameCount);
    put("  vertices %zu normals %zu faces %zu parts %zu pivots %zu planes %zu boxes %zu materials %zu\n",
        m.vertices.size(), m.normals.size(), m.faces.size(), m.parts.size(), m.pivots.size(), m.planes.size(),
        m.boxes.size(), m.materials.size());
    for (size_t i = 0; i < m.vertices.size(); ++i)
      put("  vertex %zu %d %d %d part %d\n", i, m.vertices[i].x, m.vertices[i].y, m.vertices[i].z, m.vertices[i].part);
    for (size_t i = 0; i < m.normals.size(); ++i)
      put("  normal %zu %d %d %d\n", i, m.normals[i].x, m.normals[i].y, m.normals[i].z);
    for (size_t i = 0; i < m.faces.size(); ++i) {
      const ks2::MeshFace& f = m.faces[i];
      put("  face %zu flags 0x%x normal %d vertices %d %d %d vertex normals %d %d %d material %d\n", i, f.flags,
          f.normal, f.vertex[0], f.vertex[1], f.vertex[2], f.vertexNormal[0], f.vertexNormal[1], f.vertexNormal[2],
          f.material);
      put("    u %d %d %d v %d %d %d plane %d box %d %d %d %d %d %d axes %d\n", f.u[0], f.u[1], f.u[2], f.v[0], f.v[1],
          f.v[2], f.planeDistance, f.box[0], f.box[1], f.box[2], f.box[3], f.box[4], f.box[5], f.axes);
    }
    for (size_t i = 0; i < m.parts.size(); ++i) {
      const ks2::MeshPart& p = m.parts[i];
      // Ranges read as start+count: "vertices 8+4" means vertices 8 to 11 of the mesh.
      put("  part %zu flags 0x%x parent %d vertices %d+%d faces %d+%d normals %d+%d boxes %d+%d\n", i, p.flags,
          p.parent, p.firstVertex, p.vertexCount, p.firstFace, p.faceCount, p.firstNormal, p.normalCount, p.firstBox,
          p.boxCount);
      put("    offset %d %d %d pivot %d %d %d bounds %d %d %d %d %d %d radius %d\n", p.offset[0], p.offset[1],
          p.offset[2], p.pivot[0], p.pivot[1], p.pivot[2], p.bounds[0], p.bounds[1], p.bounds[2], p.bounds[3],
          p.bounds[4], p.bounds[5], p.radius);
    }
    for (size_t i = 0; i < m.pivots.size(); ++i)
      put("  pivot %zu %d %d %d\n", i, m.pivots[i].x, m.pivots[i].y, m.pivots[i].z);
    for (size_t i = 0; i < m.planes.size(); ++i)
      put("  plane %zu normal %d %d %d d %d\n", i, m.planes[i].x, m.planes[i].y, m.planes[i].z, m.planes[i].d);
    for (size_t i = 0; i < m.boxes.size(); ++i)
      put("  box %zu kind %d planes %d+%d\n", i, m.boxes[i].kind, m.boxes[i].firstPlane, m.boxes[i].planeCount);
    for (size_t i = 0; i < m.materials.size(); ++i) {
      const ks2::Material& mat = m.materials[i];
      put("  material %zu \"%s\" flags 0x%x texture ids %d %d %d %d frame time %d frames %d slot %d light %d\n", i,
          Text(mat.name, 16).c_str(), mat.flags, mat.textureIds[0], mat.textureIds[1], mat.textureIds[2],
          mat.textureIds[3], mat.frameTime, mat.frameCount, mat.animSlot, mat.fixedLight);
      // One triple per colour entry, in the order red, green, blue.
      put("    colours %d,%d,%d %d,%d,%d %d,%d,%d %d,%d,%d\n", mat.rgb[0][0], mat.rgb[0][1], mat.rgb[0][2],
          mat.rgb[1][0], mat.rgb[1][1], mat.rgb[1][2], mat.rgb[2][0], mat.rgb[2][1], mat.rgb[2][2], mat.rgb[3][0],
          mat.rgb[3][1], mat.rgb[3][2]);
    }
  }
  return s;
}

}  // namespace demo
