// The model cache: models loaded from an archive into the three tables,
// colour schemes, shared textures, full tables, names from data files,
// texture binding by texel size, the integrity check's messages, mean and
// corrected colours and the hardware registration.
#include "shooter/render/model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "shooter/render/view.h"
#include "shooter/system/file.h"
#include "shooter/system/rastmill.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/tests/shell_fixture.h"
#include "tools/lib/demo_ks2_models.h"
#include "tools/lib/model3di_writer.h"
#include "tools/lib/pff_writer.h"

namespace ks2 {
namespace model_checks {
namespace {

// A one-level box whose materials are given; face k uses material k % count.
ModelFile BoxModel(const std::string& name, std::vector<ModelTexture> textures, std::vector<Material> materials) {
  ModelFile model;
  std::strncpy(model.record.name, name.c_str(), 15);
  std::memcpy(model.record.classTags[0], "gnrc", 4);
  model.textures = std::move(textures);
  demo::MeshBuilder level;
  for (const Material& m : materials) level.AddMaterial(m);
  level.AddPart(-1, {0, 0, 0});
  level.AddCuboid({-0.5, -0.5, 0}, {0.5, 0.5, 1}, 0);
  Mesh mesh = level.Finish();
  for (size_t f = 0; f < mesh.faces.size(); ++f) mesh.faces[f].material = int32_t(f % materials.size());
  model.levels.push_back(std::move(mesh));
  demo::FinishModel(&model);
  return model;
}

ModelTexture Texture(const std::string& name, int16_t id, int w, int h, uint8_t flags = kTextureEveryScheme) {
  ModelTexture t = demo::MakeTexture(name, id, w, h, 200, 120, 40, demo::TexturePattern::kNoise);
  t.flags = flags;
  return t;
}

// A texture of `bytesPerTexel` bytes a texel (index-alpha 2, 32-bit 4).
ModelTexture WideTexture(const std::string& name, int16_t id, int w, int h, int bytesPerTexel) {
  ModelTexture t = Texture(name, id, w, h);
  t.byteCount = w * h * bytesPerTexel;
  t.pixels.resize(size_t(t.byteCount));
  for (size_t i = 0; i < t.pixels.size(); ++i) t.pixels[i] = uint8_t(i * 7 + 3);
  return t;
}

Material Plain(const char* name) { return demo::MakeMaterial(name, 0, 10, 200, 30); }

class ModelCache : public testing::FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    model_Init();
    model_SetTextureSharing(1);
  }
  void TearDown() override {
    model_FreeAll();
    model_SetColorScheme(0);
    file_SetPreferDisk(0);
    FilesTest::TearDown();
  }
  void Archive(const std::vector<ModelFile>& models) {
    std::vector<demo::PffFile> files;
    for (const ModelFile& m : models) files.push_back({std::string(m.record.name) + ".3di", demo::Write3di(m), false});
    file_CloseArchives();
    file_Init();
    WriteArchive("main.pff", files);
    WriteArchive("terrains.pff", {});
    ASSERT_EQ(file_OpenArchives("main.pff", "terrains.pff", nullptr), 0);
  }
  Model* Load(const char* name, int* loaded = nullptr) {
    int fresh = 0;
    Model* m = model_FindOrLoad(name, 1, &fresh);
    if (loaded) *loaded = fresh;
    return m;
  }
  const CachedTexture& TextureOf(const Material& m) { return model_Tables().textures[size_t(m.textureIndex)]; }
};

TEST_F(ModelCache, LoadsOnceByNameWithoutRegardToCase) {
  Archive({BoxModel("crate", {Texture("wood", 1, 8, 8)}, {demo::MakeMaterial("wood", 0, 1, 2, 3, 1)})});
  int loaded = 0;
  Model* m = Load("crate", &loaded);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(loaded, 1);
  EXPECT_NE(m->levels[0], nullptr);
  for (int level = 1; level < kModelMaxLevels; ++level) EXPECT_EQ(m->levels[level], nullptr);
  EXPECT_STREQ(m->levels[0]->name, "crate-H");
  EXPECT_EQ(m->header.firstTexture, 0);
  EXPECT_EQ(m->header.endTexture, 1);
  const Material& wood = m->levels[0]->materials[0];
  EXPECT_EQ(wood.pixels, model_Tables().textures[0].pixels);
  EXPECT_EQ(wood.log2Width, 3);
  EXPECT_EQ(wood.widthMask, 7);
  EXPECT_EQ(Load("CRATE", &loaded), m);
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(Load("crate.3di", &loaded), m);
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(model_Tables().modelCount, 1);
  EXPECT_EQ(Load("missing"), nullptr);
}

// Textures for schemes 0, 1, 2 and every scheme; the material names a
// texture id per scheme. Only the current scheme's textures are kept, and
// a scheme outside 0..3 is scheme 0.
TEST_F(ModelCache, KeepsTheCurrentSchemesTextures) {
  std::vector<ModelTexture> textures = {Texture("red", 1, 4, 4, kTextureScheme0), Texture("green", 2, 8, 4, kTextureScheme1),
                                        Texture("blue", 3, 16, 4, kTextureScheme2), Texture("all", 4, 32, 4)};
  Material paint = demo::MakeMaterial("paint", 0, 1, 2, 3, 1);
  paint.textureIds[1] = 2;
  paint.textureIds[2] = 3;
  paint.textureIds[3] = 4;
  Archive({BoxModel("flag", textures, {paint})});
  const struct {
    int32_t scheme;
    int loadedTextures;
    int width;
  } cases[] = {{0, 2, 4}, {1, 2, 8}, {2, 2, 16}, {3, 1, 32}, {7, 2, 4}, {-1, 2, 4}};
  for (const auto& c : cases) {
    model_FreeAll();
    model_SetColorScheme(c.scheme);
    Model* m = Load("flag");
    ASSERT_NE(m, nullptr) << c.scheme;
    EXPECT_EQ(model_Tables().textureCount, c.loadedTextures) << c.scheme;
    const Material& mat = m->levels[0]->materials[0];
    ASSERT_FALSE(mat.flags & kMaterialHidden) << c.scheme;
    const CachedTexture& t = TextureOf(mat);
    EXPECT_EQ(t.width, c.width) << c.scheme;
    // The pixels are the file's for that texture, not a neighbour's.
    const ModelTexture& source = textures[size_t(t.id - 1)];
    EXPECT_EQ(std::memcmp(t.pixels, source.pixels.data(), source.pixels.size()), 0) << c.scheme;
    EXPECT_EQ(std::memcmp(t.palette, source.palette.data(), kModelPaletteSize), 0) << c.scheme;
  }
}

TEST_F(ModelCache, IdenticalTexturesOfTwoModelsShareOneBlock) {
  const ModelTexture bark = Texture("bark", 1, 16, 16);
  ModelTexture otherPalette = Texture("bark", 1, 16, 16);
  otherPalette.palette[4] ^= 0xFF;
  Archive({BoxModel("oak", {bark}, {demo::MakeMaterial("bark", 0, 1, 2, 3, 1)}),
           BoxModel("elm", {bark}, {demo::MakeMaterial("bark", 0, 1, 2, 3, 1)}),
           BoxModel("ash", {otherPalette}, {demo::MakeMaterial("bark", 0, 1, 2, 3, 1)})});
  Model* oak = Load("oak");
  Model* elm = Load("elm");
  Model* ash = Load("ash");
  ASSERT_TRUE(oak && elm && ash);
  const auto& t = model_Tables().textures;
  EXPECT_FALSE(t[0].flags & kTextureShared);
  EXPECT_TRUE(t[1].flags & kTextureShared);
  EXPECT_EQ(t[1].pixels, t[0].pixels);
  EXPECT_EQ(t[1].block, nullptr);
  EXPECT_EQ(elm->levels[0]->materials[0].pixels, oak->levels[0]->materials[0].pixels);
  EXPECT_FALSE(t[2].flags & kTextureShared);
  EXPECT_NE(t[2].pixels, t[0].pixels);
  model_FreeAll();  // the sanitizer build would report a second free of the shared block
  EXPECT_EQ(model_Tables().textureCount, 0);

  model_SetTextureSharing(0);
  ASSERT_TRUE(Load("oak") && Load("elm"));
  EXPECT_NE(model_Tables().textures[1].pixels, model_Tables().textures[0].pixels);
}

TEST_F(ModelCache, FullTablesGiveWhatTheyShould) {
  Archive({BoxModel("one", {Texture("t", 1, 4, 4)}, {demo::MakeMaterial("t", 0, 1, 2, 3, 1)}),
           BoxModel("two", {Texture("t", 1, 4, 4)}, {demo::MakeMaterial("t", 0, 1, 2, 3, 1)})});
  ModelCacheTables& c = model_Tables();
  // The 501st model: null.
  c.modelCount = kModelCacheSize;
  EXPECT_EQ(Load("one"), nullptr);
  c.modelCount = 0;
  // The 601st mesh: the model loads with no meshes.
  c.meshCount = kMeshTableSize;
  Model* m = Load("one");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->levels[0], nullptr);
  c.meshCount = 0;
  // The 2501st texture: passed over, so the material is hidden.
  c.textureCount = kTextureTableSize;
  Model* two = Load("two");
  ASSERT_NE(two, nullptr);
  ASSERT_NE(two->levels[0], nullptr);
  EXPECT_EQ(c.textureCount, kTextureTableSize);
  EXPECT_TRUE(two->levels[0]->materials[0].flags & kMaterialHidden);
  c.textureCount = 0;
}

// A name from "items.def" or the mission that leads out of the data folder
// loads nothing, though the file layer would find the file.
TEST_F(ModelCache, NamesOutsideTheFolderLoadNothing) {
  Archive({});
  const ModelFile model = BoxModel("x", {}, {Plain("p")});
  ASSERT_TRUE(plat::CreateFolder("sub"));
  ASSERT_TRUE(plat::WriteFileAtomic("sub/x.3di", demo::Write3di(model)));
  ASSERT_TRUE(plat::WriteFileAtomic("x.3di", demo::Write3di(model)));
  file_SetPreferDisk(1);
  ASSERT_TRUE(file_Exists("sub/x.3di"));
  for (const char* name : {"sub/x", "sub\\x", "../x", "c:x"}) EXPECT_EQ(Load(name), nullptr) << name;
  EXPECT_NE(Load("x"), nullptr);
}

// A material reads one byte a texel (8-bit), two (index and alpha) or four
// (32-bit); a texture too short for that hides the material.
TEST_F(ModelCache, MaterialsWhoseTextureIsTooShortAreHidden) {
  const struct {
    uint32_t flags;
    int textureId;
    int bytesPerTexel;
    bool hidden;
  } cases[] = {
      {0, 1, 1, false},
      {kMaterial32Bit, 1, 1, true},  // index-alpha over an 8-bit texture
      {kMaterial32Bit, 1, 2, false},
      {kMaterial32Bit, -1, 2, true},  // 32-bit over two bytes a texel
      {kMaterial32Bit, -1, 4, false},
      {0, 9, 1, true},  // no texture of that id
  };
  for (const auto& c : cases) {
    model_FreeAll();
    Material m = demo::MakeMaterial("m", c.flags, 1, 2, 3, c.textureId);
    if (c.textureId < 0) m.textureIds[3] = 1;
    Archive({BoxModel("fx", {WideTexture("fx", 1, 8, 4, c.bytesPerTexel)}, {m})});
    Model* model = Load("fx");
    ASSERT_NE(model, nullptr);
    const Material& bound = model->levels[0]->materials[0];
    EXPECT_EQ((bound.flags & kMaterialHidden) != 0, c.hidden) << c.flags << " " << c.bytesPerTexel;
    if (c.hidden || c.textureId >= 0) continue;
    ASSERT_NE(bound.pixels32, nullptr);
    ASSERT_NE(bound.alphaMap, nullptr);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(bound.pixels32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(bound.alphaMap[i], bytes[i * 4 + 3]);
  }
}

TEST_F(ModelCache, IntegrityCheckNamesTheFirstFault) {
  Material longName = Plain("x");
  std::memcpy(longName.name, "twelve_chars", 13);
  Material overrun = demo::MakeMaterial("anim", 0, 1, 2, 3, -1, 4, 3, 1);
  const struct {
    std::vector<ModelTexture> textures;
    std::vector<Material> materials;
    const char* message;
  } cases[] = {
      {{Texture("wide_texture", 1, 100, 64)},
       {demo::MakeMaterial("m", 0, 1, 2, 3, 1)},
       "modelbin_IntegrityCheck(): box-H, bad texture size_x: wide_textur"},
      {{Texture("tall", 1, 64, 100)},
       {demo::MakeMaterial("m", 0, 1, 2, 3, 1)},
       "modelbin_IntegrityCheck(): box-H, bad texture size_y: tall"},
      {{Texture("unused", 1, 100, 100)}, {Plain("m")}, nullptr},  // no mesh uses it
      {{}, {Plain("ok"), longName}, "modelbin_IntegrityCheck(): Bad material name in model box-H"},
      {{}, {Plain("ok"), overrun, Plain("f1")}, "modelbin_IntegrityCheck(): Animation overrun in model box-H"},
      {{}, {overrun, Plain("f1"), Plain("f2")}, nullptr},
  };
  for (const auto& c : cases) {
    model_FreeAll();
    Archive({BoxModel("box", c.textures, c.materials)});
    ASSERT_NE(Load("box"), nullptr);
    const char* message = modelbin_IntegrityCheck();
    if (c.message)
      EXPECT_STREQ(message, c.message);
    else
      EXPECT_EQ(message, nullptr);
  }
  // A face whose material lies outside its mesh (the reader refuses such
  // files, so the mesh is put in the table by hand).
  model_FreeAll();
  ModelCacheTables& t = model_Tables();
  Mesh& mesh = t.meshes[0];
  std::strcpy(mesh.name, "bad-H");
  mesh.materials.resize(1);
  mesh.faces.resize(2);
  mesh.faces[1].material = 1;
  t.meshCount = 1;
  EXPECT_STREQ(modelbin_IntegrityCheck(), "modelbin_IntegrityCheck(): Bad face->mat ptr in model bad-H");
  mesh.materials.clear();
  mesh.faces[1].material = 0;
  EXPECT_STREQ(modelbin_IntegrityCheck(), "modelbin_IntegrityCheck(): Bad face->mat ptr in model bad-H");
}

TEST_F(ModelCache, MeanColoursWeighEachPixel) {
  ModelTexture noise = Texture("noise", 1, 16, 8);
  std::mt19937 random(7);
  for (uint8_t& p : noise.pixels) p = uint8_t(random());
  Material untextured = demo::MakeMaterial("plain", 0, 100, 50, 200);
  untextured.rgb[2][0] = 9;
  Archive({BoxModel("mean", {noise}, {demo::MakeMaterial("t", 0, 1, 2, 3, 1), untextured})});
  model_SetColorScheme(2);
  Model* m = Load("mean");
  ASSERT_NE(m, nullptr);
  model_ComputeMeanColours();
  double sum[3] = {};
  for (uint8_t p : noise.pixels)
    for (int c = 0; c < 3; ++c) sum[c] += noise.palette[size_t(p) * 4 + size_t(2 - c)];
  const uint32_t mean = model_Tables().textures[0].meanColour;
  const int r = int(mean >> 16 & 0xFF), g = int(mean >> 8 & 0xFF), b = int(mean & 0xFF);
  const double n = double(noise.pixels.size());
  EXPECT_NEAR(r, sum[0] / n, 1.0);
  EXPECT_NEAR(g, sum[1] / n, 1.0);
  EXPECT_NEAR(b, sum[2] / n, 1.0);
  EXPECT_EQ(int(mean >> 24), (r + 2 * g + b) >> 2);
  EXPECT_EQ(m->levels[0]->materials[0].meanColour, mean);
  // The untextured material's colour of the current scheme, with the low
  // byte of r + 2g + b on top.
  EXPECT_EQ(m->levels[0]->materials[1].meanColour, uint32_t((9 + 100 + 200) & 0xFF) << 24 | 9u << 16 | 50u << 8 | 200u);
}

TEST_F(ModelCache, CorrectedPalettesMatchThePaletteCorrection) {
  color_SetCorrection(160, 100, 140, 128, 110);
  const ModelTexture plain = Texture("plain", 1, 8, 8, kTextureEveryScheme);
  const ModelTexture kept = Texture("kept", 2, 8, 8, kTextureEveryScheme | kTextureUncorrected);
  Material a = demo::MakeMaterial("a", 0, 1, 2, 3, 1), b = demo::MakeMaterial("b", 0, 1, 2, 3, 2);
  Material solid = demo::MakeMaterial("solid", 0, 90, 140, 30);
  Archive({BoxModel("one", {plain, kept}, {a, b, solid}), BoxModel("two", {plain}, {a})});
  ASSERT_TRUE(Load("one") && Load("two"));
  model_CorrectColours();
  std::vector<uint32_t> expected(256);
  std::memcpy(expected.data(), plain.palette.data(), kModelPaletteSize);
  color_CorrectPalette(expected.data(), 256);
  const auto& t = model_Tables().textures;
  // The shared copy of "plain" is corrected once, with its owner.
  EXPECT_EQ(std::memcmp(t[0].palette, expected.data(), kModelPaletteSize), 0);
  EXPECT_EQ(t[2].palette, t[0].palette);
  EXPECT_EQ(std::memcmp(t[1].palette, kept.palette.data(), kModelPaletteSize), 0);
  uint8_t r = 90, g = 140, bl = 30;
  color_CorrectRgb(&r, &g, &bl);
  const uint8_t* rgb = model_Tables().models[0].levels[0]->materials[2].rgb[0];
  EXPECT_EQ(rgb[0], r);
  EXPECT_EQ(rgb[1], g);
  EXPECT_EQ(rgb[2], bl);
  color_SetCorrection(128, 128, 128, 128, 128);
}

struct Registered {
  uint32_t format;
  const uint8_t* pixels;
  std::vector<uint8_t> palette;
};
std::vector<Registered> g_registered;

TEST_F(ModelCache, HardwareRegistrationHandsEachTexturedMaterialOver) {
  Material indexed = demo::MakeMaterial("idx", 0, 1, 2, 3, 1);
  Material indexAlpha = demo::MakeMaterial("ia", kMaterial32Bit, 1, 2, 3, 2);
  Material full = demo::MakeMaterial("rgba", kMaterial32Bit, 1, 2, 3);
  full.textureIds[3] = 3;
  Archive({BoxModel("hw", {Texture("i", 1, 8, 8), WideTexture("ia", 2, 8, 8, 2), WideTexture("rgba", 3, 8, 8, 4)},
                    {indexed, indexAlpha, full, Plain("none")})});
  Model* m = Load("hw");
  ASSERT_NE(m, nullptr);
  RastmillDescriptor recorder;
  recorder.registerTexture = [](RastmillTexture* t, const uint8_t* palette, int32_t, int32_t) {
    g_registered.push_back({t->format, t->pixels, palette ? std::vector<uint8_t>(palette, palette + 768)
                                                          : std::vector<uint8_t>()});
    return 0;
  };
  g_registered.clear();
  rast_Library = &recorder;
  model_RegisterHardwareTextures();
  rast_Library = nullptr;
  const auto& mats = m->levels[0]->materials;
  ASSERT_EQ(g_registered.size(), 3u);
  EXPECT_EQ(g_registered[0].format, 9u);
  EXPECT_EQ(g_registered[0].pixels, mats[0].pixels);
  EXPECT_EQ(g_registered[1].format, 0x11000009u);
  EXPECT_EQ(g_registered[2].format, 0x10020008u);
  EXPECT_EQ(g_registered[2].pixels, reinterpret_cast<const uint8_t*>(mats[2].pixels32));
  // The 3-byte palette is red, green, blue of the 4-byte one.
  ASSERT_EQ(g_registered[0].palette.size(), 768u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(g_registered[0].palette[size_t(i) * 3], uint8_t(mats[0].palette[i] >> 16));
    EXPECT_EQ(g_registered[0].palette[size_t(i) * 3 + 1], uint8_t(mats[0].palette[i] >> 8));
    EXPECT_EQ(g_registered[0].palette[size_t(i) * 3 + 2], uint8_t(mats[0].palette[i]));
  }
  EXPECT_EQ(mats[3].hardware.format, 0u);
}

// The program: a model whose texture is 100 pixels wide, found as a loose
// file (/D) in place of the red flag of the quick mission, ends the mission
// load with the integrity check's message in the program error box, and the
// program shuts down.
class ModelProgramTest : public testing::ShellTest {};

TEST_F(ModelProgramTest, ADamagedModelEndsTheMissionLoad) {
  ModelFile flag = demo::Ks2Model("flag_r");
  ModelTexture& pole = flag.textures[0];
  ASSERT_STREQ(pole.name, "flagpole");
  pole.width = 100;
  pole.byteCount = 100 * pole.height;
  pole.pixels.resize(size_t(pole.byteCount));
  ASSERT_TRUE(plat::WriteFileAtomic("flag_r.3di", demo::Write3di(flag)));
  auto script = plat::headless::ParseScript(testing::ScriptToQuickMission() + "20000 close\n");
  ASSERT_TRUE(script);
  plat::headless::UseScript(*script);
  WinMain("KS2.EXE /D", 1);
  EXPECT_EQ(app_ShutDownFlag, 1);
  bool shown = false;
  for (const auto& box : plat::headless::Recorded().messageBoxes)
    shown = shown || (box.caption == "Program Error" &&
                      box.text == "modelbin_IntegrityCheck(): flag_r-H, bad texture size_x: flagpole");
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace model_checks
}  // namespace ks2
