// The terrain load: the definition and its defaults, the maps with their
// checks, error texts and CRCs, the class numbering and detail tiles, the
// level chains, and the queries over what was loaded.
#include "shooter/render/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/core/tests/run_command.h"
#include "platform/backends/headless/headless.h"
#include "platform/net/session_core.h"
#include "shooter/system/diag.h"
#include "shooter/render/view.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/util.h"
#include "shooter/world/mission.h"
#include "tools/lib/image_writers.h"
#include "tools/lib/ks2_terrain_writer.h"

namespace ks2 {
namespace {

using demo::PffFile;

std::vector<std::string> g_errors;
void Record(const char* text) { g_errors.emplace_back(text); }

std::vector<uint8_t> Grey() {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 768; ++i) p[i] = uint8_t(i / 3);
  return p;
}

std::vector<uint8_t> Pcx(int w, int h, const std::vector<uint8_t>& pixels) {
  return demo::PcxFile8(w, h, w, pixels, Grey());
}

std::vector<uint8_t> Tga(int w, int h, const std::vector<uint32_t>& pixels) { return demo::Tga32File(w, h, pixels); }

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// A small terrain set "t": a map of each kind, every one replaceable.
struct TerrainSet {
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::string> def = {"elev_map t_elev", "color_map t_col", "detail_map t_char",
                                  "detail_color t_dcol", "detail_elev t_delev", "sky_map t_sky",
                                  "sky_palette t_grad", "char_data t"};
  std::vector<uint8_t> elev = std::vector<uint8_t>(kTerrainCells, 40);
  std::vector<uint8_t> chars = std::vector<uint8_t>(kTerrainCells, 0);
  std::vector<uint32_t> colour = std::vector<uint32_t>(kTerrainCells, 0x00406080);
  int tiles = 8;

  TerrainSet() {
    std::vector<uint32_t> dcol(static_cast<size_t>(tiles) * 4096);
    std::vector<uint8_t> delev(dcol.size(), 0);
    for (int t = 0; t < tiles; ++t)
      for (int i = 0; i < 4096; ++i) dcol[size_t(t) * 4096 + i] = 0x80000000u | uint32_t(t * 30) << 16 | uint32_t(i / 64);
    files["t_dcol.tga"] = Tga(64, tiles * 64, dcol);
    files["t_delev.pcx"] = Pcx(64, tiles * 64, delev);
    std::vector<uint32_t> grad(257);
    for (int y = 0; y < 257; ++y) grad[y] = uint32_t(y) << 8 | 7;
    files["t_grad.tga"] = Tga(1, 257, grad);
    files["t_sky.pcx"] = Pcx(512, 512, std::vector<uint8_t>(512 * 512, 100));
    files["t.cal"] = Text("null 0\r\nGS1 1\r\n");
  }
  std::vector<PffFile> Build() {
    std::string text;
    for (const std::string& line : def) text += line + "\r\n";
    files["t.trn"] = Text(text);
    if (!files.count("t_elev.pcx")) files["t_elev.pcx"] = Pcx(1024, 1024, elev);
    if (!files.count("t_char.pcx")) files["t_char.pcx"] = Pcx(1024, 1024, chars);
    if (!files.count("t_col.tga")) files["t_col.tga"] = Tga(1024, 1024, colour);
    std::vector<PffFile> out;
    for (auto& [name, bytes] : files) out.push_back({name, bytes, false});
    return out;
  }
};

class TerrainTest : public testing::FilesTest {
 protected:
  void SetUp() override {
    SysMgr.mainPoolSize = 0x3400000;
    SysMgr.tempPoolSize = 0x200000;
    FilesTest::SetUp();
    g_errors.clear();
    terrain_ReportError = Record;
    plat::headless::Reset();
  }
  void TearDown() override {
    terrain_Free();
    terrain_ReportError = app_ProgramError;
    FilesTest::TearDown();
  }
  // Writes the set into "terrains.pff" beside an empty main archive and
  // loads terrain "t".
  int Load(TerrainSet& set, int32_t water = 0, const TerrainRequest* request = nullptr) {
    file_CloseArchives();
    file_Init();
    WriteArchive("main.pff", {});
    WriteArchive("terrains.pff", set.Build());
    EXPECT_EQ(file_OpenArchives("main.pff", "terrains.pff", nullptr), 0);
    return terrain_Load("t.bms", water, 0, request);
  }
  std::string Errors() {
    std::string all;
    for (const std::string& e : g_errors) all += e + ";";
    return all;
  }
};

TEST_F(TerrainTest, FlatValueFortyStandsAtTwentyUnits) {
  TerrainSet set;
  set.def.push_back("water_height 40");
  set.def.push_back("water_map t_water");
  set.files["t_water.pcx"] = Pcx(256, 256, std::vector<uint8_t>(65536, 9));
  ASSERT_EQ(Load(set), 1) << Errors();
  EXPECT_EQ(terrain_Def.waterHeight, 40 << 15);
  EXPECT_EQ(terrain_Def.waterHeight >> 16, 20);
  EXPECT_EQ(terrain_Def.mapFlags, kTerrainHasSky | kTerrainHasWater);
  for (int i : {0, 1, 5000, kTerrainCells - 1}) EXPECT_EQ(terrain_State.height[0][i], 10236) << i;
  for (int32_t x : {0, 0x8000, 0x1234567, 0x3FF0000})
    EXPECT_EQ(terrain_GetHeight(x, 0x2220000), 0x13FE00) << x;
  EXPECT_EQ(terrain_GetHeight(1024 * 65536 + 0x8000, 0x50000), terrain_GetHeight(0x8000, 0x50000));
  // Water levels halve the map: rounded means lowered by one.
  EXPECT_EQ(terrain_State.water[1][0], 8);
  EXPECT_EQ(terrain_State.water[7][3], 2);
  // Without a water line nothing is read and no water levels are allocated.
  TerrainSet dry;
  ASSERT_EQ(Load(dry), 1) << Errors();
  EXPECT_EQ(terrain_Def.waterHeight, 0);
  EXPECT_EQ(terrain_State.water[0], nullptr);
  EXPECT_EQ(terrain_Def.mapFlags, kTerrainHasSky);
}

TEST_F(TerrainTest, HeightsInterpolateBetweenSamplesAndCornersAreExact) {
  TerrainSet set;
  std::mt19937 rng(5);
  for (uint8_t& v : set.elev) v = uint8_t(rng() % 180);
  ASSERT_EQ(Load(set), 1) << Errors();
  const uint16_t* h = terrain_State.height[0];
  for (int i = 0; i < 200; ++i) {
    const int col = int(rng() % 1024), row = int(rng() % 1024);
    EXPECT_EQ(terrain_GetHeight(col << 16, row << 16), h[row * 1024 + col] * 128);
    const int32_t mid = terrain_GetHeight((col << 16) + 0x8000, row << 16);
    const int32_t a = h[row * 1024 + col] * 128, b = h[row * 1024 + ((col + 1) & 1023)] * 128;
    EXPECT_NEAR(mid, (a + b) / 2, 64);
  }
  int32_t sx, sy;
  terrain_GetSlope(0x50000, 0x60000, &sx, &sy);
  EXPECT_EQ(sx, (h[6 * 1024 + 7] - h[6 * 1024 + 3]) * 32);
  EXPECT_EQ(sy, (h[8 * 1024 + 5] - h[4 * 1024 + 5]) * 32);
}

TEST_F(TerrainTest, DefaultsFillWhatTheDefinitionLeavesOut) {
  TerrainSet set;
  ASSERT_EQ(Load(set), 1) << Errors();
  const TerrainDef& d = terrain_Def;
  EXPECT_EQ(d.sunSlope, 60);
  EXPECT_EQ(d.skyHeight, 1236);
  EXPECT_EQ(d.fogColor, 0xc0c0c0c0u);
  EXPECT_EQ(d.turbidity[0], 23);
  EXPECT_EQ(d.turbidity[1], 8);
  EXPECT_EQ(d.turbidity[2], 4);
  EXPECT_EQ(d.horizon, 0x10000);
  EXPECT_EQ(d.gamma, 0);
  EXPECT_EQ(d.fogLevel, 0);
  EXPECT_STREQ(d.elevMap, "t_elev.pcx");
  EXPECT_STREQ(d.colorMap, "t_col.tga");
  EXPECT_STREQ(d.charData, "t.cal");
  // Keys are read without regard to case; numbers and reals as written.
  set.def = {"ELEV_MAP t_elev.bmp", "Color_Map t_col", "detail_map t_char", "detail_color t_dcol",
             "detail_elev t_delev", "sky_map t_sky", "sky_palette t_grad", "fog_color 1 2 3",
             "horizon 0.5", "water_opacity 0.25", "fog_level 99", "turbidity 1 2 3", "filter 100 110 120",
             "unknown_key 5", "// fog_level 3"};
  ASSERT_EQ(Load(set), 1) << Errors();
  EXPECT_STREQ(terrain_Def.elevMap, "t_elev.pcx");
  EXPECT_EQ(terrain_Def.fogColor, 0x010203u);
  EXPECT_EQ(terrain_Def.horizon, 0x8000);
  EXPECT_EQ(terrain_Def.waterOpacity, 0x4000);
  EXPECT_EQ(terrain_Def.fogLevel, kFogLevelMax);  // clamped: the fog range shifts by it
  EXPECT_EQ(terrain_Def.filter[2], 120);
  terrain_SetFogLevel(-3);
  EXPECT_EQ(terrain_Def.fogLevel, 0);
  terrain_SetFogLevel(40);
  EXPECT_EQ(terrain_Def.fogLevel, 14);
}

TEST_F(TerrainTest, ClassesAreNumberedAndTheirTilesAndRecordsPacked) {
  TerrainSet set;
  for (int i = 0; i < kTerrainCells; ++i) set.chars[i] = (i / 1024) < 300 ? 7 : 3;
  // Line 1 a comment (it still uses up class 0), line 4 for class 3 with
  // three tokens, line 8 for class 7.
  set.files["t.cal"] = Text("// comment\r\nGS1 1\r\nGS2 2\r\nrk2 4 extra\r\nSD1 5\r\nMD1 6\r\nDT3 7\r\nQS1 8\r\n");
  ASSERT_EQ(Load(set), 1) << Errors();
  const TerrainState& s = terrain_State;
  EXPECT_EQ(s.classCount, 2);
  EXPECT_EQ(s.ordinal[3], 0);
  EXPECT_EQ(s.ordinal[7], 1);
  EXPECT_EQ(s.histogram[7], 300 * 1024);
  // Rows were turned over: the image's first rows (value 7) are the last terrain rows.
  EXPECT_EQ(s.charMap[0], 0);
  EXPECT_EQ(s.charMap[kTerrainCells - 1], 1);
  EXPECT_STREQ(s.characters[0].code, "");  // its line has three tokens
  EXPECT_STREQ(s.characters[1].code, "QS1");
  EXPECT_EQ(s.characters[1].kind, 11);
  EXPECT_EQ(s.characters[1].value, 8 * 256);
  EXPECT_STREQ(s.characters[2].code, "");
  // Tiles 3 and 7 packed into places 0 and 1: red 90 and 210 premultiplied by alpha 0x80.
  const auto premultiplied = [](int c) { return (((c * 257) >> 4) * ((0x80 * 257) >> 4)) >> 16; };
  EXPECT_EQ(int(s.detailColour[6][0] >> 16 & 0xFF), premultiplied(90));
  EXPECT_EQ(int(s.detailColour[6][4096] >> 16 & 0xFF), premultiplied(210));
  EXPECT_EQ(s.detailAlpha[6][4096], 0x80);
  // Tile rows were turned over too: the image's row 0 (blue 0) is the tile's last row.
  EXPECT_EQ(s.detailColour[6][63 * 64] & 0xFF, 0u);
  EXPECT_EQ(s.detailColour[6][0] & 0xFF, uint32_t(premultiplied(63)));
  // Level 0 of the alpha is inverted.
  EXPECT_EQ(s.detailAlpha[0][1], 255 - 0x80);
  for (const char* code : {"DT1", "gs3", "SW2", "CT1", "SD3", "RD1", "MD2", "IE3", "QS2"})
    EXPECT_NE(terrain_MaterialKind(code), 0) << code;
  for (const char* code : {"null", "GS4", "GS", "XX1", "GS12"}) EXPECT_EQ(terrain_MaterialKind(code), 0) << code;
}

uint32_t CrcMpeg(const std::vector<uint8_t>& bytes) { return crc32_Block(bytes.data(), int(bytes.size())); }

TEST_F(TerrainTest, MapCrcsCoverThePixelsBeforeTheRowsTurnOver) {
  TerrainSet set;
  std::mt19937 rng(9);
  for (uint8_t& v : set.elev) v = uint8_t(rng() % 150);
  for (uint8_t& v : set.chars) v = uint8_t(rng() % 3);
  ASSERT_EQ(Load(set), 1) << Errors();
  const TerrainCrcSet crc = terrain_State.crc;
  EXPECT_EQ(crc.height, CrcMpeg(set.elev));
  EXPECT_EQ(crc.character, CrcMpeg(set.chars));
  EXPECT_EQ(crc.sky, CrcMpeg(std::vector<uint8_t>(512 * 512, 100)));
  // A changed pixel anywhere changes the CRC.
  set.elev[777777] ^= 1;
  set.files.erase("t_elev.pcx");
  ASSERT_EQ(Load(set), 1) << Errors();
  EXPECT_NE(terrain_State.crc.height, crc.height);
  // A sky map that cannot be read is no error: no sky, CRC 0.
  set.files["t_sky.pcx"] = Text("not a picture");
  ASSERT_EQ(Load(set), 1) << Errors();
  EXPECT_EQ(terrain_State.crc.sky, 0u);
  EXPECT_EQ(terrain_Def.mapFlags & kTerrainHasSky, 0u);
}

// The height map's CRC as Pillow decodes the PCX and crcmod computes
// CRC-32/MPEG-2: a check by code nobody here wrote.
TEST_F(TerrainTest, HeightCrcMatchesPillowAndCrcmod) {
  // The system's interpreter, which has the system's packages.
  std::string python;
  for (const char* candidate : {"/usr/bin/python3", "python3"})
    if (python.empty() && plat::testing::RunCommand(std::string(candidate) + " -c 'import PIL, crcmod' 2>/dev/null"))
      python = candidate;
  if (python.empty()) GTEST_SKIP() << "python3-pil or python3-crcmod not installed";
  TerrainSet set;
  std::mt19937 rng(11);
  for (uint8_t& v : set.elev) v = uint8_t(rng() % 200);
  ASSERT_EQ(Load(set), 1) << Errors();
  ASSERT_TRUE(plat::WriteFileAtomic("demo_elev.pcx", set.files["t_elev.pcx"]));
  const auto out = plat::testing::RunCommand(
      python + " -c \"from PIL import Image; import crcmod.predefined as c; "
      "print(hex(c.mkCrcFun('crc-32-mpeg')(Image.open('demo_elev.pcx').tobytes())))\"");
  ASSERT_TRUE(out);
  char want[16];
  std::snprintf(want, sizeof want, "0x%x\n", terrain_State.crc.height);
  EXPECT_EQ(*out, want);
}

TEST_F(TerrainTest, JpegColourMapWinsWhenItIsTheRightSize) {
  TerrainSet set;
  std::vector<uint32_t> jpegColours(kTerrainCells, 0x00C02010);
  set.files["t_col.jpg"] = demo::JpegFile(1024, 1024, jpegColours, 95);
  ASSERT_EQ(Load(set), 1) << Errors();
  const uint32_t c = terrain_State.colour[0][12345];
  EXPECT_NEAR(int(c >> 16 & 0xFF), 0xC0, 3);
  EXPECT_NEAR(int(c & 0xFF), 0x10, 3);
  // Another size falls back to the TGA without a word.
  set.files["t_col.jpg"] = demo::JpegFile(512, 512, std::vector<uint32_t>(512 * 512, 0x00C02010), 95);
  ASSERT_EQ(Load(set), 1) << Errors();
  EXPECT_EQ(terrain_State.colour[0][12345] & 0xFFFFFF, 0x406080u);
  EXPECT_EQ(terrain_State.crc.colour, crc32_Block(set.colour.data(), kTerrainCells * 4));
  EXPECT_TRUE(plat::headless::Recorded().messageBoxes.empty());
  // A damaged one shows the decoder's box, then the TGA serves.
  std::vector<uint8_t> damaged = demo::JpegFile(1024, 1024, jpegColours, 95);
  for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 400; ++i) damaged[i] = 0xFF;
  set.files["t_col.jpg"] = damaged;
  ASSERT_EQ(Load(set), 1) << Errors();
  EXPECT_EQ(terrain_State.colour[0][12345] & 0xFFFFFF, 0x406080u);
}

TEST_F(TerrainTest, UnderwaterCellsDarkenByDepth) {
  std::vector<uint32_t> colours(4, 0xFF804020);
  const uint16_t heights[4] = {10240, 10239, 10240 - 9856, 10240 - 9855};
  terrain_DarkenUnderwater(colours.data(), heights, 40 << 15, 4);
  EXPECT_EQ(colours[0], 0xFF804020u);  // at the water level: untouched
  EXPECT_EQ(colours[1], uint32_t((0x80 * 255) >> 8) << 16 | ((0x40 * 255) >> 8) << 8 | ((0x20 * 255) >> 8));
  EXPECT_EQ(colours[2], uint32_t((0x80 * 25) >> 8) << 16 | ((0x40 * 25) >> 8) << 8 | ((0x20 * 25) >> 8));
  const uint32_t f = 255 - ((9855 * 6) >> 8);
  EXPECT_EQ(colours[3], ((0x80 * f) >> 8) << 16 | ((0x40 * f) >> 8) << 8 | ((0x20 * f) >> 8));
}

TEST_F(TerrainTest, RequestReplacesTheSkyAndTheColourCorrection) {
  TerrainSet set;
  set.files["m_grad.tga"] = set.files["t_grad.tga"];
  set.def.push_back("water_map t_w");
  set.files["t_w.pcx"] = Pcx(256, 256, std::vector<uint8_t>(65536, 1));
  set.files["m_sky.pcx"] = Pcx(512, 512, std::vector<uint8_t>(512 * 512, 33));
  MissionHeader header{};
  std::strcpy(header.terrainName, "t");
  std::strcpy(header.skyGradient, "m_grad");
  std::strcpy(header.skyMap, "m_sky.bmp");
  header.terrainValue1236 = 900;
  header.terrainValueOne = 0x18000;
  const uint8_t table[5] = {128, 128, 128, 128, 128};
  std::memcpy(header.colourTable, table, 5);
  file_CloseArchives();
  WriteArchive("main.pff", {});
  WriteArchive("terrains.pff", set.Build());
  ASSERT_EQ(file_OpenArchives("main.pff", "terrains.pff", nullptr), 0);
  ASSERT_EQ(terrain_LoadMission(header, int32_t(0x80000000u | (12 << 15)), 0), 1) << Errors();
  EXPECT_STREQ(terrain_Def.skyMap, "m_sky.pcx");
  EXPECT_STREQ(terrain_Def.skyPalette, "m_grad.tga");
  EXPECT_EQ(terrain_State.sky[0][100], 33);
  EXPECT_EQ(terrain_Def.skyHeight, 900);
  EXPECT_EQ(terrain_Def.horizon, 0x18000);
  EXPECT_EQ(terrain_Def.gamma, 128);
  EXPECT_EQ(terrain_Def.waterHeight, 12 << 15);
  // The neutral correction of the request was applied: channels rounded
  // down to even, the water colour the corrected palette entry 255.
  EXPECT_EQ(terrain_State.waterColour, 0xFEFEFEFEu);
  EXPECT_EQ(terrain_State.colour[0][77] & 0xFFFFFF, 0x406080u);
  EXPECT_EQ(terrain_State.detailColour[6][0] & 1, 0u);
  // Gradient entry 255 - i is image row 1 + i; row 0 is the cloud colour.
  EXPECT_EQ(terrain_State.skyGradient[255], (1u << 8) | 7);
  EXPECT_EQ(terrain_State.skyGradient[0], (256u << 8 | 7) & 0xFFFFFF);
  EXPECT_EQ(terrain_State.cloudColour & 0xFFFFFF, 7u);
  // One empty name leaves the definition's sky.
  header.skyMap[0] = 0;
  ASSERT_EQ(terrain_LoadMission(header, 0, 0), 1) << Errors();
  EXPECT_STREQ(terrain_Def.skyMap, "t_sky.pcx");
  EXPECT_EQ(terrain_Def.skyHeight, 1236);
}

TEST_F(TerrainTest, MalformedDefinitionsAndMapsGiveTheirErrorTexts) {
  struct Case {
    const char* what;
    std::function<void(TerrainSet&)> spoil;
    const char* error;
  };
  const auto replace = [](const char* key, const char* value) {
    return [=](TerrainSet& s) {
      for (std::string& line : s.def)
        if (line.rfind(key, 0) == 0) line = std::string(key) + " " + value;
    };
  };
  const std::vector<Case> cases = {
      {"long height name", replace("elev_map", "abcdefghijklmnop"), "!Unable to find height map ()"},
      {"height name with a separator", replace("elev_map", "../t_elev"), "!Unable to find height map ()"},
      {"height name with a backslash", replace("elev_map", "x\\t_elev"), "!Unable to find height map ()"},
      {"height map missing", replace("elev_map", "nothere"), "!Unable to find height map (nothere.pcx)"},
      {"height map truncated", [](TerrainSet& s) { s.files["t_elev.pcx"] = Pcx(1024, 1024, s.elev); s.files["t_elev.pcx"].resize(5000); },
       "!Unable to open height map (t_elev.pcx)"},
      {"height map too small", [](TerrainSet& s) { s.files["t_elev.pcx"] = Pcx(512, 1024, std::vector<uint8_t>(512 * 1024)); },
       "!Height map is incorrect size (t_elev.pcx)"},
      {"colour map name with a colon", replace("color_map", "c:t_col"), "!Unable to find color map"},
      {"colour map truncated", [](TerrainSet& s) { s.files["t_col.tga"] = Tga(1024, 1024, s.colour); s.files["t_col.tga"].resize(100000); },
       "!Unable to load color map"},
      {"colour map too small", [](TerrainSet& s) { s.files["t_col.tga"] = Tga(1024, 512, std::vector<uint32_t>(1024 * 512)); },
       "!Color map is incorrect size"},
      {"character map missing", replace("detail_map", "none"), "!Unable to find character map"},
      {"character map too small", [](TerrainSet& s) { s.files["t_char.pcx"] = Pcx(1024, 8, std::vector<uint8_t>(1024 * 8)); },
       "!Character map is incorrect size"},
      {"detail colour too wide", [](TerrainSet& s) { s.files["t_dcol.tga"] = Tga(65, 64, std::vector<uint32_t>(65 * 64)); },
       "Detail color map is incorrect size"},
      {"detail colour name too long", replace("detail_color", "detail_colours"), "!Unable to open detail color map"},
      {"detail elevation missing", replace("detail_elev", "none"), "Unable to open detail elevation map"},
      {"detail elevation too wide", [](TerrainSet& s) { s.files["t_delev.pcx"] = Pcx(32, 64, std::vector<uint8_t>(32 * 64)); },
       "Detail elevation map is incorrect size"},
      {"sky gradient missing", replace("sky_palette", "none"), "!Unable to find sky gradient"},
      {"sky gradient of 256 rows", [](TerrainSet& s) { s.files["t_grad.tga"] = Tga(1, 256, std::vector<uint32_t>(256)); },
       "Unable to open sky gradient"},
      {"sky map missing", replace("sky_map", "none"), "!Unable to find sky map"},
      {"sky map of 512 x 256", [](TerrainSet& s) { s.files["t_sky.pcx"] = Pcx(512, 256, std::vector<uint8_t>(512 * 256)); },
       "!Sky map is incorrect size"},
      {"water map of 256 x 128",
       [](TerrainSet& s) {
         s.def.push_back("water_height 10");
         s.def.push_back("water_map t_w");
         s.files["t_w.pcx"] = Pcx(256, 128, std::vector<uint8_t>(256 * 128));
       },
       "Water map is incorrect size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerrainSet set;
    c.spoil(set);
    g_errors.clear();
    EXPECT_EQ(Load(set), 0);
    ASSERT_EQ(g_errors.size(), 1u) << Errors();
    EXPECT_EQ(g_errors[0], c.error);
    EXPECT_EQ(terrain_State.height[0], nullptr);
    EXPECT_EQ(terrain_GetHeight(0, 0), 0);
  }
  // A long or unsafe character-table name leaves the table empty; a water map
  // that cannot be read turns the water off.
  TerrainSet set;
  set.def.push_back("char_data ../../etc/passwd");
  set.def.push_back("water_height 10");
  set.def.push_back("water_map ../water");
  g_errors.clear();
  ASSERT_EQ(Load(set), 1) << Errors();
  EXPECT_STREQ(terrain_State.characters[0].code, "");
  EXPECT_EQ(terrain_Def.waterHeight, 0);
  EXPECT_EQ(terrain_State.crc.water, 0u);
}

TEST_F(TerrainTest, MissingDefinitionKeepsTheDefaultsAndFailsOnTheEmptyNames) {
  TerrainSet set;
  ASSERT_EQ(Load(set), 1);
  g_errors.clear();
  EXPECT_EQ(terrain_Load("other", 0, 0, nullptr), 0);
  EXPECT_EQ(Errors(), "!Unable to find height map ();");
  TerrainDef d;
  EXPECT_EQ(terrain_ReadDef("../t", &d), 1);
  EXPECT_EQ(d.skyHeight, 1236);
  EXPECT_STREQ(d.elevMap, "");
}

TEST_F(TerrainTest, NoTerrainAnswersZero) {
  terrain_Free();
  const Vec3 a{0, 0, 0}, b{0x1000000, 0x1000000, 0};
  EXPECT_EQ(terrain_GetHeight(5, 5), 0);
  EXPECT_EQ(terrain_GetReliefHeight(5, 5), 0);
  EXPECT_EQ(terrain_TraceRay(a, Vec3{0x10000, 0, 0}, 0x100000), 0);
  EXPECT_EQ(terrain_TraceRayRelief(a, Vec3{0x10000, 0, 0}, 0x100000), 0);
  EXPECT_EQ(terrain_LineOfSight(a, b), 0);
  int32_t sx = 9, sy = 9;
  terrain_GetSlope(0, 0, &sx, &sy);
  EXPECT_EQ(sx, 0);
}

// Traces and line of sight over flat ground 20 units high with a wall of
// map value 180 along column 500.
class TerrainQueryTest : public TerrainTest {
 protected:
  void SetUp() override {
    TerrainTest::SetUp();
    TerrainSet set;
    for (int row = 0; row < 1024; ++row)
      for (int col = 498; col <= 502; ++col) set.elev[size_t(row) * 1024 + col] = 180;
    // Class 1 on the top rows of the picture, whose tile raises the relief by 2 x 5.
    for (int i = 0; i < 1024 * 4; ++i) set.chars[i] = 1;
    std::vector<uint8_t> delev(size_t(set.tiles) * 4096, 0);
    std::fill(delev.begin() + 4096, delev.begin() + 8192, 5);
    set.files["t_delev.pcx"] = Pcx(64, set.tiles * 64, delev);
    ASSERT_EQ(Load(set), 1) << Errors();
  }
};

TEST_F(TerrainQueryTest, ReliefRaisesStoredHeightsButNotTheGround) {
  EXPECT_EQ(terrain_State.height[0][1023 * 1024 + 100], 10236 + 10);
  EXPECT_EQ(terrain_GetHeight(100 << 16, 1023 << 16), 0x13FE00);
  EXPECT_EQ(terrain_GetReliefHeight(100 << 16, 1023 << 16), (10236 + 10) * 128);
}

TEST_F(TerrainQueryTest, TraceResolvesTheHitToASixteenthStep) {
  // One unit forward and one down per step from 30 units: the ground
  // (19.99) is passed in the 161st sixteenth.
  const Vec3 start{100 << 16, 100 << 16, 30 << 16}, step{0x10000, 0, -0x10000};
  EXPECT_EQ(terrain_TraceRay(start, step, 20 << 16), -(161 * 4096));
  EXPECT_EQ(terrain_TraceRayRelief(start, step, 20 << 16), -(161 * 4096));
  // A segment ending at the 160th sixteenth stays above the ground, though
  // the next sixteenth would touch.
  EXPECT_EQ(terrain_TraceRay(start, step, 176 << 12), -(161 * 4096));
  EXPECT_EQ(terrain_TraceRay(start, step, 160 << 12), 1);
  // Level flight above the ground until the wall at column 498.
  const Vec3 level{490 << 16, 100 << 16, 40 << 16};
  const int32_t hit = terrain_TraceRay(level, Vec3{0x10000, 0, 0}, 30 << 16);
  EXPECT_LT(hit, 0);
  EXPECT_NEAR(-hit / 65536.0, 7.0, 1.0);
  EXPECT_EQ(terrain_TraceRay(level, Vec3{-0x10000, 0, 0}, 30 << 16), 1);
}

TEST_F(TerrainQueryTest, LineOfSightIsBlockedByTheWall) {
  const Vec3 west{480 << 16, 100 << 16, 25 << 16}, east{520 << 16, 130 << 16, 25 << 16};
  EXPECT_EQ(terrain_LineOfSight(west, east), 0);
  EXPECT_EQ(terrain_LineOfSight(east, west), 0);
  const Vec3 highWest{480 << 16, 100 << 16, 100 << 16}, highEast{520 << 16, 130 << 16, 100 << 16};
  EXPECT_EQ(terrain_LineOfSight(highWest, highEast), 1);
  // Along the rows (the minor axis x) in open ground.
  EXPECT_EQ(terrain_LineOfSight(Vec3{100 << 16, 100 << 16, 25 << 16}, Vec3{110 << 16, 300 << 16, 25 << 16}), 1);
  // Neighbouring cells see each other, even under the ground.
  EXPECT_EQ(terrain_LineOfSight(Vec3{499 << 16, 5 << 16, 0}, Vec3{500 << 16, 6 << 16, 0}), 1);
  EXPECT_EQ(terrain_LineOfSight(Vec3{100 << 16, 5 << 16, 0}, Vec3{102 << 16, 5 << 16, 0}), 0);
}

TEST(TerrainLevels, HalvedHeightsAreMaximaAndColoursGammaWeighted) {
  std::mt19937 rng(3);
  for (int n : {2, 4, 6}) {
    const int side = 1 << n, half = side / 2, mask = side - 1;
    for (int round = 0; round < 20; ++round) {
      std::vector<uint16_t> h(size_t(side) * side);
      std::vector<uint32_t> c(h.size());
      for (size_t i = 0; i < h.size(); ++i) h[i] = uint16_t(rng() % (round < 10 ? 4 : 65536)), c[i] = rng() & 0xFFFFFF;
      std::vector<uint16_t> hd(size_t(half) * half);
      std::vector<uint32_t> cd(hd.size());
      terrain_HalveLevel(c.data(), cd.data(), h.data(), hd.data(), n);
      for (int j = 0; j < half; ++j)
        for (int i = 0; i < half; ++i) {
          uint16_t highest = 0;
          for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx) {
              const uint16_t v = h[size_t((2 * j + dy) & mask) * side + ((2 * i + dx) & mask)];
              ASSERT_GE(hd[size_t(j) * half + i], v);
              highest = std::max(highest, v);
            }
          ASSERT_EQ(hd[size_t(j) * half + i], highest);
        }
    }
  }
  // Nine equal heights: the first three places keep row order, so the
  // top-left sample weighs 4, the next two 3 and the rest 1.
  std::vector<uint16_t> h(16, 500);
  std::vector<uint32_t> c(16, 0);
  c[0] = 0xFF0000;
  uint16_t hd[4];
  uint32_t cd[4];
  terrain_HalveLevel(c.data(), cd, h.data(), hd, 2);
  const uint8_t* f = color_DarkRamp();
  const uint8_t* inv = color_BrightRamp();
  EXPECT_EQ(cd[0] >> 16 & 0xFF, inv[(4 * f[255]) >> 4]);
  c[0] = 0, c[1] = 0xFF0000;
  terrain_HalveLevel(c.data(), cd, h.data(), hd, 2);
  EXPECT_EQ(cd[0] >> 16 & 0xFF, inv[(3 * f[255]) >> 4]);
  const uint32_t r = cd[0] >> 16 & 0xFF;
  EXPECT_EQ(cd[0] >> 24, (0 + 0 + r + 2) >> 2);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(f[i], uint8_t(std::lround(255 * std::pow(i / 255.0, 1.25)))) << i;
    EXPECT_EQ(inv[i], uint8_t(std::lround(255 * std::pow(i / 255.0, 0.8)))) << i;
  }
}

TEST(TerrainLevels, ByteMapsHalveToRoundedMeansLessOne) {
  const uint8_t src[16] = {0, 0, 1, 1, 0, 1, 1, 2, 10, 20, 255, 255, 30, 40, 255, 255};
  uint8_t dst[4];
  terrain_HalveByteMap(src, dst, 4);
  EXPECT_EQ(dst[0], 0);       // (0 + 0 + 0 + 1 + 2) >> 2 = 0 stays 0
  EXPECT_EQ(dst[1], 0);       // (1 + 1 + 1 + 2 + 2) >> 2 = 1, less one
  EXPECT_EQ(dst[2], 24);      // (10 + 20 + 30 + 40 + 2) >> 2 = 25, less one
  EXPECT_EQ(dst[3], 254);
}

// The demo terrains load whole, with fog and water on the first.
// A session's port that counts how often the session looked for datagrams.
class TerrainLoadPollCounter final : public plat::net::DatagramPort {
 public:
  plat::IoResult SendTo(plat::SocketAddress, std::span<const uint8_t>) override { return plat::IoResult::Done; }
  plat::IoResult ReceiveFrom(std::span<uint8_t>, size_t&, plat::SocketAddress&) override {
    ++*polls_;
    return plat::IoResult::WouldBlock;
  }
  plat::SocketAddress LocalAddress() const override { return {plat::kLoopbackIp, 1}; }
  explicit TerrainLoadPollCounter(int* polls) : polls_(polls) {}

 private:
  int* polls_;
};

// Loading a terrain takes seconds on a slow machine, longer than a joining
// machine waits for its answers: the open sessions answer between its
// stages, or a host that loads its mission loses the players joining it.
TEST_F(TerrainTest, TheOpenSessionsAnswerBetweenTheLoadStages) {
  file_CloseArchives();
  WriteArchive("main.pff", {});
  WriteArchive("terrains.pff", demo::Ks2DemoTerrains());
  ASSERT_EQ(file_OpenArchives("main.pff", "terrains.pff", nullptr), 0);
  int polls = 0;
  plat::net::SessionCore session;
  session.UsePort(std::make_unique<TerrainLoadPollCounter>(&polls));
  ASSERT_EQ(terrain_Load("demo", 0, 0, nullptr), 1) << Errors();
  // Between the maps, the detail and level building and the halvings.
  EXPECT_GE(polls, 12);
  const int afterLoad = polls;
  terrain_ApplyColorCorrection();
  EXPECT_GT(polls, afterLoad);
}

TEST_F(TerrainTest, DemoTerrainsLoad) {
  file_CloseArchives();
  WriteArchive("main.pff", {});
  WriteArchive("terrains.pff", demo::Ks2DemoTerrains());
  ASSERT_EQ(file_OpenArchives("main.pff", "terrains.pff", nullptr), 0);
  ASSERT_EQ(terrain_Load("demo", 0, 0, nullptr), 1) << Errors();
  EXPECT_EQ(terrain_Def.fogLevel, 6);
  EXPECT_NE(terrain_Def.waterHeight, 0);
  EXPECT_EQ(terrain_Def.mapFlags, kTerrainHasSky | kTerrainHasWater);
  EXPECT_GE(terrain_State.classCount, 3);
  ASSERT_EQ(terrain_Load("dry", 0, 0, nullptr), 1) << Errors();
  EXPECT_GE(terrain_State.classCount, 4);
  EXPECT_EQ(terrain_Def.waterHeight, 0);
  EXPECT_TRUE(plat::headless::Recorded().messageBoxes.empty());
}

}  // namespace
}  // namespace ks2
