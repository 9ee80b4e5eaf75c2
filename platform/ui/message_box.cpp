/*
 * Asks the user a question and turns whatever comes back into one of that question's own answers.
 * The request is written to standard error, then offered to the active back end, then put by the
 * toolkit's dialog if the back end gives no answer. The switches over the button set must agree
 * with one another, since the final answer is checked against them.
 */
#include "platform/ui/message_box.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/ui/dialog.h"

namespace plat {

bool ButtonSetHas(MessageButtons buttons, MessageResult result) {
  switch (buttons) {
    case MessageButtons::Ok: return result == MessageResult::Ok;
    case MessageButtons::OkCancel: return result == MessageResult::Ok || result == MessageResult::Cancel;
    case MessageButtons::YesNo: return result == MessageResult::Yes || result == MessageResult::No;
    case MessageButtons::YesNoCancel:
      return result == MessageResult::Yes || result == MessageResult::No || result == MessageResult::Cancel;
    case MessageButtons::AbortRetryIgnore:
      return result == MessageResult::Abort || result == MessageResult::Retry || result == MessageResult::Ignore;
  }
  return false;
}

MessageResult ClosedAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok: return MessageResult::Ok;
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel: return MessageResult::Cancel;
    case MessageButtons::YesNo: return MessageResult::No;
    case MessageButtons::AbortRetryIgnore: return MessageResult::Abort;
  }
  // A value outside the enumeration ends as Ok, matching the lone OK button that ButtonsOf falls
  // back to.
  return MessageResult::Ok;
}

std::vector<MessageButton> ButtonsOf(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok: return {{MessageResult::Ok, "OK"}};
    case MessageButtons::OkCancel: return {{MessageResult::Ok, "OK"}, {MessageResult::Cancel, "Cancel"}};
    case MessageButtons::YesNo: return {{MessageResult::Yes, "Yes"}, {MessageResult::No, "No"}};
    case MessageButtons::YesNoCancel:
      return {{MessageResult::Yes, "Yes"}, {MessageResult::No, "No"}, {MessageResult::Cancel, "Cancel"}};
    case MessageButtons::AbortRetryIgnore:
      return {{MessageResult::Abort, "Abort"}, {MessageResult::Retry, "Retry"}, {MessageResult::Ignore, "Ignore"}};
  }
  return {{MessageResult::Ok, "OK"}};
}

namespace {

// The question in the toolkit's own box, over the owner window when there is
// one: Enter takes the first button, Escape and the close button the set's
// way out.
MessageResult AskWithToolkit(const MessageBoxRequest& request) {
  const std::vector<MessageButton> buttons = ButtonsOf(request.buttons);
  const MessageResult closed = ClosedAnswer(request.buttons);
  std::vector<std::string> labels;
  // The dialog wants the closing answer as a position: for YesNoCancel that is Cancel at 2, for
  // AbortRetryIgnore it is Abort at 0.
  int closeIndex = 0;
  for (size_t i = 0; i < buttons.size(); ++i) {
    labels.emplace_back(buttons[i].label);
    if (buttons[i].result == closed) closeIndex = static_cast<int>(i);
  }
  DialogOptions options;
  options.owner = request.owner;
  const int pressed = RunMessageDialog(request.caption, request.text, labels, closeIndex, options);
  // The dialog answers with a position; a negative or too large one becomes the closing answer, so
  // the vector is not indexed out of range.
  return pressed >= 0 && pressed < static_cast<int>(buttons.size()) ? buttons[static_cast<size_t>(pressed)].result
                                                                    : closed;
}

}  // namespace

MessageResult ShowMessageBox(const MessageBoxRequest& request) {
  // The text also reaches the terminal: a run without a desktop, or a box
  // the user closed unread, still leaves the reason behind.
  const std::string caption = detail::AnsiToUtf8(request.caption);
  const std::string text = detail::AnsiToUtf8(request.text);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  // An empty optional means the back end gave no answer. The request goes on with its original
  // texts; the UTF-8 copies serve the terminal alone.
  const std::optional<MessageResult> shown = detail::ActiveBackend().ShowMessageBox(request);
  const MessageResult r = shown ? *shown : AskWithToolkit(request);
  // A result the set lacks is replaced, so Cancel for a YesNo box becomes No and callers need
  // handle just the buttons they asked for.
  return ButtonSetHas(request.buttons, r) ? r : ClosedAnswer(request.buttons);
}

}  // namespace plat
