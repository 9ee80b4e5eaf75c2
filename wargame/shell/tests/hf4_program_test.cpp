// The whole program on the headless back end: built demo data, the HF4
// executable and its resource files in a fresh installation, a script that
// lets start-up finish and then closes the window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/paths.h"
#include "platform/core/process.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/video/png.h"
#include "tools/lib/demo_hf4.h"
#include "tools/lib/hf4_palette.h"
#include "tools/lib/hf4_resources.h"
#include "wargame/Tools/resource_file.h"

namespace {

namespace fs = std::filesystem;

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Hf4Program, StartUpShowsTheScreenSurface) {
  plat::testing::TempFolder root;
  ASSERT_FALSE(root.path().empty());
  ScopedEnv config("HFKS_CONFIG_DIR", root / "config");
  ASSERT_TRUE(demo::WriteHf4DataSet(root / "hf4"));
  const fs::path home = root / "hf4/Program";
  const fs::path build = HFKS_BINARY_DIR;
  std::error_code ec;
  fs::copy_file(build / "wargame/HF4", home / "HF4", ec);
  ASSERT_FALSE(ec) << ec.message();
  fs::copy_file(build / "wargame/resources/HFResourceDLL", home / "HFResourceDLL", ec);
  ASSERT_FALSE(ec) << ec.message();
  // The program's resources with palette colour 255, the colour start-up
  // clears the display with, made a colour no undrawn surface shows.
  constexpr uint8_t kRed = 0x28, kGreen = 0x90, kBlue = 0xC8;
  std::vector<uint8_t> palette = demo::Hf4Palette();
  ASSERT_EQ(palette.size(), 768u);
  palette[255 * 3] = kRed;
  palette[255 * 3 + 1] = kGreen;
  palette[255 * 3 + 2] = kBlue;
  demo::ResourceWriter resources = demo::ProgramResources();
  resources.Add(hf4::kResPalette, 1000, palette);
  ASSERT_TRUE(plat::WriteFileAtomic((home / "HF4.rsrc").string(), resources.Bytes()));
  const std::string frame = root / "frame.png";
  const std::string trace = root / "trace.txt";
  {
    std::ofstream script(root / "script.txt");
    script << "frames " << frame << "\n3000 close\n";
  }
  ScopedEnv backend("HFKS_BACKEND", "headless");
  ScopedEnv scriptEnv("HFKS_SCRIPT", root / "script.txt");
  ScopedEnv traceEnv("HF4_TRACE", trace);
  ScopedEnv runtimeEnv("HFKS_RUNTIME_DIR", root.path());

  // The program's home folder is the folder it starts in.
  const fs::path before = fs::current_path();
  fs::current_path(home);
  plat::ChildProcess child;
  const bool started = child.Start((home / "HF4").string(), {});
  fs::current_path(before);
  ASSERT_TRUE(started) << child.errorText();
  EXPECT_EQ(child.Wait(), 0);

  const std::string steps = ReadAll(trace);
  EXPECT_NE(steps.find("InitDirectDraw\nLoadCursors\n"), std::string::npos) << steps;
  EXPECT_NE(steps.find("OpenImageArchive\nCreateSoundThread\n"), std::string::npos) << steps;
  EXPECT_NE(steps.find("NextIntroMode"), std::string::npos) << steps;

  // The last frame is the 800x600 display port as start-up left it: every
  // pixel cleared to palette colour 255, as near as 16-bit pixels come.
  std::string error;
  const auto png = plat::LoadPng(frame, &error);
  ASSERT_TRUE(png) << error;
  ASSERT_EQ(png->width, 800);
  ASSERT_EQ(png->height, 600);
  auto near = [](uint32_t p, int shift, int want) { return std::abs(int(p >> shift & 0xFF) - want) < 8; };
  size_t other = 0;
  for (uint32_t p : png->pixels) other += !(near(p, 16, kRed) && near(p, 8, kGreen) && near(p, 0, kBlue));
  EXPECT_EQ(other, 0u) << std::hex << png->pixels[0];
}

}  // namespace
