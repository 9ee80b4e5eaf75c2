/*
 * Paints the demo's battle effects by formula and packs them into the archive entries the game
 * reads. Painter functions colour one pixel from its place and the animation's progress, and Make
 * runs them over every pixel of every frame. DemoEffectArchive then writes one table of groups and
 * animation definitions, followed by one pixel entry for each animation. Groups refer to
 * animations by their position in the list, so the two lists have to be changed together. The
 * flame thrower's stream is made separately, as twenty 16-bit textures.
 */
#include "tools/lib/hf4_effects_writer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace demo {
namespace {

// The table's fixed size follows from its layout: definitions start at 3340, and 128 of them at
// 1088 bytes each end at 142604. Between 12 and 3340 there is room for 64 group records of 52
// bytes, of which 42 are filled here.
constexpr size_t kDataSize = 142604;
constexpr size_t kGroupsAt = 12;
constexpr size_t kDefinitionsAt = 3340;
constexpr size_t kDefinitionSize = 1088;
constexpr int kGroups = 42;
constexpr uint32_t kOpaque = 0, kTransparent = 32;

// A pixel word: red 0-31, green 0-63, blue 0-31 and a blend code.
uint32_t Word(int r, int g, int b, uint32_t code) {
  // Red takes bits 0-4, green bits 7-12, blue bits 16-20 and the code starts at bit 24. Colours
  // are clamped so that they cannot spill into a neighbouring field; the code is not. Word(31, 63,
  // 28, kOpaque) gives 0x1C1F9F.
  return static_cast<uint32_t>(std::clamp(r, 0, 31)) | static_cast<uint32_t>(std::clamp(g, 0, 63)) << 7 |
         static_cast<uint32_t>(std::clamp(b, 0, 31)) << 16 | code << 24;
}

// Overwrites four bytes, low byte first, in a buffer that must already reach at + 4. The unsigned
// cast makes -1 come out as four 0xFF bytes.
void Put32(std::vector<uint8_t>& out, size_t at, int32_t value) {
  for (int k = 0; k < 4; ++k) out[at + size_t(k)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * k));
}

void Append32(std::vector<uint8_t>& out, uint32_t value) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

using Painter = uint32_t (*)(double dx, double dy, double t, int extra);

EffectAnimationSpec Make(std::string name, int size, int frames, int rate, bool looping, bool runToEnd,
                         Painter paint, int extra = 0) {
  EffectAnimationSpec a{std::move(name), rate, looping, runToEnd, size, size, {}};
  // Half the span between the first and last pixel, so both edges map to exactly -1 and 1: for
  // size 48, c is 23.5. The size must be above 1, or the painters' coordinates would be divided by
  // zero.
  const double c = (size - 1) / 2.0;
  for (int f = 0; f < frames; ++f) {
    std::vector<uint32_t> words(static_cast<size_t>(size * size));
    // Progress runs from 0 on the first frame to 1 on the last; a single frame stays at 0 instead
    // of dividing by zero.
    const double t = frames > 1 ? double(f) / (frames - 1) : 0.0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        words[static_cast<size_t>(y * size + x)] = paint((x - c) / c, (y - c) / c, t, extra);
    a.frames.push_back(std::move(words));
  }
  return a;
}

// A fireball: an opaque white-yellow core while it is young, a blended
// orange ring that adds to the ground, a shaded scorch rim.
uint32_t Explosion(double dx, double dy, double t, int) {
  const double d = std::sqrt(dx * dx + dy * dy);
  // Grows from 0.35 to the full 1.0 by mid-animation and then holds.
  const double radius = 0.35 + 0.65 * std::min(1.0, t * 2.0);
  if (d > radius) return Word(0, 0, 0, kTransparent);
  const double u = d / radius;
  // From t = 0.6 the centre falls through to the blended ring below. With 8 frames the core
  // therefore shows in frames 0 to 4, since 4/7 is 0.57 and 5/7 is 0.71.
  if (u < 0.45 && t < 0.6) return Word(31, 58 - int(20 * u), 10, kOpaque);
  if (u < 0.8) return Word(26 - int(10 * t), 30 - int(14 * t), 2, 12 + uint32_t(8 * t));
  return Word(0, 0, 0, 32 + 18 + uint32_t(6 * t));
}

// Grey smoke: shaded at its edge, blended grey inside, growing and thinning.
uint32_t Smoke(double dx, double dy, double t, int) {
  // The puff's centre drifts to dy = -0.2 as t reaches 1, so the smoke rises; by then its radius
  // is 0.95 and the top is cut off by the frame's edge.
  const double d = std::sqrt(dx * dx + (dy + 0.2 * t) * (dy + 0.2 * t));
  const double radius = 0.15 + 0.8 * t;
  if (d > radius) return Word(0, 0, 0, kTransparent);
  if (d > radius * 0.75) return Word(0, 0, 0, 32 + 22 + uint32_t(6 * t));
  return Word(9 - int(4 * t), 18 - int(8 * t), 9 - int(4 * t), 16 + uint32_t(10 * t));
}

// Dust: tan, blended, with a shaded rim.
uint32_t Dust(double dx, double dy, double t, int) {
  const double d = std::sqrt(dx * dx + dy * dy);
  const double radius = 0.3 + 0.7 * t;
  if (d > radius) return Word(0, 0, 0, kTransparent);
  if (d > radius * 0.8) return Word(0, 0, 0, 32 + 26);
  return Word(10 - int(6 * t), 18 - int(10 * t), 5 - int(3 * t), 20 + uint32_t(8 * t));
}

// A spark: an opaque white cross that fades into a blended glow.
uint32_t Spark(double dx, double dy, double t, int) {
  const double ax = std::abs(dx), ay = std::abs(dy);
  // Each arm shrinks from 0.9 to 0.4. In a 16-pixel frame the 0.15 limit keeps only the two middle
  // rows or columns.
  if ((ax < 0.15 && ay < 0.9 - 0.5 * t) || (ay < 0.15 && ax < 0.9 - 0.5 * t))
    return t < 0.5 ? Word(31, 63, 28, kOpaque) : Word(20, 40, 10, 16);
  return Word(0, 0, 0, kTransparent);
}

// A red flare pulsing over the marked ground.
uint32_t Flare(double dx, double dy, double t, int) {
  const double d = std::sqrt(dx * dx + dy * dy);
  // The half sine wave takes the radius from 0.5 up towards 0.8 and back, so the last frame
  // matches the first and the loop has no jump.
  const double radius = 0.5 + 0.3 * std::sin(t * 3.14159);
  if (d > radius) return Word(0, 0, 0, kTransparent);
  if (d < 0.25) return Word(31, 12, 4, kOpaque);
  return Word(24, 4, 2, 18);
}

// A muzzle flash pointing in direction `extra` (0 north, clockwise in
// eighths): an opaque core at the muzzle and a blended cone ahead of it.
uint32_t Flash(double dx, double dy, double t, int direction) {
  const double angle = direction * 3.14159265 / 4.0;
  // Rows count downwards, hence the minus sign: direction 0 gives (0, -1), up, and direction 2
  // gives (1, 0), right.
  const double ux = std::sin(angle), uy = -std::cos(angle);
  const double along = dx * ux + dy * uy, across = std::abs(dx * uy - dy * ux);
  const double d = std::sqrt(dx * dx + dy * dy);
  if (d < 0.22) return Word(31, 62, 20, kOpaque);
  const double reach = 1.0 - 0.4 * t;
  // The cone's half-width falls from 0.40 at the muzzle to 0.05 at its tip, while the tip itself
  // draws back from 1.0 to 0.6 over the animation.
  if (along > 0 && along < reach && across < 0.35 * (1.0 - along / reach) + 0.05)
    return Word(30 - int(10 * t), 44 - int(14 * t), 4, 10 + uint32_t(10 * t));
  return Word(0, 0, 0, kTransparent);
}

}  // namespace

// The position in this list is the number the groups use, so a new animation belongs at the end;
// inserting one earlier would shift every number after it. Each name also becomes the name of the
// animation's archive entry.
std::vector<EffectAnimationSpec> DemoEffectAnimations() {
  std::vector<EffectAnimationSpec> a;
  a.push_back(Make("ExplSmall", 48, 8, 12, false, true, &Explosion));    // 0
  a.push_back(Make("ExplLarge", 64, 10, 12, false, true, &Explosion));   // 1
  a.push_back(Make("SmokePuff", 32, 8, 6, false, true, &Smoke));         // 2
  a.push_back(Make("SmokeScreen", 64, 6, 5, true, false, &Smoke));       // 3
  a.push_back(Make("Dust", 24, 6, 15, false, true, &Dust));              // 4
  a.push_back(Make("HitSpark", 16, 4, 30, false, true, &Spark));         // 5
  a.push_back(Make("Flare", 16, 4, 10, true, false, &Flare));            // 6
  for (int d = 0; d < 8; ++d)                                            // 7-14
    a.push_back(Make("GunFlash_" + std::to_string(d), 32, 3, 30, false, true, &Flash, d));
  for (int d = 0; d < 8; ++d)                                            // 15-22
    a.push_back(Make("Flash_" + std::to_string(d), 16, 2, 30, false, true, &Flash, d));
  a.push_back(Make("ExplMedium", 40, 8, 12, false, true, &Explosion));   // 23
  return a;
}

// Each group holds a layer class, the numbers of its animations and the numbers of its child
// groups. Group 1, for example, plays animation 1 and has group 10 (smoke) and group 8 (dust) as
// children.
std::vector<EffectGroupSpec> DemoEffectGroups() {
  std::vector<EffectGroupSpec> g(kGroups);
  g[0] = {3, {0}, {10}};       // area fire
  g[1] = {3, {1}, {10, 8}};    // heavy area fire
  g[2] = {6, {3}, {}};         // smoke screen, until its time is up
  g[3] = {3, {5}, {}};         // small-arms hit
  g[4] = {3, {23}, {10}};      // hits, and their alternates 36-38
  g[5] = {3, {0}, {10}};
  g[6] = {3, {1}, {10}};
  g[7] = {3, {23, 2}, {}};     // a vehicle hit: fire, then smoke
  g[8] = {0, {4}, {}};         // dust
  g[9] = {6, {2}, {}};         // exhaust smoke
  g[10] = {6, {2}, {}};        // smoke after a blast
  // One group per direction: 11-18, 19-26 and 27-34. The last set reuses the gun flashes 7-14.
  for (int d = 0; d < 8; ++d) {
    g[size_t(11 + d)] = {4, {7 + d}, {}};   // guns
    g[size_t(19 + d)] = {4, {15 + d}, {}};  // small arms
    g[size_t(27 + d)] = {4, {7 + d}, {}};   // mortars and the like
  }
  g[35] = {4, {5}, {}};
  g[36] = {3, {23}, {10}};
  g[37] = {3, {0}, {10}};
  g[38] = {3, {1}, {10}};
  g[39] = {6, {3}, {}};        // the smoke of an air strike
  g[40] = {0, {6}, {}};        // the flare marking an air strike
  g[41] = {0, {}, {}};         // empty
  return g;
}

std::vector<uint8_t> BuildEffectData(const std::vector<EffectGroupSpec>& groups,
                                     const std::vector<EffectAnimationSpec>& animations) {
  // Whatever is not written below stays zero, including the first 12 bytes. Groups past 42 and
  // animations past 128 are dropped.
  std::vector<uint8_t> out(kDataSize, 0);
  for (size_t i = 0; i < groups.size() && i < size_t(kGroups); ++i) {
    const EffectGroupSpec& g = groups[i];
    const size_t at = kGroupsAt + 52 * i;
    Put32(out, at, g.layerClass);
    Put32(out, at + 4, static_cast<int32_t>(g.definitions.size()));
    for (size_t k = 0; k < 8; ++k)
      Put32(out, at + 8 + 4 * k, k < g.definitions.size() ? g.definitions[k] : 0);
    // Empty child places hold -1 because 0 is a real group number; the unused animation places
    // above can hold 0, as their count is stored.
    for (size_t k = 0; k < 3; ++k) Put32(out, at + 40 + 4 * k, k < g.children.size() ? g.children[k] : -1);
  }
  for (size_t n = 0; n < animations.size() && n < 128; ++n) {
    const EffectAnimationSpec& a = animations[n];
    const size_t at = kDefinitionsAt + kDefinitionSize * n;
    // At most 27 of the name's 28 bytes are filled, so a zero always ends it.
    std::copy_n(a.name.begin(), std::min<size_t>(a.name.size(), 27), out.begin() + static_cast<std::ptrdiff_t>(at));
    Put32(out, at + 28, a.frameRate);
    Put32(out, at + 32, static_cast<int32_t>(a.frames.size()));
    // Two arrays of 64 pairs: half the size, which is the frame's middle, from 44, and the full
    // size from 572. The second ends at 1084, where the flags begin.
    for (size_t f = 0; f < a.frames.size() && f < 64; ++f) {
      Put32(out, at + 44 + 8 * f, a.width / 2);
      Put32(out, at + 48 + 8 * f, a.height / 2);
      Put32(out, at + 572 + 8 * f, a.width);
      Put32(out, at + 576 + 8 * f, a.height);
    }
    out[at + 1084] = a.looping ? 1 : 0;
    out[at + 1085] = a.runToEnd ? 1 : 0;
  }
  return out;
}

std::vector<uint8_t> BuildEffectEntry(const EffectAnimationSpec& animation) {
  std::vector<uint8_t> data;
  std::vector<uint32_t> offsets;
  for (const std::vector<uint32_t>& frame : animation.frames) {
    // Offsets count from the start of the pixel data, not of the entry. For 16 by 16 frames of
    // four-byte words they are 0, 1024, 2048 and so on.
    offsets.push_back(static_cast<uint32_t>(data.size()));
    for (uint32_t w : frame) Append32(data, w);
  }
  std::vector<uint8_t> out;
  Append32(out, 969);
  Append32(out, static_cast<uint32_t>(data.size()));
  Append32(out, static_cast<uint32_t>(animation.frames.size()));
  for (uint32_t o : offsets) Append32(out, o);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<AzpEntry> DemoEffectArchive() {
  const std::vector<EffectAnimationSpec> animations = DemoEffectAnimations();
  // The table and the pixel entries come from the same list, which keeps their names and frame
  // counts in step.
  std::vector<AzpEntry> entries{{"FXData.fx", BuildEffectData(DemoEffectGroups(), animations)}};
  for (const EffectAnimationSpec& a : animations) entries.push_back({a.name, BuildEffectEntry(a)});
  return entries;
}

TextureImageSpec DemoFlameTexture(int frame) {
  // The stream runs down the texture from its pivot at the top centre: it
  // reaches out while igniting (0-3), flickers while burning (4-16) and
  // breaks up from the nozzle while dying (17-19).
  constexpr int kWidth = 16, kLength = 100;
  TextureImageSpec s;
  s.width = kWidth;
  s.height = kLength;
  s.pivotX = kWidth / 2;
  s.pivotY = 0;
  s.pixels.assign(static_cast<size_t>(kWidth * kLength), 0x7FFF);
  // Frames 0 to 3 reach 25, 50, 75 and 100 rows; frames 17 to 19 start at row 25, 50 and 75.
  const int reach = frame < 4 ? (frame + 1) * kLength / 4 : kLength;
  const int start = frame >= 17 ? (frame - 16) * kLength / 4 : 0;
  for (int y = start; y < reach; ++y) {
    // The stream widens from 1.5 at the nozzle to about 7 at the end. The remainder term adds 0 to
    // 1.2 as a ragged edge that shifts from frame to frame yet comes out the same on every run.
    const double half = 1.5 + 5.5 * y / kLength + ((y * 7 + frame * 13) % 5) * 0.3;
    for (int x = 0; x < kWidth; ++x) {
      const double d = std::abs(x + 0.5 - kWidth / 2.0);
      if (d > half) continue;
      const double heat = 1.0 - d / half;
      // Green drops towards the edge and the far end, turning yellow into red. Blue never exceeds
      // 10, so no flame pixel can equal the 0x7FFF background.
      const int r = 31, g = std::clamp(int(8 + 22 * heat) - (y * 6) / kLength, 0, 31), b = heat > 0.8 ? 10 : 0;
      s.pixels[static_cast<size_t>(y * kWidth + x)] = static_cast<uint16_t>(r << 10 | g << 5 | b);
    }
  }
  return s;
}

std::vector<AzpEntry> DemoFlameArchive() {
  std::vector<AzpEntry> entries;
  for (int f = 0; f < 20; ++f) entries.push_back({"fl_" + std::to_string(f), EncodeTextureFormA(DemoFlameTexture(f))});
  return entries;
}

}  // namespace demo
