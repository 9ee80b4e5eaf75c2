// The demo models: every one read back through the program's file layer
// from the demo archive, one for every graphic and husk name of the demo
// items.def, and class tags that bind to their classes' routines.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/tests/temp_folder.h"
#include "shooter/render/model3di.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "tools/lib/tests/ks2_file_layer_test.h"
#include "shooter/world/behaviour.h"
#include "tools/lib/demo_ks2.h"
#include "tools/lib/demo_ks2_items.h"
#include "tools/lib/demo_ks2_models.h"
#include "tools/lib/model3di_writer.h"

namespace {

class Ks2ModelsTest : public Ks2FileLayerTest {};

TEST_F(Ks2ModelsTest, EveryModelReadsBackFromTheArchiveAndEveryItemHasOne) {
  ASSERT_TRUE(demo::WriteKs2DataSet(tmp_.path()));
  const std::string program = tmp_ / "Program";
  ASSERT_EQ(ks2::file_OpenArchives((program + "/ks2.pff").c_str(), (program + "/terrains.pff").c_str(), ""), 0);
  std::set<std::string> models;
  for (const std::string& name : demo::Ks2ModelNames()) {
    models.insert(name);
    const std::string file = name + ".3di";
    const int32_t size = ks2::file_FileSizeEx(file.c_str());
    ASSERT_GT(size, 0) << file;
    ASSERT_NE(ks2::file_OpenEx(file.c_str()), 0) << file;
    std::vector<uint8_t> bytes(size_t(size) + 1);
    EXPECT_EQ(ks2::file_Read(bytes.data(), size + 1), size) << file;
    ks2::file_Close();
    bytes.resize(size_t(size));
    ks2::ModelFile model;
    std::string error;
    ASSERT_TRUE(ks2::model_Read3di(bytes, &model, &error)) << file << ": " << error;
    // Stored as written: no entry scrambling.
    EXPECT_EQ(bytes, demo::Write3di(demo::Ks2Model(name))) << file;
    EXPECT_STREQ(model.record.name, name.c_str());
  }
  for (const std::string& line : demo::Ks2ItemDefLines()) {
    std::istringstream words(line);
    std::string key, value;
    if (words >> key >> value && (key == "graphic" || key == "husk")) {
      EXPECT_TRUE(models.count(value)) << "no model for " << line;
    }
  }
}

TEST_F(Ks2ModelsTest, ClassTagsBindToTheirClassesRoutines) {
  for (const std::string& name : demo::Ks2ModelNames()) {
    const ks2::ModelFile model = demo::Ks2Model(name);
    uint32_t codes[4] = {};
    for (int level = 0; level < model.record.levelCount; ++level) codes[level] = model.record.ClassCode(level);
    ks2::DrawRoutine draw[4] = {};
    ks2::PartsRoutine parts = nullptr;
    ks2::model_BindGraphics(codes, draw, &parts);
    for (int level = 0; level < model.record.levelCount; ++level) {
      const ks2::GraphicRow* row = nullptr;
      for (const ks2::GraphicRow& r : ks2::draw_GraphicTable())
        if (r.code == codes[level]) row = &r;
      ASSERT_NE(row, nullptr) << name << " level " << level << ": a tag outside the table";
      EXPECT_STRNE(row->tag, "null") << name;
      EXPECT_EQ(draw[level], row->draw) << name << " level " << level;
      if (level == 0) {
        EXPECT_EQ(parts, row->parts) << name;
      }
    }
  }
}

// The part layouts the graphic classes turn by number.
TEST_F(Ks2ModelsTest, PartLayoutsFitTheirClasses) {
  const struct {
    const char* name;
    const char* tag;
    int parts, pivots;
  } cases[] = {
      {"soldier", "org0", 15, 0}, {"pl_a", "org0", 15, 0},    {"jeep", "tire", 4, 3},   {"boat", "tank", 3, 1},
      {"armcar", "brdm", 7, 6},   {"helo_a", "helo", 7, 9},   {"helo_b", "hind", 5, 3}, {"helo_d", "ka29", 5, 3},
      {"bird", "bird", 3, 2},     {"fish", "fish", 6, 5},     {"penguin", "peng", 6, 5}, {"lamp", "lamp", 3, 1},
      {"palm", "palm", 6, 2},     {"oak", "tree", 3, 2},      {"house", "bldg", 5, 0},  {"barracks", "bld2", 5, 0},
      {"bomb", "bmb0", 1, 0},     {"fx_fire", "efct", 1, 0},  {"fx_shock", "ef3d", 1, 0}, {"crate", "gnrc", 1, 0},
      {"w_rifle", "gnrc", 3, 0},  {"w_rifle_fp", "gnrc", 1, 0},
  };
  for (const auto& c : cases) {
    const ks2::ModelFile model = demo::Ks2Model(c.name);
    const ks2::Mesh& m = model.levels.at(0);
    EXPECT_EQ(std::string(model.record.classTags[0], 4), c.tag) << c.name;
    EXPECT_EQ(m.PartCount(), c.parts) << c.name;
    EXPECT_EQ(m.PivotCount(), c.pivots) << c.name;
  }
  // A person: skinned, the hand (part 7) at the end of the right arm.
  const ks2::ModelFile person = demo::Ks2Model("soldier");
  const ks2::Mesh& body = person.levels[0];
  EXPECT_EQ(body.flags, ks2::kMeshSkinned);
  EXPECT_EQ(body.parts[7].parent, 4);
  EXPECT_EQ(body.parts[4].parent, 3);
  EXPECT_EQ(body.parts[2].parent, 1);
  // Animated materials keep their frames inside the materials: the bomb's
  // four displays on slots 1 to 4, ten frames each; effects and lit
  // buildings have a frame time and count.
  for (const char* name : {"bomb", "fx_fire", "house", "soldier", "mast"}) {
    const ks2::ModelFile model = demo::Ks2Model(name);
    const ks2::Mesh& m = model.levels[0];
    std::set<int> slots;
    for (size_t i = 0; i < m.materials.size(); ++i)
      if (m.materials[i].flags & ks2::kMaterialAnimated) {
        EXPECT_LE(i + size_t(m.materials[i].frameCount), m.materials.size()) << name;
        slots.insert(m.materials[i].animSlot);
      }
    EXPECT_FALSE(slots.empty()) << name;
    if (std::string(name) == "bomb") {
      EXPECT_EQ(slots, (std::set<int>{1, 2, 3, 4}));
    }
  }
  const ks2::ModelFile fire = demo::Ks2Model("fx_fire");
  EXPECT_GT(fire.levels[0].frameTime * fire.levels[0].frameCount, 0);
  // A building's breakable parts, its ladder and kind-6 boxes.
  const ks2::ModelFile houseModel = demo::Ks2Model("house");
  const ks2::Mesh& house = houseModel.levels[0];
  EXPECT_EQ(house.parts[3].flags, ks2::kPartBreakable);
  EXPECT_EQ(house.boxes[1].kind, ks2::kBoxLadder);
  EXPECT_EQ(house.boxes[2].kind, ks2::kBoxKind6);
}

// Rounds meet every material response of theirs somewhere in the demo
// models, and the fence is one that line of sight looks through.
TEST_F(Ks2ModelsTest, MaterialsCarryEveryRoundResponse) {
  uint32_t seen = 0;
  for (const std::string& name : demo::Ks2ModelNames())
    for (const ks2::Mesh& level : demo::Ks2Model(name).levels)
      for (const ks2::Material& m : level.materials) seen |= m.flags;
  for (uint32_t flag : {ks2::kMaterialWood, ks2::kMaterialEarth, ks2::kMaterialMetal, ks2::kMaterialGlass,
                        ks2::kMaterialArmour, ks2::kMaterialSoft})
    EXPECT_EQ(seen & flag, flag) << std::hex << flag;
  EXPECT_NE(demo::Ks2Model("fence").levels[0].materials[0].flags & 0x868Cu, 0u);
}

}  // namespace
