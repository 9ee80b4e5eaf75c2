// Vehicle textures in both pixel formats: the two header forms read from the
// archives (and refused when their sizes do not fit the entry), the tilt
// cache with its stand-in picture, the scan-line rasteriser against golden
// images and Shapely's areas, and the tilt variants.
#include "wargame/battle_view/vehicle_textures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "tools/lib/hf4_azp_writer.h"
#include "tools/lib/hf4_texture_writer.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/tests/view_fixture.h"
#include "wargame/shell/archives.h"
#include "wargame/shell/pixel_formats.h"
#include "wargame/shell/tests/shell_fixture.h"

namespace hf4 {
namespace vehicle_textures_checks {

// A small picture of distinct 5-bit-exact colours with a transparent texel
// in the second row.
demo::TextureImageSpec Picture(int w, int h, int pivotX, int pivotY) {
  // The point beside the pivot is set off by (1, 2), so a reader that swaps pivot and point, or x
  // and y, gives different numbers.
  demo::TextureImageSpec spec{w, h, pivotX, pivotY, pivotX + 1, pivotY + 2, {}};
  // Texel (2, 1) gets 0x7FFF, the transparent value; in a picture 5 wide that is index 1 * 5 + 2 =
  // 7. The other texels keep blue at 7, so none of them can equal 0x7FFF. A picture needs at least
  // 3 columns and 2 rows to have the transparent texel at all.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      spec.pixels.push_back(y == 1 && x == 2 ? 0x7FFF
                                             : static_cast<uint16_t>(((x * 3) & 31) << 10 | ((y * 4) & 31) << 5 | 7));
  return spec;
}

// Expected texels for the display format under test. The specs hold 555 values, and the conversion
// works in place, so it runs on a copy and the caller's picture stays usable.
std::vector<uint16_t> Displayed(const std::vector<uint16_t>& pixels, bool is555) {
  std::vector<uint16_t> out = pixels;
  if (!is555) ConvertPixels555To565(out.data(), out.size());
  return out;
}

// The bool parameter is true for a 555 display and false for 565. Each test starts with eight
// vehicle types whose names carry their index, and with no archive of its own until it calls Put.
class VehicleTextures : public testing::ShellTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetDisplay555(GetParam());
    InitFolderTable();
    ASSERT_EQ(FindOrAddFolder(nullptr, temp_.path(), &folder_), kFileOk);
    VehicleTypes.assign(8, VehicleType{});
    for (size_t i = 0; i < VehicleTypes.size(); ++i) {
      VehicleTypes[i].pictureName = "Hull" + std::to_string(i);
      VehicleTypes[i].turretName = "Turr" + std::to_string(i);
      VehicleTypes[i].wreckName = "Wreck" + std::to_string(i) + ".tex";
    }
    InitVehicleTextures();
  }
  // The archives go before the folder id, because each ZFile was opened on that folder. The
  // display format is global, so it is put back to 565 for whatever test runs next.
  void TearDown() override {
    FreeVehicleTextures();
    for (Archive a : {Archive::FT, Archive::Guns, Archive::Tanks, Archive::Wrecks}) SetArchiveForTest(a, nullptr);
    VehicleTypes.clear();
    FreeFolderId(folder_);
    SetDisplay555(false);
    ShellTest::TearDown();
  }
  // Writes the archive into the temporary folder first and only then opens it as the given
  // archive, so lookups made after this call find the entries.
  void Put(Archive which, const char* file, const std::vector<demo::AzpEntry>& entries) {
    testing::WriteFile(temp_ / file, demo::WriteAzpArchive(entries));
    SetArchiveForTest(which, std::make_unique<ZFile>(*folder_, file));
  }
  bool is555() const { return GetParam(); }
  FolderIdPtr folder_;
};

// Overwrites four bytes at an offset, lowest byte first. The bytes come in by value, so the valid
// original can be reused and calls can be nested to patch two fields. An offset past the end
// throws from at() instead of writing outside the vector.
std::vector<uint8_t> Patch32(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + static_cast<size_t>(i)) = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

// Takes one valid file of each form and damages a single property per case, so a refusal can be
// traced to that check. The cases also pin the header layout. Form A has width at 8, height at 12
// and the pivot at 16 and 20. Form B has tables of 17 pairs, 17 * 8 = 136 bytes each, starting at
// 8: pivots, points, then sizes; the offsets follow at 8 + 3 * 136 = 416.
TEST_P(VehicleTextures, FormsAreReadAndMalformedSizesRefused) {
  const demo::TextureImageSpec pic = Picture(5, 4, 2, 1);
  const std::vector<uint8_t> a = demo::EncodeTextureFormA(pic);
  const std::vector<uint8_t> b = demo::EncodeTextureFormB({pic});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool formA;
    bool ok;
  };
  // The picture holds 5 * 4 = 20 texels, which sets the bad values: height 5 would need 25, and
  // height 9 in form B would need 45. 0x10000 * 0x10000 is 2^32, which becomes 0 in 32 bits and
  // would pass a size check done in that width. 0x80000002 is a huge negative number when read as
  // signed.
  const Case cases[] = {
      {"form A", a, true, true},
      {"form A, wrong magic", Patch32(a, 0, 0x66747875), true, false},
      {"form A, wrong version", Patch32(a, 4, 0x10000), true, false},
      {"form A, one row more than the entry holds", Patch32(a, 12, 5), true, false},
      {"form A, width x height wraps", Patch32(Patch32(a, 8, 0x10000), 12, 0x10000), true, false},
      {"form A, negative height", Patch32(a, 12, 0xFFFFFFFF), true, false},
      {"form A, header cut", std::vector<uint8_t>(a.begin(), a.begin() + 20), true, false},
      {"form A, pivot far left of the picture", Patch32(a, 16, 0x80000002), true, false},
      {"form A, pivot far below the picture", Patch32(a, 20, 0x7FFFFFFF), true, false},
      {"form B", b, false, true},
      {"form B, pixel count past the entry", Patch32(b, 4, 1000), false, false},
      {"form B, variant 0 offset past the block", Patch32(b, 416, 40), false, false},
      {"form B, variant 0 taller than the block", Patch32(b, 8 + 2 * 136 + 4, 9), false, false},
      {"form B, header cut", std::vector<uint8_t>(b.begin(), b.begin() + 400), false, false},
      {"form B, variant 0 pivot far outside", Patch32(b, 8, 0x80000002), false, false},
      {"form B, variant 0 point far outside", Patch32(b, 8 + 136 + 4, 0x7FFFFFFF), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.formA) {
      const auto image = DecodeTextureFormA(c.bytes, is555());
      ASSERT_EQ(image.has_value(), c.ok);
      // A refused picture has no value to look into, so the field checks below run only for the
      // valid cases.
      if (!c.ok) continue;
      EXPECT_EQ(image->width, 5);
      EXPECT_EQ(image->pivotX, 2.0f);
      EXPECT_EQ(image->pixels, Displayed(pic.pixels, is555()));
    } else {
      const auto texture = DecodeTextureFormB(c.bytes, is555(), 1);
      ASSERT_EQ(texture.has_value(), c.ok);
      if (!c.ok) continue;
      EXPECT_EQ(texture->variants[0].height, 4);
      // The pivot's y of 1 plus the 2 that Picture adds.
      EXPECT_EQ(texture->variants[0].pointY, 3);
      EXPECT_EQ(texture->pixels, Displayed(pic.pixels, is555()));
    }
  }
  // The transparent texel becomes the display's transparent colour.
  EXPECT_EQ(DecodeTextureFormA(a, is555())->pixels[7], TransparentTexel(is555()));
}

TEST_P(VehicleTextures, SlotsLoadByKindFromTheirArchives) {
  // The hull, turret and wreck pictures have different widths, so the width found in a slot tells
  // which of them was loaded.
  const demo::TextureImageSpec hull = Picture(6, 5, 3, 2), turret = Picture(4, 3, 1, 1), wreck = Picture(7, 2, 3, 1);
  // The third entry is a valid hull whose pixel count is patched to 9999, so the file is found but
  // its decoding is refused.
  Put(Archive::Guns, "Guns.azp",
      {{"Hull1_norm.tex", demo::EncodeTextureFormB({hull})},
       {"Turr2_norm_turr.tex", demo::EncodeTextureFormB({turret})},
       {"Hull3_norm_hull.tex", Patch32(demo::EncodeTextureFormB({hull}), 4, 9999)}});
  Put(Archive::Wrecks, "Wrecks.azp", {{"Wreck5.tex", demo::EncodeTextureFormB({wreck})}});
  Put(Archive::FT, "FT.azp", {{"fl_4", demo::EncodeTextureFormA(turret)}});

  // A slot number out of range gives null, unlike a texture that cannot be loaded, which still
  // gives a slot, only an empty one.
  EXPECT_EQ(GetVehicleTexture(1000, 1), nullptr);
  struct Case {
    int slot, kind;
    int width;  // 0: left empty
  };
  // Slot 502 reads the turret name of type 2 and slot 705 the wreck name of type 5, while slot 4
  // with kind 0 reads "fl_4" from the FT archive. Slot 3 meets the damaged entry and slot 6 has no
  // entry at all; both must end up empty with width 0.
  for (const Case& c : {Case{1, 1, 6}, Case{502, 3, 4}, Case{705, 14, 7}, Case{4, 0, 4}, Case{3, 5, 0},
                        Case{6, 1, 0}}) {
    SCOPED_TRACE(::testing::Message() << "slot " << c.slot << " kind " << c.kind);
    VehicleTextureSlot* slot = GetVehicleTexture(c.slot, c.kind);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->loaded(), c.width > 0);
    EXPECT_EQ(slot->width, c.width);
  }
  // A texture that failed leaves its polygon undrawn.
  std::vector<uint16_t> pixels(16 * 16, 0x1234);
  TexturedPolygon* bad = NewTexturedPolygon(3, 5);
  RasteriseTexturedPolygon(*bad, 8, 8, 0, {pixels.data(), 16, 16, 16}, is555());
  EXPECT_EQ(pixels, std::vector<uint16_t>(16 * 16, 0x1234));
  FreeTexturedPolygon(bad);
}

TEST_P(VehicleTextures, TiltFilesHoldSeventeenVariantsAndMissingOnesTheStandIn) {
  std::vector<demo::TextureImageSpec> variants;
  // Widths run 4, 5, 6, 4 and so on, so neighbouring variants differ and a mix-up in the size
  // table shows.
  for (int j = 0; j < kTiltVariants; ++j) variants.push_back(Picture(4 + j % 3, 5, 2, 2));
  const demo::TextureImageSpec missing = Picture(3, 3, 1, 1);
  Put(Archive::Tanks, "Tanks.azp",
      {{"Hull1_norm_hull_but.tex", demo::EncodeTextureFormB(variants)},
       {"MissingTexPic.tex", demo::EncodeTextureFormB({missing})}});

  TiltTextureRecord* hull = GetTiltTexture(1, 1);
  ASSERT_TRUE(hull->loaded());
  for (int j = 0; j < kTiltVariants; ++j) EXPECT_EQ(hull->texture.variants[size_t(j)].width, 4 + j % 3) << j;
  EXPECT_EQ(GetTiltTexture(1, 1), hull);  // cached by (type, kind)
  TiltTextureRecord* turret = GetTiltTexture(1, 3);
  ASSERT_TRUE(turret->loaded());
  EXPECT_EQ(turret->texture.variants[0].width, 3);  // "MissingTexPic.tex"
  EXPECT_EQ(TiltTextureCount(), 2);
}

// Every golden picture here: a 40 x 40 target of one grey, the picture's
// pivot at the centre.
constexpr int kSide = 40;
// Draws on a fresh target and returns it. The grey is half intensity in either format: 0x4210 is
// 16, 16, 16 in 555 and 0x8410 is 16, 32, 16 in 565. The angle stays set on the polygon
// afterwards.
std::vector<uint16_t> Drawn(TexturedPolygon& polygon, float angle, int translucent, bool is555, float x = 20,
                            float y = 20) {
  std::vector<uint16_t> pixels(kSide * kSide, is555 ? 0x4210 : 0x8410);
  polygon.angle = angle;
  RasteriseTexturedPolygon(polygon, x, y, translucent, {pixels.data(), kSide, kSide, kSide}, is555);
  return pixels;
}

TEST_P(VehicleTextures, RotatedPolygonsMatchTheirGoldenImages) {
  // Odd sides with the pivot on the middle texel, (9 - 1) / 2 = 4 and (13 - 1) / 2 = 6, keep the
  // picture centred through the quarter turns.
  const demo::TextureImageSpec pic = Picture(9, 13, 4, 6);
  Put(Archive::Guns, "Guns.azp", {{"Hull1_norm.tex", demo::EncodeTextureFormB({pic})}});
  TexturedPolygon* polygon = NewTexturedPolygon(1, 1);
  ASSERT_TRUE(polygon->texture->loaded());

  // Angle 0 is the picture itself, transparent texels left alone.
  const std::vector<uint16_t> flat = Drawn(*polygon, 0, 0, is555());
  const std::vector<uint16_t> texels = Displayed(pic.pixels, is555());
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 9; ++x) {
      const uint16_t want = texels[size_t(y * 9 + x)] == TransparentTexel(is555()) ? (is555() ? 0x4210 : 0x8410)
                                                                                 : texels[size_t(y * 9 + x)];
      // With the pivot at (20, 20), the picture's top left texel lands at column 20 - 4 = 16 and
      // row 20 - 6 = 14.
      ASSERT_EQ(flat[size_t((14 + y) * kSide + 16 + x)], want) << x << "," << y;
    }
  const float step = 3.14159265f / 2;
  struct Case {
    const char* name;
    float angle;
    int translucent;
  };
  for (const Case& c : {Case{"texture_0", 0, 0}, Case{"texture_90", step, 0}, Case{"texture_180", 2 * step, 0},
                        Case{"texture_270", 3 * step, 0}, Case{"texture_30_translucent", 0.5236f, 1}}) {
    SCOPED_TRACE(c.name);
    // Both formats compare against the same golden name, so the format is passed along with the
    // pixels.
    testing::ExpectGolden(Drawn(*polygon, c.angle, c.translucent, is555()), kSide, kSide, is555(), c.name);
  }
  FreeTexturedPolygon(polygon);
}

TEST_P(VehicleTextures, PolygonsCutByTheTargetsEdgesStayInsideAndKeepTheirVisiblePart) {
  const demo::TextureImageSpec pic = Picture(9, 13, 4, 6);
  Put(Archive::Guns, "Guns.azp", {{"Hull1_norm.tex", demo::EncodeTextureFormB({pic})}});
  TexturedPolygon* polygon = NewTexturedPolygon(1, 1);
  const std::vector<uint16_t> texels = Displayed(pic.pixels, is555());
  // The low five bits of the guard are 1 while the picture's opaque texels have 7 there, so an
  // opaque write cannot be mistaken for an untouched pixel.
  constexpr uint16_t kGuard = 0x0421;
  // The target is the middle 40 x 40 of a 60 x 60 buffer; the band around it
  // must stay untouched.
  for (float angle : {0.0f, 0.7f, 2.0f}) {
    // The first four places put the pivot at an edge of the target. The last two are out of reach
    // at every angle: the farthest corner is sqrt(4 * 4 + 6 * 6), about 7.2, from the pivot.
    for (auto [x, y] : {std::pair{0.0f, 20.0f}, {39.0f, 20.0f}, {20.0f, 0.0f}, {20.0f, 39.0f}, {-30.0f, 20.0f},
                        {20.0f, 80.0f}}) {
      SCOPED_TRACE(::testing::Message() << "angle " << angle << " at " << x << "," << y);
      std::vector<uint16_t> buffer(60 * 60, kGuard);
      polygon->angle = angle;
      // The target starts at row 10, column 10 of the buffer and keeps the buffer's row length of
      // 60, so a write past any edge lands in the guard band and not outside the vector.
      RasteriseTexturedPolygon(*polygon, x, y, angle == 2.0f ? 1 : 0, {buffer.data() + 10 * 60 + 10, 60, kSide, kSide},
                               is555());
      int inside = 0;
      for (int row = 0; row < 60; ++row)
        for (int col = 0; col < 60; ++col) {
          const bool in = row >= 10 && row < 50 && col >= 10 && col < 50;
          if (!in) {
            ASSERT_EQ(buffer[size_t(row * 60 + col)], kGuard) << col << "," << row;
          }
          inside += in && buffer[size_t(row * 60 + col)] != kGuard;
        }
      // Nothing may be drawn at the two far places, and something must be drawn at the others, so
      // a rasteriser that drops every cut polygon fails too.
      EXPECT_EQ(inside == 0, x < -20 || y > 60);
    }
  }
  // Cut by the left edge, the columns that remain are the picture's last
  // ones; cut by the bottom edge, the first rows show down to the last row.
  polygon->angle = 0;
  std::vector<uint16_t> left(kSide * kSide, kGuard);
  // At x = 1 the picture starts at column 1 - 4 = -3: three columns are lost, and target column 0
  // shows picture column 3.
  RasteriseTexturedPolygon(*polygon, 1, 20, 0, {left.data(), kSide, kSide, kSide}, is555());
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 6; ++x) {
      const uint16_t t = texels[size_t(y * 9 + x + 3)];
      if (t != TransparentTexel(is555())) {
        ASSERT_EQ(left[size_t((14 + y) * kSide + x)], t) << x << "," << y;
      }
    }
  std::vector<uint16_t> bottom(kSide * kSide, kGuard);
  // At y = 36 the picture starts at row 36 - 6 = 30, so ten of its thirteen rows fit, down to row
  // 39.
  RasteriseTexturedPolygon(*polygon, 20, 36, 0, {bottom.data(), kSide, kSide, kSide}, is555());
  for (int y = 30; y < kSide; ++y)
    for (int x = 0; x < 9; ++x) {
      const uint16_t t = texels[size_t((y - 30) * 9 + x)];
      if (t != TransparentTexel(is555())) {
        ASSERT_EQ(bottom[size_t(y * kSide + 16 + x)], t) << x << "," << y;
      }
    }
  FreeTexturedPolygon(polygon);
}

// Areas of random rotated rectangles by Shapely (fixtures/shapely_polygons.txt,
// made by fixtures/make_shapely_polygons.py): the pixels an opaque polygon
// writes differ from the area by less than the perimeter.
TEST_P(VehicleTextures, CoverageFollowsShapelysArea) {
  std::ifstream in(HFKS_SOURCE_DIR "/wargame/battle_view/tests/fixtures/shapely_polygons.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The colon separators become spaces, so that the stream extraction below can read the numbers
    // straight through.
    std::replace(line.begin(), line.end(), ':', ' ');
    std::istringstream fields(line);
    int w, h, pivotX, pivotY;
    float angle, x, y, area, perimeter;
    fields >> w >> h >> pivotX >> pivotY >> angle >> x >> y >> area >> perimeter;
    ASSERT_FALSE(fields.fail()) << line;
    // Slot and polygon are built by hand, without an archive. The polygon only points at the slot,
    // so the slot has to live until the drawing is done.
    VehicleTextureSlot slot;
    slot.width = w, slot.height = h;
    slot.pivotX = float(pivotX), slot.pivotY = float(pivotY);
    slot.pixels.assign(size_t(w * h), 0x0001);
    TexturedPolygon polygon;
    polygon.texture = &slot;
    // The corners are the first and last texel indices, not the full size: a picture 9 wide spans
    // 8 units. They are stored relative to the pivot, about which the polygon turns.
    const std::array<std::array<int, 2>, 4> corners = {{{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}}};
    for (size_t i = 0; i < 4; ++i) {
      polygon.vertices[i].modelX = float(corners[i][0] - pivotX);
      polygon.vertices[i].modelY = float(corners[i][1] - pivotY);
    }
    polygon.angle = angle;
    std::vector<uint16_t> pixels(256 * 256, 0);
    RasteriseTexturedPolygon(polygon, x, y, 0, {pixels.data(), 256, 256, 256}, is555());
    // The target starts at 0 and the texels are all 1, so counting ones counts the pixels written.
    const long written = std::count(pixels.begin(), pixels.end(), 0x0001);
    EXPECT_LT(std::abs(float(written) - area), perimeter) << line;
    ++cases;
  }
  // Keeps a fixture file with few or no usable lines from passing unnoticed.
  EXPECT_GE(cases, 20);
}

INSTANTIATE_TEST_SUITE_P(Formats, VehicleTextures, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "rgb555" : "rgb565"; });

// The nine heights are a 3 x 3 block, row by row. Among the variants listed, odd ones are gentle
// slopes and even ones steep, going round by the downhill side: 1 and 2 right, 3 and 4 right and
// down, 5 and 6 down, 8 left and down, 9 and 10 left, 12 left and up, 13 up, 16 right and up.
// Variant 0 is level.
TEST(VehicleTilt, TargetVariantFromTheGroundHeights) {
  struct Case {
    std::array<int, 9> h;
    int variant;
  };
  const Case cases[] = {
      {{5, 9, 5, 0, 3, 0, 5, 1, 5}, 0},   // level corners: level whatever the edges
      {{2, 2, 1, 2, 1, 2, 2, 2, 1}, 1},   // falling to the right
      {{6, 4, 2, 6, 4, 2, 6, 4, 2}, 2},   // steeply
      {{1, 2, 2, 2, 1, 2, 1, 2, 2}, 9},   // rising to the right
      {{2, 4, 6, 2, 4, 6, 2, 4, 6}, 10},  // steeply
      {{2, 2, 2, 2, 2, 1, 1, 1, 1}, 5},   // falling downward
      {{3, 3, 3, 2, 2, 2, 1, 1, 1}, 6},   // steeply
      {{1, 1, 1, 1, 2, 2, 2, 2, 2}, 13},  // rising downward
      {{3, 3, 3, 3, 3, 3, 5, 5, 5}, 0},   // a step, not a slope
      {{2, 2, 1, 2, 1, 1, 1, 1, 1}, 3},   // falling right and down
      {{4, 3, 2, 3, 2, 1, 2, 1, 0}, 4},   // steeply (mean of 3 and 2)
      {{0, 1, 2, 1, 2, 3, 2, 3, 4}, 12},  // rising right and down, a low corner raised
      {{2, 3, 4, 1, 2, 3, 0, 1, 2}, 8},
      {{2, 1, 0, 3, 2, 1, 4, 3, 2}, 16},
      {{1, 2, 9, 1, 2, 9, 1, 2, 9}, 0},   // a cliff column takes the middle's heights
  };
  for (const Case& c : cases) EXPECT_EQ(TiltVariantFromHeights(c.h), c.variant) << c.h[0] << c.h[1] << c.h[2];
}

// From 15 towards level ground the first call moves to 11 at once, calls 2 to 8 hold it, and call
// 9 reaches 0. The remaining calls show that the variant then stays there. The angle is not held
// back in this way.
TEST(VehicleTilt, VariantChangesStepwiseAtMostOnceInEightCalls) {
  TiltPolygon tilt;
  tilt.variant = 15;
  const std::array<int, 9> level{};
  std::vector<int> seen;
  for (int call = 1; call <= 20; ++call) {
    SetTiltVariant(tilt, 0.5f, level);
    seen.push_back(tilt.variant);
  }
  EXPECT_EQ(seen[0], 11);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(seen[size_t(i)], 11) << i;
  EXPECT_EQ(seen[8], 0);
  EXPECT_EQ(seen.back(), 0);
  EXPECT_EQ(tilt.angle, 0.5f);
  // Every variant comes back to level, and level reaches every variant.
  for (int v = 0; v < kTiltVariants; ++v) {
    int down = v, up = 0;
    // Always four steps, even when fewer are enough, so this also checks that a variant that has
    // reached its target stays on it.
    for (int step = 0; step < 4; ++step) down = NextTiltVariant(down, 0), up = NextTiltVariant(up, v);
    EXPECT_EQ(down, 0) << v;
    EXPECT_EQ(up, v) << v;
  }
}

TEST(VehicleTilt, TurretOffsetTurnsWithTheHull) {
  TiltTextureRecord record;
  // The turret point (10, 4) less the pivot (10, 12) gives the offset (0, -8), straight up on the
  // screen.
  record.texture.variants[4] = {10, 12, 10, 4, 20, 24, 0};
  TiltPolygon tilt;
  tilt.record = &record;
  tilt.variant = 4;
  float x = 0, y = 0;
  TiltPolygonPivotOffset(tilt, &x, &y);
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FLOAT_EQ(y, -8);
  // A quarter turn carries (0, -8) to (8, 0), so a positive angle turns clockwise on a screen
  // whose y grows downward. The float angle is not exactly a quarter turn, hence the tolerance.
  tilt.angle = 3.14159265f / 2;
  TiltPolygonPivotOffset(tilt, &x, &y);
  EXPECT_NEAR(x, 8, 1e-4);
  EXPECT_NEAR(y, 0, 1e-4);
}

}  // namespace vehicle_textures_checks
}  // namespace hf4
