#include "tools/lib/hf4_sprite_writer.h"

#include <cmath>
#include <cstdio>
#include <span>

#include "platform/core/bytes.h"
#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_azp_writer.h"
#include "tools/lib/hf4_effects_writer.h"
#include "tools/lib/hf4_texture_writer.h"

namespace demo {

namespace {

constexpr uint32_t kMagic = 0x53505249;

// The run a pixel belongs to: its code (tints keep their index).
int RunCode(uint32_t p) {
  switch (p & 0xF0000) {
    case kSpriteClear: return 0x00;
    case kSpriteShadow: return 0xF5;
    case kSpriteFill: return 0xF7;
    case kSpriteFillOrShadow: return 0xF9;
    case kSpriteTint: return 0xC0 + static_cast<int>(p >> 20 & 15);
    default: return 0xFF;
  }
}
bool CarriesPixels(int code) { return code == 0xFF || (code >= 0xC0 && code <= 0xCF); }

uint16_t Rgb(int r, int g, int b) { return static_cast<uint16_t>(r << 10 | g << 5 | b); }

SpriteFrameSpec Blank(int w, int h, int ax, int ay) {
  return {w, h, ax, ay, std::vector<uint32_t>(static_cast<size_t>(w * h), kSpriteClear)};
}
void Put(SpriteFrameSpec& f, int x, int y, uint32_t p) {
  if (x >= 0 && y >= 0 && x < f.width && y < f.height) f.pixels[static_cast<size_t>(y * f.width + x)] = p;
}
void Ellipse(SpriteFrameSpec& f, double cx, double cy, double rx, double ry, double angle, uint32_t p) {
  const double c = std::cos(angle), s = std::sin(angle);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double u = (dx * c + dy * s) / rx, v = (-dx * s + dy * c) / ry;
      if (u * u + v * v <= 1.0) Put(f, x, y, p);
    }
}
void Box(SpriteFrameSpec& f, int x0, int y0, int x1, int y1, uint32_t p) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) Put(f, x, y, p);
}

}  // namespace

std::vector<uint8_t> EncodeSpriteFrame(const SpriteFrameSpec& frame) {
  std::vector<uint8_t> table, rows;
  for (int y = 0; y < frame.height; ++y) {
    const uint32_t* row = frame.pixels.data() + static_cast<size_t>(y * frame.width);
    int last = frame.width;
    while (last > 0 && RunCode(row[last - 1]) == 0x00) --last;  // no skip at the end
    if (last == 0) {
      table.push_back(0xFF), table.push_back(0xFF);
      continue;
    }
    const size_t offset = rows.size();
    table.push_back(static_cast<uint8_t>(offset)), table.push_back(static_cast<uint8_t>(offset >> 8));
    for (int x = 0; x < last;) {
      const int code = RunCode(row[x]);
      int n = 1;
      while (x + n < last && n < 255 && RunCode(row[x + n]) == code) ++n;
      rows.push_back(static_cast<uint8_t>(code));
      rows.push_back(static_cast<uint8_t>(n));
      if (CarriesPixels(code))
        for (int i = 0; i < n; ++i) {
          const uint16_t p = static_cast<uint16_t>(row[x + i] & 0x7FFF);
          rows.push_back(static_cast<uint8_t>(p)), rows.push_back(static_cast<uint8_t>(p >> 8));
        }
      x += n;
    }
    rows.push_back(0xED);
  }
  table.insert(table.end(), rows.begin(), rows.end());
  return table;
}

std::vector<uint8_t> BuildSpriteFile(const SpriteFileSpec& file) {
  plat::ByteWriter w;
  w.u32(kMagic);
  w.u32(file.version);
  w.u16(0);
  w.u16(static_cast<uint16_t>(file.frames.size()));
  w.u16(static_cast<uint16_t>(file.sequences.size()));
  w.u16(static_cast<uint16_t>(file.directionSets.size()));
  w.u16(0);
  w.u16(0);
  for (const SpriteFrameSpec& frame : file.frames) {
    const std::vector<uint8_t> data = EncodeSpriteFrame(frame);
    w.u16(static_cast<uint16_t>(frame.width));
    w.u16(static_cast<uint16_t>(frame.height));
    w.i16(static_cast<int16_t>(frame.anchorX));
    w.i16(static_cast<int16_t>(frame.anchorY));
    w.u32(static_cast<uint32_t>(data.size()));
    for (uint8_t b : data) w.u8(b);
  }
  w.u16(0);
  for (const SpriteSequenceSpec& sequence : file.sequences) {
    w.u16(static_cast<uint16_t>(sequence.steps.size()));
    w.u8(sequence.mode);
    w.u8(sequence.modeHigh);
    w.u32(0);  // pointer slot, left as stored
    for (uint16_t step : sequence.steps) w.u16(step);
  }
  w.u16(0);
  for (const std::vector<uint16_t>& set : file.directionSets) {
    w.u16(static_cast<uint16_t>(set.size()));
    w.u32(0);
    for (uint16_t frame : set) w.u16(frame);
  }
  return w.bytes();
}

SpriteFrameSpec SoldierFrame(int direction, int pose) {
  // 24 x 32 with two empty rows at the top and the bottom (trimmed at load).
  SpriteFrameSpec f = Blank(24, 32, 12, 29);
  const double angle = direction * M_PI / 4;
  Ellipse(f, 12, 28.5, 8, 2, 0, kSpriteShadow);
  Box(f, 18, 28, 20, 29, kSpriteFillOrShadow);
  const int stride = pose == 0 ? 0 : 2;
  Box(f, 9 - stride, 21, 11 - stride, 28, Rgb(6, 6, 4));
  Box(f, 13 + stride, 21, 15 + stride, 28, Rgb(6, 6, 4));
  for (int y = 11; y < 21; ++y)
    for (int x = 8; x < 16; ++x) Put(f, x, y, TintedPixel(Rgb(10, 14, 6), 1));
  Ellipse(f, 12, 7.5, 3, 3, 0, Rgb(28, 20, 14));
  // The rifle points the way he faces.
  for (int i = 0; i < 8; ++i)
    Put(f, static_cast<int>(std::lround(12 + std::sin(angle) * i)), static_cast<int>(std::lround(15 - std::cos(angle) * i)),
        Rgb(3, 2, 1));
  Box(f, 11, 2, 14, 3, kSpriteFill);  // the selection mark above his head
  return f;
}

SpriteFileSpec DemoSoldierTestSprites() {
  SpriteFileSpec file;
  for (int pose = 0; pose < 2; ++pose)
    for (int direction = 0; direction < 8; ++direction) file.frames.push_back(SoldierFrame(direction, pose));
  file.directionSets = {{0, 1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14, 15}};
  file.sequences = {
      {0x22, {0, 1}},         // walking: direction sets, looping
      {0x10, {8, 9, 10}},     // holds its last frame
      {0x30, {0, 1, 2, 3}},   // reverses at either end
      {0x10, {}},             // no steps
      {0x12, {1}},            // one direction set, held
  };
  return file;
}

// The demo battle's soldiers: one figure per pose and facing.
enum DemoPose : uint16_t {
  kPoseStand, kPoseStepA, kPoseStepB, kPoseCrouch, kPoseCrouchStep, kPoseProne, kPoseCrawl, kPoseAim,
  kPoseFire, kPoseCrouchAim, kPoseProneAim, kPoseSurrender, kPoseFalling, kPoseDead, kPoseWounded, kPoseCount
};

SpriteFrameSpec PoseFrame(int direction, int pose) {
  SpriteFrameSpec f = Blank(32, 32, 16, 27);
  const double angle = direction * M_PI / 4;
  const double sx = std::sin(angle), sy = -std::cos(angle);  // the way he faces, on the screen
  const bool lying = pose == kPoseProne || pose == kPoseCrawl || pose == kPoseProneAim || pose == kPoseDead ||
                     pose == kPoseWounded;
  const bool low = pose == kPoseCrouch || pose == kPoseCrouchStep || pose == kPoseCrouchAim;
  const uint16_t boots = Rgb(6, 5, 3), skin = Rgb(28, 20, 14), metal = Rgb(3, 3, 3);
  if (lying) {
    // Lengthways along his facing (the dead sprawled across it).
    // The ellipses' long axis lies across the screen at rotation 0.
    const double along = pose == kPoseDead ? angle : angle + M_PI / 2;
    Ellipse(f, 16, 24, 13, 4, along, kSpriteShadow);
    Ellipse(f, 16, 23, 10, 3.5, along, kSpriteFillOrShadow);
    Ellipse(f, 16, 23, 9, 2.5, along, TintedPixel(Rgb(10, 14, 6), 1));
    const int legs = pose == kPoseCrawl ? 2 : 0;
    Ellipse(f, 16 - sx * (7 + legs), 23 - sy * (7 - legs), 2, 2, 0, TintedPixel(Rgb(8, 11, 5), 2));
    Ellipse(f, 16 + sx * 9, 23 + sy * 9, 2.2, 2.2, 0, pose == kPoseDead ? TintedPixel(Rgb(9, 12, 6), 3) : skin);
    if (pose != kPoseDead && pose != kPoseWounded)
      for (int i = 0; i < 9; ++i) Put(f, static_cast<int>(std::lround(16 + sx * (4 + i))), static_cast<int>(std::lround(22 + sy * (4 + i))), metal);
    if (pose == kPoseWounded) Box(f, 14, 21, 17, 24, Rgb(22, 2, 2));
    return f;
  }
  const int top = low ? 9 : pose == kPoseFalling ? 7 : 2;
  Ellipse(f, 16, 27.5, 8, 2.5, 0, kSpriteShadow);
  // Legs: apart while stepping, bent under him when crouching.
  const int stride = pose == kPoseStepA ? 3 : pose == kPoseStepB ? -3 : pose == kPoseCrouchStep ? 2 : 0;
  const int hip = top + (low ? 12 : 17);
  Box(f, 13 - stride / 2 - 1, hip, 15 - stride / 2, 27, TintedPixel(Rgb(8, 11, 5), 2));
  Box(f, 17 + stride / 2, hip, 19 + stride / 2 + 1, 27, TintedPixel(Rgb(8, 11, 5), 2));
  Box(f, 12 - stride / 2 - 1, 26, 15 - stride / 2, 28, boots);
  Box(f, 17 + stride / 2, 26, 20 + stride / 2 + 1, 28, boots);
  // The tunic in the uniform's tint, its outline in the marker colour.
  Box(f, 10, top + 6, 22, hip + 1, kSpriteFillOrShadow);
  Box(f, 11, top + 7, 21, hip, TintedPixel(Rgb(10, 14, 6), 1));
  Box(f, 12, top + 9, 15, top + 12, TintedPixel(Rgb(7, 10, 4), 4));  // the pack or pouches
  Ellipse(f, 16, top + 3.5, 3.2, 3.2, 0, skin);
  Ellipse(f, 16, top + 2, 3.8, 2, 0, TintedPixel(Rgb(9, 12, 6), 3));  // the helmet
  if (pose == kPoseSurrender) {
    Box(f, 9, top - 2, 11, top + 8, TintedPixel(Rgb(10, 14, 6), 1));
    Box(f, 21, top - 2, 23, top + 8, TintedPixel(Rgb(10, 14, 6), 1));
    return f;
  }
  // The weapon points the way he faces; raised when he aims or fires.
  const bool raised = pose == kPoseAim || pose == kPoseFire || pose == kPoseCrouchAim;
  const double y0 = top + (raised ? 6 : 12);
  for (int i = 0; i < (raised ? 12 : 9); ++i)
    Put(f, static_cast<int>(std::lround(16 + sx * i)), static_cast<int>(std::lround(y0 + sy * i * 0.8)), metal);
  if (pose == kPoseFire) {
    const int fx = static_cast<int>(std::lround(16 + sx * 13)), fy = static_cast<int>(std::lround(y0 + sy * 10.4));
    Box(f, fx - 1, fy - 1, fx + 2, fy + 2, Rgb(31, 28, 8));
  }
  return f;
}

SpriteFileSpec DemoSoldierSprites() {
  SpriteFileSpec file;
  for (int pose = 0; pose < kPoseCount; ++pose) {
    std::vector<uint16_t> set;
    for (int direction = 0; direction < 8; ++direction) {
      set.push_back(static_cast<uint16_t>(file.frames.size()));
      file.frames.push_back(PoseFrame(direction, pose));
    }
    file.directionSets.push_back(std::move(set));
  }
  // Animations by number (steps are direction sets, kind 2): end rule 1
  // holds, 2 loops, 3 bounces; a walking animation (0x200) moves him.
  auto held = [](std::vector<uint16_t> sets) { return SpriteSequenceSpec{0x12, std::move(sets)}; };
  auto looped = [](std::vector<uint16_t> sets) { return SpriteSequenceSpec{0x22, std::move(sets)}; };
  auto walked = [](std::vector<uint16_t> sets) { return SpriteSequenceSpec{0x22, std::move(sets), 0x02}; };
  file.sequences.assign(96, SpriteSequenceSpec{0x10, {}});
  file.sequences[0] = held({kPoseStand});
  file.sequences[1] = walked({kPoseStepA, kPoseStand, kPoseStepB, kPoseStand});
  file.sequences[2] = held({kPoseCrouch});
  file.sequences[3] = walked({kPoseCrouchStep, kPoseCrouch});
  file.sequences[4] = held({kPoseProne});
  file.sequences[5] = walked({kPoseCrawl, kPoseProne});
  file.sequences[6] = held({kPoseAim});
  file.sequences[7] = looped({kPoseFire, kPoseAim});
  file.sequences[8] = held({kPoseCrouchAim});
  file.sequences[9] = looped({kPoseFire, kPoseCrouchAim});
  file.sequences[10] = held({kPoseProneAim});
  file.sequences[11] = held({kPoseSurrender});
  file.sequences[12] = {0x32, {kPoseStand, kPoseAim}};           // loading, reloading: bounces
  file.sequences[13] = looped({kPoseProneAim, kPoseProne});      // a machine gun fires lying
  file.sequences[14] = {0x32, {kPoseCrouch, kPoseCrouchAim}};    // serving a mortar or gun
  file.sequences[15] = {0x12, {kPoseAim, kPoseFire, kPoseStand}};  // a grenade thrown
  file.sequences[84] = held({kPoseDead});
  for (int fall = 85; fall <= 88; ++fall)
    file.sequences[static_cast<size_t>(fall)] = held({kPoseFalling, fall == 88 ? kPoseWounded : kPoseDead});
  for (int lying = 89; lying <= 95; ++lying)
    file.sequences[static_cast<size_t>(lying)] = held({lying <= 92 ? kPoseDead : kPoseWounded});
  return file;
}

SpriteFileSpec DemoTerrainSprites() {
  SpriteFileSpec file;
  for (int kind = 0; kind < 6; ++kind) {
    SpriteFrameSpec f = Blank(40, 40, 20, 36);
    Ellipse(f, 24, 36, 14, 4, 0, kSpriteShadow);
    switch (kind) {
      case 0:  // tree
        Box(f, 18, 22, 22, 37, Rgb(12, 7, 3));
        Ellipse(f, 20, 14, 12, 12, 0, Rgb(4, 16 + 0, 4));
        break;
      case 1:  // bush, swaying
      case 2:
        Ellipse(f, 20 + (kind - 1) * 2, 30, 10, 7, 0, Rgb(6, 18, 5));
        break;
      case 3:  // rock
        Ellipse(f, 20, 31, 9, 6, 0.3, Rgb(15, 15, 14));
        break;
      case 4:  // house, its roof in the side's tint
        Box(f, 6, 18, 34, 37, Rgb(22, 18, 12));
        for (int y = 8; y < 18; ++y)
          for (int x = 6 + (18 - y); x < 34 - (18 - y); ++x) Put(f, x, y, TintedPixel(Rgb(20, 6, 4), 2));
        Box(f, 17, 27, 23, 37, Rgb(8, 5, 2));
        break;
      default:  // crater
        Ellipse(f, 20, 32, 12, 5, 0, Rgb(9, 7, 4));
        Ellipse(f, 20, 32, 7, 3, 0, kSpriteShadow);
        break;
    }
    file.frames.push_back(std::move(f));
  }
  // Frames 6..62 are not drawn by the demo battle unless drawn below: single
  // clear pixels.
  while (file.frames.size() < 63) file.frames.push_back(Blank(1, 1, 0, 0));
  // 45..48: the ring under a team leader's feet by grade, best first.
  const uint16_t grades[] = {Rgb(31, 26, 4), Rgb(24, 24, 26), Rgb(22, 13, 6), Rgb(14, 14, 14)};
  for (int grade = 0; grade < 4; ++grade) {
    SpriteFrameSpec& f = file.frames[static_cast<size_t>(45 + grade)];
    f = Blank(22, 10, 11, 5);
    Ellipse(f, 11, 5, 10, 4.5, 0, grades[grade]);
    Ellipse(f, 11, 5, 8, 3, 0, kSpriteClear);
  }
  // 53..60: the target markers of queued orders, 17 x 17 about their
  // centre: a ring for the moves (bright for Move Fast, dim for Sneak), a
  // cross-hair for Fire at a team, a ringed cross for Fire at a point with a
  // place-fire weapon, a diagonal cross for other Fire at a point, a square
  // for Defend and Hide, a grey puff for Smoke.
  const uint16_t dark = Rgb(2, 2, 2);
  for (int code = 53; code <= 60; ++code) {
    SpriteFrameSpec& f = file.frames[static_cast<size_t>(code)];
    f = Blank(17, 17, 8, 8);
    switch (code) {
      case 53: case 54: case 55: {
        const uint16_t colour = code == 54 ? Rgb(8, 31, 8) : code == 55 ? Rgb(6, 16, 6) : Rgb(6, 26, 6);
        Ellipse(f, 8.5, 8.5, 8, 8, 0, dark);
        Ellipse(f, 8.5, 8.5, 7, 7, 0, colour);
        Ellipse(f, 8.5, 8.5, 4.5, 4.5, 0, dark);
        Ellipse(f, 8.5, 8.5, 3.5, 3.5, 0, kSpriteClear);
        if (code == 54) Box(f, 7, 7, 10, 10, colour);
        break;
      }
      case 56: case 57:
        if (code == 57) {
          Ellipse(f, 8.5, 8.5, 8, 8, 0, Rgb(31, 16, 2));
          Ellipse(f, 8.5, 8.5, 6.5, 6.5, 0, kSpriteClear);
        }
        Box(f, 7, 0, 10, 17, dark);
        Box(f, 0, 7, 17, 10, dark);
        Box(f, 8, 1, 9, 16, Rgb(31, 4, 4));
        Box(f, 1, 8, 16, 9, Rgb(31, 4, 4));
        Box(f, 6, 6, 11, 11, kSpriteClear);
        break;
      case 58:
        for (int i = 1; i < 16; ++i) {
          Put(f, i, i, Rgb(31, 4, 4));
          Put(f, 16 - i, i, Rgb(31, 4, 4));
          Put(f, i + 1, i, dark);
          Put(f, 15 - i, i, dark);
        }
        break;
      case 59:
        Box(f, 1, 1, 16, 16, dark);
        Box(f, 2, 2, 15, 15, Rgb(6, 12, 31));
        Box(f, 4, 4, 13, 13, kSpriteClear);
        break;
      default:  // smoke
        Ellipse(f, 8.5, 8.5, 8, 6, 0, Rgb(20, 20, 20));
        Ellipse(f, 6, 7, 4, 3, 0, Rgb(26, 26, 26));
        Ellipse(f, 8.5, 8.5, 2, 2, 0, kSpriteClear);
        break;
    }
  }
  // 63: the picked man's mark, two brackets over him.
  SpriteFrameSpec mark = Blank(24, 34, 12, 30);
  for (int side = 0; side < 2; ++side) {
    const int x = side == 0 ? 0 : 21;
    Box(mark, x, 0, x + 3, 1, Rgb(4, 31, 4));
    Box(mark, x, 32, x + 3, 33, Rgb(4, 31, 4));
    Box(mark, side == 0 ? 0 : 22, 0, side == 0 ? 2 : 24, 34, Rgb(4, 31, 4));
  }
  file.frames.push_back(std::move(mark));
  // 61: the mark on the enemy a fire order aims at, drawn in an outline
  // colour that tells how hard the fire would hit.
  SpriteFrameSpec& aim = file.frames[61];
  aim = Blank(20, 20, 10, 10);
  Ellipse(aim, 10, 10, 9, 9, 0, Rgb(31, 31, 31));
  Ellipse(aim, 10, 10, 7, 7, 0, kSpriteClear);
  // 415..434: the waypoints of a move order, first to twentieth (a dot
  // that grows lighter along the route).
  while (file.frames.size() < 415) file.frames.push_back(Blank(1, 1, 0, 0));
  for (int w = 0; w < 20; ++w) {
    SpriteFrameSpec f = Blank(9, 9, 4, 4);
    Ellipse(f, 4, 4, 4, 4, 0, Rgb(6 + w, 6 + w, 31));
    file.frames.push_back(std::move(f));
  }
  // 466, 467: the aim of a barrage and of an air strike.
  while (file.frames.size() < 466) file.frames.push_back(Blank(1, 1, 0, 0));
  for (int kind = 0; kind < 2; ++kind) {
    SpriteFrameSpec f = Blank(31, 31, 15, 15);
    const uint16_t colour = kind == 0 ? Rgb(31, 12, 4) : Rgb(31, 31, 6);
    Ellipse(f, 15, 15, 14, 14, 0, colour);
    Ellipse(f, 15, 15, 12, 12, 0, kSpriteClear);
    Box(f, 14, 0, 16, 30, colour);
    Box(f, 0, 14, 30, 16, colour);
    file.frames.push_back(std::move(f));
  }
  // 468..470: the boot camp's arrow, pointing down at its spot (the hot
  // spot is the tip) and bobbing above it.
  for (int lift = 0; lift < 3; ++lift) {
    SpriteFrameSpec f = Blank(25, 36, 12, 35 + 2 * lift);
    const uint16_t fill = Rgb(31, 28, 2);
    Box(f, 7, 0, 18, 13, dark);
    Box(f, 8, 1, 17, 13, fill);
    for (int y = 12; y < 36; ++y) {
      const int half = (35 - y) / 2;
      Box(f, 12 - half, y, 13 + half, y + 1, dark);
      if (half > 0 && y < 34) Box(f, 13 - half, y, 12 + half, y + 1, fill);
    }
    file.frames.push_back(std::move(f));
  }
  file.directionSets = {{0, 3, 4, 5}};
  file.sequences.assign(174, SpriteSequenceSpec{0x10, {}});
  file.sequences[0] = {0x20, {1, 2}};
  file.sequences[1] = {0x10, {5}};
  // Images the map painter shows by their first frame: each its own frame
  // after the arrow's.
  auto image = [&file](int number, SpriteFrameSpec frame) {
    file.sequences[static_cast<size_t>(number)] = {0x10, {static_cast<uint16_t>(file.frames.size())}};
    file.frames.push_back(std::move(frame));
  };
  // Terrain elements by sprite number (78 + number): tree, bush, rock.
  file.sequences[78] = {0x10, {0}};
  file.sequences[79] = {0x10, {1}};
  file.sequences[80] = {0x10, {3}};
  // Shell holes: 4-8 on soft ground, 156-160 on open ground (lighter soil).
  for (int n : {4, 5, 6, 7, 8, 156, 157, 158, 159, 160}) {
    const int size = 3 + (n % 4) * 2;
    SpriteFrameSpec f = Blank(2 * size + 4, size + 4, size + 2, size / 2 + 2);
    const uint16_t soil = n >= 156 ? Rgb(17, 13, 8) : Rgb(9, 6, 3);
    Ellipse(f, size + 2, size / 2.0 + 2, size + 1.5, size / 2.0 + 1.5, 0, soil);
    Ellipse(f, size + 2, size / 2.0 + 2, size * 0.6, size * 0.3, 0, kSpriteShadow);
    image(n, std::move(f));
  }
  // Scattered marks of the other mark kinds: scorches, debris, ruts.
  for (int n : {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 74, 75, 76, 77, 161, 162, 163}) {
    SpriteFrameSpec f = Blank(12, 8, 6, 4);
    Ellipse(f, 6, 4, 5.5, 3, n * 0.4, n < 74 ? Rgb(6, 5, 4) : Rgb(12, 10, 7));
    for (int k = 0; k < 4; ++k) Put(f, 2 + (n * 3 + k * 5) % 9, 1 + (n + k * 3) % 6, Rgb(3, 3, 2));
    image(n, std::move(f));
  }
  // Field works: 165 a foxhole, 166-173 a gun pit open to each of 8 facings.
  for (int n = 165; n <= 173; ++n) {
    SpriteFrameSpec f = Blank(20, 14, 10, 7);
    Ellipse(f, 10, 7, 9, 6, 0, Rgb(16, 14, 9));
    Ellipse(f, 10, 7, n == 165 ? 4 : 6, n == 165 ? 3 : 4, 0, Rgb(7, 5, 3));
    if (n > 165) {
      const double a = (n - 166) * M_PI / 4;
      Ellipse(f, 10 + 7 * std::sin(a), 7 - 5 * std::cos(a), 2.5, 2.5, 0, Rgb(7, 5, 3));
    }
    image(n, std::move(f));
  }
  // Victory flags: 38 side 0, 2 side 1, 41 nobody's.
  for (const auto& [n, colour] : {std::pair{38, Rgb(4, 8, 28)}, std::pair{2, Rgb(28, 4, 4)},
                                  std::pair{41, Rgb(26, 26, 26)}}) {
    SpriteFrameSpec f = Blank(16, 24, 2, 23);
    Box(f, 1, 0, 3, 24, Rgb(5, 4, 2));
    Box(f, 3, 1, 15, 9, Rgb(2, 2, 2));
    Box(f, 4, 2, 14, 8, colour);
    image(n, std::move(f));
  }
  // 164: the boot camp arrow's run, looping. As a ground mark image 164 is
  // drawn through its terrain store replacement.
  file.sequences[164] = {0x20, {468, 469, 470, 469}};
  return file;
}

SpriteFileSpec DemoVehicleShadow(const std::string& picture, bool zoomed) {
  SpriteFileSpec file;
  const int size = zoomed ? 24 : 48;
  // Longer shadows for longer names: each picture has its own.
  const double length = size * (0.30 + 0.01 * static_cast<double>(picture.size() % 8));
  std::vector<uint16_t> set;
  // 64 directions, clockwise from north, as the vehicles' shadows turn.
  for (int direction = 0; direction < 64; ++direction) {
    SpriteFrameSpec f = Blank(size, size, size / 2, size / 2);
    Ellipse(f, size / 2.0 + 1, size / 2.0 + 1, length, size * 0.18, direction * M_PI / 32, kSpriteShadow);
    file.frames.push_back(std::move(f));
    set.push_back(static_cast<uint16_t>(direction));
  }
  file.directionSets = {set};
  file.sequences = {{0x12, {0}}};
  return file;
}

std::string DemoSoldierActionTable() {
  // Animations of DemoSoldierSprites, specific rows first: a file's order is
  // its priority.
  return "11\t*\tSOL_ACT_SURRENDER\t*\t*\r\n"
         // Walking by stance.
         "5\tSOL_STANCE_PRONE\t*\tSOL_ACT_MOVE_SLOW\t*\r\n"
         "5\tSOL_STANCE_PRONE\t*\tSOL_ACT_MOVE_AVG\t*\r\n"
         "5\tSOL_STANCE_PRONE\t*\tSOL_ACT_MOVE_FAST\t*\r\n"
         "3\tSOL_STANCE_CROUCH\t*\tSOL_ACT_MOVE_SLOW\t*\r\n"
         "3\tSOL_STANCE_CROUCH\t*\tSOL_ACT_MOVE_AVG\t*\r\n"
         "3\tSOL_STANCE_CROUCH\t*\tSOL_ACT_MOVE_FAST\t*\r\n"
         "1\t*\t*\tSOL_ACT_MOVE_SLOW\t*\r\n"
         "1\t*\t*\tSOL_ACT_MOVE_AVG\t*\r\n"
         "1\t*\t*\tSOL_ACT_MOVE_FAST\t*\r\n"
         // Weapons with a way of their own.
         "13\t*\tSOL_ACT_FIRE\t*\tWEAP_TYPE_ANTI_TANK\r\n"
         "13\t*\tSOL_ACT_FIRE\t*\tWEAP_TYPE_MG\r\n"
         "10\t*\tSOL_ACT_AIM\t*\tWEAP_TYPE_MG\r\n"
         "14\t*\t*\t*\tWEAP_TYPE_MORTAR\r\n"
         "14\t*\t*\t*\tWEAP_TYPE_GUN\r\n"
         "15\t*\tSOL_ACT_FIRE\t*\tWEAP_TYPE_GRENADE\r\n"
         "9\t*\tSOL_ACT_FIRE\t*\tWEAP_TYPE_FLAME_THROWER\r\n"
         // Aim and fire by stance.
         "10\tSOL_STANCE_PRONE\tSOL_ACT_AIM\t*\t*\r\n"
         "10\tSOL_STANCE_PRONE\tSOL_ACT_FIRE\t*\t*\r\n"
         "8\tSOL_STANCE_CROUCH\tSOL_ACT_AIM\t*\t*\r\n"
         "9\tSOL_STANCE_CROUCH\tSOL_ACT_FIRE\t*\t*\r\n"
         "6\t*\tSOL_ACT_AIM\t*\t*\r\n"
         "7\t*\tSOL_ACT_FIRE\t*\t*\r\n"
         "12\t*\tSOL_ACT_LOAD\t*\t*\r\n"
         "12\t*\tSOL_ACT_RELOAD\t*\t*\r\n"
         // At rest by stance.
         "4\tSOL_STANCE_PRONE\t*\t*\t*\r\n"
         "2\tSOL_STANCE_CROUCH\t*\t*\t*\r\n"
         "0\t*\t*\t*\t*\r\n";
}

bool WriteHf4SoldierActions(const std::string& baseFolder) {
  const std::string text = DemoSoldierActionTable();
  return WriteDemoFile(baseFolder + "/SolActn.txt", std::as_bytes(std::span(text)));
}

bool WriteHf4Sprites(const std::string& graphicsFolder) {
  for (const auto& [name, spec] : {std::pair<const char*, SpriteFileSpec>{"Soldier", DemoSoldierSprites()},
                                   std::pair<const char*, SpriteFileSpec>{"Terrain", DemoTerrainSprites()}}) {
    const std::vector<uint8_t> bytes = BuildSpriteFile(spec);
    if (!WriteDemoFile(graphicsFolder + "/" + name, std::as_bytes(std::span(bytes)))) return false;
  }
  std::vector<AzpEntry> entries;
  for (const hf4::VehicleType& type : DemoVehicleTypes()) {
    if (type.pictureName.empty()) continue;
    for (bool zoomed : {false, true}) {
      const std::string name = type.pictureName + (zoomed ? "_zoom_sh.spr" : "_norm_sh.spr");
      bool seen = false;
      for (const AzpEntry& e : entries) seen = seen || e.name == name;
      if (!seen) entries.push_back({name, BuildSpriteFile(DemoVehicleShadow(type.pictureName, zoomed))});
    }
  }
  const std::vector<uint8_t> archive = WriteAzpArchive(entries);
  return WriteDemoFile(graphicsFolder + "/Shadows.azp", std::as_bytes(std::span(archive)));
}

bool WriteHf4BattleArchives(const std::string& programFolder) {
  const std::vector<uint8_t> flames = WriteAzpArchive(DemoFlameArchive());
  const std::vector<uint8_t> effects = WriteAzpArchive(DemoEffectArchive());
  if (!WriteDemoFile(programFolder + "/LocalFX/FT.azp", std::as_bytes(std::span(flames))) ||
      !WriteDemoFile(programFolder + "/LocalFX/Effects.azp", std::as_bytes(std::span(effects))))
    return false;
  return WriteHf4VehicleTextures(programFolder + "/Graphics");
}

}  // namespace demo
