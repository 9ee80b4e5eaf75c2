// Message boxes: a caption, a text, an icon and one of the usual button sets.
// Texts are single-byte program texts. Every box's caption and text also go
// to standard error ("caption: text"). On the headless back end the box is
// recorded and answered from the scripted answers.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace plat {

class Window;

enum class MessageIcon : uint8_t { None, Info, Warning, Error, Question };
enum class MessageButtons : uint8_t { Ok, OkCancel, YesNo, YesNoCancel, AbortRetryIgnore };
enum class MessageResult : uint8_t { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

struct MessageBoxRequest {
  std::string_view caption;
  std::string_view text;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  Window* owner = nullptr;  // shown over this window when given
};

// Blocks until the user answers. A box closed without a button gives the
// set's way out: Cancel when the set has it, else No, else Ok; Abort for
// Abort/Retry/Ignore. When the desktop cannot show its own box on a screen
// that can show windows, the dialog toolkit (dialog.h) asks the question
// instead, so it is always asked on screen; only without any screen does the
// box give its way out unasked.
MessageResult ShowMessageBox(const MessageBoxRequest& request);

struct MessageButton {
  MessageResult result;
  const char* label;
};
// The set's buttons in the order they are shown (the first is the default).
std::vector<MessageButton> ButtonsOf(MessageButtons buttons);

// Whether `result` is one of the set's buttons.
bool ButtonSetHas(MessageButtons buttons, MessageResult result);
// The answer a box gives when closed without a button (see above).
MessageResult ClosedAnswer(MessageButtons buttons);

}  // namespace plat
