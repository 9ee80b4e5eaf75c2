#include "tools/lib/hf4_images.h"

#include <cstdio>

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
