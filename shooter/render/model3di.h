// A "3DI" model file as typed records: the 124-byte header, the model's
// 8-bit textures with their palettes, and one to four detail levels, each a
// mesh of vertices, normals, faces, parts, materials and the records the
// graphic classes read (pivots, box planes, collision boxes). The reader
// works on a whole file's bytes, so the model cache, the model tool, the
// tests and the fuzz target share it; it checks every count, running sum
// and index before anything is linked, and refuses a damaged file whole.
// Links are indexes into the mesh's own arrays, never addresses.
//
// docs/ks2-formats.md places every field of the file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shooter/system/rastmill.h"

namespace ks2 {

inline constexpr uint8_t kModelVersion = 8;      // the version byte our files carry
inline constexpr int kModelHeaderSize = 124;
inline constexpr int kModelMaxLevels = 4;
inline constexpr int kModelTextureHeaderSize = 52;
inline constexpr int kModelPaletteSize = 1024;  // 256 x (blue, green, red, 0)
inline constexpr int kMeshHeaderSize = 192;
// The most parts a level may have: a parts routine's table has one entry
// per part, and a building's `partsGone` word one bit per part.
inline constexpr int kMeshMaxParts = 32;

// Sizes of the records in a mesh's data block.
inline constexpr int kMeshVertexSize = 8;
inline constexpr int kMeshNormalSize = 8;
inline constexpr int kMeshFaceSize = 72;
inline constexpr int kMeshPartSize = 112;
inline constexpr int kMeshPivotSize = 12;
inline constexpr int kMeshPlaneSize = 8;
inline constexpr int kMeshBoxSize = 80;
inline constexpr int kMaterialSize = 120;

// Mesh flags.
inline constexpr uint32_t kMeshSkinned = 0x1;  // vertices carry their own part index

// MeshPart flags.
inline constexpr uint32_t kPartSkinned = 0x1;
inline constexpr uint32_t kPartBreakable = 0x2;  // a face's material has kMaterialBreakable

// MeshFace flags and projection axes.
inline constexpr uint8_t kFaceVertexNormals = 0x1;
inline constexpr int32_t kFaceAxesXY = 1, kFaceAxesXZ = 2, kFaceAxesYZ = 4;

// Material flags.
inline constexpr uint32_t kMaterialTextured = 0x1;
inline constexpr uint32_t kMaterialTwoSided = 0x2;
inline constexpr uint32_t kMaterialFixedLight = 0x20;
inline constexpr uint32_t kMaterialTranslucent = 0x80;
inline constexpr uint32_t kMaterialFromTexture = 0x200;
inline constexpr uint32_t kMaterialSpecialList = 0x400;
inline constexpr uint32_t kMaterialHidden = 0x800;
inline constexpr uint32_t kMaterialAnimated = 0x4000;
inline constexpr uint32_t kMaterial32Bit = 0x8000;
inline constexpr uint32_t kMaterialBreakable = 0x10000000;
// What a round does on meeting the material, tested in this order.
inline constexpr uint32_t kMaterialWood = 0x10000, kMaterialEarth = 0x20000, kMaterialMetal = 0x40000,
                          kMaterialGlass = 0x80000, kMaterialArmour = 0x4000000, kMaterialSoft = 0x8000000;

// Texture flags.
inline constexpr uint8_t kTextureScheme0 = 0x1, kTextureScheme1 = 0x2, kTextureScheme2 = 0x4;
inline constexpr uint8_t kTextureEveryScheme = 0x8;
inline constexpr uint8_t kTextureUncorrected = 0x10;
inline constexpr uint8_t kTextureMaterialFlag = 0x20;  // its materials gain kMaterialFromTexture
inline constexpr uint8_t kTextureShared = 0x80;

// The file header (bytes 0-123). Fields the cache fills when it loads or
// enables a model are its own; the file carries zeros there.
struct ModelRecord {
  uint8_t version = kModelVersion;
  char name[16] = {};           // NUL-terminated: the cache key
  int32_t levelCount = 0;       // 1..4
  int32_t thresholds[kModelMaxLevels] = {};  // projected radius, 16.16 pixels
  char classTags[kModelMaxLevels][4] = {};   // graphic class tag per level ("tire")
  int32_t radius = 0;           // offset 96: bounding radius, 16.16
  int32_t halfSize = 0;         // offset 100: horizontal half size, 16.16
  int32_t height = 0;           // offset 104: the level-0 mesh's height, 16.16
  int16_t firstTexture = 0;     // offset 112: set by the cache
  int16_t endTexture = 0;       // offset 114: set by the cache
  int32_t longestAnimation = 0; // offset 116: set by the cache

  // A level's tag as a class code, first character in the top byte (the
  // key of the graphic function table).
  uint32_t ClassCode(int level) const;
};

struct ModelTexture {
  char name[12] = {};
  char secondName[12] = {};
  uint32_t meanColour = 0;  // 0xLLRRGGBB, computed by the cache
  int32_t byteCount = 0;    // pixel bytes: width x height
  int16_t id = 0;           // matched by the materials' texture id bytes
  uint8_t flags = 0;
  uint8_t loadClass = 0;    // set by the cache
  int16_t width = 0;
  int16_t height = 0;
  std::vector<uint8_t> pixels;   // byteCount bytes, top row first
  std::vector<uint8_t> palette;  // kModelPaletteSize bytes: blue, green, red, 0
};

struct MeshVertex {
  int16_t x = 0, y = 0, z = 0;  // 1/256 units
  int16_t part = 0;             // skinned meshes: the owning part
};

struct MeshNormal {
  int16_t x = 0, y = 0, z = 0;  // 1.0 = 16384
  int16_t pad = 0;
};

struct MeshFace {
  uint8_t flags = 0;
  uint8_t unused = 0;
  int16_t normal = 0;                // index into the mesh's normals
  int32_t u[3] = {}, v[3] = {};      // 16.16, 1.0 = the texture's full side
  int16_t vertex[3] = {};            // indexes into the mesh's vertices
  int16_t vertexNormal[3] = {};      // indexes into the mesh's normals
  // The 28 carried bytes.
  int32_t planeDistance = 0;         // 16.16: normal . point / 16384 + this = signed distance
  int16_t box[6] = {};               // min x, max x, min y, max y, min z, max z, 1/256 units
  int32_t axes = kFaceAxesXY;        // projection plane of the inside test: 1, 2 or 4
  uint8_t reserved[8] = {};
  int32_t material = 0;              // index into the mesh's materials
};

struct MeshPart {
  uint32_t flags = 0;
  // Ranges of the mesh's arrays: each starts at the running sum of the
  // counts of the parts before it.
  int32_t firstVertex = 0, vertexCount = 0;
  int32_t firstFace = 0, faceCount = 0;
  int32_t firstNormal = 0, normalCount = 0;
  int32_t firstBox = 0, boxCount = 0;
  int32_t parent = -1;                 // part 0: -1; else a part before this one
  int32_t offset[3] = {};              // pivot - the parent's pivot (part 0: its pivot), 16.16
  int32_t pivot[3] = {};               // 16.16, model space
  // Collision bounds in the part's frame, 16.16: min x, max x, min y,
  // max y, min z, max z; the part's centre is their middle.
  int32_t bounds[6] = {};
  int32_t radius = 0;                  // 16.16: hits on people's parts
  int32_t reserved[5] = {};            // words 23-27

  int32_t Centre(int axis) const {
    return static_cast<int32_t>((int64_t{bounds[axis * 2]} + bounds[axis * 2 + 1]) / 2);
  }
};

// The 12-byte records: pivots the graphic classes turn parts about.
struct MeshPivot {
  int32_t x = 0, y = 0, z = 0;  // 16.16, model space
};

// The 8-byte records: the planes of the collision boxes.
struct MeshPlane {
  int16_t x = 0, y = 0, z = 0;  // normal, 1.0 = 16384, pointing out of the box
  int16_t d = 0;                // 1/256 units
};

// The 80-byte records: convex collision boxes.
inline constexpr int32_t kBoxLadder = 4;
inline constexpr int32_t kBoxKind6 = 6;
struct MeshBox {
  int32_t kind = 0;
  uint8_t carried[68] = {};
  int32_t firstPlane = 0;  // running sum of the plane counts of the boxes before it
  int32_t planeCount = 0;
};

struct Material {
  char name[16] = {};            // at most 11 characters
  uint32_t flags = 0;
  uint32_t meanColour = 0;       // computed by the cache
  int16_t textureIndex = -1;     // set by the cache
  int16_t frameTime = 0;
  int8_t frameCount = 0;
  uint8_t animSlot = 0;          // 0..10; 127: the back side uses the next material
  uint8_t rgb[4][3] = {};        // red, green, blue per colour scheme
  int8_t textureIds[4] = {};     // per colour scheme; [3] also names a 32-bit texture
  int32_t fixedLight = 0;

  // What the model cache fills when it binds the material's texture, and
  // what the triangle rasteriser reads; none of it comes from the file.
  int16_t log2Width = 0, log2Height = 0;  // of the texture
  int16_t widthMask = 0, heightMask = 0;  // 2^log2 - 1
  uint8_t alpha = 255;                    // the polygon alpha of the blending families
  // 8-bit palette indices, row by row (two bytes a texel, index then
  // alpha, for the per-texel alpha family).
  const uint8_t* pixels = nullptr;
  const uint32_t* pixels32 = nullptr;     // the 32-bit texture (flag 0x8000)
  const uint32_t* palette = nullptr;      // 256 x 0x00RRGGBB
  const uint8_t* alphaMap = nullptr;      // 8-bit weights of the alpha-map families
  // The texture as registered with the hardware rasteriser; its palette
  // field is the 3-byte palette the library is handed before each triangle.
  RastmillTexture hardware;
};

struct Mesh {
  char name[16] = {};
  uint32_t flags = 0;
  int32_t dataSize = 0;
  // Header words the world reads (16.16 unless stated).
  int32_t halfX = 0;           // offset 28
  int32_t halfY = 0;           // offset 32
  int32_t height = 0;          // offset 36, copied to ModelRecord::height
  int32_t frameTime = 0;       // offset 40: texture animation, counter units per frame
  int32_t frameCount = 0;      // offset 44: texture animation frames
  std::vector<MeshVertex> vertices;
  std::vector<MeshNormal> normals;
  std::vector<MeshFace> faces;
  std::vector<MeshPart> parts;
  std::vector<MeshPivot> pivots;
  std::vector<MeshPlane> planes;
  std::vector<MeshBox> boxes;
  std::vector<Material> materials;

  int PartCount() const { return static_cast<int>(parts.size()); }
  int PivotCount() const { return static_cast<int>(pivots.size()); }
};

// A whole file: header, textures, levels (levels.size() == levelCount).
struct ModelFile {
  ModelRecord record;
  std::vector<ModelTexture> textures;
  std::vector<Mesh> levels;
};

// Reads a whole file's bytes. On success fills `out` and returns true; on a
// damaged file returns false with the reason in `error` (when given) and
// leaves `out` empty.
bool model_Read3di(std::span<const uint8_t> bytes, ModelFile* out, std::string* error = nullptr);

}  // namespace ks2
