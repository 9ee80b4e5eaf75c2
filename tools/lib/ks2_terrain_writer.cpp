/*
 * Generates complete terrain file sets in memory from a small spec. A wrapping height field comes
 * first; ground classes and shaded colours are derived from it, then detail tiles, sky and, if
 * asked for, water are drawn, and everything is encoded as PCX, TGA, JPEG or text under names
 * built from the terrain's name. A ground class's value ties the outputs together: it is the
 * character map byte, the tile's place in the detail pictures and the line of the .cal table. The
 * random draws depend on the spec's seed alone.
 */
#include "tools/lib/ks2_terrain_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <jpeglib.h>

#include "tools/lib/image_writers.h"

namespace demo {

namespace {

constexpr int kSide = 1024;
constexpr double kPi = 3.14159265358979323846;

// A small seeded generator (the tool's own; nothing in the program uses it).
struct Rng {
  // Must not be zero: shifts and exclusive ors of zero give zero for ever.
  uint32_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  // Takes the low 24 bits, so the result is at least 0 and below 1.
  double Unit() { return (Next() & 0xFFFFFF) / double(0x1000000); }
};

// Smooth wrapping relief: a sum of whole-period waves over the square.
std::vector<double> Relief(uint32_t seed) {
  Rng rng{seed * 2654435761u + 1};
  struct Wave {
    int fx, fy;
    double amplitude, phase;
  };
  std::vector<Wave> waves;
  for (int i = 0; i < 14; ++i) {
    // Scales run from 1 to 5, three waves to a scale and two for the last; finer waves get a
    // smaller amplitude, 1 / scale.
    const int scale = 1 + i / 3;
    // Braces evaluate left to right, which fixes the order of the random draws. The second
    // frequency is at least 1, so no wave is flat.
    waves.push_back({int(rng.Next() % (2 * scale + 1)) - scale, 1 + int(rng.Next() % scale), 1.0 / scale,
                     rng.Unit() * 2 * kPi});
  }
  std::vector<double> sum(static_cast<size_t>(kSide) * kSide, 0.0);
  std::vector<double> sx(kSide), cx(kSide), sy(kSide), cy(kSide);
  for (const Wave& w : waves) {
    // sin(a + b) from the row's and the column's parts.
    for (int i = 0; i < kSide; ++i) {
      // Whole frequencies make column 1024 equal column 0, so the map wraps. The tables need 4 *
      // 1024 sines and cosines a wave instead of one for each of the million cells.
      sx[i] = std::sin(2 * kPi * w.fx * i / kSide), cx[i] = std::cos(2 * kPi * w.fx * i / kSide);
      sy[i] = std::sin(2 * kPi * w.fy * i / kSide + w.phase), cy[i] = std::cos(2 * kPi * w.fy * i / kSide + w.phase);
    }
    for (int y = 0; y < kSide; ++y) {
      double* row = &sum[static_cast<size_t>(y) * kSide];
      const double a = w.amplitude * cy[y], b = w.amplitude * sy[y];
      for (int x = 0; x < kSide; ++x) row[x] += sx[x] * a + cx[x] * b;
    }
  }
  double lo = 1e9, hi = -1e9;
  for (double v : sum) lo = std::min(lo, v), hi = std::max(hi, v);
  // Stretches the sum so that the lowest cell is 0 and the highest 1, the range the height
  // formulas count on.
  for (double& v : sum) v = (v - lo) / (hi - lo);
  return sum;
}

std::vector<uint8_t> GreyPalette() {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 256; ++i) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = uint8_t(i);
  return p;
}

// Packs 0x00RRGGBB. Clamping lets callers add shade or jitter freely: (300, -5, 16) gives 0xFF0010
// with no spill into a neighbouring channel.
uint32_t Rgb(int r, int g, int b) {
  auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

struct GroundClass {
  int value;         // the character map byte
  const char* code;  // its character table code
  uint32_t colour;   // mean ground colour
  int relief;        // detail elevation amplitude
};

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

std::vector<uint8_t> Tga32File(int width, int height, std::span<const uint32_t> pixels) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The pixels come top row first but are stored bottom row first, so file row 0 of a 257-row
      // picture reads row 256.
      const uint32_t p = pixels[static_cast<size_t>(height - 1 - y) * width + x];
      uint8_t* b = &bytes[(static_cast<size_t>(y) * width + x) * 4];
      // The low byte goes first, giving blue, green, red, alpha.
      b[0] = uint8_t(p), b[1] = uint8_t(p >> 8), b[2] = uint8_t(p >> 16), b[3] = uint8_t(p >> 24);
    }
  return TgaFile(2, width, height, 32, bytes);
}


std::vector<uint8_t> JpegFile(int width, int height, std::span<const uint32_t> pixels, int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer, the library allocates and grows the memory itself.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set before; they also reset the
  // quality, so that is set after.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  // jpeg_write_scanlines advances next_scanline, which is the loop's counter.
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint32_t* from = &pixels[static_cast<size_t>(cinfo.next_scanline) * width];
    for (int x = 0; x < width; ++x) {
      row[3 * x] = uint8_t(from[x] >> 16), row[3 * x + 1] = uint8_t(from[x] >> 8), row[3 * x + 2] = uint8_t(from[x]);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // Buffer and size are final once jpeg_finish_compress has flushed the output. Destroying the
  // compressor does not release the buffer, hence the separate free.
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

std::vector<PffFile> Ks2TerrainSet(const Ks2TerrainSpec& spec) {
  const std::string& n = spec.name;
  // This generator serves the tile jitter below; Relief has its own, so changing the tiles leaves
  // the heights alone.
  Rng rng{spec.seed * 747796405u + 7};
  const std::vector<double> relief = Relief(spec.seed);
  // Heights in map steps (half units), kept under 192 so each row codes in short runs.
  std::vector<uint8_t> elev(static_cast<size_t>(kSide) * kSide);
  for (size_t i = 0; i < elev.size(); ++i) {
    const double v = relief[i];
    // Dry ground runs from 60 to 124, steeper above 0.6; the other kind from 10 to 160, where
    // squaring widens the lowlands (0.5 gives 47).
    elev[i] = uint8_t(spec.dry ? 60 + 40 * v + 60 * std::max(0.0, v - 0.6) : 10 + 150 * v * v);
  }
  // The last entry must have the highest value, since it sets the tile count: 9 for the dry list,
  // 8 for the other. The choices of k below are positions in these lists, not class values.
  std::vector<GroundClass> classes;
  if (spec.dry)
    classes = {{0, "SD1", Rgb(196, 170, 120), 2}, {2, "DT1", Rgb(150, 116, 80), 4}, {3, "DT2", Rgb(128, 100, 70), 6},
               {5, "RK1", Rgb(120, 112, 104), 12}, {6, "RD1", Rgb(90, 84, 76), 0}, {8, "CT1", Rgb(140, 130, 120), 9}};
  else
    classes = {{1, "GS1", Rgb(70, 120, 50), 3}, {3, "DT1", Rgb(120, 96, 64), 4}, {4, "RK1", Rgb(112, 108, 100), 10},
               {7, "SD1", Rgb(190, 176, 130), 1}};
  // Each cell's class from its height and a little seeded noise.
  std::vector<uint8_t> chars(elev.size());
  std::vector<uint32_t> colour(elev.size());
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const size_t i = static_cast<size_t>(y) * kSide + x;
      const int h = elev[i];
      size_t k;
      if (spec.dry) {
        // The offset of 0, 4 or 8 by 16-cell squares breaks up the contour lines. Height 80 at x =
        // y = 16 gives 88 / 14 = 6, which wraps to entry 0, "SD1".
        const int band = (h + ((x / 16 + y / 16) % 3) * 4) / 14;
        k = static_cast<size_t>(band) % classes.size();
        if (((x >> 5) ^ (y >> 5)) % 11 == 0) k = 4;  // a grid of roads
      } else {
        // Order matters: low ground first (below 46 for water at 40), then rock above 120, then
        // patches of 64-cell squares, else grass.
        k = h < spec.water + 6 ? 3 : h > 120 ? 2 : ((x >> 6) + (y >> 6)) % 5 == 0 ? 1 : 0;
      }
      chars[i] = uint8_t(classes[k].value);
      const uint32_t c = classes[k].colour;
      // Height 80 keeps the class colour; 110 brightens it by 10 and 50 darkens it by 10.
      const int shade = (h - 80) / 3;
      colour[i] = Rgb(int(c >> 16 & 0xFF) + shade, int(c >> 8 & 0xFF) + shade, int(c & 0xFF) + shade);
    }
  // Detail tiles: one 64 x 64 tile per class value up to the highest.
  const int tiles = classes.back().value + 1;
  // Values without a class, such as 1, 4 and 7 in the dry list, keep all-zero tiles so that the
  // others stay at row value * 64.
  std::vector<uint32_t> detailColour(static_cast<size_t>(tiles) * 64 * 64, 0);
  std::vector<uint8_t> detailElev(detailColour.size(), 0);
  for (const GroundClass& g : classes)
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const size_t i = (static_cast<size_t>(g.value) * 64 + y) * 64 + x;
        // Lies within 0 to 1 and repeats after 64 pixels both ways, so the wave meets itself at
        // tile edges.
        const double wave = 0.5 + 0.5 * std::sin(2 * kPi * (x + 2 * y) / 32.0) * std::cos(2 * kPi * (3 * x - y) / 64.0);
        const int jitter = int(rng.Next() % 24) - 12;
        const uint32_t c = g.colour;
        // The top byte, written as alpha, carries the wave as 96 to 196.
        detailColour[i] = uint32_t(96 + int(wave * 100)) << 24 |
                          Rgb(int(c >> 16 & 0xFF) + jitter, int(c >> 8 & 0xFF) + jitter, int(c & 0xFF) + jitter);
        detailElev[i] = uint8_t(wave * g.relief);
      }
  // Sky: a gradient column (row 0 the cloud colour) and a cloud texture.
  std::vector<uint32_t> gradient(257 * 4);
  for (int y = 0; y < 257; ++y)
    for (int x = 0; x < 4; ++x)
      gradient[static_cast<size_t>(y) * 4 + x] =
          y == 0 ? Rgb(236, 236, 240) : spec.dry ? Rgb(250 - y / 3, 220 - y / 5, 170 + y / 4) : Rgb(200 - y / 2, 220 - y / 3, 255);
  // The cap of 191 keeps pixels below 0xC0, from where PcxFile8 spends two bytes on a single one.
  std::vector<uint8_t> sky(512 * 512);
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x)
      sky[static_cast<size_t>(y) * 512 + x] =
          uint8_t(std::clamp(128 + 60 * std::sin(2 * kPi * x / 128.0) * std::sin(2 * kPi * (x + y) / 256.0) +
                                 40 * std::sin(2 * kPi * y / 64.0),
                             0.0, 191.0));
  std::vector<uint8_t> water(256 * 256), waterPalette(768);
  // Both terms repeat within 64 pixels, so the picture wraps; the highest index is 63 + 56 = 119.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      water[static_cast<size_t>(y) * 256 + x] = uint8_t(((x * 3 + y * 5) & 63) + ((x ^ y) & 7) * 8);
  for (int i = 0; i < 256; ++i) {
    waterPalette[3 * i] = uint8_t(20 + i / 8);
    waterPalette[3 * i + 1] = uint8_t(60 + i / 4);
    waterPalette[3 * i + 2] = uint8_t(110 + i / 3);
  }

  // The names given here must match the files pushed at the end, without their extensions.
  std::vector<std::string> def = {"// Terrain " + n + ", generated with seed " + std::to_string(spec.seed),
                                  "terrain_name \"" + n + "\"",
                                  "terrain_creator ks2terrain",
                                  "elev_map " + n + "_elev",
                                  "color_map " + n + "_col",
                                  "detail_map " + n + "_char",
                                  "detail_color " + n + "_dcol",
                                  "detail_elev " + n + "_delev",
                                  "sky_map " + n + "_sky",
                                  "sky_palette " + n + "_grad",
                                  "char_data " + n,
                                  "gamma 128",
                                  "saturation 128",
                                  "filter 128 128 128",
                                  "sky_height 1236",
                                  "horizon 1.0"};
  // Zero means no water; the picture is left out below by the same test, so the definition never
  // names an absent file.
  if (spec.water) {
    def.push_back("water_height " + std::to_string(spec.water));
    def.push_back("water_map " + n + "_water");
    def.push_back("water_opacity 0.5");
  }
  if (spec.fog) {
    def.push_back("fog_level " + std::to_string(spec.fog));
    def.push_back(spec.dry ? "fog_color 220 200 170" : "fog_color 180 190 200");
  }
  std::vector<std::string> cal;
  // A line's position is the class value, so gaps need a filler: the dry table starts "SD1 10",
  // "null 0", "DT1 12".
  for (int v = 0; v < tiles; ++v) {
    std::string line = "null 0";
    for (const GroundClass& g : classes)
      if (g.value == v) line = std::string(g.code) + " " + std::to_string(10 + v);
    cal.push_back(line);
  }
  const std::vector<uint8_t> grey = GreyPalette();
  std::vector<PffFile> files;
  files.push_back({n + ".trn", Text(CrLf(def)), false});
  files.push_back({n + ".cal", Text(CrLf(cal)), false});
  files.push_back({n + "_elev.pcx", PcxFile8(kSide, kSide, kSide, elev, grey), false});
  files.push_back({n + "_char.pcx", PcxFile8(kSide, kSide, kSide, chars, grey), false});
  files.push_back({n + "_delev.pcx", PcxFile8(64, tiles * 64, 64, detailElev, grey), false});
  files.push_back({n + "_col.tga", Tga32File(kSide, kSide, colour), false});
  files.push_back({n + "_col.jpg", JpegFile(kSide, kSide, colour), false});
  files.push_back({n + "_dcol.tga", Tga32File(64, tiles * 64, detailColour), false});
  files.push_back({n + "_grad.tga", Tga32File(4, 257, gradient), false});
  files.push_back({n + "_sky.pcx", PcxFile8(512, 512, 512, sky, grey), false});
  if (spec.water) files.push_back({n + "_water.pcx", PcxFile8(256, 256, 256, water, waterPalette), false});
  return files;
}

// Both sets are built on the first call and kept, so later calls cost nothing and the reference
// stays valid.
const std::vector<PffFile>& Ks2DemoTerrains() {
  static const std::vector<PffFile> files = [] {
    std::vector<PffFile> all = Ks2TerrainSet({"demo", 1, 40, 6, false});
    for (PffFile& f : Ks2TerrainSet({"dry", 2, 0, 0, true})) all.push_back(std::move(f));
    return all;
  }();
  return files;
}

}  // namespace demo
