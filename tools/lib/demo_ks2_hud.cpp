/*
 * Generates the HUD's position file and its placeholder pictures for every supported display width
 * from a single layout made for 640 pixels. Positions and picture sizes go through the same
 * scaling function, which keeps the art in step with the coordinates. The pictures are 8-bit PCX
 * files with a grey palette, so a pixel value is simply its brightness. The position text comes
 * first in the resulting list, followed by six pictures for each width.
 */
#include "tools/lib/demo_ks2_hud.h"

#include <cstdint>
#include <algorithm>
#include <cstdio>

#include "tools/lib/image_writers.h"

namespace demo {

namespace {

// The layout at 640 x 480; every other width scales it.
struct Key {
  const char* name;
  int values[4];
  // How many of the four values are written; the rest are zero and never reach the file.
  int count;
};
constexpr Key kLayout640[] = {
    {"draw", {1}, 1},
    {"chat_message", {4, 2, 380, 38}, 4},
    {"sys_message", {392, 2, 636, 38}, 4},
    {"map", {22, 412, 86, 476}, 4},
    {"map_radius", {30}, 1},
    {"gun_icon", {98, 412}, 2},
    {"weapon_name", {152, 458}, 2},
    {"weapon_clips", {176, 414}, 2},
    {"weapon_rounds", {156, 432, 200, 438}, 4},
    {"weapon_chamber", {204, 432, 212, 438}, 4},
    {"pos_icon", {222, 412}, 2},
    {"carrying_icon", {222, 454}, 2},
    {"waypoint_name", {270, 410}, 2},
    {"waypoint_heading", {270, 422}, 2},
    {"waypoint_grid", {270, 434}, 2},
    {"waypoint_dist", {270, 446}, 2},
    {"waypoint_elev", {270, 458}, 2},
    {"extra1", {452, 410}, 2},
    {"extra2", {452, 422}, 2},
    {"extra3", {452, 434}, 2},
    {"extra4", {452, 446}, 2},
    {"extra5", {452, 458}, 2},
};

// Whole-number arithmetic that drops the fraction: 53 at width 320 gives 26, not 26.5. It
// multiplies first, since value / 640 would be 0 for nearly all positions.
int Scale(int value, int width) { return value * width / 640; }

std::vector<uint8_t> GreyPalette() {
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<uint8_t>(i);
  return palette;
}

// A bar: dark grey with a lighter rim on the side facing the view and
// panel frames along it.
std::vector<uint8_t> Bar(int width, int height, bool top) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 40);
  // The top bar has its rim on its last row, the bottom bar on its first.
  const int rim = top ? height - 1 : 0;
  for (int x = 0; x < width; ++x) {
    pixels[static_cast<size_t>(rim) * width + x] = 150;
    for (int y = 0; y < height; ++y)
      if ((y + x / 4) % 16 == 0) pixels[static_cast<size_t>(y) * width + x] = 52;
  }
  return PcxFile8(width, height, width, pixels, GreyPalette());
}

// `frames` stacked frames, each a frame of its own ring of ink with a
// block whose place tells the frame apart.
std::vector<uint8_t> Sprite(int width, int frameHeight, int frames) {
  const int height = frameHeight * frames;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0);
  for (int f = 0; f < frames; ++f) {
    for (int y = 0; y < frameHeight; ++y)
      for (int x = 0; x < width; ++x) {
        const bool edge = x == 0 || y == 0 || x == width - 1 || y == frameHeight - 1;
        // The block moves 7 across and 5 down with each frame and wraps so that it stays inside.
        // With a 53 x 40 frame the moduli are 40 and 30, so frame 6 has it at x = 42 % 40 = 2 and
        // y = 0. The std::max avoids a division by zero in tiny frames.
        const int bx = (f * 7) % std::max(1, width - width / 4), by = (f * 5) % std::max(1, frameHeight - frameHeight / 4);
        const bool block = x >= bx && x < bx + width / 4 && y >= by && y < by + frameHeight / 4;
        pixels[static_cast<size_t>(f * frameHeight + y) * width + x] = edge ? 96 : block ? 200 : 0;
      }
  }
  return PcxFile8(width, height, width, pixels, GreyPalette());
}

// The radar: a ring, cross hairs and a tick every eighth of a turn.
std::vector<uint8_t> Radar(int side) {
  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side, 0);
  const int c = side / 2, r = side / 2 - 1;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int dx = x - c, dy = y - c, d2 = dx * dx + dy * dy;
      if (d2 <= r * r && d2 >= (r - 1) * (r - 1)) pixels[static_cast<size_t>(y) * side + x] = 160;
      // On an axis d2 is the square of the distance, which divides by 4 only for even distances,
      // so the cross hairs are dotted.
      if ((dx == 0 || dy == 0) && d2 <= r * r && d2 % 4 == 0) pixels[static_cast<size_t>(y) * side + x] = 80;
    }
  return PcxFile8(side, side, side, pixels, GreyPalette());
}

}  // namespace

std::string Ks2HudSection(int width) {
  std::string text = "begin " + std::to_string(width) + "\r\n";
  for (const Key& k : kLayout640) {
    text += k.name;
    // "draw" is a switch and is written unscaled: at width 320 its 1 would become 0. "map_radius"
    // also has a single value but is a length, so 30 becomes 15.
    for (int i = 0; i < k.count; ++i)
      text += " " + std::to_string(k.count == 1 && std::string(k.name) == "draw" ? k.values[i] : Scale(k.values[i], width));
    text += "\r\n";
  }
  return text + "end\r\n";
}

std::string Ks2HudDef() {
  std::string text = "// HUD positions for each display width, in its surface pixels\r\n";
  for (const int width : kKs2HudWidths) text += Ks2HudSection(width);
  return text;
}

std::vector<PffFile> Ks2HudFiles() {
  std::vector<PffFile> files;
  const std::string def = Ks2HudDef();
  files.push_back({"hud.def", std::vector<uint8_t>(def.begin(), def.end()), false});
  for (const int width : kKs2HudWidths) {
    char name[16];
    std::snprintf(name, sizeof name, "DHT%iG.pcx", width);
    // The bars leave room for the layout: at 640 the messages end at row 38 of the 40, and the
    // lower panel starts at 480 - 72 = 408, above its first text at 410.
    files.push_back({name, Bar(width, Scale(40, width), true), false});
    std::snprintf(name, sizeof name, "DHB%iG.pcx", width);
    files.push_back({name, Bar(width, Scale(72, width), false), false});
    std::snprintf(name, sizeof name, "weap%i.pcx", width);
    files.push_back({name, Sprite(Scale(53, width), Scale(40, width), 22), false});
    std::snprintf(name, sizeof name, "pos%i.pcx", width);
    files.push_back({name, Sprite(Scale(40, width), Scale(40, width), 3), false});
    std::snprintf(name, sizeof name, "itm%i.pcx", width);
    files.push_back({name, Sprite(Scale(40, width), Scale(20, width), 7), false});
    std::snprintf(name, sizeof name, "rad%i.pcx", width);
    // 64 is the side of the "map" rectangle, 22 to 86, so the picture fills it.
    files.push_back({name, Radar(Scale(64, width)), false});
  }
  return files;
}

}  // namespace demo
