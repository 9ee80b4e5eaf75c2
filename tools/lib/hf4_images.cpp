#include "tools/lib/hf4_images.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/core/bytes.h"
#include "platform/core/paths.h"
#include "tools/lib/image_writers.h"

namespace demo {

namespace {
constexpr uint16_t Rgb555(int r, int g, int b) {
  return static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}
}  // namespace

std::vector<uint8_t> ImageArchiveBytes(std::span<const Hf4Picture> pictures) {
  plat::ByteWriter w;
  w.u32(19990323);
  w.u32(0);
  w.u32(static_cast<uint32_t>(pictures.size()));
  uint32_t offset = static_cast<uint32_t>(12 + pictures.size() * 48);
  for (const Hf4Picture& p : pictures) {
    w.FixedString(p.name, 32);
    w.u32(p.width);
    w.u32(p.height);
    w.u32(0);
    w.u32(offset);
    offset += p.width * p.height * 2;
  }
  for (const Hf4Picture& p : pictures)
    for (uint16_t px : p.pixels) w.u16(px);
  return w.Take();
}

bool WriteImageArchive(const std::string& path, std::span<const Hf4Picture> pictures) {
  const std::vector<uint8_t> bytes = ImageArchiveBytes(pictures);
  return plat::WriteFileAtomic(path, bytes);
}

Hf4Picture PatternPicture(uint32_t width, uint32_t height, uint32_t seed) {
  Hf4Picture p;
  p.width = width;
  p.height = height;
  p.name = "Picture " + std::to_string(seed);
  p.pixels.resize(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      p.pixels[size_t(y) * width + x] =
          Rgb555(int((x * 7 + seed * 40) & 0xFF), int((y * 5 + seed * 90) & 0xFF), int((seed * 60) & 0xFF));
  return p;
}

namespace {

// Olive field with darker furrows and a light frame: the title.
Hf4Picture TitlePicture() {
  Hf4Picture p;
  p.width = 640;
  p.height = 480;
  p.name = "Title";
  p.pixels.resize(size_t(p.width) * p.height);
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) {
      const bool frame = x < 8 || y < 8 || x >= p.width - 8 || y >= p.height - 8;
      const bool band = y >= 200 && y < 280;
      const bool furrow = ((x + y) / 12) % 2 == 0;
      uint16_t c = furrow ? Rgb555(88, 96, 48) : Rgb555(104, 112, 56);
      if (band) c = Rgb555(40, 40, 32);
      if (band && x >= 120 && x < 520 && (x / 40 + (y - 200) / 20) % 2 == 0) c = Rgb555(200, 176, 96);
      if (frame) c = Rgb555(232, 224, 200);
      p.pixels[size_t(y) * p.width + x] = c;
    }
  }
  return p;
}

// A dark gradient with a lighter panel where the menu's buttons sit.
Hf4Picture MainMenuPicture() {
  Hf4Picture p;
  p.width = 800;
  p.height = 600;
  p.name = "Main menu";
  p.pixels.resize(size_t(p.width) * p.height);
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) {
      const int shade = int(32 + y * 64 / p.height);
      uint16_t c = Rgb555(shade, shade + 8, shade / 2);
      if (x >= 250 && x < 550 && y >= 150 && y < 500) c = Rgb555(120, 120, 96);
      p.pixels[size_t(y) * p.width + x] = c;
    }
  }
  return p;
}

struct Panel {
  uint32_t left, top, right, bottom;
};

// A front-end screen's background: a dark field with lighter panels.
Hf4Picture PanelPicture(const char* name, std::span<const Panel> panels) {
  Hf4Picture p;
  p.width = 800;
  p.height = 600;
  p.name = name;
  p.pixels.resize(size_t(p.width) * p.height);
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) {
      const int shade = int(24 + (x + y) * 40 / (p.width + p.height));
      uint16_t c = Rgb555(shade, shade + 12, shade + 4);
      for (const Panel& panel : panels)
        if (x >= panel.left && x < panel.right && y >= panel.top && y < panel.bottom) c = Rgb555(72, 84, 64);
      p.pixels[size_t(y) * p.width + x] = c;
    }
  }
  return p;
}

// The game set-up screen: panels behind the two lists, the options and the
// sliders.
constexpr Panel kSetUpPanels[] = {{12, 40, 460, 330}, {12, 338, 460, 575}, {476, 20, 790, 300}, {476, 310, 790, 540}};
// The battle group screen: the group's column on the left, the team places
// and the selected team's details.
constexpr Panel kBattleGroupPanels[] = {{12, 40, 140, 460}, {146, 80, 790, 446}, {140, 452, 790, 522}};
// The map screen: the map frame and the locator.
constexpr Panel kMapPanels[] = {{20, 49, 586, 535}, {536, 318, 800, 506}};
// The debrief screen: the result pictures, the page and its lower part.
constexpr Panel kDebriefPanels[] = {{24, 80, 286, 370}, {290, 72, 780, 371}, {19, 372, 780, 506}};
// The details screens: the team page (the whole width in mode 14), and in
// mode 15 the group's icon, gauges and team icons beside it.
constexpr Panel kUnitDetailsPanels[] = {{21, 101, 788, 505}};
constexpr Panel kBattleDetailsPanels[] = {{21, 101, 573, 505}, {580, 80, 790, 520}};
// The strategic map: the calendar, the support sources and the panel below
// the areas.
constexpr Panel kStrategicPanels[] = {{2, 26, 156, 100}, {2, 430, 80, 560}, {83, 448, 799, 575}};
// The boot camp: the column of lesson buttons.
constexpr Panel kBootCampPanels[] = {{0, 80, 370, 550}};
// The scenario editor: the campaign area, both palettes, the turn strip and
// the row of levels and options.
// The network set-up screen: the kinds of connection, the session list,
// the agreed game and the addresses at the foot.
constexpr Panel kNetPanels[] = {{12, 40, 180, 270}, {12, 250, 450, 515}, {470, 20, 790, 540}, {190, 525, 580, 560}};
constexpr Panel kEditorPanels[] = {
    {111, 38, 694, 436}, {0, 90, 111, 440}, {690, 90, 800, 440}, {136, 430, 656, 466}, {0, 484, 800, 545}};

}  // namespace


namespace {

constexpr uint16_t kWhite555 = 0x7FFF;
constexpr uint16_t kMagenta555 = 0x7C1F;

Hf4Picture BlankPicture(uint32_t width, uint32_t height, const char* name) {
  Hf4Picture p;
  p.width = width;
  p.height = height;
  p.name = name;
  p.pixels.assign(size_t(width) * height, kWhite555);
  return p;
}
void Put(Hf4Picture& p, int x, int y, uint16_t colour) {
  if (x >= 0 && y >= 0 && uint32_t(x) < p.width && uint32_t(y) < p.height) p.pixels[size_t(y) * p.width + size_t(x)] = colour;
}
void Frame(Hf4Picture& p, int left, int top, int width, int height, uint16_t colour) {
  for (int x = left; x < left + width; ++x) {
    Put(p, x, top, colour);
    Put(p, x, top + height - 1, colour);
  }
  for (int y = top; y < top + height; ++y) {
    Put(p, left, y, colour);
    Put(p, left + width - 1, y, colour);
  }
}

// The large facing markers: 8 cells of 60 x 59, one per facing (0 north,
// clockwise). A wedge toward the facing: its inside is the shadow key (the
// program tints what lies under it), its rim the set's colour. The hit mask
// is the same wedge in black on white.
Hf4Picture FacingMarkers(bool mask, bool hide) {
  Hf4Picture p = BlankPicture(480, 59, mask ? (hide ? "Hide mask" : "Defend mask") : (hide ? "Hide" : "Defend"));
  const uint16_t rim = hide ? Rgb555(20, 160, 0) : Rgb555(0, 80, 200);
  for (int facing = 0; facing < 8; ++facing) {
    const double angle = facing * 3.14159265358979 / 4.0;
    const double dx = std::sin(angle), dy = -std::cos(angle);
    for (int y = 0; y < 59; ++y)
      for (int x = 0; x < 60; ++x) {
        const double rx = x - 30.0, ry = y - 29.0;
        const double along = rx * dx + ry * dy, across = std::abs(rx * -dy + ry * dx);
        if (along < 6.0 || along > 28.0 || across > (along - 4.0) * 0.5) continue;
        const bool edge = along > 26.0 || across > (along - 4.0) * 0.5 - 1.5;
        Put(p, facing * 60 + x, y, mask ? Rgb555(0, 0, 0) : edge ? rim : kMagenta555);
      }
  }
  return p;
}

// Location markers: cells of 10 x 10, a red diamond (a marked tile) and a
// yellow one.
Hf4Picture LocationMarkers() {
  Hf4Picture p = BlankPicture(20, 10, "Location markers");
  const uint16_t colours[2] = {Rgb555(220, 30, 30), Rgb555(230, 210, 40)};
  for (int cell = 0; cell < 2; ++cell)
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x)
        if (std::abs(x - 5) + std::abs(y - 5) <= 4) Put(p, cell * 10 + x, y, colours[cell]);
  return p;
}

// Team markers: cells of 22 x 16, 20 symbols along a row; rows at side x 32
// (+ 64 for the vehicle and gun symbols 20 and up). A framed plate in the
// side's colour with the symbol's number as a row of dots.
Hf4Picture TeamMarkers() {
  Hf4Picture p = BlankPicture(440, 128, "Team markers");
  for (int band = 0; band < 4; ++band) {
    const int side = band % 2;
    const uint16_t fill = side == 0 ? Rgb555(90, 120, 200) : Rgb555(200, 90, 80);
    for (int symbol = 0; symbol < 20; ++symbol) {
      const int left = symbol * 22, top = band * 32;
      for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 20; ++x) Put(p, left + x, top + y, fill);
      Frame(p, left + 2, top + 2, 18, 12, Rgb555(0, 0, 0));
      for (int d = 0; d < (symbol % 6) + 1; ++d) Put(p, left + 4 + 2 * d, top + 7 + (band >= 2 ? 2 : 0), Rgb555(0, 0, 0));
    }
  }
  return p;
}

// The team marker overlay: cell 0 frames the selected team, cell 1 a team
// of the group.
Hf4Picture TeamMarkerOverlay() {
  Hf4Picture p = BlankPicture(44, 16, "Team marker highlight");
  Frame(p, 0, 0, 22, 16, Rgb555(255, 230, 0));
  Frame(p, 1, 1, 20, 14, Rgb555(255, 230, 0));
  Frame(p, 22, 0, 22, 16, Rgb555(120, 240, 120));
  return p;
}

// Target markers (cells of 14 x 14, one per display code from 53) and
// waypoint markers (cells of 12 x 12, one per waypoint number).
Hf4Picture TargetMarkers() {
  Hf4Picture p = BlankPicture(14 * 16, 14, "Target markers");
  for (int cell = 0; cell < 16; ++cell) {
    const uint16_t colour = Rgb555(230, 40 + cell * 12, 40);
    Frame(p, cell * 14 + 1, 1, 12, 12, colour);
    for (int i = 3; i < 11; ++i) {
      Put(p, cell * 14 + i, 7, colour);
      Put(p, cell * 14 + 7, i, colour);
    }
  }
  return p;
}
Hf4Picture WaypointMarkers() {
  Hf4Picture p = BlankPicture(12 * 20, 12, "Waypoint markers");
  for (int cell = 0; cell < 20; ++cell) {
    for (int y = 2; y < 10; ++y)
      for (int x = 2; x < 10; ++x) Put(p, cell * 12 + x, y, Rgb555(250, 250, 180));
    Frame(p, cell * 12 + 2, 2, 8, 8, Rgb555(0, 0, 0));
    for (int d = 0; d <= cell % 4; ++d) Put(p, cell * 12 + 4 + d, 6, Rgb555(0, 0, 0));
  }
  return p;
}

}  // namespace

std::vector<Hf4Picture> Hf4DemoPictures() {
  std::vector<Hf4Picture> pictures;
  for (uint32_t i = 0; i < 23; ++i) {
    if (i == 0) {
      pictures.push_back(PanelPicture("Battle group", kBattleGroupPanels));
    } else if (i == 3) {
      pictures.push_back(PanelPicture("Game set-up", kSetUpPanels));
    } else if (i == 4) {
      pictures.push_back(PanelPicture("Debrief", kDebriefPanels));
    } else if (i == 20) {
      pictures.push_back(PanelPicture("Details after a battle", kBattleDetailsPanels));
    } else if (i == 21) {
      pictures.push_back(PanelPicture("Unit details", kUnitDetailsPanels));
    } else if (i == 2) {
      pictures.push_back(PanelPicture("Boot camp", kBootCampPanels));
    } else if (i == 19) {
      pictures.push_back(PanelPicture("Scenario editor", kEditorPanels));
    } else if (i == 12) {
      pictures.push_back(PanelPicture("Map", kMapPanels));
    } else if (i == 14) {
      pictures.push_back(PanelPicture("Network set-up", kNetPanels));
    } else if (i == 22) {
      pictures.push_back(PanelPicture("Strategic map", kStrategicPanels));
    } else if (i == 10) {
      pictures.push_back(MainMenuPicture());
    } else if (i == 11) {
      pictures.push_back(TitlePicture());
    } else if (i >= 6 && i <= 9) {
      pictures.push_back(FacingMarkers(i % 2 == 0, i >= 8));
    } else if (i == 13) {
      pictures.push_back(LocationMarkers());
    } else if (i == 15) {
      pictures.push_back(TeamMarkers());
    } else if (i == 16) {
      pictures.push_back(TargetMarkers());
    } else if (i == 17) {
      pictures.push_back(TeamMarkerOverlay());
    } else if (i == 18) {
      pictures.push_back(WaypointMarkers());
    } else {
      pictures.push_back(PatternPicture(64, 48, i));
    }
  }
  return pictures;
}

std::vector<uint8_t> UnitIconsBmp(int cells) {
  const int kCells = cells;
  constexpr int kWidth = 33, kHeight = 29;
  std::vector<uint8_t> rgb(size_t(kCells) * kWidth * kHeight * 3);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kCells * kWidth; ++x) {
      const int cell = x / kWidth, cx = x % kWidth;
      // White (the transparent colour) around a coloured badge.
      const bool badge = cx >= 3 && cx < kWidth - 3 && y >= 3 && y < kHeight - 3;
      uint8_t* p = &rgb[(size_t(y) * kCells * kWidth + x) * 3];
      p[0] = badge ? uint8_t(40 + cell * 5) : 255;
      p[1] = badge ? uint8_t(cell % 2 ? 140 : 90) : 255;
      p[2] = badge ? uint8_t(200 - cell * 4) : 255;
    }
  return BmpFile(kCells * kWidth, kHeight, 24, false, rgb);
}

bool WriteHf4Images(const std::string& root) {
  const std::string path = root + "/Program/Graphics/HFImages.pix";
  const std::string icons = root + "/Program/Graphics/uniticons.bmp";
  const std::string groupIcons = root + "/Program/Graphics/uniticons2.bmp";
  if (!WriteImageArchive(path, Hf4DemoPictures())) {
    std::fprintf(stderr, "demodata: cannot write %s\n", path.c_str());
    return false;
  }
  if (!plat::WriteFileAtomic(icons, UnitIconsBmp(43))) {
    std::fprintf(stderr, "demodata: cannot write %s\n", icons.c_str());
    return false;
  }
  if (!plat::WriteFileAtomic(groupIcons, UnitIconsBmp(42))) {
    std::fprintf(stderr, "demodata: cannot write %s\n", groupIcons.c_str());
    return false;
  }
  return true;
}

}  // namespace demo
