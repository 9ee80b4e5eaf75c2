// The chat and help text services as the shell needs them until their
// parts are built.
#include "wargame/shell/media.h"

namespace hf4 {

// Stand-in: no chat overlay yet.
void CreateChatOverlay() {}
// Stand-in: no chat overlay yet.
void DestroyChatOverlay() {}
// Stand-in: no chat overlay yet.
bool IsChatOverlayOpen() { return false; }
// Stand-in: no chat overlay yet.
void ChatOverlayKey(uint32_t) {}
// Stand-in: no chat overlay yet.
void ShowChatOverlay(bool) {}
// Stand-in: no chat overlay to take the button.
bool ChatMouse(const ScreenInputEvent&) { return false; }
// Stand-in: no chat overlay to take the key.
bool ChatKey(const ScreenInputEvent&) { return false; }
// Stand-in: no chat history yet.
void AddChatLine(const char*, const char*, int) {}
// Stand-in: no help texts yet, so no screen has hot spots.
const HelpText* CurrentHelpText() { return nullptr; }
// Stand-in: no help texts yet.
void FreeHelpTexts() {}

}  // namespace hf4
