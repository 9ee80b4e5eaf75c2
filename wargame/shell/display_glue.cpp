#include "wargame/shell/display_glue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/core/file.h"
#include "wargame/shell/display_neighbours.h"

namespace hf4 {

namespace {

DisplayFatalHook g_fatalHook;
DisplayReportHook g_reportHook;
std::function<std::optional<std::span<const uint8_t>>(uint32_t, uint32_t)> g_findResource;
std::optional<std::vector<ReportedMode>> g_testModes;
std::optional<plat::PixelFormat> g_testFormat;
std::string g_graphicsFolder;
std::function<bool(int, int)> g_battleFit;
std::map<int, int> g_settings = {{9, 800}, {10, 600}};

class PlatformGraphicsFile : public GraphicsFile {
 public:
  bool Open(const std::string& path, uint64_t* size) {
    if (!file_.Open(path, plat::File::Mode::Read)) return false;
    const int64_t s = file_.Size();
    if (s < 0) return false;
    if (size) *size = static_cast<uint64_t>(s);
    return true;
  }
  bool Seek(uint32_t offset) override { return file_.Seek(offset, plat::File::Origin::Begin) == offset; }
  bool Read(void* buffer, size_t count) override {
    return file_.Read(buffer, count) == static_cast<int64_t>(count);
  }

 private:
  plat::File file_;
};

class MemoryGraphicsFile : public GraphicsFile {
 public:
  explicit MemoryGraphicsFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool Seek(uint32_t offset) override {
    if (offset > bytes_.size()) return false;
    pos_ = offset;
    return true;
  }
  bool Read(void* buffer, size_t count) override {
    if (count > bytes_.size() - pos_) return false;
    if (count) std::memcpy(buffer, bytes_.data() + pos_, count);
    pos_ += count;
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace

std::unique_ptr<GraphicsFile> GraphicsFileFromBytes(std::vector<uint8_t> bytes) {
  return std::make_unique<MemoryGraphicsFile>(std::move(bytes));
}

void SetDisplayFatalHook(DisplayFatalHook hook) { g_fatalHook = std::move(hook); }
void SetDisplayReportHook(DisplayReportHook hook) { g_reportHook = std::move(hook); }

// Stand-in: the resource library's texts are not loaded yet.
std::string DisplayResourceText(uint32_t id) { return "Text " + std::to_string(id); }

void DisplayFatalError(std::string_view text) {
  if (g_fatalHook) return g_fatalHook(text);
  // Stand-in: the shell's fatal box until it lands.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::exit(1);
}

void DisplayFatalErrorExit(std::string_view text) {
  if (g_fatalHook) {
    g_fatalHook(text);
    throw DisplayFatalExit{std::string(text)};
  }
  DisplayFatalError(text);
  std::exit(1);
}

void DisplayNoModeStop() { DisplayFatalError(DisplayResourceText(30410)); }

void DisplayErrorReport(std::string_view text, std::string_view source, int line, int) {
  if (g_reportHook) return g_reportHook(text, source, line);
  // Stand-in: the error report dialog until it lands.
  std::fprintf(stderr, "%.*s (%.*s, %d)\n", static_cast<int>(text.size()), text.data(),
               static_cast<int>(source.size()), source.data(), line);
}

// Stand-in: the settings table until it lands.
int DisplaySettingNumber(int id) { return g_settings[id]; }
// Stand-in: the settings table until it lands.
void SetDisplaySettingNumber(int id, int value) { g_settings[id] = value; }
// Stand-in: the game is never suspended until the battle view lands.
bool IsDisplaySuspended() { return false; }

void SetProgramResourcesForTest(
    std::function<std::optional<std::span<const uint8_t>>(uint32_t, uint32_t)> find) {
  g_findResource = std::move(find);
}

std::optional<std::span<const uint8_t>> FindProgramResource(uint32_t type, uint32_t id) {
  if (g_findResource) return g_findResource(type, id);
  // Stand-in: the program's resource file is not loaded yet.
  return std::nullopt;
}

// Stand-in: the data folders are set up by the shell once it lands.
void SetUpDisplayDataFolders() {}
// Stand-in: the data folders are freed by the shell once it lands.
void FreeDisplayDataFolders() {}

void SetGraphicsFolderForTest(std::string folder) { g_graphicsFolder = std::move(folder); }

std::unique_ptr<GraphicsFile> OpenGraphicsFileAt(const std::string& path, uint64_t* size) {
  auto file = std::make_unique<PlatformGraphicsFile>();
  if (!file->Open(path, size)) return nullptr;
  return file;
}

std::unique_ptr<GraphicsFile> OpenGraphicsFile(std::string_view name, uint64_t* size) {
  // Stand-in: the Graphics folder of the current folder until the data
  // folders land.
  const std::string folder = g_graphicsFolder.empty() ? "Graphics" : g_graphicsFolder;
  return OpenGraphicsFileAt(folder + "/" + std::string(name), size);
}

void SetReportedModesForTest(std::optional<std::vector<ReportedMode>> modes) { g_testModes = std::move(modes); }

std::vector<ReportedMode> ReportedDisplayModes() {
  if (g_testModes) return *g_testModes;
  // Stand-in: the platform's list of display modes until it lands.
  return {{800, 600, 16, 60}, {1024, 768, 16, 60}, {1280, 1024, 16, 60}};
}

void SetBattleFitForTest(std::function<bool(int, int)> fit) { g_battleFit = std::move(fit); }
bool FitBattleSize(int height, int width) {
  return g_battleFit ? g_battleFit(height, width) : FitBattleResolutionToMap(height, width);
}

// Stand-in: the window keeps its size until the platform window lands.
bool SetWindowDisplayMode(int, int) { return true; }

void SetDisplayPixelFormatForTest(std::optional<plat::PixelFormat> format) { g_testFormat = format; }
plat::PixelFormat DisplayPixelFormat() { return g_testFormat.value_or(plat::PixelFormat::RGB565); }

// Stand-in: nothing is shown until the platform window lands.
void PresentToWindow(const plat::PixelView&) {}

// Stand-in: the window's cursor slots until the platform window lands.
bool DefineWindowCursor(int, std::span<const uint32_t>, int, int, int, int) { return true; }
// Stand-in: the window's cursor slots until the platform window lands.
bool SelectWindowCursor(int) { return true; }

}  // namespace hf4
