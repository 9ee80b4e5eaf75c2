// The 3DI writer and the model3di tool: a description written, read and
// written again byte for byte, and the file's layout as Python's struct
// module reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "shooter/render/model3di.h"
#include "tools/lib/demo_ks2_models.h"
#include "tools/lib/model3di_writer.h"

// The file's own namespace: its script and helpers share names with its
// neighbours' in the unity build.
namespace model3di_tool_checks {
namespace {

using plat::testing::RunCommand;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A tire-class car: a body with a box, a spare wheel and two steered
// wheels about pivots 1 and 2; a second, skinned level.
constexpr const char* kDescription = R"(# demo car
model car
texture body paint 7 8 16 8 90 110 60 stripes
texture mark mark 8 9 8 8 250 250 250 digit 4
level tire 100
animation 5 2
material paint 0x10000000 90 110 60 texture 7
material wheel 2 20 20 20 light 40
material mark 0 250 250 250 texture 8 anim 6 2 1
material mark2 0 250 250 250 texture 8
pivot 0 0 0
pivot 1.25 0.75 0.25
pivot -1.25 0.75 0.25
part -1 0 0 0
cuboid -1.5 -0.75 0.25 1.5 0.75 1.25 0
box 4 -1.5 -0.75 0.25 1.5 0.75 1.25
quad 0 1 5 4 2
part 0 -1.5 0 0.5 flags 2
cuboid -1.75 -0.25 0.25 -1.5 0.25 0.75 1
part 0 1.25 0.75 0.25
cuboid 1.0 0.6 0 1.5 0.9 0.5 1
part 0 -1.25 0.75 0.25
vertex -1.5 0.6 0
vertex -1.0 0.6 0
vertex -1.25 0.9 0.5
face 0 1 2 1
level gnrc 0 skinned
material far 0 1 2 3
part -1 0 0 0
cuboid -1 -1 0 1 1 1 0
part 0 0 0 1
cuboid -0.5 -0.5 1 0.5 0.5 2 0
)";

// Prints the header's fields, part 1's record and face 0's record of
// level 0 by the documented offsets.
constexpr const char* kScript = R"(
import struct, sys
d = open(sys.argv[1], 'rb').read()
magic, version, name, levels = struct.unpack_from('<3sB16si', d, 0)
tags = struct.unpack_from('<4s4s4s4s', d, 40)
radius, half, height = struct.unpack_from('<3i', d, 96)
print(magic.decode(), version, name.rstrip(b'\0').decode(), levels, tags[0].decode(), tags[1].decode(), half, height)
at = 128
for t in range(struct.unpack_from('<i', d, 124)[0]):
    count, = struct.unpack_from('<i', d, at + 28)
    tid, flags, _, w, h = struct.unpack_from('<hBBhh', d, at + 32)
    print('texture', tid, flags, w, h, count)
    at += 52 + count + 1024
size, = struct.unpack_from('<i', d, at + 20)
hx, hy, hz, ft, fc = struct.unpack_from('<5i', d, at + 28)
v, n, f, p, pv, m, pl, b = [struct.unpack_from('<i', d, at + 128 + 8 * k)[0] for k in range(8)]
print('mesh', size, hx, hy, hz, ft, fc, v, n, f, p, pv, m, pl, b)
data = at + 192
faces = data + 8 * v + 8 * n
face = struct.unpack_from('<BBh3i3i3h3hi6hi8xi', d, faces)
print('face0', face[2], face[9:12], face[15], face[16:22], face[22], face[23])
parts = faces + 72 * f
w = struct.unpack_from('<28i', d, parts + 112)
print('part1', w[0], w[1], w[3], w[5], w[7], w[9], w[10:13], w[13:16], w[16:22], w[22])
)";

class Model3diToolTest : public ::testing::Test {
 protected:
  plat::testing::TempFolder tmp_;
};

TEST_F(Model3diToolTest, DescriptionWriterReaderWriterIsByteForByte) {
  ks2::ModelFile model;
  std::string error;
  ASSERT_TRUE(demo::ParseModelDescription(kDescription, &model, &error)) << error;
  const std::vector<uint8_t> first = demo::Write3di(model);
  ks2::ModelFile read;
  ASSERT_TRUE(ks2::model_Read3di(first, &read, &error)) << error;
  EXPECT_EQ(demo::Write3di(read), first);
  EXPECT_EQ(demo::Dump3di(read), demo::Dump3di(model));
  const ks2::Mesh& m = read.levels[0];
  EXPECT_EQ(m.PartCount(), 4);
  EXPECT_EQ(m.PivotCount(), 3);
  EXPECT_EQ(m.parts[1].flags, ks2::kPartBreakable);
  EXPECT_EQ(m.materials[2].flags, ks2::kMaterialTextured | ks2::kMaterialAnimated);
  EXPECT_EQ(read.levels[1].flags, ks2::kMeshSkinned);
  // A skinned part's bounds lie about its pivot.
  EXPECT_EQ(read.levels[1].parts[1].bounds[4], 0);
  EXPECT_EQ(read.levels[1].parts[1].bounds[5], 0x10000);
}

TEST_F(Model3diToolTest, LayoutAsPythonReadsItThroughTheTool) {
  if (!RunCommand("command -v python3 >/dev/null 2>&1")) GTEST_SKIP() << "python3 not installed";
  const std::string bin = std::string(HFKS_BINARY_DIR) + "/tools/";
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "car.txt", Bytes(kDescription)));
  ASSERT_TRUE(RunCommand(bin + "model3di build " + (tmp_ / "car.txt") + " " + (tmp_ / "car.3di")));
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "read.py", Bytes(kScript)));
  auto out = RunCommand("python3 " + (tmp_ / "read.py") + " " + (tmp_ / "car.3di"));
  ASSERT_TRUE(out);
  // Header: half size 1.75 (the spare wheel's x) and the level-0 height 1.25 at 100 and 104.
  // Face 0 (the body's bottom, facing down): normal 0, vertices 0 2 3,
  // plane distance 0.25, its box in 1/256 units, axes 1 (x and y), material
  // 0. Part 1: breakable, 8 vertices, 12 faces and normals, no box, parent
  // 0, joint offset = its pivot - part 0's, bounds in model space, radius.
  EXPECT_EQ(*out,
            "3DI 8 car 2 tire gnrc 114688 81920\n"
            "texture 7 8 16 8 128\n"
            "texture 8 9 8 8 64\n"
            "mesh 4428 114688 58880 81920 5 2 27 39 39 4 3 4 6 1\n"
            "face0 0 (0, 2, 3) 16384 (-384, 384, -192, 192, 64, 64) 1 0\n"
            "part1 2 8 12 12 0 0 (-98304, 0, 32768) (-98304, 0, 32768) (-114688, -98304, -16384, 16384, 16384, 49152) 24576\n")
      << *out;
  auto dump = RunCommand(bin + "model3di dump " + (tmp_ / "car.3di"));
  ASSERT_TRUE(dump);
  EXPECT_NE(dump->find("class tags \"tire\" \"gnrc\" \"\" \"\""), std::string::npos) << *dump;
  EXPECT_NE(dump->find("material 2 \"mark\" flags 0x4001 texture ids 8 8 8 8 frame time 6 frames 2 slot 1"),
            std::string::npos)
      << *dump;
  // Mistakes in a description and damaged files are refused.
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "bad.txt", Bytes("model x\nlevel tire 0\nmaterial m 0 1 1 1\npart -1 0 0 0\nface 0 1 2 0\n")));
  EXPECT_FALSE(RunCommand(bin + "model3di build " + (tmp_ / "bad.txt") + " " + (tmp_ / "b.3di") + " 2>/dev/null"));
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "short.3di", Bytes("3DI")));
  EXPECT_FALSE(RunCommand(bin + "model3di dump " + (tmp_ / "short.3di") + " 2>/dev/null"));
}

TEST_F(Model3diToolTest, DescriptionMistakesNameTheirLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"model a\nvertex 0 0 0\n", "line 2: vertex before any level"},
      {"model a\nlevel tire 0\nvertex 0 0 0\n", "line 3: vertex before any part"},
      {"model a\nlevel tire 0\npart 0 0 0 0\n", "line 3: a part's parent comes before it"},
      {"model a\nlevel tire 0\npart -1 0 0 0\npart 1 0 0 0\n", "line 4: a part's parent"},
      {"model a\nlevel tire 0\npart -1 0 0 0\ncuboid 0 0 0 1 1 1 0\n", "line 4: no material 0"},
      {"model a\nlevel tires 0\n", "line 2: level TAG"},
      {"model a\nlevel tire x\n", "line 2: \"x\" is not a number"},
      {"model a\n", "no level"},
      {"model a\nlevel tire 0\nmaterial m 0 1 1 1 anim 1 200 1\n", "line 3: bad material option"},
      {"model a\nlevel tire 0\npart -1 0 0 0\nvertex 200 0 0\n", "line 4: vertex beyond 127 units"},
      {"model a\nlevel tire 0\npart -1 0 0 0\nwobble\n", "line 4: unknown keyword"},
  };
  for (const auto& c : cases) {
    ks2::ModelFile model;
    std::string error;
    EXPECT_FALSE(demo::ParseModelDescription(c.text, &model, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
  }
}

// `model3di cache` loads a model as the program's cache does: the flag's
// cloth in each colour scheme, its pole, the tracer's 32-bit glow, an
// index-alpha material and a texture too short for its material from a
// description, and the integrity check's answer.
TEST_F(Model3diToolTest, CacheShowsWhatTheProgramsCacheKeeps) {
  const std::string bin = std::string(HFKS_BINARY_DIR) + "/tools/";
  for (const char* name : {"flag_r", "tracer"})
    ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / (std::string(name) + ".3di"), demo::Write3di(demo::Ks2Model(name))));
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "glass.txt", Bytes("model glass\n"
                                                                "texture pane pane 1 8 8 8 90 140 200 checker index-alpha\n"
                                                                "texture short short 2 8 8 8 90 140 200 checker\n"
                                                                "texture wide wide 3 8 100 64 90 140 200\n"
                                                                "level gnrc 0\n"
                                                                "material pane 0x8080 90 140 200 texture 1 alpha 96\n"
                                                                "material short 0x8000 90 140 200 texture 2\n"
                                                                "material wide 0 90 140 200 texture 3\n"
                                                                "part -1 0 0 0\n"
                                                                "cuboid 0 0 0 1 1 1 0\n")));
  ASSERT_TRUE(RunCommand(bin + "model3di build " + (tmp_ / "glass.txt") + " " + (tmp_ / "glass.3di")));
  const struct {
    std::string args;
    bool sound;
    std::vector<std::string> lines;
  } cases[] = {
      {"flag_r.3di", true,
       {"model flag_r scheme 0 levels 1 textures 0..2", "texture 0 \"flagpole\"", "texture 1 \"flag_r_2\"",
        "texture 2 \"flag_r_3\" \"flag_r_3\" id 3 flags 0x01",
        "material 1 \"cloth\" flags 0x3 8-bit texture 2 16x16", "integrity: sound"}},
      {"flag_r.3di --scheme 2", true,
       {"texture 2 \"flag_r_5\" \"flag_r_5\" id 5 flags 0x04", "material 1 \"cloth\" flags 0x3 8-bit texture 2"}},
      {"flag_r.3di --scheme 3", true,
       {"model flag_r scheme 3 levels 1 textures 0..1", "material 1 \"cloth\" flags 0x3 8-bit texture 1"}},
      {"tracer.3di", true, {"material 0 \"frame0\" flags 0xc002 32-bit texture 0 16x16", "alpha 255"}},
      {"glass.3di", false,
       {"material 0 \"pane\" flags 0x8081 index-alpha texture 0 8x8", "alpha 96",
        "material 1 \"short\" flags 0x8801 hidden",
        "integrity: modelbin_IntegrityCheck(): glass-H, bad texture size_x: wide"}},
  };
  for (const auto& c : cases) {
    auto out = RunCommand("cd " + tmp_.path() + " && " + bin + "model3di cache " + c.args + (c.sound ? "" : " || true"));
    ASSERT_TRUE(out) << c.args;
    for (const std::string& line : c.lines) EXPECT_NE(out->find(line), std::string::npos) << c.args << ": " << line << "\n" << *out;
  }
  EXPECT_FALSE(RunCommand("cd " + tmp_.path() + " && " + bin + "model3di cache glass.3di >/dev/null"));
  EXPECT_FALSE(RunCommand(bin + "model3di cache " + (tmp_ / "missing.3di") + " 2>/dev/null"));
  EXPECT_FALSE(RunCommand(bin + "model3di cache " + (tmp_ / "flag_r.3di") + " --scheme 4 2>/dev/null"));
}

}  // namespace
}  // namespace model3di_tool_checks
