// The in-mission text interface: the one-line prompt (console commands,
// chat lines, the host's team lines), the chat and system message lists the
// HUD draws, the filter that keeps the same chat text from going out again
// too soon, and the keys that answer the small in-mission questions (quit
// yes/no, the numbered phrase choice, the end-of-mission keys, respawn).
#pragma once

#include <cstdint>

namespace ks2 {

struct DCB;
struct BitmapFont;

// --- The two message lists.

inline constexpr int kHudMessageLines = 40;
inline constexpr int kHudMessageText = 120;  // 119 characters and the NUL

struct HudMessageLine {
  char text[kHudMessageText];
  int32_t colour;  // -1: the list's default colour
};

struct HudMessageList {
  HudMessageLine history[kHudMessageLines];  // entry 0 the newest message
  // The history wrapped to the list's HUD area: entry 0 the bottom (newest)
  // line; the lines after a message's first start with two spaces.
  HudMessageLine display[kHudMessageLines];
  int32_t historyCount;  // entries of the history in use (at most 40)
  int32_t displayCount;  // entries of the display in use (at most 40)
};

extern HudMessageList hud_ChatList;
extern HudMessageList hud_SystemList;

void hud_AddChatLine(const char* text, int32_t colour);
void hud_AddSystemLine(const char* text, int32_t colour);
// Clears histories and displays.
void hud_ClearMessageLists();
// Refills both displays from the histories, oldest first, with the current
// widths (after a display-size change).
void hud_RewrapMessageLists();

// --- The prompt.

inline constexpr int kChatTextMax = 100;
inline constexpr int kChatHistory = 5;

// Called with the finished text, or with null when the prompt was left with
// Escape.
using ChatCompletion = void (*)(const char* text);

struct ChatPrompt {
  int32_t open;
  char caption[kChatTextMax];
  char text[kChatTextMax + 1];
  int32_t maxLength;  // 1..100
  ChatCompletion completion;
  char history[kChatHistory][kChatTextMax + 1];  // entry 0 the newest line sent
  char lastSent[kChatTextMax + 1];
  int32_t historyCursor;  // -1 after closing
};
extern ChatPrompt chat_Prompt;

// 1 when opened: needs a completion routine and a maximum above 0; the
// maximum is held to 100 and the initial text cut to it.
int chat_OpenPrompt(const char* caption, const char* initial, ChatCompletion completion, int32_t maxLength);
void chat_ClosePrompt();
int chat_IsPromptOpen();
// Null while the prompt is closed.
const char* chat_GetCaption();
const char* chat_GetText();

// A key event while the prompt is open: `key` carries the modifiers and the
// character in its low byte (0 for keys without one).
void chat_PromptKey(uint32_t key, int virtualKey);
// A key event while the prompt is closed; 1 when one of the questions or
// the end-of-mission and respawn keys took it.
int chat_HandleKey(int virtualKey);

// The completion routines of the chat commands: all (channel 1), team (2),
// and the host's lines to team 2 (4) and team 1 (5).
void chat_SendAll(const char* text);
void chat_SendTeam(const char* text);
void chat_SendTeam4(const char* text);
void chat_SendTeam5(const char* text);

// --- The repeat filter.

inline constexpr int kRepeatEntries = 16;
inline constexpr int kRepeatText = 64;
inline constexpr int32_t kRepeatSteps = 1280;
inline constexpr int kChatSendMax = 59;  // characters of a chat text that go out

struct RepeatFilter {
  struct Entry {
    int32_t step;
    char text[kRepeatText];
  } entries[kRepeatEntries];  // oldest first
};
extern RepeatFilter chat_Filter;

void chat_ClearRepeatFilter();
// 1 when the text (cut to 59 characters) may go out, and it is recorded as
// the newest; 0 when the same text went out within the last 1280 steps.
int chat_AllowText(const char* text);

// --- The questions and the mission's chat state.

// The mission start (`input_InitMission`) takes the quit letters: the
// first letters of "STRMISC09" and "STRMISC10", upper-cased, as an
// upper-case letter's code is that of its key.
struct ChatQuestions {
  int32_t quitOpen;
  int32_t yesLetter;
  int32_t noLetter;
  int32_t choiceOpen;  // the numbered phrase choice
};
extern ChatQuestions chat_Questions;

// What the chat interface reaches of the rest of the program, one entry
// point each; tests put recording fakes in its place.
struct ChatServices {
  void (*executeCommand)(int32_t id, int32_t p1, int32_t p2, int32_t p3, int32_t reverse);
  int (*pushCommand)(int32_t command, int32_t step, int32_t p1, int32_t p2, int32_t p3);
  int (*serverScreenShown)();  // the server display of command 12
  DCB* (*localPerson)();
  // Client message `id` with its encoded payload.
  void (*sendMessage)(int id, const uint8_t* payload, int length);
  void (*setScorePage)(int page);
  int (*gameStarted)();
  void (*toggleStartFlag)();
  // The x of one point of the HUD layout: 1 and 2 the chat area's edges, 3
  // and 4 the system area's.
  int32_t (*areaX)(int point);
  const BitmapFont* (*messageFont)();
  const char* (*chatMacro)(int index);  // 0..9 for F1..F10
  int32_t (*senderColour)();            // the colour of one's own refused stalk lines
};
const ChatServices& chat_DefaultServices();
extern ChatServices chat_Services;

}  // namespace ks2
