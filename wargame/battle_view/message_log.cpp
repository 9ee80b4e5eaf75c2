/*
 * Holds two text channels of the battle: a log of reports kept in a fixed pool of entries, and
 * short-lived lines written over the map view, together with the chat input line. A posted report
 * takes an entry from the free list or recycles the oldest, then the filtered list and the rows to
 * draw are rebuilt before anything is painted. Rows are rendered into a ring of cache slots and
 * copied from there, with entries recognised by their address. CreateMessageLog and
 * CreateMessageLines have to run before either channel accepts text.
 */
#include "wargame/battle_view/message_log.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/media.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/window.h"

namespace hf4 {

using plat::Rect;

namespace {

constexpr int kSequenceColour = 248;
constexpr int kLogTextStyle = 11;

// The list heads, the filtered lists and slotEntry point into this object's own entries array. A
// filled state must therefore not be copied or moved, as the pointers would still lead to the old
// array; FreeMessageLog assigns only an empty one.
struct LogState {
  std::array<MessageLogEntry, kMessageLogEntries> entries{};
  MessageLogEntry* freeList = nullptr;
  MessageLogEntry* usedHead = nullptr;
  MessageLogEntry* usedTail = nullptr;
  int usedCount = 0;
  int sequence = 0;
  std::array<bool, 5> shown{true, true, true, true, true};
  std::vector<MessageLogEntry*> listed;
  int rows = 0;  // visible rows less one
  int panelRows = 0;  // the panel's visible rows
  // Both index into listed, not into entries: top is the first row drawn, and maxTop is the
  // furthest the list can be scrolled towards the newest message.
  int top = 0, maxTop = 0;
  std::vector<MessageLogEntry*> toDraw;
  bool redraw = false;
  MessageLogGeometry geometry;
  // The row cache: a ring of slots, each remembering the entry drawn in it.
  DrawPort* cache = nullptr;
  int rowWidth = 0, rowHeight = 0;
  std::array<const MessageLogEntry*, kLogRowCacheSlots> slotEntry{};
  int ring = 0, filled = 0;
  // The plan of the last PlanLogRows: per row to draw, the slot to copy
  // from (-1: render).
  std::vector<int> planSlot;
  bool rowsJustDrawn = false;
  const MessageLogEntry* latestDrawn = nullptr;
  LogRowCounts counts;
  bool created = false;
};
LogState g_log;
// Kept outside LogState so that creating or freeing the log leaves the hook in place.
void (*g_redrawHook)() = nullptr;

struct LinesState {
  std::vector<MessageLine> lines;
  // The ring index for the next added line. It may equal lines.size() after an add and is wrapped
  // at the start of the next one.
  int next = 0;
  // Equals the number of lines whose active flag is set; every path that changes a flag has to
  // keep it in step, since DrawMessageLines returns early when it is 0.
  int active = 0;
  bool chatOpen = false;
  std::string chat;
  int blink = 0;
};
LinesState g_lines;

// Cuts text to size - 1 bytes and always terminates it, so an 80-byte field keeps at most 79
// characters. A null text becomes an empty string; size must be at least 1.
void CopyText(char* out, size_t size, const char* text) {
  size_t n = 0;
  if (text != nullptr)
    while (n + 1 < size && text[n] != '\0') ++n;
  std::memcpy(out, text == nullptr ? "" : text, n);
  out[n] = '\0';
}

// Refilters the used entries in age order and scrolls back to the end. When the list overflows,
// the window stops one short of the newest message, which has its own line: with 10 listed and
// rows at 4, top is 10 - 4 = 6, lowered to 5, so entries 5 to 8 are drawn and entry 9 is left out.
void RebuildLists() {
  LogState& s = g_log;
  s.listed.clear();
  for (MessageLogEntry* e = s.usedHead; e != nullptr; e = e->next)
    if (e->kind < 0 || e->kind > 4 || s.shown[size_t(e->kind)]) s.listed.push_back(e);
  const int n = static_cast<int>(s.listed.size());
  int top = std::max(n - s.rows, 0);
  if (top > 0) --top;
  s.top = top;
  s.maxTop = top;
}

// Reads top and listed, so it has to follow RebuildLists whenever the entries or the filter
// change. An empty list, or rows at 0, puts last below top and leaves nothing to draw.
void RebuildRowsToDraw() {
  LogState& s = g_log;
  s.toDraw.clear();
  const int n = static_cast<int>(s.listed.size());
  const int last = std::min(s.top + s.rows - 1, n - 1);
  for (int i = s.top; i <= last; ++i) s.toDraw.push_back(s.listed[size_t(i)]);
}

// Draws one row of a message at (x, y) of the current port: sender, text
// and its sequence number right-aligned.
void DrawRowText(const MessageLogEntry& e, int x, int y, int width, int textDy) {
  qd_SetTextStyle(kLogTextStyle);
  DrawTextPlain(e.sender, x + 3, y + 10, e.senderColour);
  DrawTextPlain(e.text, x + 3, y + textDy, e.textColour);
  const std::string number = "(" + std::to_string(e.sequence) + ")";
  DrawTextPlain(number.c_str(), x + width - 2 - TextWidth(number.c_str()), y + 10, kSequenceColour);
}

// Runs `draw` with `port` current and its device context open.
template <class F>
void WithPortText(DrawPort* port, F&& draw) {
  if (port == nullptr) return;
  DrawPort* saved = nullptr;
  qd_GetGWorld(&saved);
  qd_SetGWorld(port);
  // When the device context does not open, draw is skipped, but the previous port is still
  // restored below.
  if (qd_OpenPortDC() != 0) {
    draw();
    qd_ClosePortDC();
  }
  qd_SetGWorld(saved);
}

Rect SlotRect(int slot) { return {0, slot * g_log.rowHeight, g_log.rowWidth, (slot + 1) * g_log.rowHeight}; }

MessageLogEntry* TakeEntry() {
  LogState& s = g_log;
  MessageLogEntry* e = s.freeList;
  if (e != nullptr) {
    s.freeList = e->next;
  } else {
    // At least two used entries are needed so that the head's successor exists and usedTail stays
    // valid after the oldest is unlinked.
    if (s.usedCount < 2) return nullptr;
    e = s.usedHead;
    s.usedHead = e->next;
    --s.usedCount;
    // A recycled entry may still be remembered by the row cache or the line.
    for (auto& slot : s.slotEntry)
      if (slot == e) slot = nullptr;
    if (s.latestDrawn == e) s.latestDrawn = nullptr;
  }
  *e = MessageLogEntry{};
  return e;
}

}  // namespace

int LogKindColour(int kind) {
  static constexpr int kColours[5] = {24, 40, 56, 88, 0};
  return kind >= 0 && kind <= 4 ? kColours[kind] : kColours[3];
}

// Starts from an empty log on every call, chaining all entries into the free list. Without a
// usable row image the cache stays null: messages are still stored and listed, but DrawLogRows
// paints nothing.
void CreateMessageLog() {
  FreeMessageLog();
  LogState& s = g_log;
  for (int i = 0; i < kMessageLogEntries; ++i) s.entries[size_t(i)].next = i + 1 < kMessageLogEntries ? &s.entries[size_t(i + 1)] : nullptr;
  s.freeList = &s.entries[0];
  int32_t w = 0, h = 0;
  if (GetGadgetImageSize(kLogRowImage, 0, &w, &h) && w > 0 && h > 0) {
    s.rowWidth = w;
    s.rowHeight = h;
    s.cache = AllocOffscreenSurface({0, 0, w, h * kLogRowCacheSlots});
  }
  s.created = true;
}

// The geometry is carried over the reset because it is set separately from the log's creation.
// Everything else returns to its defaults, including the kind filters and the row count, so
// SetLogVisibleRows has to be called again before rows are listed for drawing.
void FreeMessageLog() {
  FreeOffscreenSurface(g_log.cache);
  MessageLogGeometry geometry = std::move(g_log.geometry);
  g_log = LogState{};
  g_log.geometry = std::move(geometry);
}

uint8_t PostLogMessage(Team* team, const char* sender, const char* text, int value, int kind) {
  LogState& s = g_log;
  if (!s.created) return 0;
  MessageLogEntry* e = TakeEntry();
  if (e == nullptr) return 0;
  CopyText(e->sender, sizeof e->sender, sender);
  CopyText(e->text, sizeof e->text, text);
  e->sequence = ++s.sequence;
  e->value = value;
  e->team = team;
  e->kind = kind;
  e->textColour = LogKindColour(kind);
  // TakeEntry hands back a cleared entry, so its next is already null and it can end the chain as
  // it is.
  if (s.usedTail != nullptr && s.usedHead != nullptr) s.usedTail->next = e; else s.usedHead = e;
  s.usedTail = e;
  ++s.usedCount;
  // The lists are rebuilt before drawing because DrawLatestLogLine takes the newest message from
  // listed, and after a recycle the old lists still hold the reused entry at its former place. A
  // new message also undoes any scrolling.
  RebuildLists();
  RebuildRowsToDraw();
  DrawLatestLogLine(false);
  s.redraw = true;
  // Outside a running battle the message is stored without sound or hook; the redraw mark set
  // above stays until TakeLogPanelRedraw collects it.
  if (IsBattleActive() && !IsGameSuspended()) {
    PlaySoundEffect(79, 0);
    if (g_redrawHook != nullptr) g_redrawHook();
  }
  return 1;
}

void PostTeamLogMessage(Team* team, const char* text, int kind) {
  const char* name = team != nullptr ? team->displayName.data() : "";
  // One byte longer than the name field, so a name that fills the field without a terminator is
  // copied whole and CopyText stops before reading past it.
  char sender[sizeof(Team::displayName) + 1] = {};
  CopyText(sender, sizeof sender, name);
  PostLogMessage(team, sender, text, 0, kind);
}

void PostSystemLogMessage(int senderText, int messageText) {
  PostLogMessage(nullptr, GetResString(uint32_t(senderText)), GetResString(uint32_t(messageText)), 1, 3);
}

// The row cache needs no reset here, since its slots are matched by entry and a hidden message
// that returns can still be found in its slot.
void SetLogKindShown(int kind, bool shown) {
  if (kind < 0 || kind > 4) return;
  g_log.shown[size_t(kind)] = shown;
  RebuildLists();
  RebuildRowsToDraw();
  g_log.redraw = true;
}

void SetLogVisibleRows(int rows) {
  g_log.rows = std::max(rows - 1, 0);
  g_log.panelRows = std::max(rows, 0);
  RebuildLists();
  RebuildRowsToDraw();
}

namespace {
void ScrollLog(bool pressed, uint16_t modifiers, int direction) {
  if (!pressed) return;
  LogState& s = g_log;
  const int by = (modifiers & ScreenInputEvent::kCtrl) != 0 ? 3 : 1;
  // Clamping lets a step of 3 near either end stop at the end: from top 1, scrolling up with Ctrl
  // gives 0 rather than -2.
  s.top = std::clamp(s.top + direction * by, 0, s.maxTop);
  RebuildRowsToDraw();
  s.redraw = true;
  if (g_redrawHook != nullptr) g_redrawHook();
}
}  // namespace

void ScrollLogDown(bool pressed, uint16_t modifiers) { ScrollLog(pressed, modifiers, 1); }
void ScrollLogUp(bool pressed, uint16_t modifiers) { ScrollLog(pressed, modifiers, -1); }

const std::vector<MessageLogEntry*>& ListedLogEntries() { return g_log.listed; }
int LogTop() { return g_log.top; }
int LogMaxTop() { return g_log.maxTop; }
int LogVisibleRows() { return g_log.rows; }
const std::vector<MessageLogEntry*>& LogRowsToDraw() { return g_log.toDraw; }
MessageLogEntry* NewestLogEntry() { return g_log.listed.empty() ? nullptr : g_log.listed.back(); }

MessageLogEntry* LogEntryForRow(int row) {
  const auto& listed = g_log.listed;
  const int n = static_cast<int>(listed.size());
  if (row < 0) return nullptr;
  if (n >= 4) return row < n ? listed[size_t(row)] : nullptr;
  // Short lists sit at the bottom, matching DrawLogRows, which puts entry k on row 4 + k - n. With
  // three listed, entry 0 is on row 1 and entry 1 on row 2; the newest is not painted in the panel
  // and so has no row here.
  if (n == 3) return row == 1 ? listed[0] : row == 2 ? listed[1] : nullptr;
  if (n == 2) return row == 2 ? listed[0] : nullptr;
  return nullptr;
}

void SetMessageLogGeometry(const MessageLogGeometry& geometry) { g_log.geometry = geometry; }

void ResetLogRowCache() {
  g_log.slotEntry.fill(nullptr);
  g_log.ring = 0;
  g_log.filled = 0;
}

// Plan indices run parallel to toDraw, so a plan is good only until the rows are rebuilt. With 5
// or fewer listed every row stays at -1 and is rendered again, whatever the slots hold.
void PlanLogRows() {
  LogState& s = g_log;
  s.planSlot.assign(s.toDraw.size(), -1);
  if (s.listed.size() <= 5) return;
  for (size_t k = 0; k < s.toDraw.size(); ++k)
    for (int slot = 0; slot < s.filled; ++slot)
      if (s.slotEntry[size_t(slot)] == s.toDraw[k]) {
        s.planSlot[k] = slot;
        break;
      }
}

void DrawLogRows(bool toScreen) {
  LogState& s = g_log;
  DrawPort* target = toScreen ? BattleScreenPort() : GetBattleViewPort();
  s.rowsJustDrawn = false;
  // The plan is cleared at the end of each redraw, so a call without a prior PlanLogRows makes its
  // own here.
  if (s.planSlot.size() != s.toDraw.size()) PlanLogRows();
  const int n = static_cast<int>(s.listed.size());
  // Maps a position in toDraw to a panel rectangle. From 5 listed messages on they match one to
  // one; below that rows are pushed down, so with 2 listed, entry 0 goes to row 2. Null means the
  // layout has no such row.
  const auto rowRect = [&](int k) -> const Rect* {
    const int row = n >= 5 ? k : 4 + k - n;
    if (row < 0 || static_cast<size_t>(row) >= s.geometry.rows.size()) return nullptr;
    return &s.geometry.rows[size_t(row)];
  };
  const bool canDraw = s.cache != nullptr && target != nullptr;
  // The panel's rows this redraw leaves out are blanked: the list draws one
  // row less than the panel shows, and a row drawn for a shorter list would
  // otherwise keep an old message below the newer ones.
  if (canDraw) {
    const int shown = std::min(s.panelRows, static_cast<int>(s.geometry.rows.size()));
    for (int r = 0; r < shown; ++r) {
      // With 2 listed, only row 2 counts as drawn: entry 1 maps to row 3 but is the newest of a
      // short list, so rows 0, 1, 3 and 4 of a five-row panel are blanked.
      bool drawn = false;
      for (int k = 0; k < static_cast<int>(s.toDraw.size()) && !drawn; ++k)
        drawn = (n >= 5 ? k : 4 + k - n) == r && !(n < 5 && k == n - 1);
      const Rect& row = s.geometry.rows[size_t(r)];
      if (!drawn) DrawGadgetImage(target, kLogRowImage, row.left, row.top, 0, false);
    }
  }
  // Cached rows are copied before any are rendered, because rendering overwrites ring slots and
  // could destroy a row this plan still wants to copy.
  for (size_t k = 0; k < s.toDraw.size(); ++k) {
    if (s.planSlot[k] < 0) continue;
    const Rect* row = rowRect(int(k));
    if (row == nullptr) continue;
    if (canDraw) BlitSurfaceTracked(s.cache, target, SlotRect(s.planSlot[k]), *row);
    ++s.counts.copied;
  }
  for (size_t k = 0; k < s.toDraw.size(); ++k) {
    if (s.planSlot[k] >= 0) continue;
    const int slot = s.ring;
    const MessageLogEntry* e = s.toDraw[k];
    if (canDraw) {
      DrawGadgetImage(s.cache, kLogRowImage, 0, slot * s.rowHeight, 0, false);
      WithPortText(s.cache, [&] { DrawRowText(*e, 0, slot * s.rowHeight, s.rowWidth, 21); });
    }
    ++s.counts.rendered;
    s.filled = std::min(s.filled + 1, kLogRowCacheSlots);
    // The newest of a short list is rendered into a slot but not copied to the panel, as the
    // latest-message line shows it.
    const bool newestOfFew = n < 5 && static_cast<int>(k) == n - 1;
    const Rect* row = rowRect(int(k));
    if (!newestOfFew && row != nullptr) {
      if (canDraw) BlitSurfaceTracked(s.cache, target, SlotRect(slot), *row);
      ++s.counts.copied;
    }
    s.slotEntry[size_t(slot)] = e;
    // The ring advances after each rendered row, so the slot filled longest ago is the next to be
    // overwritten.
    s.ring = (s.ring + 1) % kLogRowCacheSlots;
    s.rowsJustDrawn = true;
  }
  s.planSlot.clear();
}

void DrawLatestLogLine(bool force) {
  LogState& s = g_log;
  if (force) s.latestDrawn = nullptr;
  const MessageLogEntry* e = NewestLogEntry();
  const Rect& line = s.geometry.latestLine;
  DrawPort* back = GetBattleViewPort();
  if (back == nullptr || line.empty()) return;
  const bool differs = e != s.latestDrawn;
  if (!s.rowsJustDrawn || differs) DrawGadgetImage(back, kLogRowImage, line.left, line.top, 0, false);
  if (e != nullptr && differs) {
    WithPortText(back, [&] { DrawRowText(*e, line.left, line.top, line.width(), 20); });
    s.latestDrawn = e;
  }
  if (DrawPort* screen = BattleScreenPort(); screen != nullptr && screen != back) BlitSurfaceTracked(back, screen, line, line);
}

LogRowCounts GetLogRowCounts() { return g_log.counts; }
// Answers the mark and clears it in one step, so each request is seen by one caller.
bool TakeLogPanelRedraw() { return std::exchange(g_log.redraw, false); }
void MarkLogPanelRedraw() { g_log.redraw = true; }
void SetLogPanelRedrawHook(void (*redraw)()) { g_redrawHook = redraw; }

// ------------------------------------------------------------ message lines

void CreateMessageLines() {
  // A view 480 pixels high gives 480 / 32 - 1 = 14 lines; one under 64 pixels gives none, and
  // AddMessageLineAt then drops its text.
  const int count = std::max(GetViewGeometry().view.height() / 32 - 1, 0);
  g_lines.lines.assign(size_t(count), MessageLine{});
  g_lines.next = 0;
  g_lines.active = 0;
  LayoutMessageLines(true);
}

// Places line i at 16 + 32 * i below the view's top. Without clear only the positions change, so
// lines on show keep their text and age when the view is laid out anew.
void LayoutMessageLines(bool clear) {
  const Rect& view = GetViewGeometry().view;
  for (size_t i = 0; i < g_lines.lines.size(); ++i) {
    MessageLine& line = g_lines.lines[i];
    line.x = view.left + 10;
    line.y = view.top + 16 + 32 * static_cast<int>(i);
    if (clear) line = MessageLine{0, {}, line.x, line.y, 0, 0};
  }
  if (clear) g_lines.active = 0;
}

void FreeMessageLines() {
  g_lines.lines.clear();
  g_lines.next = 0;
  g_lines.active = 0;
}

void AddMessageLine(const char* text, int colour) { AddMessageLineAt(text, colour, GetBattleFrameTime()); }

void AddMessageLineAt(const char* text, int colour, uint32_t now) {
  // Text over 130 bytes is dropped whole rather than cut.
  if (text == nullptr || g_lines.lines.empty() || std::strlen(text) > size_t(kMessageLineChars)) return;
  if (g_lines.next >= static_cast<int>(g_lines.lines.size())) g_lines.next = 0;
  MessageLine& line = g_lines.lines[size_t(g_lines.next++)];
  // A full ring overwrites a line still on show; that one is already counted, so only a line that
  // was out raises the count.
  if (line.active == 0) ++g_lines.active;
  CopyText(line.text, sizeof line.text, text);
  line.colour = colour;
  line.timeAdded = now;
  line.active = 1;
}

// A line aged exactly 6000 ms stays and goes out one millisecond later. Stamped at 0xFFFFF000, its
// limit wraps to 0x770; at 0xFFFFF800 the signed difference is negative and the line stays, while
// at 0x771 it is 1 and the line goes.
void ExpireMessageLinesAt(uint32_t now) {
  for (MessageLine& line : g_lines.lines) {
    if (line.active == 0) continue;
    // Signed difference: the ages stay right when the counter wraps.
    if (static_cast<int32_t>(now - (line.timeAdded + kMessageLineLifeMs)) > 0) {
      line.active = 0;
      line.text[0] = '\0';
      --g_lines.active;
    }
  }
}

void ExpireMessageLines() { ExpireMessageLinesAt(GetBattleFrameTime()); }

const std::vector<MessageLine>& GetMessageLines() { return g_lines.lines; }
int ActiveMessageLineCount() { return g_lines.active; }

void DrawMessageLines() {
  if (g_lines.active <= 0) return;
  // Ages are not checked here: a line past its time is drawn until an expiry call clears it.
  WithPortText(GetBattleViewPort(), [] {
    qd_SetFont(1000, 12, 1);
    for (const MessageLine& line : g_lines.lines) {
      if (line.active == 0) continue;
      AddTextDirtyRect(TextWidth(line.text), 12, line.x, line.y);
      DrawOutlinedText(line.text, line.x, line.y, line.colour);
    }
  });
}

// --------------------------------------------------------------- chat input

bool GetChatInputActive() { return g_lines.chatOpen; }
void SetChatInputActive(bool active) { g_lines.chatOpen = active; }
const char* ChatInputText() { return g_lines.chat.c_str(); }

void HandleBattleChatKey(const ScreenInputEvent& event) { HandleChatCharacter(event.code); }

// Does not look at chatOpen, so the caller decides when keys belong to the chat. Enter on an empty
// line closes it without sending; "~" closes it but keeps the typed text, which is there again
// when the input reopens. Characters beyond 99 are ignored.
void HandleChatCharacter(uint32_t c) {
  std::string& text = g_lines.chat;
  if (c == '\r' || c == '\n') {
    if (!text.empty()) {
      net_SendChat(text.c_str(), net_IsClient() ? 40 : 56);
      text.clear();
    }
    g_lines.chatOpen = false;
  } else if (c == '~') {
    g_lines.chatOpen = false;
  } else if (c == '\b') {
    if (!text.empty()) text.pop_back();
  } else if (c >= ' ' && c <= 0xFF && text.size() < size_t(kChatInputChars)) {
    text.push_back(static_cast<char>(c));
  }
}

void DrawChatInputLine() {
  DrawPort* view = GetBattleViewPort();
  if (view == nullptr) return;
  const Rect& v = GetViewGeometry().view;
  const Rect box{v.left, v.bottom - 16, v.left + 525, v.bottom};
  FillRectIndex(box, 255, view);
  WithPortText(view, [&] {
    qd_SetFont(1000, 10, 0);
    DrawTextPlain(g_lines.chat.c_str(), box.left + 3, box.top + 11, 88);
    // The cursor block is drawn on every other call, so its blink rate follows how often this line
    // is drawn.
    if ((g_lines.blink++ & 1) == 0) {
      const int x = box.left + 3 + TextWidth(g_lines.chat.c_str()) + 4;
      FillRectIndexOpen({x, box.top + 2, x + 6, box.top + 14}, 0, nullptr);
    }
  });
  AddDirtyRect(box);
}

}  // namespace hf4
