// Stand-in: the least of the chat prompt and the demo files that lets the
// commands run.
#include "shooter/render/standins_chat_demo.h"

#include <string>

namespace ks2 {

namespace {
// Stand-in: a bare prompt without history, macros or drawing.
struct BarePrompt {
  bool open = false;
  ChatCompletion completion = nullptr;
  int maxLength = 0;
  std::string text;
};
BarePrompt g_prompt;
}  // namespace

ChatQuestions chat_Questions{0, 'Y', 'N', 0};  // Stand-in: only the flags and letters.

// Stand-in: a bare prompt: characters append up to the maximum, Backspace
// removes one, Enter completes with the text, Escape with null.
void chat_OpenPrompt(const char*, const char* initial, ChatCompletion completion, int maxLength) {
  if (!completion || maxLength <= 0) return;
  g_prompt.open = true;
  g_prompt.completion = completion;
  g_prompt.maxLength = maxLength < 100 ? maxLength : 100;
  g_prompt.text = initial ? std::string(initial).substr(0, static_cast<size_t>(g_prompt.maxLength)) : std::string();
}
void chat_ClosePrompt() { g_prompt = BarePrompt{}; }
int chat_IsPromptOpen() { return g_prompt.open ? 1 : 0; }
void chat_PromptKey(uint32_t key, int) {
  const char c = static_cast<char>(key & 0xFF);
  if (c == 0) return;
  if (c == 8) {
    if (!g_prompt.text.empty()) g_prompt.text.pop_back();
    return;
  }
  if (c == 13 || c == 27) {
    const ChatCompletion done = g_prompt.completion;
    const std::string text = g_prompt.text;
    chat_ClosePrompt();
    if (done) done(c == 13 ? text.c_str() : nullptr);
    return;
  }
  if (static_cast<int>(g_prompt.text.size()) < g_prompt.maxLength) g_prompt.text += c;
}
int chat_HandleKey(int) { return 0; }               // Stand-in: no questions are asked yet.
void chat_SendAll(const char*) {}                   // Stand-in: no chat lines yet.
void chat_SendTeam(const char*) {}                  // Stand-in: no chat lines yet.
void chat_SendTeam4(const char*) {}                 // Stand-in: no chat lines yet.
void chat_SendTeam5(const char*) {}                 // Stand-in: no chat lines yet.
void chat_ClearRepeatFilter() {}                    // Stand-in: no repeat filter yet.
void hud_RewrapMessageLists() {}                    // Stand-in: the lists are not wrapped yet.
int demo_IsRecording() { return 0; }                // Stand-in: no demos yet.
void demo_WriteBlock(const DemoBlock&) {}           // Stand-in: no demos yet.
int demo_IsPlaying() { return 0; }                  // Stand-in: no demos yet.
int demo_TakeDue(int32_t, DemoBlock*) { return 0; } // Stand-in: no demos yet.

}  // namespace ks2
