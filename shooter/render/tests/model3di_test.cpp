// The 3DI reader: a written model reads back into its records, and damaged
// files are refused with a reason and without reading outside the bytes
// (the sanitizer build watches every case).
#include "shooter/render/model3di.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/model3di_writer.h"

namespace ks2 {
namespace {

// A skinned two-level model: three parts with a box each on level 0, one
// textured material and one plain.
ModelFile SampleModel() {
  // The counts made here are relied on elsewhere: three cuboids of 8 vertices and 12 faces each,
  // and three collision boxes of 6 planes each. Another part or box shifts the expected indexes in
  // the read-back test and the limits used by the damage cases.
  ModelFile model;
  std::strcpy(model.record.name, "sample");
  // A class tag is four raw characters without a terminator, so it is copied with memcpy; the name
  // is a terminated string.
  std::memcpy(model.record.classTags[0], "org0", 4);
  std::memcpy(model.record.classTags[1], "gnrc", 4);
  // The texture's id is 3, and the same 3 as the last argument of "paint" ties that material to
  // it. The id is not the texture's index, which is 0.
  model.textures.push_back(demo::MakeTexture("skin", 3, 8, 4, 200, 150, 100));
  demo::MeshBuilder level0(kMeshSkinned);
  const int paint = level0.AddMaterial(demo::MakeMaterial("paint", 0, 200, 150, 100, 3));
  const int plain = level0.AddMaterial(demo::MakeMaterial("plain", 0, 10, 20, 30));
  level0.AddPivot({0, 0, 1});
  level0.AddPivot({0, 0, 1.5});
  level0.AddPart(-1, {0, 0, 0});
  level0.AddCuboid({-0.2, -0.2, 0}, {0.2, 0.2, 1}, paint);
  level0.AddCollisionBox(0, {-0.2, -0.2, 0}, {0.2, 0.2, 1});
  level0.AddPart(0, {0, 0, 1});
  level0.AddCuboid({-0.3, -0.2, 1}, {0.3, 0.2, 1.5}, plain);
  level0.AddCollisionBox(kBoxLadder, {-0.3, -0.2, 1}, {0.3, 0.2, 1.5});
  // Positions are given in model space, but the part stores its offset from its parent: 1.5 under
  // a parent at 1.0 is kept as 0.5, or 0x8000 in 16.16.
  level0.AddPart(1, {0, 0, 1.5});
  level0.AddCuboid({-0.1, -0.1, 1.5}, {0.1, 0.1, 1.8}, plain);
  level0.AddCollisionBox(kBoxKind6, {-0.1, -0.1, 1.5}, {0.1, 0.1, 1.8});
  model.levels.push_back(level0.Finish());
  demo::MeshBuilder level1;
  level1.AddMaterial(demo::MakeMaterial("far", 0, 1, 2, 3));
  level1.AddPart(-1, {0, 0, 0});
  level1.AddCuboid({-0.2, -0.2, 0}, {0.2, 0.2, 1.8}, 0);
  level1.SetAnimation(4, 3);
  model.levels.push_back(level1.Finish());
  demo::FinishModel(&model);
  return model;
}

// Offsets of the sample's records in its file.
struct Layout {
  size_t mesh0, data0, faces0, parts0, planes0, boxes0;
};
// Walks the file in the order it is written, adding up record sizes: header, textures, mesh
// header, vertices, normals, faces, parts, pivots, planes, boxes. The damage cases write at these
// offsets, so a change to the record order or a size must be followed here.
Layout LayoutOf(const ModelFile& m) {
  Layout l{};
  // The 4 bytes after the model header hold the texture count, which one damage case overwrites at
  // offset 124.
  l.mesh0 = kModelHeaderSize + 4;
  for (const ModelTexture& t : m.textures) l.mesh0 += kModelTextureHeaderSize + t.pixels.size() + kModelPaletteSize;
  const Mesh& mesh = m.levels[0];
  l.data0 = l.mesh0 + kMeshHeaderSize;
  l.faces0 = l.data0 + mesh.vertices.size() * kMeshVertexSize + mesh.normals.size() * kMeshNormalSize;
  l.parts0 = l.faces0 + mesh.faces.size() * kMeshFaceSize;
  l.planes0 = l.parts0 + mesh.parts.size() * kMeshPartSize + mesh.pivots.size() * kMeshPivotSize;
  l.boxes0 = l.planes0 + mesh.planes.size() * kMeshPlaneSize;
  return l;
}

// Stores the value low byte first, so 0x7FFFFF00 becomes 00 FF FF 7F. The cast to unsigned gives
// negative values a plain bit shift, and at() throws if an offset lies outside the file.
void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + size_t(i)) = uint8_t(uint32_t(v) >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t at, int16_t v) {
  b.at(at) = uint8_t(v);
  b.at(at + 1) = uint8_t(uint16_t(v) >> 8);
}

TEST(Model3diTest, WrittenModelReadsBackIntoItsRecords) {
  const ModelFile model = SampleModel();
  const std::vector<uint8_t> bytes = demo::Write3di(model);
  ModelFile read;
  std::string error;
  ASSERT_TRUE(model_Read3di(bytes, &read, &error)) << error;
  EXPECT_STREQ(read.record.name, "sample");
  EXPECT_EQ(read.record.version, 8);
  EXPECT_EQ(read.record.levelCount, 2);
  // The first character of the tag lands in the highest byte: 'o' is 0x6F, 'r' 0x72, 'g' 0x67 and
  // '0' 0x30.
  EXPECT_EQ(read.record.ClassCode(0), 0x6F726730u);  // "org0"
  EXPECT_EQ(read.record.height, read.levels[0].height);
  // 1.8 x 256 = 460.8 rounds to 461, and the shift by 8 turns 1/256 units into 16.16.
  EXPECT_EQ(read.record.height, 461 << 8);  // 1.8 rounded to 1/256 units, as 16.16
  ASSERT_EQ(read.textures.size(), 1u);
  EXPECT_EQ(read.textures[0].pixels, model.textures[0].pixels);
  EXPECT_EQ(read.textures[0].palette.size(), 1024u);
  const Mesh& m = read.levels[0];
  ASSERT_EQ(m.PartCount(), 3);
  // Ranges rebuilt from the running sums; links kept as indexes.
  EXPECT_EQ(m.parts[1].firstVertex, 8);
  // Two cuboids come before part 2, each with 6 sides of 2 triangles, so its faces start at 2 x 12
  // = 24.
  EXPECT_EQ(m.parts[2].firstFace, 24);
  EXPECT_EQ(m.parts[2].firstBox, 2);
  EXPECT_EQ(m.boxes[2].firstPlane, 12);
  EXPECT_EQ(m.boxes[1].kind, kBoxLadder);
  EXPECT_EQ(m.parts[2].parent, 1);
  EXPECT_EQ(m.parts[2].offset[2], 0x8000);  // 1.5 - 1.0
  // Part 2 owns vertices 16 to 23 and faces 24 to 35, so vertex 20 and face 30 both fall inside
  // it.
  EXPECT_EQ(m.vertices[20].part, 2);
  EXPECT_EQ(m.faces[30].material, 1);
  EXPECT_EQ(read.levels[1].frameTime, 4);
  EXPECT_EQ(read.levels[1].frameCount, 3);
  // Writing the read model again must give the same bytes, which also covers stored fields that
  // have no check of their own above.
  EXPECT_EQ(demo::Write3di(read), bytes);
}

TEST(Model3diTest, DamagedFilesAreRefusedWithAReason) {
  const ModelFile model = SampleModel();
  const std::vector<uint8_t> good = demo::Write3di(model);
  const Layout at = LayoutOf(model);
  const Mesh& mesh = model.levels[0];
  const int32_t vertices = int32_t(mesh.vertices.size()), normals = int32_t(mesh.normals.size());
  // One fault: `damage` edits a copy of the good file, and `reason` is a piece of the message the
  // reader must give for it.
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* reason;
  };
  // Most values sit just past a limit. The texture has 8 x 4 = 32 bytes, so a side of 9 cannot
  // fit. Part 2 starts at box 2 of 3, so a count of 2 runs past the end. The last box starts at
  // plane 12 of 18, so 7 planes are one too many.
  const Case cases[] = {
      {"magic", [](auto& b) { b[0] = 'X'; }, "not a 3DI file"},
      {"version 7", [](auto& b) { b[3] = 7; }, "older than 8"},
      {"level count 0", [](auto& b) { Put32(b, 20, 0); }, "outside 1..4"},
      {"level count 5", [](auto& b) { Put32(b, 20, 5); }, "outside 1..4"},
      {"name unterminated", [](auto& b) { std::memset(&b[4], 'a', 16); }, "not terminated"},
      {"texture bytes past the end", [](auto& b) { Put32(b, 128 + 28, 0x7FFFFF00); }, "pass the end"},
      {"texture byte count negative", [](auto& b) { Put32(b, 128 + 28, -1); }, "negative byte count"},
      {"texture larger than its bytes", [](auto& b) { Put16(b, 128 + 36, 9); }, "does not fit"},
      {"texture count past the textures", [](auto& b) { Put32(b, 124, 2); }, "texture 1"},
      {"vertex count beyond the block", [&](auto& b) { Put32(b, at.mesh0 + 128, vertices + 1000); }, "more than its data block"},
      {"data block past the end", [&](auto& b) { Put32(b, at.mesh0 + 20, 0x7FFFFFF0); }, "passes the end"},
      {"negative count", [&](auto& b) { Put32(b, at.mesh0 + 136, -1); }, "negative count"},
      {"frame count negative", [&](auto& b) { Put32(b, at.mesh0 + 44, -2); }, "negative animation"},
      {"vertex index at its count", [&](auto& b) { Put16(b, at.faces0 + 28, int16_t(vertices)); }, "vertex index"},
      {"vertex index -1", [&](auto& b) { Put16(b, at.faces0 + 30, -1); }, "vertex index"},
      {"normal index at its count", [&](auto& b) { Put16(b, at.faces0 + 2, int16_t(normals)); }, "normal index"},
      {"vertex normal at its count", [&](auto& b) { Put16(b, at.faces0 + 38, int16_t(normals)); }, "vertex normal"},
      {"material index at its count", [&](auto& b) { Put32(b, at.faces0 + 68, 2); }, "material index"},
      {"projection axes 3", [&](auto& b) { Put32(b, at.faces0 + 56, 3); }, "axes"},
      {"skinned vertex part at the part count", [&](auto& b) { Put16(b, at.data0 + 6, 3); }, "outside the parts"},
      {"parent at its part", [&](auto& b) { Put32(b, at.parts0 + kMeshPartSize + 36, 1); }, "does not come before"},
      {"parent after its part", [&](auto& b) { Put32(b, at.parts0 + kMeshPartSize + 36, 2); }, "does not come before"},
      {"part 0 with a parent", [&](auto& b) { Put32(b, at.parts0 + 36, 0); }, "does not come before"},
      {"part counts past the mesh", [&](auto& b) { Put32(b, at.parts0 + 4, vertices); }, "run past"},
      {"part box count past the boxes", [&](auto& b) { Put32(b, at.parts0 + 2 * kMeshPartSize + 28, 2); }, "run past"},
      {"plane count beyond the records", [&](auto& b) { Put32(b, at.boxes0 + 2 * kMeshBoxSize + 72, 7); }, "run past the records"},
      {"negative plane count", [&](auto& b) { Put32(b, at.boxes0 + 72, -6); }, "negative plane count"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    ModelFile out;
    // Starts with a texture in the output, so the emptiness check below shows that a refusal
    // clears what was there before.
    out.textures.resize(1);
    std::string error;
    EXPECT_FALSE(model_Read3di(bad, &out, &error)) << c.name;
    // Matching the reason shows that the intended check refused the file, not another one that the
    // damage happened to trip.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(out.levels.empty() && out.textures.empty()) << c.name;
  }
  // Every cut of the file is refused too.
  for (size_t n = 0; n < good.size(); n += (n < 1500 ? 1 : 61)) {
    // Each length below 1500 is tried, the empty file included, then one in 61 to keep the loop
    // short. The full length is left out because it reads successfully.
    std::string error;
    EXPECT_FALSE(model_Read3di(std::span(good.data(), n), nullptr, &error)) << n;
    EXPECT_FALSE(error.empty());
  }
}

TEST(Model3diTest, ALevelOfMorePartsThanThePartTableIsRefused) {
  ModelFile model;
  std::strcpy(model.record.name, "many");
  std::memcpy(model.record.classTags[0], "bldg", 4);
  demo::MeshBuilder level;
  level.AddMaterial(demo::MakeMaterial("m", 0, 1, 1, 1));
  // The bound is inclusive, giving 33 parts for a limit of 32. Part 0 gets parent -1 and each
  // later part the one before it, so the parent order stays valid and the count is the fault
  // reported.
  for (int k = 0; k <= kMeshMaxParts; ++k) {
    level.AddPart(k - 1, {});
    level.AddCuboid({0, 0, double(k)}, {1, 1, k + 1.0}, 0);
  }
  model.levels.push_back(level.Finish());
  demo::FinishModel(&model);
  std::string error;
  EXPECT_FALSE(model_Read3di(demo::Write3di(model), nullptr, &error));
  EXPECT_NE(error.find("33 parts, more than 32"), std::string::npos) << error;
  // Dropping the last part and the 12 faces of its cuboid brings the level to exactly 32 parts,
  // which must still be accepted.
  model.levels[0].parts.pop_back();
  model.levels[0].faces.resize(model.levels[0].faces.size() - 12);
  EXPECT_TRUE(model_Read3di(demo::Write3di(model), nullptr, &error)) << error;
}

}  // namespace
}  // namespace ks2
