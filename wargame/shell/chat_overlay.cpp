// The chat overlay: its history, input line, scroll bar and drawing.
#include "wargame/shell/chat_overlay.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/hf_screen.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

constexpr uint32_t kLineText = 19466;        // the text
constexpr uint32_t kSenderLineText = 19467;  // the sender, then the text
constexpr int kInputMaxWidth = 640;
constexpr int kScrollMax = kChatHistoryLines - 1 - kChatVisibleLines;  // 61
constexpr int kScrollPageStep = 37;
constexpr int kScrollRepeatMs = 75;
constexpr int kTrackSet = 319, kDownSet = 320, kThumbSet = 321, kUpSet = 322;
constexpr int kStripColour = 222;
constexpr std::array<int, 3> kSeparatorColours{219, 221, 222};
constexpr char kEnter = 13, kEscape = 27, kBackspace = 8;
// The drag loop keeps the top at least this far down, then at most where
// the overlay's full height still fits on the screen.
constexpr int kDragTopMin = 50;

// The overlay's layout: the scroll bar's track is row 0; the other rows
// name the arrow and thumb images the scroll bar draws.
constexpr std::array<ScreenLayoutEntry, 4> kLayoutRows{{
    {0, kTrackSet, kGadgetScrollBar, 768, 1, 15, 570},
    {1, kDownSet, kGadgetPushButton, 768, 556, 15, 15},
    {2, kThumbSet, kGadgetPushButton, 768, 16, 15, 15},
    {3, kUpSet, kGadgetPushButton, 768, 1, 15, 15},
}};

using LineBuffer = std::array<char, kChatLineBytes>;

// All state of the one overlay. `image` holds the shaded background and `saved` the untouched
// screen beneath; both use kChatPortRect coordinates, while `screenRect` is in screen port
// coordinates. `scroll` is also a member of `gadgets` and goes away with that list, so it must not
// be freed by itself.
struct ChatOverlay {
  plat::Rect screenRect = kChatScreenRect;
  DrawPort* image = nullptr;
  DrawPort* saved = nullptr;
  std::array<LineBuffer, kChatHistoryLines> lines{};
  std::array<int, kChatHistoryLines> colours{};
  LineBuffer input{};
  bool open = false;
  GadgetList* gadgets = nullptr;
  Gadget* scroll = nullptr;
};
ChatOverlay g;

// Uses the same font, size and style as DrawInputLine's callers, so the width measured is the
// width drawn. Without a screen port it gives 0, and then only kChatInputMax limits the input.
int MeasureInput(const char* text) {
  DrawPort* port = GetScreenPort();
  if (port == nullptr) return 0;
  ScopedCurrentPort current(port);
  qd_SetFont(kFontDefault, 10, kStyleBold);
  return qd_StringWidth(text);
}

ChatNeighbours DefaultNeighbours() {
  return {&GetCurrentMode, &IsBattleActive, &net_IsHost, &net_SendChat, &AddMessageLine, &ShadeSurfaceRect,
          &MeasureInput};
}
ChatNeighbours g_n = DefaultNeighbours();

// Copies at most a line's worth of the text and ends it.
void CopyBounded(LineBuffer& dest, std::string_view text) {
  // One byte is kept for the end: a text of 200 bytes gives 133 bytes and the terminator at index
  // 133.
  const size_t n = std::min(text.size(), dest.size() - 1);
  std::memcpy(dest.data(), text.data(), n);
  dest[n] = '\0';
}

// Whether the text's conversions are exactly `count` plain "%s" (a damaged
// library text must not become a format that reads what was not passed).
bool HasOnlyStringPlaceholders(std::string_view format, int count) {
  // "%s: %s" counts 2 and "100%% %s" counts 1, as a doubled percent sign is skipped. "%d", "%5s"
  // or a lone "%" at the end fails at once.
  int found = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    if (i + 1 >= format.size() || format[i + 1] != 's') return false;
    ++i;
    ++found;
  }
  return found == count;
}

// The history line for a sender (may be null) and a text, cut to the line.
// Both come from the peer.
LineBuffer FormatLine(const char* sender, const char* text) {
  // If the library text fails its format check, it is put in front as plain text, so the message
  // still gets through. Both ways cut the result to 133 bytes and end it.
  LineBuffer line{};
  const char* body = text != nullptr ? text : "";
  if (sender == nullptr) {
    const char* format = GetResString(kLineText);
    if (IsSingleArgumentFormat(format, "", "s"))
      std::snprintf(line.data(), line.size(), format, body);
    else
      CopyBounded(line, std::string(format) + " " + body);
  } else {
    const char* format = GetResString(kSenderLineText);
    if (HasOnlyStringPlaceholders(format, 2))
      std::snprintf(line.data(), line.size(), format, sender, body);
    else
      CopyBounded(line, std::string(format) + " " + sender + " " + body);
  }
  return line;
}

// Index 0 is the oldest line and drops out; the new one lands at index 99. Texts and colours must
// shift together, since a line finds its colour by the same index. The scroll position stays as it
// is, so the shown text moves up by one line.
void PushLine(const LineBuffer& line, int colour) {
  std::move(g.lines.begin() + 1, g.lines.end(), g.lines.begin());
  std::move(g.colours.begin() + 1, g.colours.end(), g.colours.begin());
  g.lines.back() = line;
  g.colours.back() = colour;
}

// Without a scroll bar the newest page is shown.
int ScrollPosition() { return g.scroll != nullptr ? g.scroll->scroll->position : kScrollMax; }

// The screen port the overlay draws on (null in battle or before the screens
// exist); the scroll bar follows it.
DrawPort* Screen() {
  // The gadgets keep a port pointer of their own, so it is refreshed on each call before anything
  // draws through them.
  DrawPort* port = GetScreenPort();
  if (port == nullptr || g.image == nullptr || g.saved == nullptr) return nullptr;
  if (g.gadgets != nullptr) g.gadgets->port = port;
  if (g.scroll != nullptr) g.scroll->port = port;
  return port;
}

// Copies the covered screen into both ports and builds the shaded background.
void DrawChatBackground() {
  // The screen must not show the overlay when this runs: whatever is there goes into `saved` and
  // is what PutSavedBack later restores. DragLoop therefore restores the old place first, and
  // RedrawNetScreenWithChat redraws the screen first.
  DrawPort* screen = Screen();
  if (screen == nullptr) return;
  BlitSurfaceTracked(screen, g.image, g.screenRect, kChatPortRect);
  BlitSurfaceTracked(screen, g.saved, g.screenRect, kChatPortRect);
  g_n.shadeRect(g.image, {0, 0, kChatPortRect.right - 16, kChatPortRect.bottom}, true, 0);
  // Drawn after the shading, which reaches to x 762 and so overlaps this strip. With the overlay's
  // left edge at 9, the strip covers x 767 to 783 on the screen, behind the scroll bar at 768.
  FillRectIndex({758, 4, 774, 566}, kStripColour, g.image);
  // 570 - 14 - 6 = 550, so the three one-pixel lines fill rows 550 to 552 between history and
  // input.
  const int separator = kChatPortRect.bottom - kChatLineHeight - 6;
  for (int i = 0; i < 3; ++i) FillRectIndex({4, separator + i, 757, separator + i + 1}, kSeparatorColours[i], g.image);
}

// Needs the screen port as current port, its context open and the font set; both callers see to
// that.
void DrawInputLine() {
  DrawShadowedTextColour(g.input.data(), g.screenRect.left + 10, g.screenRect.bottom - 6, kChatInputColour);
}

void DrawChatText() {
  DrawPort* screen = Screen();
  if (screen == nullptr) return;
  ScopedCurrentPort current(screen);
  if (!qd_OpenPortDC()) return;
  qd_SetFont(kFontDefault, 10, kStyleBold);
  const int top = ScrollPosition();
  const int last = top + kChatVisibleLines;
  const int lastY = g.screenRect.bottom - kChatLineHeight - 9;
  for (int i = top; i <= last && i < kChatHistoryLines; ++i)
    DrawShadowedTextColour(g.lines[static_cast<size_t>(i)].data(), g.screenRect.left + 10,
                           lastY - (last - i) * kChatLineHeight, g.colours[static_cast<size_t>(i)]);
  DrawInputLine();
  qd_ClosePortDC();
}

// The background, the scroll bar and the text on the screen port.
void DrawOverlay() {
  DrawPort* screen = Screen();
  if (screen == nullptr) return;
  // The background goes first because it wipes the old text and scroll bar; the other two are
  // drawn over it.
  BlitSurfaceTracked(g.image, screen, kChatPortRect, g.screenRect);
  DrawGadgetList(g.gadgets);
  DrawChatText();
}

void FullRedraw() {
  if (Screen() == nullptr) return;
  DrawOverlay();
  PresentScreen();
}

// The scroll bar's callback. The argument is not needed, as DrawChatText reads the new position
// from the gadget through ScrollPosition.
void ScrollRedraw(void*) { FullRedraw(); }

void PutSavedBack() {
  if (DrawPort* screen = Screen()) BlitSurfaceTracked(g.saved, screen, kChatPortRect, g.screenRect);
}

// Only the input strip is drawn again, straight onto the display.
void RedrawInputStrip() {
  // Saves a full redraw for each typed key. The clean strip from `image` wipes the old input
  // before the text is drawn again, so a deleted character disappears.
  DrawPort* screen = Screen();
  DrawPort* display = GetDisplayPort();
  if (screen == nullptr || display == nullptr) return;
  const plat::Rect strip{g.screenRect.left, g.screenRect.bottom - 18, g.screenRect.right, g.screenRect.bottom};
  BlitSurfaceTracked(g.image, screen, {0, kChatPortRect.bottom - 18, kChatPortRect.right, kChatPortRect.bottom},
                     strip);
  {
    // This scope ends before the copy to the display, so the text's context is closed by then.
    ScopedCurrentPort current(screen);
    if (qd_OpenPortDC()) {
      qd_SetFont(kFontDefault, 10, kStyleBold);
      DrawInputLine();
      qd_ClosePortDC();
    }
  }
  // The strip is in screen port coordinates; the display copy is shifted by the screen's origin.
  int32_t x = 0, y = 0;
  GetScreenOrigin(&x, &y);
  BlitSurfaceTracked(screen, display, strip, {strip.left + x, strip.top + y, strip.right + x, strip.bottom + y});
}

bool InBattle() { return g_n.mode() == kModeBattle || g_n.isBattleActive(); }

// Follows the pointer while a button is down; the overlay's full height
// keeps its top at 1.
void DragLoop() {
  int32_t lastX = 0, lastY = 0;
  GetCursorPosition(&lastX, &lastY);
  while (IsMouseButtonDown()) {
    // Must come before screenRect changes: it restores the screen at the old place, which
    // DrawChatBackground then captures afresh at the new one.
    PutSavedBack();
    int32_t x = 0, y = 0;
    GetCursorPosition(&x, &y);
    int top = g.screenRect.top + (y - lastY);
    lastX = x;
    lastY = y;
    // The second limit wins because it comes last. Pulling down by 30 from top 1 gives 31, raised
    // to 50, then cut to 571 - 570 = 1, so dy is 0.
    top = std::max(top, kDragTopMin);
    top = std::min(top, static_cast<int>(kChatScreenRect.bottom - kChatPortRect.bottom));
    const int dy = top - g.screenRect.top;
    // The bottom moves by the same dy, so the height stays the same; the gadgets hold their own
    // positions and need the shift too.
    g.screenRect = {g.screenRect.left, top, g.screenRect.right, g.screenRect.bottom + dy};
    OffsetGadgetList(g.gadgets, 0, dy);
    DrawChatBackground();
    FullRedraw();
  }
}

}  // namespace

ChatNeighbours DefaultChatNeighbours() { return DefaultNeighbours(); }
// The functions are called without a null check, so each member must be set.
void SetChatNeighbours(const ChatNeighbours& neighbours) { g_n = neighbours; }

void CreateChatOverlay() {
  // Lets a second call start afresh without leaking the ports and gadgets of the first.
  DestroyChatOverlay();
  g.screenRect = kChatScreenRect;
  for (LineBuffer& line : g.lines) line.fill('\0');
  g.colours.fill(0);
  g.input.fill('\0');
  g.image = AllocOffscreenSurface(kChatPortRect);
  g.saved = AllocOffscreenSurface(kChatPortRect);
  g.gadgets = CreateGadgetList(GetScreenPort(), 0);
  int32_t originX = 0, originY = 0;
  GetLayoutOrigin(&originX, &originY);
  // The layout rows are already in screen port coordinates, so they must be laid out from origin
  // 0, 0; the caller's origin is put back afterwards.
  SetLayoutOrigin(0, 0);
  const ScreenLayoutTable table{static_cast<int32_t>(kLayoutRows.size()), kLayoutRows.data(), {0, 0}};
  g.scroll = CreateScrollBarGadget(table, nullptr, 0, kUpSet, kThumbSet, kDownSet);
  SetLayoutOrigin(originX, originY);
  if (g.scroll != nullptr) {
    g.scroll->port = GetScreenPort();
    // Positions run from 0 to 61, and the bar starts at 61 to show the newest lines.
    SetupScrollBar(g.scroll, 0, kScrollMax, kScrollMax, &ScrollRedraw, g.scroll, kScrollRepeatMs, 1, kScrollPageStep);
    AddGadgetToList(g.scroll, g.gadgets, -1);
  }
}

void DestroyChatOverlay() {
  g.open = false;
  DeleteGadgetList(g.gadgets);
  g.gadgets = nullptr;
  g.scroll = nullptr;
  FreeOffscreenSurface(g.image);
  FreeOffscreenSurface(g.saved);
  g.image = g.saved = nullptr;
}

bool IsChatOverlayOpen() { return g.open; }

// Opening captures the screen before drawing over it, and closing puts that capture back, so a
// screen that changed underneath needs a new capture, as in RedrawNetScreenWithChat.
void ShowChatOverlay(bool open) {
  g.open = open;
  if (open) {
    DrawChatBackground();
    DrawOverlay();
    SetChatUnread(false);
  } else {
    PutSavedBack();
  }
  PresentScreen();
}

void AddChatLine(const char* sender, const char* text, int colour) {
  const LineBuffer line = FormatLine(sender, text);
  // In battle the line goes to the message lines alone and never enters this history.
  if (InBattle()) {
    g_n.addMessageLine(line.data(), colour);
    return;
  }
  // While a battle loads, the line is dropped: no status text, no history entry, no sound.
  if (g_n.mode() == kModeBattleLoading) return;
  if (!g.open) {
    SetChatUnread(true);
    GetScreenNeighbours().playSound(kChatArrivalSound);
  }
  SetNetStatusText(line.data());
  PushLine(line, colour);
  if (g.open) FullRedraw();
}

void AddChatNotice(const char* text) { AddChatLine(nullptr, text, kChatNoticeColour); }

void AddChatStatusLine(const char* text, int colour) {
  LineBuffer line{};
  // The text is taken as it stands, without the library formats of FormatLine; null gives an empty
  // line.
  CopyBounded(line, text != nullptr ? text : "");
  SetNetStatusText(line.data());
  PushLine(line, colour);
  if (g.open) FullRedraw();
}

// Returns true when the key was used up.
bool ChatKey(const ScreenInputEvent& event) {
  if (event.kind != ScreenInputEvent::kCharacter) return false;
  if (g_n.isBattleActive() || !GetScreenNeighbours().isLinkUp()) return false;
  const uint32_t c = event.code;
  size_t length = std::strlen(g.input.data());
  // Enter opens a closed overlay even when a draft is waiting, and closes an open one only when
  // the input is empty; otherwise it sends.
  if (c == kEnter && (!g.open || length == 0)) {
    ShowChatOverlay(!g.open);
    return true;
  }
  if (!g.open) return false;
  // Escape does not clear the input, so an unfinished line is there again at the next opening.
  if (c == kEscape) {
    g.open = false;
    PutSavedBack();
    PresentScreen();
    SetChatUnread(false);
    return true;
  }
  if (c == kEnter) {
    // Sending works from a copy, so the input is already empty when sendChat runs. Outside a
    // network game the typed text is discarded.
    LineBuffer send = g.input;
    g.input.fill('\0');
    if (GetScreenNeighbours().isNetworkGame())
      g_n.sendChat(send.data(), g_n.isHost() ? kChatHostColour : kChatClientColour);
    FullRedraw();
    return true;
  }
  if (c == kBackspace) {
    if (length > 0) g.input[length - 1] = '\0';
  } else if (c >= 32 && c <= 255 && length < kChatInputMax && g_n.inputWidth(g.input.data()) < kInputMaxWidth) {
    // At length 104 the character goes to index 104 and the terminator to 105, well inside the 134
    // bytes. The width was measured without the new character, so the last one accepted may reach
    // past kInputMaxWidth.
    g.input[length++] = static_cast<char>(c);
    g.input[length] = '\0';
  }
  // Characters that changed nothing end here too and count as used while the overlay is open.
  RedrawInputStrip();
  return true;
}

void ChatOverlayKey(uint32_t character) { ChatKey({ScreenInputEvent::kCharacter, character, 0, 0, 0}); }

bool ChatMouse(const ScreenInputEvent& event) {
  if (!g.open) return false;
  int32_t originX = 0, originY = 0;
  GetScreenOrigin(&originX, &originY);
  // The event is in window coordinates, so the origin is taken off before comparing with
  // screenRect. A click outside goes to the chat indicator, and false leaves it to the caller as
  // well.
  if (!g.screenRect.Contains(event.x - originX, event.y - originY)) {
    ChatIndicatorMouse(event);
    return false;
  }
  // Other mouse events over the overlay are swallowed, so they don't act on the screen beneath.
  if (event.kind != ScreenInputEvent::kButtonDown) return true;
  DrawPort* screen = Screen();
  if (screen == nullptr) return true;
  const int button = (event.flags & ScreenInputEvent::kRightButton) ? 2 : 1;
  int taken = -1;
  {
    ScopedCurrentPort current(screen);
    taken = DispatchGadgetMouse(g.gadgets, event.x, event.y, button);
  }
  // A negative result means no gadget took the press, so it starts a drag, which lasts until the
  // button is released.
  if (taken < 0) DragLoop();
  return true;
}

void RedrawNetScreenWithChat() {
  // Redrawing first removes the overlay from the port, so the capture that follows is clean.
  // g.open is not consulted; call this only while the overlay is open.
  if (HFScreen* screen = GetScreenObject(ScreenClass::Net)) screen->Redraw();
  DrawChatBackground();
  DrawOverlay();
}

void SendFrontEndModeIfLinked() {
  const ScreenNeighbours& n = GetScreenNeighbours();
  if (n.isNetworkGame() && n.isLinkUp()) n.sendFrontEndMode(GetCurrentMode());
}

const char* GetChatLine(int index) {
  // Points into the history itself: the next PushLine puts another text there.
  return index >= 0 && index < kChatHistoryLines ? g.lines[static_cast<size_t>(index)].data() : "";
}
int GetChatLineColour(int index) {
  return index >= 0 && index < kChatHistoryLines ? g.colours[static_cast<size_t>(index)] : 0;
}
const char* GetChatInput() { return g.input.data(); }
int GetChatScrollPosition() { return ScrollPosition(); }
GadgetList* GetChatGadgets() { return g.gadgets; }
plat::Rect GetChatScreenRect() { return g.screenRect; }
DrawPort* GetChatImagePort() { return g.image; }
DrawPort* GetChatSavedPort() { return g.saved; }

}  // namespace hf4
