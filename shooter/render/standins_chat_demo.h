// The chat prompt, the small in-mission questions and the demo files as the
// commands reach them.
// Stand-in: the chat and demo modules replace this file with their own.
#pragma once

#include <cstdint>

namespace ks2 {

// The single-line prompt: the completion routine gets the text, or null on
// Escape.
using ChatCompletion = void (*)(const char* text);
void chat_OpenPrompt(const char* caption, const char* initial, ChatCompletion completion, int maxLength);
void chat_ClosePrompt();
int chat_IsPromptOpen();
// `key` is the key event without its virtual key: the character in the low
// byte, the modifiers above it.
void chat_PromptKey(uint32_t key, int virtualKey);
// 1 when one of the open questions or the end screen took the key.
int chat_HandleKey(int virtualKey);
void chat_SendAll(const char* text);
void chat_SendTeam(const char* text);
void chat_SendTeam4(const char* text);
void chat_SendTeam5(const char* text);
void chat_ClearRepeatFilter();
void hud_RewrapMessageLists();

// The quit question with its letters, and the numbered-choice question.
struct ChatQuestions {
  int32_t quitOpen;
  int32_t yesLetter, noLetter;
  int32_t choiceOpen;
};
extern ChatQuestions chat_Questions;

// One recorded command: the id without the reverse bit, the step at which it
// was carried out and its three values.
struct DemoBlock {
  int32_t command, step, p1, p2, p3;
};
int demo_IsRecording();
void demo_WriteBlock(const DemoBlock& block);
// 1 while a playback is open and has not reached its end.
int demo_IsPlaying();
// 1 when the playback's current block is due by `step`: it is handed out and
// the next one read.
int demo_TakeDue(int32_t step, DemoBlock* block);

}  // namespace ks2
