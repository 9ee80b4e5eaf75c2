// The chat overlay of two-player games: a shaded window over the front-end
// screen port with the last 100 chat and notice lines, a scroll bar and the
// line being typed. It exists between battles only; during a battle chat
// lines go to the battle's message lines. Window thread only.
//
// CreateChatOverlay, DestroyChatOverlay, IsChatOverlayOpen, ShowChatOverlay,
// ChatKey, ChatMouse, ChatOverlayKey and AddChatLine are declared in media.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/video/pixels.h"
#include "wargame/shell/media.h"

namespace hf4 {

struct DrawPort;
struct GadgetList;

inline constexpr int kChatHistoryLines = 100;
inline constexpr size_t kChatLineBytes = 134;
inline constexpr size_t kChatInputMax = 105;
inline constexpr int kChatVisibleLines = 38;
inline constexpr int kChatLineHeight = 14;
inline constexpr int kChatNoticeColour = 6;
inline constexpr int kChatInputColour = 88;
inline constexpr int kChatHostColour = 56;
inline constexpr int kChatClientColour = 40;
inline constexpr int kChatArrivalSound = 79;
// Where the overlay covers the screen port, and its own ports' rectangle.
inline constexpr plat::Rect kChatScreenRect{9, 1, 787, 571};
inline constexpr plat::Rect kChatPortRect{0, 0, 778, 570};

// AddChatLine without a sender, as a notice.
void AddChatNotice(const char* text);
// Shows the text as network status and keeps it in the history, without
// the battle and unread handling of AddChatLine; redraws an open overlay.
void AddChatStatusLine(const char* text, int colour);
// The network set-up screen's redraw with the overlay drawn again over it;
// the screen is not presented.
void RedrawNetScreenWithChat();
// In a network game with the link up, tells the peer the current mode.
void SendFrontEndModeIfLinked();

// What tests read of the overlay.
const char* GetChatLine(int index);
int GetChatLineColour(int index);
const char* GetChatInput();
// The index of the top line shown (the scroll bar's position).
int GetChatScrollPosition();
GadgetList* GetChatGadgets();
plat::Rect GetChatScreenRect();
DrawPort* GetChatImagePort();
DrawPort* GetChatSavedPort();

// What the overlay calls of the rest of the program; the defaults are the
// program's own, tests put recording fakes in their place.
struct ChatNeighbours {
  int (*mode)();
  bool (*isBattleActive)();
  bool (*isHost)();
  void (*sendChat)(const char* text, int colour);
  void (*addMessageLine)(const char* text, int colour);
  void (*shadeRect)(DrawPort* port, const plat::Rect& rect, bool grey, int level);
  // The width of the input line in the overlay's font.
  int (*inputWidth)(const char* text);
};
ChatNeighbours DefaultChatNeighbours();
void SetChatNeighbours(const ChatNeighbours& neighbours);

}  // namespace hf4
