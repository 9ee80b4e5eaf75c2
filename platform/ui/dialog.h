// Modal dialogs drawn by the platform layer itself from a layout record:
// static texts, one-line edits with a byte limit, push buttons (one of them
// the default), check boxes, radio buttons, group frames, a list, combo
// boxes (a list choice shown as one field, dropped by a click, changed by
// Up and Down) and picture areas the dialog's handlers draw into. Several
// layouts can also run together as the tabbed pages of one sheet with OK
// and Cancel (RunPropertySheet).
//
// A dialog runs its own event loop. Over the program's window it is drawn on
// the window's last presented picture; without one (none yet, or minimised)
// it opens a small window of its own. Keyboard: Tab and Shift+Tab move the
// focus, Enter presses the default button, Escape presses the button with id
// 2 when the layout has one, Space presses the focused button or check box;
// an edit takes characters (single bytes) and Left, Right, Home, End,
// Backspace, Delete and Ctrl+V. Radio buttons next to each other in the
// layout form one group. Every text is drawn with one face of the toolkit's
// own, whatever fonts the program uses.
//
// A dialog may ask for a periodic tick (Dialog::SetTick): its own loop runs
// the tick handler, so the handlers never run on two threads; on the
// headless back end the wait for the next tick moves the virtual clock.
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
  List,
  Combo,
  Picture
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
  // Lists and combo boxes: selects an item (-1, or an index outside the
  // items, selects none).
  virtual void SetListSelection(int id, int index) = 0;
  // A picture area's own pixels (0x00RRGGBB, the control's size), which the
  // handlers draw into and the dialog shows; an empty view for other ids.
  virtual PixelView PictureView(int id) = 0;
  // Runs the tick handler every `periodMs` milliseconds from the dialog's
  // loop; 0 stops it.
  virtual void SetTick(uint32_t periodMs) = 0;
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
  // The periodic tick SetTick asked for.
  std::function<void(Dialog &)> tick;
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

// A message in the toolkit's own box titled `caption`: the text wrapped,
// with one push button per label in a row below it, the first the default
// (Enter). Escape and the window's close button answer `closeIndex`.
// Returns the index of the label chosen, or -1 when no window can show it.
int RunMessageDialog(std::string_view caption, std::string_view text,
                     const std::vector<std::string> &labels, int closeIndex,
                     const DialogOptions &options);

// Draws a dialog's box (title bar, frame, controls as initialised by
// `init`) on a picture of the box's own size, for tests of its look.
// Returns the picture's size in *width, *height.
std::vector<uint8_t>
RenderDialogForTest(const DialogLayout &layout, const DialogOptions &options,
                    const std::function<void(Dialog &)> &init, int *width,
                    int *height);

// One page of a property sheet: its tab's text, its controls (the layout's
// size is the page's) and what it answers to. `handlers.init` is the page's
// set-up, run for every page when the sheet opens; `command` and `tick` as
// for a dialog (ids 1 and 2 are the sheet's OK and Cancel and never reach a
// page).
struct PropertyPage {
  std::string title;
  DialogLayout layout;
  DialogHandlers handlers;
  // The page is left for another one, or OK was pressed while it showed.
  std::function<void(Dialog &)> leave;
  // OK: every page's apply runs in order, then the sheet closes.
  std::function<void(Dialog &)> apply;
  // The sheet closed (by OK, Cancel or the window's close button).
  std::function<void()> release;
};

// Runs a sheet of tabbed pages titled `caption` with OK and Cancel below
// them, starting at page `startPage`: 1 for OK, 0 for Cancel or a close of
// the window, -1 when there is no page, a layout is invalid or no window
// can show it. Ctrl+Tab and Ctrl+Shift+Tab (or a click on a tab) choose the
// page; Enter is OK and Escape Cancel. `passOn` as for a dialog.
int RunPropertySheet(std::string_view caption, std::vector<PropertyPage> pages,
                     int startPage, const DialogOptions &options,
                     std::function<void(const Event &)> passOn = {});

// Draws a sheet at page `page` after every page's set-up, as
// RenderDialogForTest does for a dialog.
std::vector<uint8_t> RenderSheetForTest(std::string_view caption,
                                        std::vector<PropertyPage> pages,
                                        int page, const DialogOptions &options,
                                        int *width, int *height);

} // namespace plat
