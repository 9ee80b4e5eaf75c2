// Writer of the shooter's "3DI" model files, for the model3di tool, the demo
// data set, the tests and the fuzz seeds: a builder that makes a model's
// parts, faces, boxes, pivots, materials and generated 8-bit textures and
// works out every derived field (normals, face planes and boxes, part
// bounds and radii, joint offsets, the model's extents), a reader of the
// tool's small text description, the file writer, and the field dump.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shooter/render/model3di.h"

namespace demo {

// Model units (1.0 = one world unit) into the file's fixed-point units.
int32_t To1616(double units);
int16_t To256(double units);

struct ModelVec {
  double x = 0, y = 0, z = 0;
};

// Builds one level. Parts are added in order; every vertex, face and box
// added goes to the part added last (a part's records are contiguous).
class MeshBuilder {
 public:
  explicit MeshBuilder(uint32_t flags = 0) { mesh_.flags = flags; }

  // A part turning about `pivot` (model units); part 0's parent is -1.
  int AddPart(int parent, ModelVec pivot, uint32_t flags = 0);
  int AddPivot(ModelVec at);
  int AddMaterial(const ks2::Material& material);
  // A vertex of the current part; returns its index in the mesh.
  int AddVertex(ModelVec at);
  // A face of the current part over three vertex indexes, with its own
  // normal, plane, box and projection axes. Texture coordinates per corner
  // (0..1 of the texture's side).
  void AddFace(int v0, int v1, int v2, int material, const double uv[6] = nullptr);
  // Two faces over four vertices (corners in order).
  void AddQuad(int v0, int v1, int v2, int v3, int material);
  // A closed box of 8 vertices and 12 outward faces in the current part.
  void AddCuboid(ModelVec min, ModelVec max, int material);
  // A collision box of the current part: six planes of an axis-aligned box.
  void AddCollisionBox(int32_t kind, ModelVec min, ModelVec max);
  void SetAnimation(int32_t frameTime, int32_t frameCount) {
    mesh_.frameTime = frameTime;
    mesh_.frameCount = frameCount;
  }

  int PartCount() const { return static_cast<int>(mesh_.parts.size()); }
  int VertexCount() const { return static_cast<int>(mesh_.vertices.size()); }
  // Part bounds, radii and joint offsets, the mesh's extents, the data size.
  ks2::Mesh Finish();

 private:
  ks2::MeshPart& Current();
  ks2::Mesh mesh_;
  std::vector<ModelVec> exact_;  // the vertices before rounding
};

// A material: colour for every scheme, texture id for every scheme (or
// none), optional animation.
ks2::Material MakeMaterial(const std::string& name, uint32_t flags, uint8_t r, uint8_t g, uint8_t b,
                           int textureId = -1, int frameTime = 0, int frameCount = 0, int slot = 0);

// A generated 8-bit texture with its palette: a ramp of the base colour
// with a pattern, or (digit 0..9) a seven-segment digit.
enum class TexturePattern { kChecker, kStripes, kNoise, kDigit };
ks2::ModelTexture MakeTexture(const std::string& name, int16_t id, int width, int height, uint8_t r, uint8_t g,
                              uint8_t b, TexturePattern pattern = TexturePattern::kChecker, int digit = 0);

// The same texture with more bytes a texel: index and alpha (two bytes,
// the per-texel alpha of textured 0x8000 materials) or blue, green, red
// and alpha (four bytes, the 32-bit texture of untextured 0x8000
// materials); the alpha falls off from full in the middle to none at the
// edge.
enum class TextureTexels { k8Bit, kIndexAlpha, k32Bit };
ks2::ModelTexture WithAlpha(const ks2::ModelTexture& texture, TextureTexels kind);

// Fills the header fields that follow from the levels (level count, the
// bounding radius, the half size and the level-0 height) and the version.
void FinishModel(ks2::ModelFile* model);

// The file's bytes.
std::vector<uint8_t> Write3di(const ks2::ModelFile& model);

// Reads the model tool's text description (see docs/ks2-formats.md). False
// with a message naming the line on a mistake.
bool ParseModelDescription(std::string_view text, ks2::ModelFile* out, std::string* error);

// Every field of a model as text, one record a line.
std::string Dump3di(const ks2::ModelFile& model);

}  // namespace demo
