/*
 * Draws and sounds a set of short test clips and encodes them to files. Hf4DemoMovies goes through
 * a fixed table, picks size, rate, codec and sound by index, then has Hf4MoviePicture paint the
 * frames and Tone fill the track. WriteHf4Movies encodes each clip and writes it out, ending at
 * the first failure. Index and frame number are drawn into the picture, so a shown frame tells
 * where it belongs.
 */
#include "tools/lib/hf4_movies.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "tools/lib/hf4_adb_writer.h"

namespace demo {

namespace {

// 3x5 digits, one row per three bits (top row first).
constexpr uint16_t kDigits[10] = {0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF};

void Put(std::vector<uint8_t>& rgb, int width, int height, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
  p[0] = r, p[1] = g, p[2] = b;
}

// A number in digits of 3x5 blocks of `scale` pixels, left-aligned at (x, y).
void DrawNumber(std::vector<uint8_t>& rgb, int width, int height, int x, int y, int number, int digits, int scale) {
  // Digits are taken from the right and padded with zeros, so 7 in three digits shows 007; higher
  // digits that do not fit are dropped. The number must not be negative, as its remainder indexes
  // the glyph table.
  for (int d = digits - 1; d >= 0; --d, number /= 10) {
    const uint16_t glyph = kDigits[number % 10];
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col) {
        // Bit 14 is the top left block and bit 0 the bottom right one.
        if (!(glyph >> (14 - row * 3 - col) & 1)) continue;
        for (int yy = 0; yy < scale; ++yy)
          for (int xx = 0; xx < scale; ++xx)
            Put(rgb, width, height, x + (d * 4 + col) * scale + xx, y + row * scale + yy, 255, 255, 255);
      }
  }
}

std::vector<int16_t> Tone(int rate, int channels, double hz, double seconds) {
  std::vector<int16_t> out;
  const int frames = static_cast<int>(std::lround(rate * seconds));
  out.reserve(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  for (int i = 0; i < frames; ++i) {
    // The same value goes to each channel in turn, giving interleaved samples: one second at 22050
    // in stereo is 44100 of them. The peak of 8000 stays well inside 16 bits.
    const auto v = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * hz * i / rate)));
    for (int c = 0; c < channels; ++c) out.push_back(v);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> Hf4MoviePicture(int index, int frame, int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  // A gradient in a colour of the clip's own, a bar sweeping with the frame.
  const int hue = index * 53;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      // The remainders keep red and green within 40 to 159 and blue within 60 to 159, so the white
      // digits stand out.
      p[0] = static_cast<uint8_t>(40 + (hue + x * 96 / width) % 120);
      p[1] = static_cast<uint8_t>(40 + (hue * 3 + y * 96 / height) % 120);
      p[2] = static_cast<uint8_t>(60 + (hue * 7) % 100);
    }
  const int bar = (frame * 8) % width;
  for (int y = height - height / 8; y < height; ++y)
    for (int x = bar; x < bar + 8; ++x) Put(rgb, width, height, x, y, 250, 220, 40);
  // In a 160 x 120 clip a block is 4 pixels: the index starts at row 8 and the frame number at row
  // 36, clear of the bar, which begins at row 105.
  const int scale = std::max(2, width / 40);
  DrawNumber(rgb, width, height, scale * 2, scale * 2, index, 2, scale);
  DrawNumber(rgb, width, height, scale * 2, scale * 9, frame, 3, scale);
  return rgb;
}

std::vector<Hf4DemoMovie> Hf4DemoMovies() {
  static const struct {
    int index;
    const char* file;
  } kFiles[] = {
      {1, "QuillfernLogo.avi"},       {2, "Larkmoor_Logo_320b.avi"}, {3, "intro_indeo5-50.avi"},
      {4, "Amer-attack.avi"},         {5, "Germ-attack.avi"},        {6, "meeting-engagement.avi"},
      {7, "battle-continues.avi"},    {8, "night-turn.avi"},         {9, "Amer-victory_total.avi"},
      {10, "Amer-victory_major.avi"}, {12, "Amer-draw.avi"},         {13, "Amer-defeat.avi"},
      {14, "Germ-victory_total.avi"}, {15, "Germ-victory_major.avi"}, {17, "Germ-draw.avi"},
      {18, "Germ-defeat.avi"},
  };
  std::vector<Hf4DemoMovie> movies;
  for (const auto& f : kFiles) {
    Hf4DemoMovie m;
    m.index = f.index;
    m.file = f.file;
    plat::MovieClip& c = m.clip;
    int frames = 10;
    // Defaults that the index checks below override; all of them must be settled before the frame
    // loop, which uses the size and the count.
    c.width = 160, c.height = 120, c.rate = 10;
    c.soundRate = 22050, c.soundChannels = 2;
    if (f.index == 1) frames = 20;
    if (f.index == 2) {  // the publisher logo: compressed, silent
      c.video = plat::MovieClip::Video::Mpeg4;
      c.width = 320, c.height = 240, frames = 20;
      c.soundRate = 0;
    }
    if (f.index == 3) {  // the intro: compressed with B-frames
      c.video = plat::MovieClip::Video::Mpeg4;
      c.bFrames = true;
      c.width = 640, c.height = 480, c.rate = 15, frames = 45;
    }
    if (f.index == 4) c.soundRate = 11025, c.soundChannels = 1;  // resampled on playing
    for (int n = 0; n < frames; ++n) c.frames.push_back(Hf4MoviePicture(f.index, n, c.width, c.height));
    if (c.soundRate > 0) {
      m.toneHz = 300 + 40 * f.index;
      // The cast keeps the length fractional; the intro's 45 frames at 15 a second give 3 seconds
      // of tone.
      c.sound = Tone(c.soundRate, c.soundChannels, m.toneHz, static_cast<double>(frames) / c.rate);
    }
    movies.push_back(std::move(m));
  }
  return movies;
}

bool WriteHf4Movies(const std::string& folder) {
  for (const Hf4DemoMovie& m : Hf4DemoMovies()) {
    std::string error;
    const std::vector<uint8_t> bytes = plat::WriteMovieClip(m.clip, &error);
    if (bytes.empty()) {
      std::fprintf(stderr, "demodata: cannot make %s: %s\n", m.file.c_str(), error.c_str());
      return false;
    }
    if (!WriteDemoFile(folder + "/" + m.file, std::as_bytes(std::span(bytes)))) return false;
  }
  return true;
}

}  // namespace demo
