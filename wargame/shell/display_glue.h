// What the display layer (device, surfaces, ports, palette, cursors, image
// archive) asks of the rest of the shell and of the platform window, in one
// place: fatal and error reports, resource texts, settings, the program's own
// resources, the data folders, the window's display mode, presentation and
// cursor slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video/pixels.h"
#include "wargame/Tools/resource_file.h"

namespace hf4 {

// Resource text `id` of the resource library.
std::string DisplayResourceText(uint32_t id);
// Fuzz targets run without the resource library: texts become "Text <id>".
void UseTextIdsForTest(bool on);

// The fatal path: shows the text and ends the program. Returns only when a
// fatal box was already shown (or under a test hook); callers then give up.
void DisplayFatalError(std::string_view text);
// The same for failures that must not return (start-up archive failures).
[[noreturn]] void DisplayFatalErrorExit(std::string_view text);
// The stop box for a display without any usable mode: text 30410, caption
// 30628, then the ordered shutdown.
void DisplayNoModeStop();
// The non-fatal error report with its source name and line.
void DisplayErrorReport(std::string_view text, std::string_view source, int line, int severity);

// Tests catch the fatal path here instead of ending the process. With a hook
// set, DisplayFatalErrorExit throws DisplayFatalExit after calling it.
using DisplayFatalHook = std::function<void(std::string_view text)>;
void SetDisplayFatalHook(DisplayFatalHook hook);
struct DisplayFatalExit {
  std::string text;
};
// Records every error report instead of showing it (tests).
using DisplayReportHook = std::function<void(std::string_view text, std::string_view source, int line)>;
void SetDisplayReportHook(DisplayReportHook hook);

int DisplaySettingNumber(int id);
// Tests keep the display's settings in memory instead of the settings table.
void UseDisplaySettingsForTest(bool on);
void SetDisplaySettingNumber(int id, int value);
// Whether the game is suspended (nothing is drawn while it is).
bool IsDisplaySuspended();

// The program's own resources the display uses.
constexpr uint32_t kPaletteResourceType = kResPalette;
constexpr uint32_t kCursorResourceType = kResCursor;
constexpr uint32_t kPaletteResourceId = 1000;

// One resource of the program's own resource file (palette, cursors).
std::optional<std::span<const uint8_t>> FindProgramResource(uint32_t type, uint32_t id);
// Replaces the program's resources (tests): a map from (type, id) to bytes.
void SetProgramResourcesForTest(std::function<std::optional<std::span<const uint8_t>>(uint32_t, uint32_t)> find);

// A read-only file of the Graphics folder.
class GraphicsFile {
 public:
  virtual ~GraphicsFile() = default;
  virtual bool Seek(uint32_t offset) = 0;
  // Exactly `count` bytes, or false.
  virtual bool Read(void* buffer, size_t count) = 0;
};
// Sets up the data folders (first step of opening the image archive).
void SetUpDisplayDataFolders();
// Opens `name` in the Graphics folder with its size; null when it cannot be
// opened.
std::unique_ptr<GraphicsFile> OpenGraphicsFile(std::string_view name, uint64_t* size);
// Opens a file by path (tests, tools).
std::unique_ptr<GraphicsFile> OpenGraphicsFileAt(const std::string& path, uint64_t* size);
// A file held in memory (tests, fuzzing).
std::unique_ptr<GraphicsFile> GraphicsFileFromBytes(std::vector<uint8_t> bytes);
// The path of `name` in the Graphics folder (empty while the folders are not
// set up), for files that are mapped rather than read.
std::string GraphicsFilePath(std::string_view name);
// Frees the data folders (shutdown).
void FreeDisplayDataFolders();
// Where OpenGraphicsFile looks (tests): a folder path, empty for the program's.
void SetGraphicsFolderForTest(std::string folder);

// A display mode the platform reports.
struct ReportedMode {
  uint32_t width = 0, height = 0, bitDepth = 16, refreshRate = 0;
};
std::vector<ReportedMode> ReportedDisplayModes();
void SetReportedModesForTest(std::optional<std::vector<ReportedMode>> modes);
// The battle map's fit of "ScreenX"/"ScreenY" (height first); false when the
// map picture cannot fill the screen. Tests replace it.
bool FitBattleSize(int height, int width);
void SetBattleFitForTest(std::function<bool(int height, int width)> fit);
// Changes the window's resolution; false when the platform refuses.
bool SetWindowDisplayMode(int width, int height);
// The pixel format the display runs in.
plat::PixelFormat DisplayPixelFormat();
void SetDisplayPixelFormatForTest(std::optional<plat::PixelFormat> format);
// Shows a picture of the display in the window.
void PresentToWindow(const plat::PixelView& frame);
// The same picture again with only `changed` drawn anew since `source` (the
// primary surface) was last shown: the window takes only those rectangles.
void PresentChangesToWindow(const plat::PixelView& frame, std::span<const plat::Rect> changed,
                            const void* source);

// Cursor slots of the window: shapes as 0xAARRGGBB rows.
bool DefineWindowCursor(int slot, std::span<const uint32_t> pixels, int width, int height, int hotX,
                        int hotY);
// Shows a defined slot, or the system arrow for -1.
bool SelectWindowCursor(int slot);

}  // namespace hf4
