#include "platform/ui/message_box.h"

#include <cstdio>
#include <string>

#include "platform/backends/backend.h"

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
  return MessageResult::Ok;
}

MessageResult ShowMessageBox(const MessageBoxRequest& request) {
  // The text also reaches the terminal: a run without a desktop, or a box
  // the user closed unread, still leaves the reason behind.
  const std::string caption = detail::AnsiToUtf8(request.caption);
  const std::string text = detail::AnsiToUtf8(request.text);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  MessageResult r = detail::ActiveBackend().ShowMessageBox(request);
  return ButtonSetHas(request.buttons, r) ? r : ClosedAnswer(request.buttons);
}

}  // namespace plat
