// The 3DI reader: bytes to typed records, field by field through the
// bounds-checked reader. Every count, running sum and index is checked
// against what the file holds before a record is kept, so a model that the
// reader hands back can be walked by its indexes without further checks.
#include "shooter/render/model3di.h"

#include <cstring>

#include "platform/core/bytes.h"

namespace ks2 {

// Turns the bytes of a 3DI file into a ModelFile, or refuses the file with a reason. The reader
// goes through header, textures and levels in file order; each level is unpacked from its own data
// block, and its ranges and indexes are then checked before it is kept. The first failure stops
// the reading, and the caller receives an empty result instead of a partial one. ClassCode stands
// apart: it packs a level's four tag bytes into one number, first byte highest, and gives 0 for a
// level out of range.
uint32_t ModelRecord::ClassCode(int level) const {
  if (level < 0 || level >= kModelMaxLevels) return 0;
  const auto* tag = reinterpret_cast<const uint8_t*>(classTags[level]);
  return uint32_t{tag[0]} << 24 | uint32_t{tag[1]} << 16 | uint32_t{tag[2]} << 8 | tag[3];
}

namespace {

// Reads the file and records the first reason it is refused.
class Reader3di {
 public:
  explicit Reader3di(std::span<const uint8_t> bytes) : in_(bytes) {}

  // Each step starts where the one before left the read position, so the order is that of the
  // file. On failure the output may be partly filled; model_Read3di discards it.
  bool Read(ModelFile* out) {
    if (!Header(&out->record)) return false;
    const int32_t textureCount = in_.i32();
    if (in_.failed()) return Refuse("the file ends before the texture count");
    if (textureCount < 0) return Refuse("negative texture count");
    // Nothing is reserved from the count, so an absurdly large one just fails at the first texture
    // the file does not hold.
    for (int32_t i = 0; i < textureCount; ++i) {
      ModelTexture texture;
      if (!Texture(i, &texture)) return false;
      out->textures.push_back(std::move(texture));
    }
    for (int level = 0; level < out->record.levelCount; ++level) {
      Mesh mesh;
      if (!Level(level, &mesh)) return false;
      out->levels.push_back(std::move(mesh));
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  // Keeps the first reason and returns false, so that a check can refuse and leave in one
  // statement.
  bool Refuse(const std::string& reason) {
    if (error_.empty()) error_ = reason;
    return false;
  }
  // Builds texts such as "mesh of level 2: negative count".
  bool Refuse(const char* what, int level, const std::string& reason) {
    return Refuse(std::string(what) + " of level " + std::to_string(level) + ": " + reason);
  }

  bool Header(ModelRecord* r) {
    uint8_t magic[3];
    in_.Bytes(magic, 3);
    r->version = in_.u8();
    in_.Bytes(r->name, sizeof r->name);
    r->levelCount = in_.i32();
    for (int32_t& t : r->thresholds) t = in_.i32();
    for (auto& tag : r->classTags) in_.Bytes(tag, 4);
    in_.Skip(4 + 16 + 4 + 16);  // 56, draw routines, parts routine, mesh references: the cache's
    r->radius = in_.i32();
    r->halfSize = in_.i32();
    r->height = in_.i32();
    in_.Skip(4);
    r->firstTexture = in_.i16();
    r->endTexture = in_.i16();
    r->longestAnimation = in_.i32();
    in_.Skip(4);
    // All fields are read first and a short file is caught by this single test; no value is judged
    // before it.
    if (in_.failed()) return Refuse("the file is shorter than its 124-byte header");
    if (std::memcmp(magic, "3DI", 3) != 0) return Refuse("not a 3DI file");
    if (r->version <= 7) return Refuse("version " + std::to_string(r->version) + " is older than 8");
    // Later code treats the name as a C string, so a terminator has to lie within the field.
    if (std::memchr(r->name, 0, sizeof r->name) == nullptr) return Refuse("the model name is not terminated");
    // The level count bounds the loops over levels and over the fixed per-level arrays, so it is
    // limited here.
    if (r->levelCount < 1 || r->levelCount > kModelMaxLevels)
      return Refuse("level count " + std::to_string(r->levelCount) + " outside 1..4");
    return true;
  }

  bool Texture(int index, ModelTexture* t) {
    in_.Bytes(t->name, sizeof t->name);
    in_.Bytes(t->secondName, sizeof t->secondName);
    t->meanColour = in_.u32();
    t->byteCount = in_.i32();
    t->id = in_.i16();
    t->flags = in_.u8();
    t->loadClass = in_.u8();
    t->width = in_.i16();
    t->height = in_.i16();
    in_.Skip(12);  // pixel, palette and 3-byte palette blocks: the cache's
    const std::string which = "texture " + std::to_string(index);
    if (in_.failed()) return Refuse(which + ": the file ends inside its header");
    if (t->byteCount < 0) return Refuse(which + ": negative byte count");
    // Requires at least one byte per texel: 64 by 64 passes with 4096 bytes and is refused with
    // 4095. Formats with wider texels are checked when a material is bound. Positive sizes also
    // keep later size calculations meaningful.
    if (t->width <= 0 || t->height <= 0 || int64_t{t->width} * t->height > t->byteCount)
      return Refuse(which + ": its size does not fit its byte count");
    // Tested before the copy, so a false byte count cannot cause a large allocation. The negative
    // case is already out, which makes the unsigned conversion exact.
    if (uint64_t(t->byteCount) + kModelPaletteSize > in_.remaining())
      return Refuse(which + ": its pixels and palette pass the end of the file");
    const auto pixels = in_.Span(size_t(t->byteCount));
    const auto palette = in_.Span(kModelPaletteSize);
    // The data is copied, so the texture does not depend on the caller's file buffer.
    t->pixels.assign(pixels.begin(), pixels.end());
    t->palette.assign(palette.begin(), palette.end());
    return true;
  }

  bool Level(int level, Mesh* m) {
    in_.Bytes(m->name, sizeof m->name);
    m->flags = in_.u32();
    m->dataSize = in_.i32();
    in_.Skip(4);
    m->halfX = in_.i32();
    m->halfY = in_.i32();
    m->height = in_.i32();
    m->frameTime = in_.i32();
    m->frameCount = in_.i32();
    // The fields above take 48 bytes of a 128-byte block; the rest is passed over to reach the
    // counts.
    in_.Skip(128 - 48);
    int32_t counts[8];  // vertices, normals, faces, parts, pivots, materials, planes, boxes
    // Each count is followed by four bytes that are not used.
    for (int32_t& c : counts) {
      c = in_.i32();
      in_.Skip(4);
    }
    if (in_.failed()) return Refuse("mesh", level, "the file ends inside its header");
    // The negative test comes first, because the conversion to size_t would turn a negative size
    // into a huge one.
    if (m->dataSize < 0 || size_t(m->dataSize) > in_.remaining())
      return Refuse("mesh", level, "its data block passes the end of the file");
    if (m->frameTime < 0 || m->frameCount < 0) return Refuse("mesh", level, "negative animation frame time or count");
    const int32_t vertices = counts[0], normals = counts[1], faces = counts[2], parts = counts[3],
                  pivots = counts[4], materials = counts[5], planes = counts[6], boxes = counts[7];
    for (int32_t c : counts)
      if (c < 0) return Refuse("mesh", level, "negative count");
    if (parts > kMeshMaxParts)
      return Refuse("mesh", level, std::to_string(parts) + " parts, more than " + std::to_string(kMeshMaxParts));
    // Adds up the bytes of all records in 64 bits, so large counts cannot wrap to a small total.
    // The check comes before any array is resized, which keeps allocations in proportion to the
    // file. A block larger than needed is accepted.
    const int64_t need = int64_t{vertices} * kMeshVertexSize + int64_t{normals} * kMeshNormalSize +
                         int64_t{faces} * kMeshFaceSize + int64_t{parts} * kMeshPartSize +
                         int64_t{pivots} * kMeshPivotSize + int64_t{planes} * kMeshPlaneSize +
                         int64_t{boxes} * kMeshBoxSize + int64_t{materials} * kMaterialSize;
    if (need > m->dataSize) return Refuse("mesh", level, "its counts need more than its data block");

    // Taking the whole block moves the outer reader to the next level, even if some bytes at the
    // block's end are left unread.
    plat::ByteReader block(in_.Span(size_t(m->dataSize)));
    // The arrays must be read in the order they lie in the block. It differs from the order of the
    // counts: materials are counted before planes and boxes but stored last.
    m->vertices.resize(size_t(vertices));
    for (MeshVertex& v : m->vertices) {
      v.x = block.i16();
      v.y = block.i16();
      v.z = block.i16();
      v.part = block.i16();
    }
    m->normals.resize(size_t(normals));
    for (MeshNormal& n : m->normals) {
      n.x = block.i16();
      n.y = block.i16();
      n.z = block.i16();
      n.pad = block.i16();
    }
    m->faces.resize(size_t(faces));
    for (MeshFace& f : m->faces) ReadFace(block, &f);
    m->parts.resize(size_t(parts));
    for (MeshPart& p : m->parts) ReadPart(block, &p);
    m->pivots.resize(size_t(pivots));
    for (MeshPivot& p : m->pivots) {
      p.x = block.i32();
      p.y = block.i32();
      p.z = block.i32();
    }
    m->planes.resize(size_t(planes));
    for (MeshPlane& p : m->planes) {
      p.x = block.i16();
      p.y = block.i16();
      p.z = block.i16();
      p.d = block.i16();
    }
    m->boxes.resize(size_t(boxes));
    for (MeshBox& b : m->boxes) {
      b.kind = block.i32();
      block.Bytes(b.carried, sizeof b.carried);
      b.planeCount = block.i32();
      block.Skip(4);
    }
    m->materials.resize(size_t(materials));
    for (Material& mat : m->materials) ReadMaterial(block, &mat);
    if (block.failed()) return Refuse("mesh", level, "its data block is short");  // guarded by `need`
    // Linking needs every array in place, because faces refer to normals, vertices and materials.
    return Link(level, m);
  }

  // Reads must match the record layout byte for byte, since one field too many or too few would
  // shift all the records after it. The three u values come before the three v values, not in
  // pairs.
  static void ReadFace(plat::ByteReader& in, MeshFace* f) {
    f->flags = in.u8();
    f->unused = in.u8();
    f->normal = in.i16();
    for (int32_t& u : f->u) u = in.i32();
    for (int32_t& v : f->v) v = in.i32();
    for (int16_t& v : f->vertex) v = in.i16();
    for (int16_t& n : f->vertexNormal) n = in.i16();
    f->planeDistance = in.i32();
    for (int16_t& b : f->box) b = in.i16();
    f->axes = in.i32();
    in.Bytes(f->reserved, sizeof f->reserved);
    f->material = in.i32();
  }

  // The four bytes after each count are skipped; the start positions are worked out in Link
  // instead.
  static void ReadPart(plat::ByteReader& in, MeshPart* p) {
    p->flags = in.u32();
    p->vertexCount = in.i32();
    in.Skip(4);
    p->faceCount = in.i32();
    in.Skip(4);
    p->normalCount = in.i32();
    in.Skip(4);
    p->boxCount = in.i32();
    in.Skip(4);
    p->parent = in.i32();
    for (int32_t& o : p->offset) o = in.i32();
    for (int32_t& v : p->pivot) v = in.i32();
    for (int32_t& b : p->bounds) b = in.i32();
    p->radius = in.i32();
    for (int32_t& r : p->reserved) r = in.i32();
  }

  static void ReadMaterial(plat::ByteReader& in, Material* m) {
    in.Bytes(m->name, sizeof m->name);
    m->flags = in.u32();
    m->meanColour = in.u32();
    // Only a starting value: the cache replaces it when it binds the material.
    m->textureIndex = in.i16();
    in.Skip(2);
    m->frameTime = in.i16();
    m->frameCount = in.i8();
    m->animSlot = in.u8();
    in.Skip(8);  // log2 sizes and masks: the cache's
    for (auto& rgb : m->rgb) in.Bytes(rgb, 3);
    for (int8_t& id : m->textureIds) id = in.i8();
    in.Skip(4);
    m->fixedLight = in.i32();
    in.Skip(1);
    m->alpha = in.u8();  // the polygon alpha of translucent materials
    in.Skip(120 - 66);   // the cache's pointers and hardware descriptor
  }

  // Rebuilds the part and box ranges from running sums and checks every
  // link against the array it points into.
  bool Link(int level, Mesh* m) {
    const int64_t vertices = int64_t(m->vertices.size()), normals = int64_t(m->normals.size()),
                  faces = int64_t(m->faces.size()), materials = int64_t(m->materials.size()),
                  parts = int64_t(m->parts.size()), planes = int64_t(m->planes.size()),
                  boxes = int64_t(m->boxes.size());
    // Parts lie one after another in each array, so a part starts at the sum of the counts before
    // it. With 10 and 6 vertices, the parts start at 0 and 10 and the sum ends at 16.
    int64_t vertexSum = 0, faceSum = 0, normalSum = 0, boxSum = 0;
    for (int32_t k = 0; k < parts; ++k) {
      MeshPart& p = m->parts[size_t(k)];
      const std::string which = "part " + std::to_string(k);
      if (p.vertexCount < 0 || p.faceCount < 0 || p.normalCount < 0 || p.boxCount < 0)
        return Refuse("mesh", level, which + ": negative count");
      p.firstVertex = int32_t(vertexSum);
      p.firstFace = int32_t(faceSum);
      p.firstNormal = int32_t(normalSum);
      p.firstBox = int32_t(boxSum);
      vertexSum += p.vertexCount;
      faceSum += p.faceCount;
      normalSum += p.normalCount;
      boxSum += p.boxCount;
      // Tested after each part, so the next start position is known to fit in 32 bits. The sums
      // may end below the array sizes, leaving records that belong to no part.
      if (vertexSum > vertices || faceSum > faces || normalSum > normals || boxSum > boxes)
        return Refuse("mesh", level, which + ": its counts run past the mesh's");
      // Only the first part is a root, and any other must name an earlier one. This rules out
      // cycles and lets a single forward pass handle parents before children.
      if (k == 0 ? p.parent != -1 : (p.parent < 0 || p.parent >= k))
        return Refuse("mesh", level, which + ": parent " + std::to_string(p.parent) + " does not come before it");
    }
    // Boxes share the plane array in the same way: each one's planes start where the previous
    // box's end.
    int64_t planeSum = 0;
    for (size_t b = 0; b < m->boxes.size(); ++b) {
      MeshBox& box = m->boxes[b];
      if (box.planeCount < 0) return Refuse("mesh", level, "box " + std::to_string(b) + ": negative plane count");
      box.firstPlane = int32_t(planeSum);
      planeSum += box.planeCount;
      if (planeSum > planes) return Refuse("mesh", level, "box " + std::to_string(b) + ": its planes run past the records");
    }
    // The cache looks up a vertex's part only for skinned meshes, so in other meshes the field is
    // not checked.
    if (m->flags & kMeshSkinned)
      for (size_t i = 0; i < m->vertices.size(); ++i)
        if (m->vertices[i].part < 0 || m->vertices[i].part >= parts)
          return Refuse("mesh", level, "vertex " + std::to_string(i) + ": part " +
                                           std::to_string(m->vertices[i].part) + " outside the parts");
    for (size_t i = 0; i < m->faces.size(); ++i) {
      const MeshFace& f = m->faces[i];
      const std::string which = "face " + std::to_string(i);
      if (f.normal < 0 || f.normal >= normals) return Refuse("mesh", level, which + ": normal index outside the normals");
      for (int c = 0; c < 3; ++c) {
        if (f.vertex[c] < 0 || f.vertex[c] >= vertices)
          return Refuse("mesh", level, which + ": vertex index outside the vertices");
        if (f.vertexNormal[c] < 0 || f.vertexNormal[c] >= normals)
          return Refuse("mesh", level, which + ": vertex normal index outside the normals");
      }
      if (f.material < 0 || f.material >= materials)
        return Refuse("mesh", level, which + ": material index outside the materials");
      // Exactly one of the three axis pairs must be set; zero or a combination is refused.
      if (f.axes != kFaceAxesXY && f.axes != kFaceAxesXZ && f.axes != kFaceAxesYZ)
        return Refuse("mesh", level, which + ": projection axes " + std::to_string(f.axes) + " not 1, 2 or 4");
    }
    return true;
  }

  // Holds the read position shared by the header, texture and level steps.
  plat::ByteReader in_;
  // Stays empty until something is refused.
  std::string error_;
};

}  // namespace

bool model_Read3di(std::span<const uint8_t> bytes, ModelFile* out, std::string* error) {
  // Reading goes into a local file, so the caller's object is replaced only at the end: by the
  // full result, or by an empty one on failure. Both output pointers may be null.
  ModelFile file;
  Reader3di reader(bytes);
  const bool ok = reader.Read(&file);
  // On success the error text is cleared, so a string reused from an earlier call does not keep an
  // old reason.
  if (error) *error = ok ? std::string() : "3DI: " + reader.error();
  if (out) *out = ok ? std::move(file) : ModelFile{};
  return ok;
}

}  // namespace ks2
