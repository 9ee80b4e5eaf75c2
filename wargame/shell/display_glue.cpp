/*
 * Passes the display code's requests on to the shell's own services and to the platform window.
 * Many of the calls first look at a file-level variable that a test can set, and reach the real
 * settings, folders, resources or message boxes only when it is unset; a replacement therefore
 * holds for the whole process until it is reset. Graphics files come from a path, a data folder or
 * memory, and readers see just the GraphicsFile interface. The window calls look the window up
 * each time, so they also work before it exists.
 */
#include "wargame/shell/display_glue.h"

#include <cstring>
#include <map>

#include "platform/core/file.h"
#include "platform/video/window.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/display_neighbours.h"

namespace hf4 {

namespace {

constexpr const char* kProgramResourceFile = "HF4.rsrc";

DisplayFatalHook g_fatalHook;
DisplayReportHook g_reportHook;
std::function<std::optional<std::span<const uint8_t>>(uint32_t, uint32_t)> g_findResource;
std::optional<std::vector<ReportedMode>> g_testModes;
std::optional<plat::PixelFormat> g_testFormat;
std::string g_graphicsFolder;
std::function<bool(int, int)> g_battleFit;
std::optional<std::map<int, int>> g_testSettings;
bool g_textIds = false;

class PlatformGraphicsFile : public GraphicsFile {
 public:
  bool Open(const std::string& path, uint64_t* size) {
    if (!file_.Open(path, plat::File::Mode::Read)) return false;
    const int64_t s = file_.Size();
    // A negative size is refused here, since the cast below would turn it into a huge unsigned
    // number.
    if (s < 0) return false;
    if (size) *size = static_cast<uint64_t>(s);
    return true;
  }
  bool Seek(uint32_t offset) override { return file_.Seek(offset, plat::File::Origin::Begin) == offset; }
  // A short read counts as failure: 6 bytes delivered for a count of 10 gives false, though the
  // file position may have moved.
  bool Read(void* buffer, size_t count) override {
    return file_.Read(buffer, count) == static_cast<int64_t>(count);
  }

 private:
  plat::File file_;
};

class DataFileGraphicsFile : public GraphicsFile {
 public:
  // Releases the handle on every path, including the early returns of OpenGraphicsFile after a
  // failed open or size query.
  ~DataFileGraphicsFile() override {
    if (file) DataFile_Free(file);
  }
  bool Seek(uint32_t offset) override { return DataFile_Seek(file.get(), offset) == kFileOk; }
  bool Read(void* buffer, size_t count) override { return DataFile_Read(file.get(), buffer, count) == kFileOk; }
  DataFilePtr file;
};

class MemoryGraphicsFile : public GraphicsFile {
 public:
  explicit MemoryGraphicsFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool Seek(uint32_t offset) override {
    // An offset equal to the size is allowed and means end of file. Since pos_ never passes the
    // size, the subtraction in Read cannot wrap.
    if (offset > bytes_.size()) return false;
    pos_ = offset;
    return true;
  }
  bool Read(void* buffer, size_t count) override {
    // Compares with what is left instead of adding to pos_, which could overflow. With 10 bytes
    // and pos_ at 8, a count of 3 exceeds the 2 left: false, and pos_ stays 8.
    if (count > bytes_.size() - pos_) return false;
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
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

void UseTextIdsForTest(bool on) { g_textIds = on; }
std::string DisplayResourceText(uint32_t id) {
  return g_textIds ? "Text " + std::to_string(id) : std::string(GetResString(id));
}

void DisplayFatalError(std::string_view text) {
  if (g_fatalHook) return g_fatalHook(text);
  FatalError(text);
}

void DisplayFatalErrorExit(std::string_view text) {
  if (g_fatalHook) {
    g_fatalHook(text);
    // The function is declared noreturn, so a hook that comes back must still leave by an
    // exception.
    throw DisplayFatalExit{std::string(text)};
  }
  FatalErrorExit(text);
}

void DisplayNoModeStop() {
  // Under a hook this returns with the mode list still empty, so callers need their own way out,
  // as RebuildOrStop has with its false.
  if (g_fatalHook) return g_fatalHook(GetResString(30410));
  MarkRunFailed();
  ShowMessageBox(nullptr, GetResString(30410), GetResString(30628), kMbIconHand);
  ShutdownProgram();
}

void DisplayErrorReport(std::string_view text, std::string_view source, int line, int severity) {
  // The hook is not given the severity.
  if (g_reportHook) return g_reportHook(text, source, line);
  ReportError(text, source, line, severity);
}

void UseDisplaySettingsForTest(bool on) {
  // Dropping the old map first means that each switch-on starts with no settings, even when test
  // settings were already in use.
  g_testSettings.reset();
  if (on) g_testSettings.emplace();
}
// An id never set in the test map is inserted and reads as 0. For the screen width, 0 makes the
// device code choose the largest mode.
int DisplaySettingNumber(int id) { return g_testSettings ? (*g_testSettings)[id] : GetSettingNumber(id); }
void SetDisplaySettingNumber(int id, int value) {
  if (g_testSettings) {
    (*g_testSettings)[id] = value;
  } else {
    SetSettingNumber(id, value);
  }
}
bool IsDisplaySuspended() { return IsGameSuspended(); }

void SetProgramResourcesForTest(
    std::function<std::optional<std::span<const uint8_t>>(uint32_t, uint32_t)> find) {
  g_findResource = std::move(find);
}

std::optional<std::span<const uint8_t>> FindProgramResource(uint32_t type, uint32_t id) {
  if (g_findResource) return g_findResource(type, id);
  // The program's own resources are read once, on first use, from beside
  // the program.
  static std::optional<ResourceFile> resources;
  if (!resources) {
    // Filled before loading, so the file is read at most once: after a failed load, later calls
    // skip this block and go straight to Find.
    resources.emplace();
    const std::string path = JoinProgramFolder(kProgramResourceFile);
    if (!resources->Load(path)) {
      DisplayFatalError("Unable to read " + path + ": " + resources->error());
      return std::nullopt;
    }
  }
  return resources->Find(type, id);
}

void SetUpDisplayDataFolders() {
  // With a test folder set, the real data folders are left alone.
  if (g_graphicsFolder.empty()) SetUpDataFolders();
}
void FreeDisplayDataFolders() { FreeFolders(); }

void SetGraphicsFolderForTest(std::string folder) { g_graphicsFolder = std::move(folder); }

std::unique_ptr<GraphicsFile> OpenGraphicsFileAt(const std::string& path, uint64_t* size) {
  auto file = std::make_unique<PlatformGraphicsFile>();
  if (!file->Open(path, size)) return nullptr;
  return file;
}

std::string GraphicsFilePath(std::string_view name) {
  if (!g_graphicsFolder.empty()) return g_graphicsFolder + "/" + std::string(name);
  const FolderId* graphics = GetProgramFolder(ProgramFolder::Graphics);
  if (!graphics) return {};
  std::string path = GetFolderPath(graphics->index);
  if (path.empty()) return {};
  // Adds the separator only when the folder path lacks one, so it is never doubled.
  if (path.back() != '\\') path += '\\';
  return path + std::string(name);
}

std::unique_ptr<GraphicsFile> OpenGraphicsFile(std::string_view name, uint64_t* size) {
  if (!g_graphicsFolder.empty()) return OpenGraphicsFileAt(g_graphicsFolder + "/" + std::string(name), size);
  const FolderId* graphics = GetProgramFolder(ProgramFolder::Graphics);
  if (!graphics) return nullptr;
  auto file = std::make_unique<DataFileGraphicsFile>();
  if (DataFile_Create(*graphics, name, DataFile::kRead, &file->file) != kFileOk ||
      DataFile_Open(file->file.get()) != kFileOk)
    return nullptr;
  int bytes = 0;
  if (DataFile_GetSize(file->file.get(), &bytes) != kFileOk || bytes < 0) return nullptr;
  *size = static_cast<uint64_t>(bytes);
  return file;
}

void SetReportedModesForTest(std::optional<std::vector<ReportedMode>> modes) { g_testModes = std::move(modes); }

std::vector<ReportedMode> ReportedDisplayModes() {
  if (g_testModes) return *g_testModes;
  // The program draws 16-bit surfaces that the window scales onto whatever
  // the desktop runs, so every desktop size is a 16-bit mode to the program.
  std::vector<ReportedMode> modes;
  // Depth 16 lets these modes pass the filter of EnumerateDisplayModes, which then drops sizes
  // below 800x600. The refresh rate is given as 0.
  for (const plat::DisplayMode& m : plat::DisplayModes())
    modes.push_back({static_cast<uint32_t>(m.width), static_cast<uint32_t>(m.height), 16, 0});
  return modes;
}

void SetBattleFitForTest(std::function<bool(int, int)> fit) { g_battleFit = std::move(fit); }
// Height comes before width here, unlike in SetWindowDisplayMode; both are ints, so the compiler
// does not notice a swap.
bool FitBattleSize(int height, int width) {
  return g_battleFit ? g_battleFit(height, width) : FitBattleResolutionToMap(height, width);
}

bool SetWindowDisplayMode(int width, int height) {
  plat::Window* window = GetPlatformWindow();
  // Success rather than failure, so that the caller goes on to record the size and create the
  // primary surface.
  if (!window) return true;  // nothing to resize before the window exists
  if (window->width() == width && window->height() == height) return true;
  // Only the size changes; the window stays full screen or windowed as it was.
  return window->SetMode(width, height, window->fullScreen());
}

void SetDisplayPixelFormatForTest(std::optional<plat::PixelFormat> format) { g_testFormat = format; }
plat::PixelFormat DisplayPixelFormat() { return g_testFormat.value_or(plat::PixelFormat::RGB565); }

void PresentToWindow(const plat::PixelView& frame) {
  // Without a window the picture is simply dropped.
  if (plat::Window* window = GetPlatformWindow()) window->Present(frame);
}

void PresentChangesToWindow(const plat::PixelView& frame, std::span<const plat::Rect> changed,
                            const void* source) {
  if (plat::Window* window = GetPlatformWindow()) window->PresentChanged(frame, changed, source);
}

bool DefineWindowCursor(int slot, std::span<const uint32_t> pixels, int width, int height, int hotX,
                        int hotY) {
  plat::Window* window = GetPlatformWindow();
  // Without a window this is false, unlike SetWindowDisplayMode, which reports success.
  return window && window->SetCursorShape(slot, plat::CursorImage{pixels, width, height, hotX, hotY});
}

bool SelectWindowCursor(int slot) {
  plat::Window* window = GetPlatformWindow();
  // Every negative slot selects the arrow, not just -1.
  return window && window->SelectCursor(slot < 0 ? plat::kArrowCursor : slot);
}

}  // namespace hf4
