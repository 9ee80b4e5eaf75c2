/*
 * Keeps the chat and system message lists, runs the one-line prompt, sends chat text and answers
 * keys while no prompt is open. A typed line gathers in chat_Prompt; Enter passes it to the
 * completion given to chat_OpenPrompt, and the chat completions hand it to SendChat, which asks
 * chat_AllowText before encoding and sending. Each list holds its messages twice, whole and
 * wrapped, so that the wrapped lines can be rebuilt when the widths change.
 */
#include "shooter/render/chat.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "shooter/menus/font.h"
#include "shooter/net/messages.h"
#include "shooter/render/commands.h"
#include "shooter/world/game.h"
#include "shooter/world/world.h"

namespace ks2 {

HudMessageList hud_ChatList;
HudMessageList hud_SystemList;
// The cursor starts at -1 so that the first Down key gives (-1 + 1) % 5 = 0, the newest line.
ChatPrompt chat_Prompt{.historyCursor = -1};
RepeatFilter chat_Filter;
ChatQuestions chat_Questions{.yesLetter = 'Y', .noLetter = 'N'};
// The defaults sit in a function-local static, so this call builds them whatever the order in
// which the program's globals are set up. messageFont, localPerson, chatMacro and senderColour may
// be null, as their callers test them; the other entries are called untested.
ChatServices chat_Services = chat_DefaultServices();

namespace {

const ChatServices& S() { return chat_Services; }

// Copies at most `limit` characters and terminates.
void CopyText(char* out, const char* text, size_t limit) {
  // `out` needs limit + 1 bytes. A null text gives an empty string, and a source without a NUL is
  // read no further than `limit`, so fixed-size name fields can be passed in.
  size_t n = 0;
  if (text)
    while (n < limit && text[n]) ++n;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// The display lines of one message pushed in at the bottom: the message's
// first line highest, the later ones after two spaces.
void AppendDisplay(HudMessageList& list, const HudMessageLine& message, int leftPoint) {
  char wrapped[kHudMessageText];
  // Wrapping splits its buffer in place into parts that each end in a NUL, so it works on a copy;
  // the history text must stay whole for hud_RewrapMessageLists.
  CopyText(wrapped, message.text, kHudMessageText - 1);
  int32_t lines = 1;
  // Before the mission's fonts are loaded a line stays whole.
  if (const BitmapFont* font = S().messageFont ? S().messageFont() : nullptr) {
    const int32_t width = S().areaX(leftPoint + 1) - S().areaX(leftPoint) + 4;
    lines = font_WrapText(font, wrapped, width, 0);
  }
  if (lines < 1) lines = 1;
  if (lines > kHudMessageLines) lines = kHudMessageLines;
  // The oldest lines fall off the top. With 3 new lines, 37 old ones move to entries 3 to 39, then
  // the parts go to entries 2, 1 and 0, so the message still reads downwards.
  std::memmove(list.display + lines, list.display, sizeof(HudMessageLine) * (kHudMessageLines - lines));
  const char* part = wrapped;
  for (int i = 0; i < lines; ++i) {
    HudMessageLine& line = list.display[lines - 1 - i];
    if (i == 0) {
      CopyText(line.text, part, kHudMessageText - 1);
    } else {
      line.text[0] = line.text[1] = ' ';
      CopyText(line.text + 2, part, kHudMessageText - 3);
    }
    line.colour = message.colour;
    part += std::strlen(part) + 1;
  }
  list.displayCount = std::min(kHudMessageLines, list.displayCount + lines);
}

void AddLine(HudMessageList& list, int leftPoint, const char* text, int32_t colour) {
  std::memmove(list.history + 1, list.history, sizeof(HudMessageLine) * (kHudMessageLines - 1));
  CopyText(list.history[0].text, text, kHudMessageText - 1);
  list.history[0].colour = colour;
  if (list.historyCount < kHudMessageLines) ++list.historyCount;
  AppendDisplay(list, list.history[0], leftPoint);
}

// Leaves the history and the last sent line alone, so they carry over to the next prompt.
// maxLength becomes 0, so SetText has to wait until a new maximum is set.
void ResetPrompt() {
  ChatPrompt& p = chat_Prompt;
  p.open = 0;
  p.caption[0] = p.text[0] = '\0';
  p.maxLength = 0;
  p.completion = nullptr;
  p.historyCursor = -1;
}

void SetText(const char* text) { CopyText(chat_Prompt.text, text, static_cast<size_t>(chat_Prompt.maxLength)); }

// The finished line joins the prompt's history unless it is there already
// (in any case), becomes the last line sent and goes to the completion.
void FinishLine() {
  ChatPrompt& p = chat_Prompt;
  char line[kChatTextMax + 1];
  CopyText(line, p.text, kChatTextMax);
  bool known = false;
  // A line already in the history keeps its place instead of moving to the front. Unused slots are
  // empty strings, so an empty line matches one and is not added while a slot is free.
  for (const char* entry : p.history) known = known || strcasecmp(entry, line) == 0;
  if (!known) {
    std::memmove(p.history[1], p.history[0], sizeof p.history[0] * (kChatHistory - 1));
    CopyText(p.history[0], line, kChatTextMax);
  }
  CopyText(p.lastSent, line, kChatTextMax);
  const ChatCompletion completion = p.completion;
  // The prompt is reset first, so that the completion may open it again.
  ResetPrompt();
  completion(line);
}

void CancelLine() {
  const ChatCompletion completion = chat_Prompt.completion;
  ResetPrompt();
  completion(nullptr);
}

bool PersonDead() {
  const DCB* person = S().localPerson ? S().localPerson() : nullptr;
  return person && (person->flags & kDcbDestroyed);
}

// Team colours of the HUD's score and information lines.
int32_t TeamColour() {
  static constexpr uint32_t kTeams[] = {0xFF1040FF, 0xFFFF0000, 0xFFFFFF00, 0xFFFF027F};
  const DCB* person = S().localPerson ? S().localPerson() : nullptr;
  if (!person || person->team < 1 || person->team > 4) return -1;
  return static_cast<int32_t>(kTeams[person->team - 1]);
}

// The text is cut first, so the filter compares just what would go out, without the sender's name.
// A refused text appears only in the local chat list and leaves lastChatSend unchanged.
void SendChat(const char* text, int channel, int32_t refusedColour) {
  if (!text || !text[0]) return;
  char cut[kChatSendMax + 1];
  CopyText(cut, text, kChatSendMax);
  if (!chat_AllowText(cut)) {
    hud_AddChatLine(cut, refusedColour);
    return;
  }
  const DCB* person = S().localPerson ? S().localPerson() : nullptr;
  char name[sizeof person->name + 1];
  CopyText(name, person ? person->name : game_Setup.playerName, sizeof person->name);
  MsgChat m;
  m.channel = static_cast<uint8_t>(channel);
  m.text = std::string(name) + ": " + cut;
  const std::vector<uint8_t> bytes = EncodeMessage(m);
  S().sendMessage(18, bytes.data(), static_cast<int>(bytes.size()));
  input_State.lastChatSend = game_StepCount;
}

}  // namespace

// --- The message lists.

void hud_AddChatLine(const char* text, int32_t colour) { AddLine(hud_ChatList, 1, text, colour); }
void hud_AddSystemLine(const char* text, int32_t colour) { AddLine(hud_SystemList, 3, text, colour); }

void hud_ClearMessageLists() {
  hud_ChatList = HudMessageList{};
  hud_SystemList = HudMessageList{};
}

void hud_RewrapMessageLists() {
  for (auto [list, left] : {std::pair{&hud_ChatList, 1}, std::pair{&hud_SystemList, 3}}) {
    std::memset(list->display, 0, sizeof list->display);
    list->displayCount = 0;
    // Going from the oldest entry to entry 0 leaves the newest message at the bottom.
    for (int i = list->historyCount - 1; i >= 0; --i) AppendDisplay(*list, list->history[i], left);
  }
}

// --- The prompt.

int chat_OpenPrompt(const char* caption, const char* initial, ChatCompletion completion, int32_t maxLength) {
  // A refused call returns before the reset, so a prompt already open stays as it is. A successful
  // one replaces it without calling the old completion, and chat_ClosePrompt does not call it
  // either.
  if (!completion || maxLength <= 0) return 0;
  ResetPrompt();
  ChatPrompt& p = chat_Prompt;
  p.maxLength = std::min(maxLength, kChatTextMax);
  p.completion = completion;
  CopyText(p.caption, caption, sizeof p.caption - 1);
  SetText(initial);
  p.open = 1;
  return 1;
}

void chat_ClosePrompt() { ResetPrompt(); }
int chat_IsPromptOpen() { return chat_Prompt.open; }
const char* chat_GetCaption() { return chat_Prompt.open ? chat_Prompt.caption : nullptr; }
const char* chat_GetText() { return chat_Prompt.open ? chat_Prompt.text : nullptr; }

void chat_PromptKey(uint32_t key, int virtualKey) {
  ChatPrompt& p = chat_Prompt;
  if (!p.open) return;
  const unsigned char c = static_cast<unsigned char>(key & 0xFF);
  if (c == 0) {
    if (virtualKey == 38) {
      SetText(p.lastSent);
    } else if (virtualKey == 40) {
      p.historyCursor = (p.historyCursor + 1) % kChatHistory;
      SetText(p.history[p.historyCursor]);
    } else if (virtualKey >= 112 && virtualKey <= 121 && S().chatMacro) {
      SetText(S().chatMacro(virtualKey - 112));
    }
    return;
  }
  const size_t length = std::strlen(p.text);
  if (c == 8) {
    if (length) p.text[length - 1] = '\0';
  } else if (c == 13) {
    FinishLine();
  } else if (c == 27) {
    CancelLine();
  } else if (length < static_cast<size_t>(p.maxLength)) {
    p.text[length] = static_cast<char>(c);
    p.text[length + 1] = '\0';
  }
}

int chat_HandleKey(int virtualKey) {
  ChatQuestions& q = chat_Questions;
  const GameSetup& g = game_Setup;
  // The tests stand in order of precedence: while the quit question is open, other keys return 0
  // here and reach none of the tests below, and the phrase choice holds back the mission keys in
  // the same way.
  if (q.quitOpen) {
    if (virtualKey == q.yesLetter) {
      q.quitOpen = 0;
      S().executeCommand(3, 0, 0, 0, 0);
      return 1;
    }
    if (virtualKey == q.noLetter) {
      q.quitOpen = 0;
      return 1;
    }
    return 0;
  }
  if (q.choiceOpen) {
    if (virtualKey < 48 || virtualKey > 57) return 0;
    // Codes 49 to 57, the digits 1 to 9, give phrases 1 to 9; code 48, the digit 0, gives 10.
    const int32_t number = virtualKey == 48 ? 10 : virtualKey - 48;
    MsgPhrase m;
    m.phrase = static_cast<int16_t>(number);
    const std::vector<uint8_t> bytes = EncodeMessage(m);
    S().sendMessage(67, bytes.data(), static_cast<int>(bytes.size()));
    q.choiceOpen = 0;
    return 1;
  }
  if (game_MissionOver) {
    if (g.networkGame && g.gameType != 0 && (virtualKey == 33 || virtualKey == 34)) {
      S().setScorePage(virtualKey == 33 ? 0 : 1);
      return 1;
    }
    if (virtualKey == 13) {
      game_MissionResult = 1;
      return 1;
    }
    if (virtualKey == 32) {
      S().pushCommand(13, game_StepCount, 0, 0, 0);
      return 1;
    }
    return 0;
  }
  // Past this block the player is dead in a network game and Space is the one key taken. Inside it
  // only Enter counts, before a network game starts or on the host's server screen.
  if (!g.networkGame || !PersonDead()) {
    if (virtualKey != 13) return 0;
    const bool beforeStart = g.networkGame && !S().gameStarted();
    const bool serverScreen = g.isHost && S().serverScreenShown();
    if (!beforeStart && !serverScreen) return 0;
    S().toggleStartFlag();
    return 1;
  }
  if (virtualKey != 32) return 0;
  S().pushCommand(13, game_StepCount, 0, 0, 0);
  return 1;
}

void chat_SendAll(const char* text) { SendChat(text, 1, TeamColour()); }
void chat_SendTeam(const char* text) { SendChat(text, 2, S().senderColour ? S().senderColour() : -1); }
void chat_SendTeam4(const char* text) {
  if (!S().gameStarted()) SendChat(text, 4, TeamColour());
}
void chat_SendTeam5(const char* text) {
  if (!S().gameStarted()) SendChat(text, 5, TeamColour());
}

// --- The repeat filter.

int chat_AllowText(const char* text) {
  char cut[kChatSendMax + 1];
  CopyText(cut, text, kChatSendMax);
  RepeatFilter::Entry* entries = chat_Filter.entries;
  int found = -1;
  for (int i = 0; i < kRepeatEntries && found < 0; ++i)
    if (std::strcmp(entries[i].text, cut) == 0) found = i;
  // A refused try does not renew the step: a text sent at step 1000 is refused at 2000 and passes
  // at 2280, as 2280 - 1000 is no longer below 1280.
  if (found >= 0 && game_StepCount - entries[found].step < kRepeatSteps) return 0;
  // The entry found, or the oldest, leaves; the text comes in as the newest.
  const int leaving = found >= 0 ? found : 0;
  // For a text found at entry 5, entries 6 to 15 (16 - 1 - 5 = 10 of them) move down one, which
  // frees entry 15 and keeps the rest oldest first.
  std::memmove(entries + leaving, entries + leaving + 1, sizeof *entries * (kRepeatEntries - 1 - leaving));
  RepeatFilter::Entry& newest = entries[kRepeatEntries - 1];
  newest.step = game_StepCount;
  std::memset(newest.text, 0, sizeof newest.text);
  CopyText(newest.text, cut, kChatSendMax);
  return 1;
}

void chat_ClearRepeatFilter() { chat_Filter = RepeatFilter{}; }

}  // namespace ks2
