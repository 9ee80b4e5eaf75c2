/*
 * Paints simple vehicle pictures out of rectangles and packs them as encoded textures into three
 * archives. WriteHf4VehicleTextures walks the vehicle types once, asks the hull, turret and wreck
 * painters for pictures and collects the entries before any archive is written. The painters share
 * a 15-bit texel format in which one value means transparent. Archive entries use form B, which
 * has 17 slots, one for each tilt.
 */
#include "tools/lib/hf4_texture_writer.h"

#include <algorithm>
#include <span>

#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_azp_writer.h"

namespace demo {

namespace {

// Low byte first: 0x20000 goes out as 00 00 02 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutPixels(std::vector<uint8_t>& out, const std::vector<uint16_t>& pixels) {
  for (uint16_t p : pixels) out.push_back(static_cast<uint8_t>(p)), out.push_back(static_cast<uint8_t>(p >> 8));
}

}  // namespace

std::vector<uint8_t> EncodeTextureFormA(const TextureImageSpec& image) {
  std::vector<uint8_t> out;
  Put32(out, 0x66747874);
  Put32(out, 0x20000);
  Put32(out, static_cast<uint32_t>(image.width));
  Put32(out, static_cast<uint32_t>(image.height));
  Put32(out, static_cast<uint32_t>(image.pivotX));
  Put32(out, static_cast<uint32_t>(image.pivotY));
  PutPixels(out, image.pixels);
  return out;
}

// The output is two words, three tables of 17 pairs, 17 offsets, then the pixels, which begin at
// byte 8 + 408 + 68 = 484. At least one variant is required, since slots beyond the list borrow
// the last one.
std::vector<uint8_t> EncodeTextureFormB(const std::vector<TextureImageSpec>& variants) {
  constexpr size_t kVariants = 17;
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> offsets;
  for (const TextureImageSpec& v : variants) {
    offsets.push_back(static_cast<uint32_t>(pixels.size()));
    PutPixels(pixels, v.pixels);
  }
  auto at = [&](size_t j) -> const TextureImageSpec& { return variants[std::min(j, variants.size() - 1)]; };
  std::vector<uint8_t> out;
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(pixels.size()));
  // Grouped by kind, not by variant: the 17 pivots, then the points, then the sizes.
  for (int row = 0; row < 3; ++row) {
    for (size_t j = 0; j < kVariants; ++j) {
      const TextureImageSpec& v = at(j);
      const int x = row == 0 ? v.pivotX : row == 1 ? v.pointX : v.width;
      const int y = row == 0 ? v.pivotY : row == 1 ? v.pointY : v.height;
      Put32(out, static_cast<uint32_t>(x));
      Put32(out, static_cast<uint32_t>(y));
    }
  }
  // Offsets count from the start of the pixel block, not of the output. A single variant gives 17
  // zeros, so its pixels are stored once and shared.
  for (size_t j = 0; j < kVariants; ++j) Put32(out, offsets[std::min(j, offsets.size() - 1)]);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

namespace {

constexpr uint16_t kClear = 0x7FFF;

// Clamping also lets callers subtract shade freely, as a negative channel becomes 0.
uint16_t Rgb5(int r, int g, int b) {
  auto c = [](int v) { return std::clamp(v, 0, 30); };  // 31 would make white, the transparent colour
  return static_cast<uint16_t>(c(r) << 10 | c(g) << 5 | c(b));
}

// The nation's paint: olive for side 0, field grey for side 1.
std::array<int, 3> Paint(const hf4::VehicleType& type) {
  return type.nation < 4 ? std::array<int, 3>{11, 14, 6} : std::array<int, 3>{12, 13, 13};
}

// A slope darkens the side facing away from the light (top left).
int TiltShade(int tilt, int x, int y, int w, int h) {
  if (tilt <= 0) return 0;
  // Tilts 1-16 are eight directions with two grades each, odd for grade 1 and even for grade 2: 3
  // and 4 both use (1, 1). A tilt above 16 would read past the table.
  static constexpr int kDir[17][2] = {{0, 0},  {1, 0},  {1, 0},  {1, 1},  {1, 1},  {0, 1},  {0, 1},
                                      {-1, 1}, {-1, 1}, {-1, 0}, {-1, 0}, {-1, -1}, {-1, -1}, {0, -1},
                                      {0, -1}, {1, -1}, {1, -1}};
  const int grade = tilt % 2 == 0 ? 2 : 1;
  const int along = kDir[tilt][0] * (2 * x - w) / std::max(w, 1) + kDir[tilt][1] * (2 * y - h) / std::max(h, 1);
  return -grade * (1 + along);
}

// The picture starts fully transparent. The initialiser is positional, so it depends on the field
// order of TextureImageSpec.
TextureImageSpec Canvas(int w, int h) {
  TextureImageSpec s{w, h, w / 2, h / 2, w / 2, h / 2 - 2, {}};
  s.pixels.assign(static_cast<size_t>(w * h), kClear);
  return s;
}

// The end coordinates are exclusive and the rectangle is clipped to the picture. Later fills
// overwrite earlier ones, so callers must paint from back to front. Shade depends on the position
// in the whole picture, not in the rectangle.
void Fill(TextureImageSpec& s, int x0, int y0, int x1, int y1, std::array<int, 3> rgb, int tilt) {
  for (int y = std::max(y0, 0); y < std::min(y1, s.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, s.width); ++x) {
      const int d = TiltShade(tilt, x, y, s.width, s.height);
      s.pixels[static_cast<size_t>(y * s.width + x)] = Rgb5(rgb[0] + d, rgb[1] + d, rgb[2] + d);
    }
}

}  // namespace

TextureImageSpec DemoHullPicture(const hf4::VehicleType& type, int tilt) {
  const std::array<int, 3> paint = Paint(type);
  const std::array<int, 3> dark{paint[0] - 5, paint[1] - 5, paint[2] - 4};
  switch (type.vehicleClass) {
    case 3: {  // a gun: trail legs, a shield and a long barrel, facing up
      TextureImageSpec s = Canvas(16, 26);
      Fill(s, 7, 0, 9, 12, dark, tilt);
      Fill(s, 3, 11, 13, 14, paint, tilt);
      Fill(s, 4, 14, 6, 26, dark, tilt);
      Fill(s, 10, 14, 12, 26, dark, tilt);
      return s;
    }
    case 6: {  // an aircraft seen from above
      TextureImageSpec s = Canvas(40, 30);
      Fill(s, 18, 0, 22, 30, paint, tilt);
      Fill(s, 0, 8, 40, 14, paint, tilt);
      Fill(s, 12, 24, 28, 28, dark, tilt);
      return s;
    }
    default: {  // tracks on both sides, the hull between
      const bool carrier = type.vehicleClass == 2;
      TextureImageSpec s = Canvas(carrier ? 16 : 22, carrier ? 28 : 36);
      Fill(s, 0, 1, 4, s.height - 1, dark, tilt);
      Fill(s, s.width - 4, 1, s.width, s.height - 1, dark, tilt);
      Fill(s, 4, 0, s.width - 4, s.height, paint, tilt);
      Fill(s, 6, s.height - 6, s.width - 6, s.height - 3, {paint[0] - 3, paint[1] - 3, paint[2] - 3}, tilt);
      return s;
    }
  }
}

TextureImageSpec DemoTurretPicture(const hf4::VehicleType& type, int tilt) {
  const std::array<int, 3> paint = Paint(type);
  TextureImageSpec s = Canvas(14, 30);
  // The pivot sits at the middle of the turret box, not of the picture, because the barrel takes
  // up the upper rows: x 1-12 and y 14-25 give (7, 20).
  s.pivotX = 7, s.pivotY = 20;
  Fill(s, 6, 0, 8, 14, {paint[0] - 4, paint[1] - 4, paint[2] - 4}, tilt);
  Fill(s, 1, 14, 13, 26, {paint[0] + 3, paint[1] + 3, paint[2] + 2}, tilt);
  return s;
}

TextureImageSpec DemoWreckPicture(const hf4::VehicleType& type) {
  TextureImageSpec s = DemoHullPicture(type, 0);
  // Burnt black with rust, every other texel of the edge gone.
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      uint16_t& p = s.pixels[static_cast<size_t>(y * s.width + x)];
      // Without this the transparent surround would turn into a solid burnt block.
      if (p == kClear) continue;
      p = (x + y) % 5 == 0 ? Rgb5(14, 6, 2) : Rgb5(4, 4, 4);
    }
  return s;
}

bool WriteHf4VehicleTextures(const std::string& graphicsFolder) {
  std::vector<AzpEntry> guns, tanks, wrecks;
  // A variant's place in the list is its tilt, so the loop must run upwards from 0 to 16.
  auto variants = [](auto picture) {
    std::vector<TextureImageSpec> out;
    for (int tilt = 0; tilt < 17; ++tilt) out.push_back(picture(tilt));
    return out;
  };
  for (const hf4::VehicleType& type : DemoVehicleTypes()) {
    const std::string& name = type.pictureName;
    const TextureImageSpec hull = DemoHullPicture(type, 0);
    // One flat variant serves all 17 slots in the guns archive; the tanks archive gets a picture
    // per tilt.
    guns.push_back({name + "_norm.tex", EncodeTextureFormB({hull})});
    guns.push_back({name + "_norm_hull.tex", EncodeTextureFormB({hull})});
    tanks.push_back({name + "_norm_hull_but.tex",
                     EncodeTextureFormB(variants([&](int t) { return DemoHullPicture(type, t); }))});
    if (type.turretName != "NONE") {
      guns.push_back({type.turretName + "_norm_turr.tex", EncodeTextureFormB({DemoTurretPicture(type, 0)})});
      tanks.push_back({type.turretName + "_norm_turr_but.tex",
                       EncodeTextureFormB(variants([&](int t) { return DemoTurretPicture(type, t); }))});
    }
    if (!type.wreckName.empty()) wrecks.push_back({type.wreckName, EncodeTextureFormB({DemoWreckPicture(type)})});
  }
  // The stand-in for a missing tilt picture: a magenta square.
  TextureImageSpec missing = Canvas(16, 16);
  for (uint16_t& p : missing.pixels) p = Rgb5(30, 0, 30);
  // Equal variants are not merged: each 512-byte copy is stored, at offsets 0, 512 and so on to
  // 8192.
  tanks.push_back({"MissingTexPic.tex", EncodeTextureFormB(std::vector<TextureImageSpec>(17, missing))});
  // The first failed write ends the loop, and archives already written are not removed.
  for (auto [file, entries] : {std::pair{"/Guns.azp", &guns}, {"/Tanks.azp", &tanks}, {"/Wrecks.azp", &wrecks}}) {
    const std::vector<uint8_t> archive = WriteAzpArchive(*entries);
    if (!WriteDemoFile(graphicsFolder + file, std::as_bytes(std::span(archive)))) return false;
  }
  return true;
}

}  // namespace demo
