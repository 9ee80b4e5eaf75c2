// hf4img on the demo map pictures and sprite files: what it extracts equals
// the builder's source pictures by ImageMagick's count of differing pixels,
// it lists the sprite tables, and it refuses damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/video/pixels.h"
#include "shooter/system/tests/image_tools.h"
#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_azp_writer.h"
#include "tools/lib/hf4_effects_writer.h"
#include "tools/lib/hf4_gadget_writer.h"
#include "tools/lib/hf4_map_writer.h"
#include "tools/lib/hf4_overlay_writer.h"
#include "tools/lib/hf4_sprite_writer.h"
#include "tools/lib/hf4_terrain_store_writer.h"
#include "tools/lib/hf4_texture_writer.h"

namespace {

using ks2::testing::Quote;
using ks2::testing::WriteBytes;

const std::string kTool = std::string(HFKS_BINARY_DIR) + "/tools/hf4img";

// Runs the tool silently and returns its exit status, or -1 if the process did not end by exiting.
// Tests of refused input ask for exactly 1, so a crash does not pass for a refusal.
int Hf4img(const std::string& args) {
  const int status = std::system((kTool + " " + args + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns what the command printed on both streams. A command that fails gives "<failed>", which
// matches no expected text and so shows up in the test's message.
std::string Output(const std::string& command) {
  return plat::testing::RunCommand(command + " 2>&1").value_or("<failed>");
}

// The usual widening of a 5-bit channel: its bits repeated.
uint8_t Eight(int five) { return static_cast<uint8_t>(five << 3 | five >> 2); }

// ImageMagick's count of pixels that differ.
std::string DifferingPixels(const std::string& a, const std::string& b) {
  // ImageMagick's compare writes the count to its error stream and exits with 1 when pictures
  // differ. Hence the joined streams and the "|| true", without which a difference would come back
  // as "<failed>" instead of a number. The null: target throws the difference picture away.
  return Output("compare -metric AE " + Quote(a) + " " + Quote(b) + " null: 2>&1 || true");
}

// Writes the builder's pixels twice, once as a map picture for the tool and once as a plain PPM,
// and wants the extracted file to match the PPM.
TEST(Hf4img, MapPicturesComeOutAsTheirSourcePictures) {
  plat::testing::TempFolder temp;
  const demo::MapSpec map = demo::DemoSmallMap();
  const demo::MapPictureScales scales = demo::DemoMapPictureScales(map);
  const std::vector<uint16_t> pixels = demo::DemoMapPicture(map, scales.overview);
  const int w = map.columns * scales.overview, h = map.rows * scales.overview;
  WriteBytes(temp / "Hamlet.ovm", demo::BuildMapPicture(w, h, pixels));
  // A P6 file is this header followed by three bytes per pixel. Red lies in bits 10 to 14, green
  // in 5 to 9 and blue in 0 to 4, so 0x7C00 becomes 255, 0, 0.
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (uint16_t p : pixels)
    ppm += {static_cast<char>(Eight(p >> 10 & 31)), static_cast<char>(Eight(p >> 5 & 31)),
            static_cast<char>(Eight(p & 31))};
  WriteBytes(temp / "source.ppm", std::vector<uint8_t>(ppm.begin(), ppm.end()));
  // Asserted rather than expected, since the comparison below has nothing to read if no picture
  // was written.
  ASSERT_EQ(Hf4img("extract " + Quote(temp / "Hamlet.ovm") + " " + Quote(temp / "out.ppm")), 0);
  EXPECT_EQ(DifferingPixels(temp / "out.ppm", temp / "source.ppm"), "0");
  // Pixels past the end of the file: refused.
  std::vector<uint8_t> cut = demo::BuildMapPicture(w, h, pixels);
  // Two bytes are one 16-bit pixel, the smallest loss that still leaves whole pixels.
  cut.resize(cut.size() - 2);
  WriteBytes(temp / "Cut.ovm", cut);
  EXPECT_EQ(Hf4img("extract " + Quote(temp / "Cut.ovm") + " " + Quote(temp / "cut.ppm")), 1);
}

// Checks the printed tables first, then three frames pixel by pixel, then a frame number out of
// range and a file cut short.
TEST(Hf4img, SpriteFramesListAndComeOutAsTheirSourcePictures) {
  plat::testing::TempFolder temp;
  const demo::SpriteFileSpec spec = demo::DemoSoldierTestSprites();
  WriteBytes(temp / "Soldier", demo::BuildSpriteFile(spec));
  const std::string list = Output(kTool + " list " + Quote(temp / "Soldier"));
  EXPECT_NE(list.find("16 frames, 5 sequences, 2 direction sets"), std::string::npos) << list;
  EXPECT_NE(list.find("sequence 2: kind 0, end rule 3, steps 0 1 2 3"), std::string::npos) << list;
  // The newline right after "steps" is what shows the sequence to be empty; with steps, a space
  // and a number would follow.
  EXPECT_NE(list.find("sequence 3: kind 0, end rule 1, steps\n"), std::string::npos) << list;
  EXPECT_NE(list.find("direction set 1: frames 8 9 10 11 12 13 14 15"), std::string::npos) << list;
  // Frames from both halves of the file; frame 12 is one of those in direction set 1.
  for (int frame : {0, 5, 12}) {
    SCOPED_TRACE(frame);
    const demo::SpriteFrameSpec& f = spec.frames[static_cast<size_t>(frame)];
    // PAM is used in place of PPM because the frames need a fourth channel for transparency.
    std::string pam = "P7\nWIDTH " + std::to_string(f.width) + "\nHEIGHT " + std::to_string(f.height) +
                      "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (uint32_t p : f.pixels) {
      // The kind of a pixel lies in bits 16 to 19, above its 15-bit colour, so it has to be masked
      // out before comparing.
      const uint32_t mark = p & 0xF0000;
      // Written with a count because a literal of zero bytes would be taken as an empty string.
      if (mark == demo::kSpriteClear) pam += std::string(4, '\0');
      else if (mark == demo::kSpriteShadow || mark == demo::kSpriteFillOrShadow) pam += {0, 0, 0, char(128)};
      else if (mark == demo::kSpriteFill) pam += {char(255), 0, char(255), char(255)};
      else pam += {static_cast<char>(Eight(p >> 10 & 31)), static_cast<char>(Eight(p >> 5 & 31)),
                   static_cast<char>(Eight(p & 31)), char(255)};
    }
    WriteBytes(temp / "source.pam", std::vector<uint8_t>(pam.begin(), pam.end()));
    ASSERT_EQ(Hf4img("extract " + Quote(temp / "Soldier") + " " + std::to_string(frame) + " " + Quote(temp / "out.pam")),
              0);
    EXPECT_EQ(DifferingPixels(temp / "out.pam", temp / "source.pam"), "0");
  }
  // The 16 frames are numbered 0 to 15, so 16 is the first number that must be refused.
  EXPECT_EQ(Hf4img("extract " + Quote(temp / "Soldier") + " 16 " + Quote(temp / "none.pam")), 1);
  std::vector<uint8_t> cut = demo::BuildSpriteFile(spec);
  cut.resize(cut.size() / 2);
  WriteBytes(temp / "Cut", cut);
  EXPECT_EQ(Hf4img("list " + Quote(temp / "Cut")), 1);
}

// The demo vehicle textures in both header forms: every variant comes out as
// the builder's source picture; a variant or entry that is not there, or a
// texture cut short, is refused.
TEST(Hf4img, VehicleTexturesComeOutAsTheirSourcePictures) {
  plat::testing::TempFolder temp;
  const hf4::VehicleType tank = demo::DemoVehicleTypes()[0];
  std::vector<demo::TextureImageSpec> tilts;
  // Variant numbers follow the order of this list, 0 to 16; the loop below indexes it with the
  // number it passes to the tool.
  for (int t = 0; t < 17; ++t) tilts.push_back(demo::DemoHullPicture(tank, t));
  const demo::TextureImageSpec turret = demo::DemoTurretPicture(tank, 0);
  std::vector<uint8_t> cut = demo::EncodeTextureFormB(tilts);
  // Takes the last two bytes off a texture that is otherwise the same as the first entry. The
  // archive around it stays intact, so the refusal has to come from reading the texture.
  cut.resize(cut.size() - 2);
  WriteBytes(temp / "Tanks.azp", demo::WriteAzpArchive({{"Tank_norm_hull_but.tex", demo::EncodeTextureFormB(tilts)},
                                                        {"fl_3", demo::EncodeTextureFormA(turret)},
                                                        {"Cut.tex", cut}}));
  // Writes the expected picture to one shared file, so it must be called before each comparison
  // with a different picture.
  auto source = [&](const demo::TextureImageSpec& picture) {
    std::string ppm = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    for (uint16_t p : picture.pixels)
      ppm += {static_cast<char>(Eight(p >> 10 & 31)), static_cast<char>(Eight(p >> 5 & 31)),
              static_cast<char>(Eight(p & 31))};
    WriteBytes(temp / "source.ppm", std::vector<uint8_t>(ppm.begin(), ppm.end()));
  };
  // The first, a middle and the last variant, so that a wrong step between variants shows.
  for (int variant : {0, 7, 16}) {
    SCOPED_TRACE(variant);
    source(tilts[size_t(variant)]);
    // The name is given in lower case although the archive holds "Tank_norm_hull_but.tex": entries
    // must be found whatever the case.
    ASSERT_EQ(Hf4img("extract " + Quote(temp / "Tanks.azp") + " tank_norm_hull_but.tex " + std::to_string(variant) +
                     " " + Quote(temp / "out.ppm")),
              0);
    EXPECT_EQ(DifferingPixels(temp / "out.ppm", temp / "source.ppm"), "0");
  }
  source(turret);
  // No variant is named for this entry, which holds a single picture; the argument after the name
  // is then the output file.
  ASSERT_EQ(Hf4img("extract " + Quote(temp / "Tanks.azp") + " fl_3 " + Quote(temp / "out.ppm")), 0);
  EXPECT_EQ(DifferingPixels(temp / "out.ppm", temp / "source.ppm"), "0");
  // One past the last variant, 16. Next come the entry cut short and a name that is not in the
  // archive; all three must end in status 1.
  EXPECT_EQ(Hf4img("extract " + Quote(temp / "Tanks.azp") + " Tank_norm_hull_but.tex 17 " + Quote(temp / "x.ppm")), 1);
  EXPECT_EQ(Hf4img("extract " + Quote(temp / "Tanks.azp") + " Cut.tex " + Quote(temp / "x.ppm")), 1);
  EXPECT_EQ(Hf4img("extract " + Quote(temp / "Tanks.azp") + " None.tex " + Quote(temp / "x.ppm")), 1);
}

// A gadget image file is listed; a file that is neither a gadget image file
// nor a sprite file is refused, not listed as one with no or absurd sets.
TEST(Hf4img, GadgetFilesListAndOtherFilesAreRefused) {
  plat::testing::TempFolder temp;
  const std::vector<demo::GadgetSet> sets{{1, demo::GadgetVariants(4, 3, 1, 2, false)}};
  const std::vector<uint8_t> good = demo::GadgetFileBytes(sets);
  WriteBytes(temp / "good.gdg", good);
  const std::string list = Output(kTool + " list " + Quote(temp / "good.gdg"));
  // The count is 2 although only set 1 was given: sets are numbered from 0, and the empty set 0 is
  // counted but gets no line of its own.
  EXPECT_EQ(list, "2 sets\nset 1: 2 images\n  image 0: 4 x 3\n  image 1: 4 x 3\n");
  // A fixed seed gives the same bytes on every platform, as the standard defines this generator's
  // output.
  std::mt19937 draw(7);
  std::vector<uint8_t> noise(4096);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(draw());
  // Overwrites bytes 8 to 11, the place of the set count, low byte first: 0x1DCFA974. A reader
  // that trusted the number would run far past the 4096 bytes.
  noise[8] = 0x74, noise[9] = 0xA9, noise[10] = 0xCF, noise[11] = 0x1D;  // a set count of 500148596
  // The cases fail at successive points: no bytes at all, an absurd count, a 12-byte header with
  // nothing behind it, a cut at byte 76 inside the set table, and a header of zeros that claims no
  // sets.
  const std::pair<const char*, std::vector<uint8_t>> others[] = {
      {"empty", {}},
      {"noise", noise},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
      {"set table cut", std::vector<uint8_t>(good.begin(), good.begin() + 12 + 44 + 20)},
      {"no sets", std::vector<uint8_t>(12, 0)},
  };
  for (const auto& [what, bytes] : others) {
    WriteBytes(temp / "other", bytes);
    // The tool tells the kind of a file from its contents, so status 1 here means that neither
    // reader accepted the bytes.
    EXPECT_EQ(Hf4img("list " + Quote(temp / "other")), 1) << what;
  }
}


namespace hf4_pictures_store_checks {

// The terrain store lists its records, and an image comes out as its source
// words: colour widened, blend code as the fourth channel, by ImageMagick's
// count; a cut store lists its cut images as absent.
TEST(Hf4img, TerrainStoreImagesListAndComeOutAsTheirWords) {
  plat::testing::TempFolder temp;
  const std::vector<demo::StoreImage> images = demo::Hf4DemoTerrainImages();
  const std::vector<uint8_t> bytes = demo::TerrainStoreBytes(images);
  WriteBytes(temp / "TerrainA.stm", bytes);
  const std::string list = Output(kTool + " list " + Quote(temp / "TerrainA.stm"));
  // The images are numbered 0 to 73, so the line for 73 below is the last one.
  EXPECT_NE(list.find("74 images"), std::string::npos) << list;
  EXPECT_NE(list.find("16: hotspot 0,0 size 31x7"), std::string::npos) << list;
  EXPECT_NE(list.find("73: hotspot 0,0 size 16x16"), std::string::npos) << list;
  // Image 73 is also the one that the shortened store loses further down.
  for (int n : {3, 18, 73}) {
    SCOPED_TRACE(n);
    const demo::StoreImage& image = images[static_cast<size_t>(n)];
    std::string pam = "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " + std::to_string(image.height) +
                      "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (uint32_t w : image.words) {
      // Green has six bits, from bit 7 up, while red (bits 0 to 4) and blue (bits 16 to 20) have
      // five. It is widened by its own rule: 63 gives 252 | 3 = 255. The top byte is the blend
      // code, so 0x201F1F9F comes out as 255, 255, 255, 32.
      const int g = static_cast<int>(w >> 7 & 63);
      pam += {static_cast<char>(Eight(static_cast<int>(w & 31))), static_cast<char>(g << 2 | g >> 4),
              static_cast<char>(Eight(static_cast<int>(w >> 16 & 31))), static_cast<char>(w >> 24)};
    }
    WriteBytes(temp / "source.pam", std::vector<uint8_t>(pam.begin(), pam.end()));
    ASSERT_EQ(Hf4img("extract " + Quote(temp / "TerrainA.stm") + " " + std::to_string(n) + " " +
                     Quote(temp / "out.pam")),
              0);
    EXPECT_EQ(DifferingPixels(temp / "out.pam", temp / "source.pam"), "0");
  }
  std::vector<uint8_t> cut = bytes;
  // The end of the file belongs to the last image, so taking 100 bytes off damages number 73.
  cut.resize(bytes.size() - 100);
  WriteBytes(temp / "Cut.stm", cut);
  // Unlike a cut sprite file, a cut store is still listed; only asking for the lost image by
  // number is refused.
  const std::string cutList = Output(kTool + " list " + Quote(temp / "Cut.stm"));
  EXPECT_NE(cutList.find("73: absent"), std::string::npos) << cutList;
  EXPECT_EQ(Hf4img("extract " + Quote(temp / "Cut.stm") + " 73 " + Quote(temp / "none.pam")), 1);
}

}  // namespace hf4_pictures_store_checks

namespace hf4_pictures_effect_checks {

// The demo effect archive lists its groups, definitions and entries, and a
// frame comes out as its source words (colour widened, blend code as the
// fourth channel) by ImageMagick's count.
TEST(Hf4img, EffectFramesListAndComeOutAsTheirWords) {
  plat::testing::TempFolder temp;
  WriteBytes(temp / "Effects.azp", demo::WriteAzpArchive(demo::DemoEffectArchive()));
  const std::string list = Output(kTool + " list " + Quote(temp / "Effects.azp"));
  EXPECT_NE(list.find("42 groups"), std::string::npos) << list;
  // Group 1 has entries in its lists and group 41 has none, so both the filled and the empty form
  // of the line are checked.
  EXPECT_NE(list.find("group 1: list 1, definitions 1, children 10 8"), std::string::npos) << list;
  EXPECT_NE(list.find("group 41: list 0, definitions, children"), std::string::npos) << list;
  EXPECT_NE(list.find("definition 3: SmokeScreen, 6 frames of 64x64, rate 5, looping"), std::string::npos) << list;
  EXPECT_NE(list.find("FXData.fx: 142604 bytes"), std::string::npos) << list;
  const std::vector<demo::EffectAnimationSpec> animations = demo::DemoEffectAnimations();
  // The first pair is spelled out so that the element type can be deduced; the bare braces after
  // it take that type. Frame 5 is the last of the six in definition 3.
  for (auto [definition, frame] : {std::pair{0, 0}, {3, 5}, {10, 2}}) {
    const demo::EffectAnimationSpec& a = animations[size_t(definition)];
    SCOPED_TRACE(a.name);
    std::string pam = "P7\nWIDTH " + std::to_string(a.width) + "\nHEIGHT " + std::to_string(a.height) +
                      "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    // The words have the same layout as those of the terrain store above, with the blend code in
    // the top byte.
    for (uint32_t w : a.frames[size_t(frame)]) {
      const int g = static_cast<int>(w >> 7 & 63);
      pam += {static_cast<char>(Eight(static_cast<int>(w & 31))), static_cast<char>(g << 2 | g >> 4),
              static_cast<char>(Eight(static_cast<int>(w >> 16 & 31))), static_cast<char>(w >> 24)};
    }
    WriteBytes(temp / "source.pam", std::vector<uint8_t>(pam.begin(), pam.end()));
    // The frame is asked for by the animation's name, while the expected words come from its
    // number in the list; a match ties the two together.
    ASSERT_EQ(Hf4img("extract " + Quote(temp / "Effects.azp") + " " + a.name + " " + std::to_string(frame) + " " +
                     Quote(temp / "out.pam")),
              0);
    EXPECT_EQ(DifferingPixels(temp / "out.pam", temp / "source.pam"), "0");
  }
  EXPECT_EQ(Hf4img("extract " + Quote(temp / "Effects.azp") + " Dust 6 " + Quote(temp / "none.pam")), 1);
}

// A chunk's closed and open pictures come out as the builder's.
TEST(Hf4img, OverlayChunksComeOutAsTheirSourcePictures) {
  plat::testing::TempFolder temp;
  const demo::MapSpec map = demo::DemoSmallMap();
  const std::vector<demo::OverlayChunkSpec> chunks = demo::DemoOverlayChunks(map, true);
  // The loop below uses chunks.back() and size() - 1, neither of which is valid for an empty list.
  ASSERT_FALSE(chunks.empty());
  WriteBytes(temp / "Hamlet.rfm", demo::BuildOverlayForm2(chunks));
  // The same chunks are written in the two file forms, so one set of expected pictures serves
  // both.
  WriteBytes(temp / "Valley.rfm", demo::BuildOverlayForm1(chunks));
  for (const char* file : {"Hamlet.rfm", "Valley.rfm"}) {
    SCOPED_TRACE(file);
    const std::string list = Output(kTool + " list " + Quote(temp / file));
    EXPECT_NE(list.find(std::to_string(chunks.size()) + " chunks"), std::string::npos) << list;
    for (bool open : {false, true}) {
      const demo::OverlayChunkSpec& c = chunks.back();
      const std::vector<uint16_t>& pixels = open ? c.open : c.closed;
      // Right and bottom lie one past the last pixel, so the plain differences are the width and
      // height.
      std::string ppm = "P6\n" + std::to_string(c.right - c.left) + " " + std::to_string(c.bottom - c.top) + "\n255\n";
      for (uint16_t p : pixels)
        ppm += {static_cast<char>(Eight(p >> 10 & 31)), static_cast<char>(Eight(p >> 5 & 31)),
                static_cast<char>(Eight(p & 31))};
      WriteBytes(temp / "source.ppm", std::vector<uint8_t>(ppm.begin(), ppm.end()));
      // Chunks are numbered from 0, so size() - 1 names the one that back() returned.
      ASSERT_EQ(Hf4img("extract " + Quote(temp / file) + " " + std::to_string(chunks.size() - 1) +
                       (open ? " open " : " closed ") + Quote(temp / "out.ppm")),
                0);
      EXPECT_EQ(DifferingPixels(temp / "out.ppm", temp / "source.ppm"), "0");
    }
  }
  // The list is shorter than 100 chunks, so 99 must be refused.
  EXPECT_EQ(Hf4img("extract " + Quote(temp / "Hamlet.rfm") + " 99 open " + Quote(temp / "none.ppm")), 1);
  std::vector<uint8_t> cut = demo::BuildOverlayForm2(chunks);
  // A single missing byte is enough to refuse the whole file, where a terrain store with 100 bytes
  // gone still lists.
  cut.resize(cut.size() - 1);
  WriteBytes(temp / "Cut.rfm", cut);
  EXPECT_EQ(Hf4img("list " + Quote(temp / "Cut.rfm")), 1);
}

}  // namespace hf4_pictures_effect_checks

}  // namespace
