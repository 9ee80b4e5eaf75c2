// The battle view brought up for tests on a display of either pixel format:
// pools, draw list, dirty rectangles, an 800 x 600 view surface over a
// 1600 x 1200 map surface of a known pattern, and the demo terrain store.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/video/png.h"
#include "tools/lib/hf4_sprite_writer.h"
#include "tools/lib/hf4_terrain_store_writer.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/terrain_store.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/tests/display_fixture.h"

namespace hf4::testing {

inline constexpr int kTestMapWidth = 1600, kTestMapHeight = 1200;

// Pixels of a buffer compared with a small golden PNG beside the tests
// (written instead when HF4_WRITE_GOLDEN is set).
inline void ExpectGolden(const std::vector<uint16_t>& pixels, int width, int height, bool is555,
                         const std::string& name) {
  ExpectGoldenIn(HFKS_SOURCE_DIR "/wargame/battle_view/tests/golden/", pixels, width, height, is555, name);
}

// The view surface's top-left width x height corner painted with a known
// pattern, and read back.
inline void PaintViewCorner(int width, int height, bool is555) {
  DrawPort* port = GetBattleViewPort();
  ASSERT_TRUE(qd_LockPortPixels(port));
  SurfaceWrapper& s = port->surface;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      s.pixels[y * (s.pitch / 2) + x] = static_cast<uint16_t>((x * 900 + y * 37 + 0x4210) & (is555 ? 0x7FFF : 0xFFFF));
  qd_UnlockPortPixels(port);
}
inline std::vector<uint16_t> ViewCorner(int width, int height) {
  DrawPort* port = GetBattleViewPort();
  std::vector<uint16_t> out;
  if (!qd_LockPortPixels(port)) return out;
  SurfaceWrapper& s = port->surface;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(s.pixels[y * (s.pitch / 2) + x]);
  qd_UnlockPortPixels(port);
  return out;
}

class ViewTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_NE(RecreateDisplayPort(GetDisplayRect(), true), nullptr);
    savedMap_ = Map;
    Map.columns = kTestMapWidth / 40;
    Map.rows = kTestMapHeight / 40;
    storePath_ = (std::filesystem::temp_directory_path() / ("hf4_view_" + std::to_string(::getpid()) + ".stm"));
    {
      const std::vector<uint8_t> bytes = demo::TerrainStoreBytes(demo::Hf4DemoTerrainImages());
      std::ofstream(storePath_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
    }
    // The view's set-up reads the soldier animation table from the base data
    // folder: without a data set in use, the demo table in a folder of its own.
    if (GetDataPath(0)[0] == '\0' && GetProgramFolder(ProgramFolder::Home) == nullptr) {
      dataHome_ = std::filesystem::temp_directory_path() / ("hf4_view_data_" + std::to_string(::getpid()));
      std::filesystem::create_directories(dataHome_ / "Data" / "Base");
      ASSERT_TRUE(demo::WriteHf4SoldierActions((dataHome_ / "Data" / "Base").string()));
      UseDataSetPaths(dataHome_.string());
    }
    SetTerrainStorePathForTest(storePath_.c_str());
    LoadTerrainSprites();
    ASSERT_NE(GetBattleViewPort(), nullptr);
    map_ = AllocOffscreenSurface({0, 0, kTestMapWidth, kTestMapHeight});
    ASSERT_NE(map_, nullptr);
    ASSERT_TRUE(qd_LockPortPixels(map_));
    SurfaceWrapper& s = map_->surface;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        s.pixels[y * (s.pitch / 2) + x] = static_cast<uint16_t>(((x / 8) * 37 + (y / 8) * 11 + x * y) & 0x7FFF);
    qd_UnlockPortPixels(map_);
    SetMapSurfaceForTest(map_);
    SetBattleViewExtents(kTestMapWidth, kTestMapHeight);
  }
  void TearDown() override {
    SetMapSurfaceForTest(nullptr);
    FreeOffscreenSurface(map_);
    FreeTerrainSprites();
    SetTerrainStorePathForTest(nullptr);
    std::filesystem::remove(storePath_);
    if (!dataHome_.empty()) {
      FreeFolders();
      std::filesystem::remove_all(dataHome_);
    }
    Map = savedMap_;
    DisplayTest::TearDown();
  }

  DrawPort* map_ = nullptr;
  std::string storePath_;
  std::filesystem::path dataHome_;
  MapHeader savedMap_;
};

}  // namespace hf4::testing
