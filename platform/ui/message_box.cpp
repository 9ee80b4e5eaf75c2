#include "platform/ui/message_box.h"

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
  MessageResult r = detail::ActiveBackend().ShowMessageBox(request);
  return ButtonSetHas(request.buttons, r) ? r : ClosedAnswer(request.buttons);
}

}  // namespace plat
