// A display brought up for tests in either pixel format, with the fatal
// path and the error report recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/video/png.h"
#include "tools/lib/hf4_palette.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/palette.h"
#include "wargame/shell/pixel_formats.h"

namespace hf4::testing {

// Every pixel of a port, row by row.
inline std::vector<uint16_t> PortPixels(DrawPort* port) {
  std::vector<uint16_t> out;
  if (port == nullptr || !qd_LockPortPixels(port)) return out;
  const SurfaceWrapper& s = port->surface;
  for (int y = 0; y < s.height; ++y)
    out.insert(out.end(), s.pixels + y * (s.pitch / 2), s.pixels + y * (s.pitch / 2) + s.width);
  qd_UnlockPortPixels(port);
  return out;
}

// The shell ends the process (with exit code 0) on paths a test must never
// take; a test that got there must not pass for it.
inline bool& InDisplayTest() {
  static bool running = false;
  return running;
}
inline void GuardAgainstSilentExit() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit([] {
    if (InDisplayTest()) {
      std::fputs("display test: the process ended inside a test\n", stderr);
      std::_Exit(1);
    }
  });
}

// The texts of the resource library as the build makes it.
inline void UseResourceLibrary() {
  GuardAgainstSilentExit();
  if (!GetResourceInstance()) LoadResourceLibraryFrom(HFKS_BINARY_DIR "/wargame/resources/HFResourceDLL");
}

inline void StartDisplay(bool is555, std::vector<std::string>* fatals, std::vector<std::string>* reports) {
  UseResourceLibrary();
  InDisplayTest() = true;
  UseDisplaySettingsForTest(true);
  SetDisplayPixelFormatForTest(is555 ? plat::PixelFormat::RGB555 : plat::PixelFormat::RGB565);
  SetDisplayFatalHook([fatals](std::string_view t) { fatals->emplace_back(t); });
  SetDisplayReportHook([reports](std::string_view t, std::string_view, int) { reports->emplace_back(t); });
  SetReportedModesForTest(std::vector<ReportedMode>{{800, 600, 16, 60}, {1024, 768, 16, 60}});
  SetDisplaySettingNumber(9, 800);
  SetDisplaySettingNumber(10, 600);
  ASSERT_EQ(InitDirectDraw(), 1);
  ASSERT_EQ(IsDisplay555() != 0, is555);
  ASSERT_TRUE(BuildPaletteFrom(demo::Hf4Palette()));
  CreatePenBrushCaches();
}

inline void StopDisplay() {
  FreeImageArchive();
  qd_DisposeAllPorts();
  DeletePenBrushCaches();
  ShutdownDirectDraw();
  SetDisplayFatalHook({});
  SetDisplayReportHook({});
  SetReportedModesForTest(std::nullopt);
  SetDisplayPixelFormatForTest(std::nullopt);
  SetBattleFitForTest({});
  SetDisplay555(false);
  UseDisplaySettingsForTest(false);
  InDisplayTest() = false;
}

// Parameterised on the pixel format: true is 5-5-5.
class DisplayTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { StartDisplay(GetParam(), &fatals, &reports); }
  void TearDown() override { StopDisplay(); }
  bool is555() const { return GetParam(); }
  std::vector<std::string> fatals;
  std::vector<std::string> reports;
};

inline std::string FormatName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "555" : "565";
}

// One pixel of a wrapper's surface.
inline uint16_t PixelAt(SurfaceWrapper& w, int x, int y) {
  plat::SurfaceLock lock(*w.surface);
  return static_cast<uint16_t>(lock.view().Get(x, y));
}
inline void Paint(SurfaceWrapper& w, const plat::Rect& r, uint16_t colour) {
  ASSERT_EQ(w.surface->Fill(r, colour), plat::SurfaceResult::Ok);
}

// Pixels of a buffer compared with a golden PNG in `folder`, named after
// the pixel format (written instead when HF4_WRITE_GOLDEN is set).
inline void ExpectGoldenIn(const std::string& folder, const std::vector<uint16_t>& pixels, int width, int height,
                           bool is555, const std::string& name) {
  const std::string path = folder + name + (is555 ? "_555.png" : "_565.png");
  std::vector<uint16_t> copy = pixels;
  const plat::PixelView view{reinterpret_cast<uint8_t*>(copy.data()), width * 2, width, height,
                             is555 ? plat::PixelFormat::RGB555 : plat::PixelFormat::RGB565};
  if (std::getenv("HF4_WRITE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(plat::SavePng(view, path));
  }
  std::string error;
  const auto golden = plat::LoadPng(path, &error);
  ASSERT_TRUE(golden.has_value()) << path << ": " << error;
  const std::vector<uint8_t> ours = plat::EncodePng(view);
  const auto decoded = plat::DecodePng(ours, &error);
  ASSERT_TRUE(decoded.has_value()) << error;
  ASSERT_EQ(golden->width, decoded->width);
  ASSERT_EQ(golden->height, decoded->height);
  EXPECT_TRUE(golden->pixels == decoded->pixels) << name << " differs from " << path;
}

}  // namespace hf4::testing
