// The display, drawing, font and picture services as the shell needs them
// until the display issue builds them. The display-mode queries already
// answer with the modes a first run expects.
#include "wargame/shell/folders.h"
#include "wargame/shell/media.h"
#include "wargame/shell/system_glue.h"

namespace hf4 {

namespace {
struct Mode {
  int width, height;
};
constexpr Mode kModes[] = {{640, 480}, {800, 600}, {1024, 768}};
bool g_statusBarVisible = false;
}  // namespace

// Stand-in: the display device is always there.
int InitDirectDraw() { return 1; }
// Stand-in: nothing to shut down.
void ShutdownDirectDraw() {}
// Stand-in: the display offers 640x480, 800x600 and 1024x768.
bool IsDisplayModeAvailable(int width, int height) {
  for (const Mode& mode : kModes)
    if (mode.width == width && mode.height == height) return true;
  return false;
}
// Stand-in: 800x600 is always offered.
bool FindLargestModeUpTo800x600(int* width, int* height) {
  *width = 800;
  *height = 600;
  return true;
}
// Stand-in: no surfaces yet.
void RestoreAllSurfaces() {}

// Stand-in: no cursors yet.
void LoadCursors() {}
// Stand-in: no palette yet.
void BuildPalette() {}
// Stand-in: no palette yet.
void FreePalette() {}
// Stand-in: no game cursor yet.
void ShowGameCursor() {}
// Stand-in: no cursors yet.
void SelectCursor(int) {}
// Stand-in: the system cursor stays.
void ShowArrowCursor() {}
// Stand-in: no pens yet.
void CreatePenBrushCaches() {}
// Stand-in: no pens yet.
void DeletePenBrushCaches() {}
// Stand-in: no ports yet.
void ReleaseAllPortDCs() {}
// Stand-in: no ports yet.
void ReleaseAllPortAccess() {}
// Stand-in: no ports yet.
void DisposeAllPorts() {}

// Stand-in: no fonts yet.
void InitFonts() {}
// Stand-in: no fonts yet.
void ChooseDefaultFontFace() {}

// Stand-in: the bar is never shown.
void CreateStatusBar() { g_statusBarVisible = false; }
// Stand-in: nothing to destroy.
void DestroyStatusBar() {}
// Stand-in: the bar is never shown.
bool IsStatusBarVisible() { return g_statusBarVisible; }
// Stand-in: no chat overlay yet.
void CreateChatOverlay() {}
// Stand-in: no chat overlay yet.
void DestroyChatOverlay() {}
// Stand-in: no chat overlay yet.
bool IsChatOverlayOpen() { return false; }
// Stand-in: no chat overlay yet.
void ChatOverlayKey(uint32_t) {}
// Stand-in: no popup boxes yet.
bool IsPopupBoxShown() { return false; }
// Stand-in: no popup boxes yet.
bool IsPauseBoxShown() { return false; }
// Stand-in: no popup boxes yet.
void ClosePopupBox() {}
// Stand-in: no gadget images yet.
void ClearGadgetImages() {}
// Stand-in: no gadget images yet.
void LoadGadgetImages(int) {}
// Stand-in: no gadget images yet.
void UnloadGadgetImages() {}
// Stand-in: the image archive itself is not read yet; the data folders are
// set up as the archive's opening does first.
void OpenImageArchive() { SetUpDataFolders(); }
// Stand-in: no image archive yet.
void FreeImageArchive() {}
// Stand-in: no help texts yet.
void FreeHelpTexts() {}

}  // namespace hf4
