// Outside references for the picture tests: libjpeg-turbo's cjpeg/djpeg and
// ImageMagick's convert, run on files in a temporary folder. A test skips
// when a tool is missing (CI installs them).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/image_writers.h"

namespace ks2::testing {

inline bool HaveTool(const char* name) { return plat::testing::HaveCommand(name); }

inline bool RunTool(const std::string& cmd) { return plat::testing::RunCommand(cmd + " 2>/dev/null").has_value(); }

// The file's bytes; none when it cannot be read.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  return plat::ReadWholeFile(path).value_or(std::vector<uint8_t>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  EXPECT_TRUE(plat::WriteFileAtomic(path, bytes)) << path << ": " << plat::LastErrorText();
}

inline std::string Quote(const std::string& path) { return "'" + path + "'"; }

// A picture with smooth gradients, hard edges and noise, as a binary PPM.
inline std::vector<uint8_t> TestPicturePpm(int w, int h, uint32_t seed) {
  std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  uint32_t state = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      state = state * 1664525u + 1013904223u;
      int noise = static_cast<int>(state >> 27);
      bool edge = ((x / 5) + (y / 3)) % 2 == 0;
      bytes.push_back(static_cast<uint8_t>((x * 255) / (w > 1 ? w - 1 : 1)));
      bytes.push_back(static_cast<uint8_t>(edge ? 200 + noise : 40 + noise));
      bytes.push_back(static_cast<uint8_t>(((y * 255) / (h > 1 ? h - 1 : 1)) ^ noise));
    }
  return bytes;
}

struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;  // 3 (P6) or 4 (raw RGBA) per pixel
};

// Reads a binary P6 file as djpeg writes it.
inline Rgb ReadPpm(const std::string& path) {
  Rgb img;
  auto bytes = ReadBytes(path);
  size_t pos = 0;
  auto token = [&]() {
    while (pos < bytes.size() && std::isspace(bytes[pos])) ++pos;
    std::string t;
    while (pos < bytes.size() && !std::isspace(bytes[pos])) t += static_cast<char>(bytes[pos++]);
    return t;
  };
  if (token() != "P6") return {};
  img.width = std::stoi(token());
  img.height = std::stoi(token());
  token();
  ++pos;
  img.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
  return img;
}

// ImageMagick's own RGBA pixels of a picture file, top row first as the
// file's origin says (ImageMagick keeps a TGA's rows in stored order and
// notes the origin, which -auto-orient applies).
inline std::vector<uint8_t> MagickRgba(const plat::testing::TempFolder& tmp, const std::string& file) {
  std::string out = tmp / "magick.rgba";
  if (!RunTool("convert " + Quote(file) + " -auto-orient -depth 8 rgba:" + Quote(out))) return {};
  return ReadBytes(out);
}

// A 40 x 40 palette PCX without runs, so its run-length data is longer than
// the palette block (marker and 768 bytes) that follows it.
inline std::vector<uint8_t> LongDataPcx() {
  std::vector<uint8_t> rows(40 * 40);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i % 0xC0);
  return demo::PcxFile8(40, 40, 40, rows, std::vector<uint8_t>(768, 9));
}
// Bytes cut from the end of such a file: into the palette, to its marker,
// and the whole block.
inline constexpr size_t kPaletteBlockCuts[] = {1, 2, 384, 768, 769};

}  // namespace ks2::testing
