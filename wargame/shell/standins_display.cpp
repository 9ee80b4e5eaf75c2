// The status bar, chat, popup and help text services as
// the shell needs them until their parts are built.
#include "wargame/shell/media.h"

namespace hf4 {

namespace {
bool g_statusBarVisible = false;
}  // namespace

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
// Stand-in: the line height of the popup's first text size (10) plus 2.
int GetPopupLineHeight() { return 12; }
// Stand-in: no help texts yet.
void FreeHelpTexts() {}

}  // namespace hf4
