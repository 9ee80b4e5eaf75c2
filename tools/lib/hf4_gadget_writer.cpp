#include "tools/lib/hf4_gadget_writer.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/core/bytes.h"
#include "tools/lib/demo_ks2_fonts.h"
#include "platform/core/paths.h"
#include "wargame/campaign/strategic_layout.h"

namespace demo {

namespace {
constexpr uint16_t kWhite555 = 0x7FFF;
constexpr size_t kHeaderSize = 12, kSetEntrySize = 44, kImageEntrySize = 16;

uint16_t Rgb555(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>(((r & 0xFF) >> 3) << 10 | ((g & 0xFF) >> 3) << 5 | ((b & 0xFF) >> 3));
}

// The battle clock's digits 0-9 (set 361) and its colon (set 360): 5 x 7
// glyphs doubled to 10 x 14, amber on a dark panel.
constexpr uint8_t kDigitRows[10][7] = {
    {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},    {14, 17, 1, 2, 4, 8, 31},
    {31, 2, 4, 2, 1, 17, 14},     {2, 6, 10, 18, 31, 2, 2},   {31, 16, 30, 1, 1, 17, 14},
    {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},     {14, 17, 17, 14, 17, 17, 14},
    {14, 17, 17, 15, 1, 2, 12}};
GadgetImage Glyph(const uint8_t (&rows)[7], uint32_t columns) {
  GadgetImage image{columns * 2, 14, {}};
  image.pixels.assign(size_t(image.width) * image.height, Rgb555(24, 20, 16));
  for (uint32_t y = 0; y < 14; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      if (rows[y / 2] >> (columns - 1 - x / 2) & 1) image.pixels[y * image.width + x] = Rgb555(250, 190, 40);
  return image;
}
// A force gauge: image n fills n + 1 of ten cells, in the side's colour.
GadgetImage Gauge(uint32_t filled, bool second) {
  GadgetImage image{52, 6, {}};
  image.pixels.assign(size_t(image.width) * image.height, Rgb555(24, 20, 16));
  for (uint32_t y = 1; y < 5; ++y)
    for (uint32_t x = 1; x < 51; ++x)
      if ((x - 1) % 5 != 4 && (x - 1) / 5 <= filled)
        image.pixels[y * image.width + x] = second ? Rgb555(200, 60, 50) : Rgb555(70, 170, 70);
  return image;
}
// Which operation map's area a strategic-map pixel belongs to: the area
// whose icon anchor is nearest among those whose box holds the pixel, -1
// none. The demo's areas are these cells, so no two area pictures overlap
// and every icon stands on its own area.
int AreaOfPixel(int x, int y) {
  namespace layout = hf4::strategic_layout;
  int best = -1, bestDistance = 0;
  for (int m = 0; m < layout::kMaps; ++m) {
    const plat::Rect& box = layout::kAreaRects[m];
    if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) continue;
    const int dx = x - layout::kIconAnchors[m].x, dy = y - layout::kIconAnchors[m].y;
    const int distance = dx * dx + dy * dy;
    if (best < 0 || distance < bestDistance) {
      best = m;
      bestDistance = distance;
    }
  }
  return best;
}

// An operation area's pictures for one holder (0 side 0, 1 side 1, 2
// contested): its cell in the holder's colour, lighter for each highlight
// state 0..3, its edge darker; white (transparent) outside the cell.
std::vector<GadgetImage> AreaImages(int map, int status) {
  const plat::Rect& box = hf4::strategic_layout::kAreaRects[map];
  const uint32_t w = uint32_t(box.right - box.left), h = uint32_t(box.bottom - box.top);
  std::vector<int8_t> inside(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) inside[size_t(y) * w + x] = AreaOfPixel(box.left + int(x), box.top + int(y)) == map;
  auto in = [&](int x, int y) { return x >= 0 && y >= 0 && x < int(w) && y < int(h) && inside[size_t(y) * w + x]; };
  static constexpr uint32_t kColours[3][3] = {{70, 110, 170}, {170, 80, 60}, {170, 150, 70}};
  std::vector<GadgetImage> out;
  for (uint32_t state = 0; state < 4; ++state) {
    GadgetImage image{w, h, std::vector<uint16_t>(size_t(w) * h, kWhite555)};
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const int ix = int(x), iy = int(y);
        if (!in(ix, iy)) continue;
        const bool edge = !in(ix - 1, iy) || !in(ix + 1, iy) || !in(ix, iy - 1) || !in(ix, iy + 1);
        const uint32_t* c = kColours[status];
        const uint32_t lift = edge ? 0 : state * 25 + 20;
        image.pixels[size_t(y) * w + x] = Rgb555(std::min(c[0] + lift, 247u), std::min(c[1] + lift, 247u),
                                                  std::min(c[2] + lift, 247u));
      }
    out.push_back(std::move(image));
  }
  return out;
}

// A border slot's six arrows (kinds 1..6): a bar across the box in the
// mover's colour (kinds 1-3 side 0, 4-6 side 1) with a head at the end it
// points to (1 and 4 towards the higher map, 2 and 5 the lower, 3 and 6
// both: a head-on move).
std::vector<GadgetImage> ArrowImages(const plat::Rect& box) {
  const uint32_t w = uint32_t(box.right - box.left), h = uint32_t(box.bottom - box.top);
  std::vector<GadgetImage> out;
  for (int kind = 1; kind <= 6; ++kind) {
    GadgetImage image{w, h, std::vector<uint16_t>(size_t(w) * h, kWhite555)};
    const uint16_t colour = kind <= 3 ? Rgb555(40, 60, 200) : Rgb555(200, 40, 30);
    const int way = (kind - 1) % 3;  // 0 up, 1 down, 2 both
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const bool bar = y + 2 >= h / 2 && y <= h / 2 + 1;
        const bool headHigh = (way == 0 || way == 2) && x + 5 >= w;
        const bool headLow = (way == 1 || way == 2) && x < 5;
        if (bar || headHigh || headLow) image.pixels[size_t(y) * w + x] = colour;
      }
    out.push_back(std::move(image));
  }
  return out;
}

}  // namespace

std::vector<uint8_t> GadgetFileBytes(std::span<const GadgetSet> sets) {
  uint32_t count = 0;
  for (const GadgetSet& set : sets) count = std::max(count, set.number + 1);
  std::vector<const GadgetSet*> byNumber(count, nullptr);
  for (const GadgetSet& set : sets) byNumber[set.number] = &set;

  size_t tableAt = kHeaderSize + kSetEntrySize * count;
  size_t imageEntries = 0;
  for (const GadgetSet* set : byNumber)
    if (set) imageEntries += set->images.size();
  size_t pixelsAt = tableAt + kImageEntrySize * imageEntries;

  plat::ByteWriter w;
  w.u32(0);
  w.u32(0);
  w.u32(count);
  for (const GadgetSet* set : byNumber) {
    for (int i = 0; i < 9; ++i) w.u32(0);
    const size_t images = set ? set->images.size() : 0;
    w.u32(static_cast<uint32_t>(images));
    w.u32(static_cast<uint32_t>(tableAt));
    tableAt += kImageEntrySize * images;
  }
  for (const GadgetSet* set : byNumber) {
    if (!set) continue;
    for (const GadgetImage& image : set->images) {
      w.u32(image.width);
      w.u32(image.height);
      w.u32(0);
      w.u32(static_cast<uint32_t>(pixelsAt));
      pixelsAt += image.pixels.size() * 2;
    }
  }
  for (const GadgetSet* set : byNumber)
    if (set)
      for (const GadgetImage& image : set->images)
        for (uint16_t pixel : image.pixels) w.u16(pixel);
  return w.Take();
}

bool WriteGadgetFile(const std::string& path, std::span<const GadgetSet> sets) {
  return plat::WriteFileAtomic(path, GadgetFileBytes(sets));
}

std::vector<GadgetImage> GadgetVariants(uint32_t width, uint32_t height, uint32_t seed, int count, bool shaped) {
  std::vector<GadgetImage> out;
  const uint32_t corner = std::min({width, height, 4u} ) / 2 + 1;
  for (int v = 0; v < count; ++v) {
    GadgetImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const bool edge = x == 0 || y == 0 || x + 1 == width || y + 1 == height;
        const uint32_t tint = uint32_t(v) * 28;
        uint16_t pixel = edge ? Rgb555(40 + tint, 40, 30)
                              : Rgb555(90 + seed * 13 + tint, 100 + (y * 4) + tint / 2, 60 + (x * 3) + seed * 7);
        // Pure white is the transparent key: keep painted pixels off it.
        if (pixel == kWhite555) pixel = 0x7FDE;
        const uint32_t dx = std::min(x, width - 1 - x), dy = std::min(y, height - 1 - y);
        if (shaped && dx + dy < corner) pixel = kWhite555;
        image.pixels[size_t(y) * width + x] = pixel;
      }
    }
    out.push_back(std::move(image));
  }
  return out;
}

// Writes `text` across the middle of every image of the set, dark under
// light, so that the placeholder buttons say what they do.
static void LabelSet(GadgetSet& set, const char* text) {
  static const std::vector<SheetGlyph> glyphs = Ks2FontGlyphs(2.0);
  int width = 0, height = 0;
  for (const char* c = text; *c; ++c) {
    const SheetGlyph& g = glyphs[size_t(static_cast<unsigned char>(*c) & 127)];
    width += g.width + 2;
    height = std::max(height, g.top + g.height);
  }
  for (GadgetImage& image : set.images) {
    int x = (int(image.width) - width) / 2;
    const int top = (int(image.height) - height) / 2;
    for (const char* c = text; *c; ++c) {
      const SheetGlyph& g = glyphs[size_t(static_cast<unsigned char>(*c) & 127)];
      for (int gy = 0; gy < g.height; ++gy)
        for (int gx = 0; gx < g.width; ++gx) {
          const uint8_t cover = g.coverage[size_t(gy) * g.width + gx];
          const int px = x + gx, py = top + g.top + gy;
          if (cover < 96 || px < 1 || py < 1 || px + 1 >= int(image.width) || py + 1 >= int(image.height)) continue;
          uint16_t& pixel = image.pixels[size_t(py) * image.width + px];
          if (pixel == kWhite555) continue;
          pixel = Rgb555(250, 240, 200);
          uint16_t& shadow = image.pixels[size_t(py + 1) * image.width + px + 1];
          if (shadow != kWhite555 && shadow != Rgb555(250, 240, 200)) shadow = Rgb555(20, 16, 10);
        }
      x += g.width + 2;
    }
  }
}

std::vector<GadgetSet> Hf4DemoGadgetSets(bool battle) {
  const uint32_t seed = battle ? 5 : 0;
  std::vector<GadgetSet> sets;
  auto add = [&](uint32_t number, uint32_t width, uint32_t height, int count, bool shaped) {
    sets.push_back({number, GadgetVariants(width, height, seed + number % 11, count, shaped)});
  };
  // Popup box edges. On the front end's file the same sets are also the
  // last operation map's area image (three states after the edge) and the
  // team icons (the demo types' picture number 10 after the edge).
  add(283, 200, 16, 1, false);
  add(284, 200, 16, 1, false);
  if (!battle) {
    auto more = [&](uint32_t number, uint32_t width, uint32_t height, int count) {
      for (GadgetSet& set : sets)
        if (set.number == number)
          for (GadgetImage& image : GadgetVariants(width, height, seed + number % 11, count, true))
            set.images.push_back(std::move(image));
    };
    more(283, 40, 24, 2);
    more(284, 37, 25, 10);
  }
  // The help text's scroll bar: track, down arrow, thumb, up arrow (normal and pressed).
  add(319, 15, 570, 2, false);
  add(320, 15, 15, 2, false);
  add(321, 13, 15, 2, false);
  add(322, 15, 15, 2, false);
  // Buttons: every image a push button, toggle or hover toggle draws.
  // The network status line's background, from (7, 577) to the bottom
  // right of the 800 x 600 screen: under the whole line, so each status
  // text replaces the last instead of being drawn over it.
  {
    GadgetImage strip;
    strip.width = 786;
    strip.height = 23;
    strip.pixels.assign(size_t(strip.width) * strip.height, Rgb555(150, 150, 128));
    for (uint32_t x = 0; x < strip.width; ++x) strip.pixels[x] = Rgb555(60, 60, 48);
    sets.push_back({329, {std::move(strip)}});
  }
  add(335, 96, 24, 8, true);
  if (!battle) {
    // The game set-up screen: the cover of the hidden warning box, the slider
    // tracks (192 right, 200 left) and knob, the type buttons (kind 13: five
    // images), the scroll bars (tracks 220 above, 195 below; arrows 208 and
    // 210, thumb 209), the check boxes, the push buttons (kind 10: four
    // images), the balance gauge, the label, the side emblem and toggle, the
    // time menu's button and rows, the file rows.
    add(191, 20, 20, 1, false);
    add(192, 112, 26, 1, false);
    add(200, 112, 26, 1, false);
    add(213, 10, 26, 1, false);
    for (const uint32_t set : {193u, 194u, 196u, 203u, 207u}) add(set, 140, 26, 5, true);
    add(195, 15, 161, 1, false);
    add(220, 15, 245, 1, false);
    add(208, 15, 15, 2, false);
    add(210, 15, 15, 2, false);
    add(209, 15, 20, 2, false);
    add(197, 20, 20, 4, false);
    add(198, 110, 30, 4, true);
    add(206, 110, 30, 4, true);
    add(199, 220, 16, 2, false);
    add(201, 200, 12, 1, false);
    add(202, 95, 30, 4, true);
    for (const uint32_t set : {204u, 205u, 221u}) add(set, 100, 30, 4, true);
    add(211, 120, 150, 2, false);
    add(212, 70, 40, 8, true);
    add(214, 130, 22, 3, false);
    add(215, 16, 16, 1, false);
    for (const uint32_t set : {216u, 217u, 218u, 219u}) add(set, 120, 18, 3, false);
    add(222, 415, 20, 1, false);
    // The main menu's buttons: four large ones, options and quit.
    for (const uint32_t set : {328u, 330u, 332u, 334u}) add(set, 263, 39, 4, true);
    for (const uint32_t set : {331u, 333u}) add(set, 103, 30, 4, true);
    // The network set-up screen: back and start, the kinds of connection
    // (kind 13: five images), host address, host, join, the two refresh
    // buttons, the list's title and scroll track, the game page's buttons,
    // the ready toggle, the side emblem, the balance bar (empty, full), the
    // strengths of both sides (0-4), battle morale (on, off), the time
    // limits (four and "other"), the end rules (three) and the list row.
    for (const uint32_t set : {298u, 299u, 310u, 311u, 312u, 313u, 314u, 316u, 318u, 323u}) add(set, 100, 30, 4, true);
    for (uint32_t set = 304; set <= 309; ++set) add(set, 140, 26, 5, true);
    add(315, 399, 22, 1, false);
    add(325, 15, 160, 1, false);
    add(317, 100, 26, 5, true);
    add(324, 120, 150, 2, false);
    add(301, 220, 16, 2, false);
    for (const uint32_t set : {297u, 303u}) add(set, 100, 20, 5, false);
    add(302, 200, 24, 2, false);
    add(326, 200, 24, 5, false);
    add(327, 200, 24, 3, false);
    add(336, 399, 20, 1, false);
    // The battle group screen: title (class, six more for side 1), group
    // row, Fight, Back, Rename, pool band, Details, rating plates, team icons
    // (17 + the demo types' picture number 10, normal and selected), the
    // movement priority, the group picture, the soldier marks, ammunition
    // and the weapons' icons (374 + each demo weapon's icon number).
    add(7, 258, 20, 12, false);
    add(9, 70, 90, 42, false);
    add(11, 88, 29, 4, true);
    add(12, 104, 29, 4, true);
    add(13, 57, 18, 4, true);
    add(14, 118, 15, 4, false);
    add(15, 102, 29, 4, true);
    add(16, 119, 21, 5, false);
    for (const uint32_t set : {17u, 18u, 27u}) add(set, 80, 60, 2, true);
    add(187, 67, 14, 6, false);
    add(940, 93, 98, 8, false);
    for (uint32_t set = 497; set <= 500; ++set) add(set, 9, 8, 1, false);
    for (uint32_t set = 366; set <= 373; ++set) add(set, 14, 12, 1, false);
    for (uint32_t set = 374; set <= 386; ++set) add(set, 40, 12, 1, true);
    // The map screen: location marks by holder, its two buttons, the
    // locator's marker and map, and one name image per operation map.
    for (uint32_t set = 188; set <= 190; ++set) add(set, 16, 16, 1, true);
    add(293, 88, 29, 4, true);
    add(294, 104, 29, 4, true);
    add(295, 8, 8, 1, false);
    add(296, 256, 176, 1, false);
    add(937, 200, 24, 43, true);
    // The strategic map: its buttons (leave, resolve, cancel move,
    // withdraw, continue, save) and support sources (air, artillery,
    // resupply); the team rating marks (287-292); support markers of sides
    // 0 (690-692) and 1 (801-803) and strength marks (693, 804); the group
    // types of the name bar; report and battle marks; time of day and
    // weather; the calendar's sixteen day boxes (five states); supply
    // levels; the panels of the reports, the battle list, the text window
    // and a team row; each area's picture (936); the entry-area marks; one
    // picture per area and holder (807-935) and the arrows of each border
    // slot (694-774).
    for (const uint32_t set : {941u, 799u, 939u, 942u}) add(set, 96, 29, 4, true);
    for (const uint32_t set : {779u, 798u}) add(set, 88, 29, 4, true);
    for (const uint32_t set : {686u, 776u, 688u}) add(set, 56, 34, 4, true);
    for (uint32_t set = 287; set <= 292; ++set) add(set, 18, 12, 1, false);
    for (const uint32_t set : {690u, 691u, 692u, 801u, 802u, 803u}) add(set, 33, 8, 1, false);
    for (const uint32_t set : {693u, 804u}) add(set, 7, 7, 5, false);
    add(777, 20, 20, 6, true);
    add(778, 14, 14, 3, true);
    add(781, 30, 30, 3, true);
    add(780, 40, 20, 3, false);
    add(947, 40, 12, 5, false);
    for (uint32_t set = 782; set <= 797; ++set) add(set, 20, 11, 5, false);
    for (const uint32_t set : {800u, 944u}) add(set, 50, 12, 4, false);
    for (const uint32_t set : {805u, 806u}) add(set, 700, 100, 1, false);
    add(938, 536, 100, 1, false);
    add(945, 126, 31, 1, false);
    add(936, 143, 111, 43, false);
    add(943, 24, 24, 2, true);
    add(946, 15, 80, 1, false);  // the text window's scroll track
    namespace layout = hf4::strategic_layout;
    for (int m = 0; m < layout::kMaps; ++m)
      for (int status = 0; status < 3; ++status)
        sets.push_back({uint32_t(layout::kAreaSetBase + 3 * m + status), AreaImages(m, status)});
    for (int k = 0; k < layout::kBorderSlots; ++k)
      sets.push_back({uint32_t(layout::kArrowSetBase + k), ArrowImages(layout::kArrowRects[k])});
    // The debrief screen: the panels of the lower part (loss tables and
    // texts of both pages), the tabs, the detail toggle, its buttons, the
    // operation page's frame, the result pictures (one image per level)
    // and an area image per operation map (one per area state).
    for (const uint32_t set : {223u, 225u}) add(set, 754, 130, 1, false);
    for (const uint32_t set : {226u, 229u}) add(set, 754, 76, 1, false);
    for (const uint32_t set : {224u, 228u, 233u}) add(set, 180, 26, 5, true);
    add(230, 110, 26, 8, true);
    add(231, 88, 29, 4, true);
    add(234, 104, 29, 4, true);
    add(237, 110, 29, 4, true);
    add(238, 104, 29, 4, true);
    add(232, 548, 296, 1, false);
    for (const uint32_t set : {239u, 240u}) add(set, 250, 70, 9, false);
    for (uint32_t set = 241; set <= 282; ++set) add(set, 40, 24, 3, true);
    // The details screens: the row backgrounds, decorations, status, tallies,
    // rating bars, the four buttons and the rank badges of both sides.
    add(656, 552, 48, 1, false);
    add(685, 763, 49, 1, false);
    for (uint32_t set = 659; set <= 670; ++set) add(set, 24, 30, 1, true);
    add(671, 20, 20, 5, false);
    for (uint32_t set = 672; set <= 675; ++set) add(set, 44, 20, 1, false);
    add(676, 20, 30, 6, false);
    add(677, 88, 29, 4, true);
    add(678, 132, 30, 4, true);
    add(679, 104, 29, 4, true);
    add(680, 128, 30, 4, true);
    for (uint32_t set = 681; set <= 684; ++set) add(set, 30, 30, 12, false);
    // The boot camp: five lesson buttons and the two ways back.
    for (uint32_t set = 0; set <= 4; ++set) add(set, 180, 36, 4, true);
    add(5, 89, 30, 4, true);
    add(6, 104, 30, 4, true);
    // The scenario editor: its buttons, the radio controls of the levels
    // and the option, the turn slots (plain, in the span, with arrivals,
    // current), the map symbol's ten states, the span's handles and the
    // folder buttons of Load.
    for (const uint32_t set : {613u, 624u}) add(set, 110, 26, 4, true);
    add(617, 104, 29, 4, true);
    add(615, 88, 29, 4, true);
    for (const uint32_t set :
         {580u, 581u, 582u, 583u, 584u, 585u, 586u, 605u, 606u, 607u, 608u, 609u, 610u, 611u, 618u})
      add(set, 110, 18, 8, true);
    for (uint32_t set = 589; set <= 604; ++set) add(set, 30, 25, 4, false);
    add(614, 30, 17, 10, true);
    add(612, 18, 33, 1, true);
    add(623, 19, 33, 1, true);
    add(587, 66, 26, 4, true);
    add(616, 84, 26, 4, true);
    add(588, 80, 26, 4, true);
    add(625, 110, 26, 4, true);
    for (uint32_t set = 620; set <= 622; ++set) add(set, 8, 8, 1, false);
    // The buttons of both screens say what they do.
    const std::pair<uint32_t, const char*> labels[] = {
        {334, "Play a Game"}, {328, "Boot Camp"}, {330, "Scenario Editor"}, {332, "Multiplayer"},
        {331, "Quit"},        {333, "Options"},   {194, "Battles"},         {203, "Operations"},
        {196, "Campaigns"},   {193, "My Battles"}, {207, "Saved Games"},    {204, "Back"},
        {202, "Start"},       {206, "Copy"},      {198, "Delete"},          {205, "Quit"},
        {221, "Map"},         {11, "Fight"},      {12, "Back"},             {13, "Name"},
        {15, "Details"},      {294, "Back"},          {224, "Battle"},          {228, "Operation"},
        {233, "Campaign"},    {230, "Losses"},        {231, "Continue"},        {234, "Leave"},
        {237, "Save as"},     {238, "Details"},       {677, "Go on"},           {678, "Next team"},
        {679, "Back"},        {680, "Previous"},      {941, "Leave"},           {799, "Resolve"},
        {779, "Cancel"},      {798, "Withdraw"},      {939, "Continue"},        {942, "Save"},
        {686, "Air"},         {776, "Guns"},          {688, "Res"},             {2, "Lesson 1"},          {4, "Lesson 2"},
        {3, "Lesson 3"},      {1, "Lesson 4"},        {0, "Lesson 5"},          {5, "Menu"},
        {6, "Back"},          {613, "Load"},          {624, "Save"},            {617, "Exit"},
        {615, "Finish"},      {587, "Battles"},       {616, "Operations"},      {588, "Campaigns"},
        {625, "My Battles"},  {583, "3"},             {584, "2"},               {585, "1"},
        {607, "3"},           {608, "2"},             {609, "1"},               {581, "0"},
        {582, "1"},           {586, "2"},             {605, "0"},               {606, "1"},
        {610, "2"},           {611, "Tables"},        {618, "Random"},          {580, "None"},
        {298, "Back"},        {299, "Start"},         {304, "TCP/IP"},          {305, "Direct TCP"},
        {306, "Modem"},       {307, "Serial"},        {308, "Matchmaking"},     {309, "Launcher"},
        {310, "Address"},     {311, "Host"},          {312, "Join"},            {313, "Refresh"},
        {314, "Refresh"},     {315, "Games found"},   {316, "Set up"},          {317, "Ready"},
        {318, "Leave"},       {323, "Rename"}};
    for (GadgetSet& set : sets)
      for (const auto& [number, label] : labels)
        if (set.number == number) LabelSet(set, label);
  }
  // Panel frame: tile, bottom, left, bottom-left, bottom-right, right, top,
  // top-left, top-right.
  add(337, 32, 32, 1, false);
  add(338, 32, 7, 1, false);
  add(339, 7, 32, 1, false);
  add(340, 7, 7, 1, false);
  add(341, 7, 7, 1, false);
  add(342, 7, 32, 1, false);
  add(343, 32, 7, 1, false);
  add(344, 7, 7, 1, false);
  add(345, 7, 7, 1, false);
  if (battle) {
    // The clock's digits and colon, the two sides' force gauges.
    GadgetSet digits{361, {}}, colon{360, {}}, gauge0{34, {}}, gauge1{0, {}};
    for (const auto& rows : kDigitRows) digits.images.push_back(Glyph(rows, 5));
    static constexpr uint8_t kColon[7] = {0, 1, 1, 0, 1, 1, 0};
    colon.images.push_back(Glyph(kColon, 2));
    for (uint32_t n = 0; n < 10; ++n) {
      gauge0.images.push_back(Gauge(n, false));
      gauge1.images.push_back(Gauge(n, true));
    }
    for (GadgetSet* set : {&digits, &colon, &gauge0, &gauge1}) sets.push_back(std::move(*set));
    // The control panel: background and corner, info panel slot, buttons
    // (air strike, barrage, begin, chat, withdraw, expanded, options,
    // cease-fire, map view, layout); the log panel's row and arrows.
    add(2, 400, 42, 1, false);
    add(5, 48, 42, 1, false);
    add(19, 350, 34, 1, false);
    for (uint32_t number : {3u, 4u}) add(number, 36, 34, 4, true);
    for (uint32_t number : {8u, 10u, 21u}) add(number, 64, 34, 4, true);
    for (uint32_t number : {9u, 16u}) add(number, 50, 16, 4, true);
    for (uint32_t number : {15u, 37u}) add(number, 16, 36, 4, true);
    add(24, 40, 32, 4, true);
    add(36, 155, 25, 1, false);
    for (uint32_t number : {38u, 39u}) add(number, 14, 14, 4, true);
    // The order menu's gadget and its rows, one set per order (normal,
    // highlighted, greyed), each naming its order.
    add(47, 110, 20, 1, false);
    const char* const orders[] = {"Move", "Move Fast", "Sneak", "Fire", "Smoke", "Defend", "Hide"};
    for (uint32_t row = 0; row < 7; ++row) {
      add(40 + row, 110, 20, 3, false);
      LabelSet(sets.back(), orders[row]);
    }
    // The team bars: a team's and an empty slot's background, the team
    // type icons (a frame per icon number), the activity strip (a frame per
    // activity code), the five cohesion classes.
    add(222, 124, 32, 1, false);
    add(251, 124, 32, 1, false);
    add(208, 38, 26, 40, true);
    add(252, 78, 12, 60, true);
    for (uint32_t number : {223u, 243u, 241u, 256u, 233u}) add(number, 78, 12, 1, true);
    // The map panels: the victory location flags of the mini-map (285-287)
    // and of the map view panel (288-290) by owner, and the map plates (a
    // frame per operation map).
    for (uint32_t number : {285u, 286u, 287u}) add(number, 8, 8, 1, true);
    for (uint32_t number : {288u, 289u, 290u}) add(number, 14, 14, 1, true);
    add(351, 160, 20, 43, true);
    // The unit info panel: cohesion classes (22, 26, 25, 27, 23), the
    // experience strip (a frame per rating 0..5), smoke and the role-8
    // weapon of each side, the leaders' ranks (ten a nation, where the
    // number is not a frame piece or button of this file), the men's marks.
    for (uint32_t number : {22u, 26u, 25u, 27u, 23u}) add(number, 84, 3, 1, false);
    add(20, 78, 10, 6, true);
    for (uint32_t number : {18u, 17u, 11u}) add(number, 10, 14, 1, true);
    for (uint32_t number = 311; number <= 350; ++number)
      if (number != 329 && number != 335 && (number < 341 || number > 345)) add(number, 30, 24, 1, true);
    for (uint32_t number = 352; number <= 357; ++number) add(number, 10, 10, 1, true);
    // The roster: the man and vehicle rows, condition (a frame per status
    // code), weapons (a frame per icon number) and no weapon, ammunition
    // kinds and none, roles, soldier states, vehicle damage, movement and
    // main weapon states.
    add(181, 192, 31, 1, false);
    add(282, 192, 24, 1, false);
    add(182, 18, 10, 60, true);
    add(216, 40, 10, 64, true);
    add(363, 40, 10, 1, true);
    add(49, 20, 10, 5, true);
    add(1, 20, 10, 1, true);
    for (uint32_t number : {180u, 179u, 56u, 130u, 73u, 105u, 131u, 85u, 52u}) add(number, 60, 12, 1, true);
    for (uint32_t number : {112u, 218u, 126u, 84u, 191u, 152u, 78u, 187u, 164u, 151u, 63u, 183u, 113u, 90u, 62u,
                            91u, 217u})
      add(number, 30, 14, 1, true);
    for (uint32_t number : {265u, 272u, 271u, 260u, 274u, 270u, 280u, 275u, 277u, 276u}) add(number, 70, 18, 1, true);
    for (uint32_t number : {281u, 273u, 261u, 278u, 279u}) add(number, 40, 18, 1, true);
  }
  return sets;
}

bool WriteHf4Gadgets(const std::string& root) {
  for (const bool battle : {false, true}) {
    const std::string path = root + "/Program/Graphics/" + (battle ? "GameGadg.gdg" : "ScrnGadg.gdg");
    if (!WriteGadgetFile(path, Hf4DemoGadgetSets(battle))) {
      std::fprintf(stderr, "demodata: cannot write %s\n", path.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace demo
