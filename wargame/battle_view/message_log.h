// The battle's two text channels: the message log (the last 75 reports,
// listed in the log panel and the newest in a line of the control panel,
// its scrolled rows rendered once into a 20-slot cache and copied from it)
// and the message lines written over the map view (chat lines and notices,
// shown for 6000 ms), with the chat input line that types them. Window
// thread only; both live from the battle's set-up to its teardown.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/video/pixels.h"

namespace hf4 {

struct Team;
struct ScreenInputEvent;

inline constexpr int kMessageLogEntries = 75;
inline constexpr int kLogRowCacheSlots = 20;
inline constexpr uint32_t kMessageLineLifeMs = 6000;
inline constexpr int kMessageLineChars = 130;
inline constexpr int kChatInputChars = 99;
// Gadget image of one log row (also the blank row picture).
inline constexpr int kLogRowImage = 36;

struct MessageLogEntry {
  int32_t value = -1;  // -1 free; 0 team message, 1 system message
  int32_t kind = 0;    // 0-4: the colour
  Team* team = nullptr;
  char sender[80] = {};
  char text[80] = {};
  int32_t senderColour = 0;
  int32_t textColour = 0;
  int32_t sequence = 0;
  MessageLogEntry* next = nullptr;
};

struct MessageLine {
  uint8_t active = 0;
  char text[kMessageLineChars + 1] = {};
  int32_t x = 0, y = 0;
  int32_t colour = 0;
  uint32_t timeAdded = 0;
};

// The text colour of a log kind; a kind outside 0-4 takes kind 3's.
int LogKindColour(int kind);

// The log. A message with every entry used recycles the oldest; with fewer
// than two used entries it is dropped (answer 0).
void CreateMessageLog();
void FreeMessageLog();
uint8_t PostLogMessage(Team* team, const char* sender, const char* text, int value, int kind);
void PostTeamLogMessage(Team* team, const char* text, int kind);
void PostSystemLogMessage(int senderText, int messageText);
// The filter of one kind (0-4); the listed rows follow it.
void SetLogKindShown(int kind, bool shown);
// The panel's row count; the log keeps one less (not below 0).
void SetLogVisibleRows(int rows);
// Gadget callbacks of the panel's arrows: by 3 with Ctrl (0x1000) held, else by 1.
void ScrollLogDown(bool pressed, uint16_t modifiers);
void ScrollLogUp(bool pressed, uint16_t modifiers);

// What the log lists: its entries in age order (shown kinds only), the first
// listed row and its maximum, the rows to draw.
const std::vector<MessageLogEntry*>& ListedLogEntries();
int LogTop();
int LogMaxTop();
int LogVisibleRows();
const std::vector<MessageLogEntry*>& LogRowsToDraw();
MessageLogEntry* NewestLogEntry();
// The listed message of a clicked panel row, or null: one to one with four
// or more listed messages; with three only rows 1 and 2 (the first and
// second listed), with two only row 2 (the first), with fewer none.
MessageLogEntry* LogEntryForRow(int row);

// Where the log draws: the log panel's row rectangles (screen pixels, row i
// from 0), the rectangle of the latest-message line and the surfaces. The
// battle screen sets them with its layout.
struct MessageLogGeometry {
  std::vector<plat::Rect> rows;
  plat::Rect latestLine;
};
void SetMessageLogGeometry(const MessageLogGeometry& geometry);
// The redraw of the scrolled rows: rows whose message sits in a filled cache
// slot are copied from it (when more than 5 are listed), the rest rendered
// into the next slots and copied. `toScreen` copies onto the screen, else
// onto the back surface.
void PlanLogRows();
void DrawLogRows(bool toScreen);
// Restarts the row cache (no slot filled).
void ResetLogRowCache();
// The newest listed message in the control panel's line, copied to the
// screen; `force` draws it again even when unchanged.
void DrawLatestLogLine(bool force);
// Counts of rows rendered into the cache and copied from it since the log
// was created (what the cache saves is visible in them).
struct LogRowCounts {
  int rendered = 0;
  int copied = 0;
};
LogRowCounts GetLogRowCounts();
// The panel's redraw mark, set by a new message or a scroll.
bool TakeLogPanelRedraw();
void MarkLogPanelRedraw();
// The log panel's redraw (the battle screen's), run when a message arrives
// in an active battle; tests put their own in place (null restores).
void SetLogPanelRedrawHook(void (*redraw)());

// Message lines over the map view: a ring of (view height / 32) - 1 lines.
void CreateMessageLines();
void LayoutMessageLines(bool clear);
void FreeMessageLines();
void AddMessageLine(const char* text, int colour);
// The same with the frame time the line is stamped with.
void AddMessageLineAt(const char* text, int colour, uint32_t now);
// Lines added more than 6000 ms before `now` go out; compared by signed
// difference, so the check holds across the millisecond counter's wrap.
void ExpireMessageLinesAt(uint32_t now);
void ExpireMessageLines();
const std::vector<MessageLine>& GetMessageLines();
int ActiveMessageLineCount();
void DrawMessageLines();

// The chat input line.
bool GetChatInputActive();
void SetChatInputActive(bool active);
const char* ChatInputText();
void HandleBattleChatKey(const ScreenInputEvent& event);
// One typed character of the chat input line (single bytes: Enter sends,
// "~" closes, Backspace erases).
void HandleChatCharacter(uint32_t character);
void DrawChatInputLine();

}  // namespace hf4
