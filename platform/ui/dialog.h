// Modal dialogs drawn by the platform layer itself from a layout record:
// static texts, one-line edits with a byte limit, push buttons (one of them
// the default), check boxes, radio buttons, group frames and a list.
//
// A dialog runs its own event loop. Over the program's window it is drawn on
// the window's last presented picture; without one (none yet, or minimised)
// it opens a small window of its own. Keyboard: Tab and Shift+Tab move the
// focus, Enter presses the default button, Escape presses the button with id
// 2 when the layout has one, Space presses the focused button or check box;
// an edit takes characters (single bytes) and Left, Right, Home, End,
// Backspace, Delete and Ctrl+V. Every text is drawn with one face of the
// toolkit's own, whatever fonts the program uses.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video/events.h"
#include "platform/video/pixels.h"

namespace plat {

class Window;

enum class DialogControlKind : uint8_t {
  Text,
  Button,
  DefaultButton,
  Edit,
  Check,
  Radio,
  Group,
  List
};

struct DialogControl {
  DialogControlKind kind = DialogControlKind::Text;
  int id = -1;
  int x = 0, y = 0, width = 0,
      height = 0; // pixels inside the dialog's client area
  std::string text;
  int limit = 0; // edits: bytes at most; 0 none
};

struct DialogLayout {
  std::string title;
  int width = 0, height = 0; // the client area in pixels
  std::vector<DialogControl> controls;
};

// Whether a layout can be shown: a sensible size, every control inside it,
// known kinds. `error` says what is wrong.
bool DialogLayoutValid(const DialogLayout &layout,
                       std::string *error = nullptr);

// The open dialog as its handlers see it. Ids name controls of the layout;
// calls for an id the dialog lacks do nothing (reads give "" and false).
class Dialog {
public:
  virtual ~Dialog() = default;
  virtual void SetTitle(std::string_view title) = 0;
  virtual void SetText(int id, std::string_view text) = 0;
  virtual std::string Text(int id) const = 0;
  // The byte limit of an edit (0 none); the text already there stays.
  virtual void SetLimit(int id, int limit) = 0;
  virtual bool Checked(int id) const = 0;
  virtual void SetChecked(int id, bool checked) = 0;
  virtual void Enable(int id, bool enabled) = 0;
  virtual void Focus(int id) = 0;
  virtual void SetListItems(int id, std::vector<std::string> items) = 0;
  virtual int ListSelection(int id) const = 0; // -1 none
  // Ends the loop; RunDialog returns `result`.
  virtual void End(int result) = 0;
  // The clipboard of the window the dialog is shown in. `emptyFirst`
  // empties it before placing the text.
  virtual bool CopyToClipboard(std::string_view text, bool emptyFirst) = 0;
};

struct DialogHandlers {
  // Once, before the dialog is first shown.
  std::function<void(Dialog &)> init;
  // A button was pressed, a check box or radio button toggled, or a list
  // item chosen (`id` is the control's). Without a handler, or when it
  // answers false, a push button ends the dialog with its id.
  std::function<bool(Dialog &, int id)> command;
  // A typed character was refused at an edit's limit.
  std::function<void(Dialog &, int id)> limitReached;
  // The window's close button. Without a handler the dialog ends with 0.
  std::function<void(Dialog &)> close;
  // Events the dialog does not take: activation, minimise and restore, and
  // paint requests of the program's window.
  std::function<void(const Event &)> passOn;
};

struct DialogOptions {
  // The program's window: the dialog is drawn over it unless it is null or
  // minimised, in which case the dialog opens in a window of its own (and
  // still passes the program window's events on).
  Window *owner = nullptr;
  // The toolkit's face and size; tests give the built-in fixed font.
  std::string face = "DejaVu Sans";
  int pixelSize = 12;
  // Pixels of the dialog's own window (16-bit formats).
  PixelFormat format = PixelFormat::RGB565;
};

// Runs the dialog until a handler ends it; -1 when the layout is invalid or
// no window can show it.
int RunDialog(const DialogLayout &layout, const DialogOptions &options,
              DialogHandlers handlers);

// Draws a dialog's box (title bar, frame, controls as initialised by
// `init`) on a picture of the box's own size, for tests of its look.
// Returns the picture's size in *width, *height.
std::vector<uint8_t>
RenderDialogForTest(const DialogLayout &layout, const DialogOptions &options,
                    const std::function<void(Dialog &)> &init, int *width,
                    int *height);

} // namespace plat
