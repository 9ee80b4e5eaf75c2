/*
 * Draws and runs modal dialogs, message boxes and tabbed sheets in software, on 16-bit pixels. The
 * entry points at the end build a DialogImpl, or a Sheet holding one for each page, and hand it as
 * a Surface to RunSurface, which opens a window or borrows the owner's. That loop draws, waits for
 * an event, runs due ticks and passes input on in client coordinates until the surface reports
 * that it has ended. Inside a dialog, keys and clicks change a ControlState and then go through
 * Activate and Command to the caller's handlers. Drawing feeds back into input: it stores an edit
 * field's scroll, which the next click reads.
 */
#include "platform/ui/dialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "platform/backends/backend.h"
#include "platform/core/clock.h"
#include "platform/text/draw_context.h"
#include "platform/text/font.h"
#include "platform/video/backend.h"
#include "platform/video/window.h"

namespace plat {
namespace {

constexpr int kBorder = 3;
// Draw paints only 17 of these rows in the title colour; the last one stays face-coloured and
// separates the bar from the client area.
constexpr int kTitleBar = 18;
// The bound on a layout's width and height, in pixels. RunMessageDialog cuts its text to stay
// within it.
constexpr int kMaxSide = 2000;
// RadioCircle's radii are fixed numbers that fit this side: a 13-pixel box has its centre at 6.5,
// the outer radius used there. Change both together.
constexpr int kCheckSide = 13;

constexpr ColorRef kFace = MakeColorRef(212, 208, 200);
constexpr ColorRef kHighlight = MakeColorRef(255, 255, 255);
constexpr ColorRef kShadow = MakeColorRef(128, 128, 128);
constexpr ColorRef kDarkShadow = MakeColorRef(64, 64, 64);
constexpr ColorRef kBlack = MakeColorRef(0, 0, 0);
constexpr ColorRef kTitle = MakeColorRef(10, 36, 106);
constexpr ColorRef kField = MakeColorRef(255, 255, 255);
constexpr uint32_t kFacePixel = 0xD4D0C8; // kFace as 0x00RRGGBB

// A layout's width and height are the client area alone; the box adds the frame, and in height the
// title bar. A 200 by 100 layout makes a box of 206 by 124.
int BoxWidth(const DialogLayout &l) { return l.width + 2 * kBorder; }
int BoxHeight(const DialogLayout &l) {
  return l.height + kTitleBar + 2 * kBorder;
}

// Governs the mouse as well as the keyboard: Hit goes through CanFocus, so a group frame or a
// label lets a click through to a control beneath it.
bool Focusable(DialogControlKind k) {
  return k != DialogControlKind::Text && k != DialogControlKind::Group &&
         k != DialogControlKind::Picture;
}
bool HasItems(DialogControlKind k) {
  return k == DialogControlKind::List || k == DialogControlKind::Combo;
}
// Width of the arrow button at the right end of a combo box. It is only drawn apart; a click
// anywhere on the field opens the list.
constexpr int kComboButton = 16;
bool IsPushButton(DialogControlKind k) {
  return k == DialogControlKind::Button ||
         k == DialogControlKind::DefaultButton;
}

// Splits a text into the lines that fit `width`: at line breaks, then
// between words; a word wider than the line stands alone.
std::vector<std::string> WrapText(const Font &font, std::string_view text,
                                  int width) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The test is <= so that an empty text still gives one empty line, and a text ending in a line
  // break gives an empty last line: "a\n" becomes "a" and "".
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view para = text.substr(start, end - start);
    // Text with CR LF line ends would otherwise keep the CR as part of the line and have it
    // measured and drawn.
    if (!para.empty() && para.back() == '\r')
      para.remove_suffix(1);
    std::string line;
    size_t pos = 0;
    while (pos < para.size()) {
      size_t next = para.find(' ', pos);
      if (next == std::string_view::npos)
        next = para.size();
      // Words are joined again with the one space they were split at. Repeated spaces inside a
      // line survive as empty words, while spaces at the start of a paragraph vanish because the
      // line is still empty then.
      std::string candidate =
          line.empty() ? std::string(para.substr(pos, next - pos))
                       : line + " " + std::string(para.substr(pos, next - pos));
      // An empty line takes its word unmeasured. Without that test, a word wider than the line
      // would push an empty line before itself.
      if (!line.empty() &&
          font.Width(candidate.data(), candidate.size()) > width) {
        lines.push_back(line);
        line = std::string(para.substr(pos, next - pos));
      } else {
        line = std::move(candidate);
      }
      pos = next + 1;
    }
    lines.push_back(line);
    // Stops here when no line break was found. A break as the last character leaves end below the
    // size, so one more round adds the empty line after it.
    if (end == text.size())
      break;
    start = end + 1;
  }
  return lines;
}

// A control's live state beside its unchanging layout. The entries are created in DialogImpl's
// constructor and not added or removed later, so pointers and indices to them hold for the
// dialog's life.
struct ControlState {
  DialogControl layout;
  std::string text;
  // Most bytes Insert lets an edit field grow to; 0 means no limit.
  int limit = 0;
  bool checked = false;
  bool enabled = true;
  // A byte index into text, from 0 to its size, marking the gap before that byte. Editing moves it
  // one byte at a time.
  size_t caret = 0;
  size_t scroll = 0; // edits: the first byte shown
  std::vector<std::string> items;
  // Index into items, or -1 when nothing is chosen.
  int selection = -1;
  int top = 0; // lists: the first row shown
  bool dropped = false;          // combo boxes: the list shows
  std::vector<uint32_t> picture; // picture areas: 0x00RRGGBB
  // In client coordinates, the same space that HandleInput receives; drawing adds the client
  // area's origin itself.
  Rect rect() const {
    return Rect::XYWH(layout.x, layout.y, layout.width, layout.height);
  }
};

class DialogImpl final : public Dialog {
public:
  DialogImpl(const DialogLayout &layout, std::shared_ptr<const Font> font)
      : layout_(layout), font_(std::move(font)) {
    title_ = layout.title;
    for (const DialogControl &c : layout.controls) {
      ControlState s;
      s.layout = c;
      // A list starts with no text even if its layout gives one; its rows come from SetListItems.
      s.text = c.kind == DialogControlKind::List ? std::string() : c.text;
      s.limit = c.kind == DialogControlKind::Edit ? c.limit : 0;
      s.caret = s.text.size();
      // One pixel for each position of the area, in the face colour, so a picture that has not
      // been drawn yet blends into the dialog.
      if (c.kind == DialogControlKind::Picture)
        s.picture.assign(static_cast<size_t>(c.width) *
                             static_cast<size_t>(c.height),
                         kFacePixel);
      controls_.push_back(std::move(s));
    }
    // The first control that can take the focus gets it. With none, focus_ stays -1 and only the
    // keys that need no focused control do anything.
    for (size_t i = 0; i < controls_.size(); ++i)
      if (Focusable(controls_[i].layout.kind)) {
        focus_ = static_cast<int>(i);
        break;
      }
  }

  // The handlers are borrowed, not copied: they must outlive the dialog's use of them.
  void SetHandlers(DialogHandlers *handlers) { handlers_ = handlers; }
  void SetClipboardWindow(Window *window) { clipboard_ = window; }
  bool ended() const { return ended_; }
  int result() const { return result_; }
  const std::string &title() const { return title_; }

  // Dialog
  void SetTitle(std::string_view title) override {
    title_ = std::string(title);
  }
  // Replaces the text without applying the limit and without sending a command. The scroll goes
  // back to 0 because the old one may lie past the new text's end.
  void SetText(int id, std::string_view text) override {
    if (ControlState *c = Find(id)) {
      c->text = std::string(text);
      c->caret = c->text.size();
      c->scroll = 0;
    }
  }
  std::string Text(int id) const override {
    const ControlState *c = Find(id);
    return c ? c->text : std::string();
  }
  // Affects later typing and pasting only: a text already longer stays as it is. Negative values
  // become 0, no limit.
  void SetLimit(int id, int limit) override {
    if (ControlState *c = Find(id))
      c->limit = std::max(0, limit);
  }
  bool Checked(int id) const override {
    const ControlState *c = Find(id);
    return c && c->checked;
  }
  void SetChecked(int id, bool checked) override {
    if (ControlState *c = Find(id))
      c->checked = checked;
  }
  void Enable(int id, bool enabled) override {
    ControlState *c = Find(id);
    if (!c)
      return;
    c->enabled = enabled;
    // The control is marked disabled before this, so MoveFocus passes over it even when it comes
    // full circle. If nothing else can take the focus, focus_ becomes -1.
    if (!enabled && focus_ >= 0 && &controls_[static_cast<size_t>(focus_)] == c)
      MoveFocus(true);
  }
  // Ignored for a control that is disabled or cannot hold the focus. Where several share an id,
  // the last that qualifies wins, whereas Find returns the first.
  void Focus(int id) override {
    for (size_t i = 0; i < controls_.size(); ++i)
      if (controls_[i].layout.id == id && CanFocus(i))
        focus_ = static_cast<int>(i);
  }
  // Choice and scroll refer to the old rows, so both are reset; a caller that wants a row chosen
  // calls SetListSelection afterwards.
  void SetListItems(int id, std::vector<std::string> items) override {
    if (ControlState *c = Find(id)) {
      c->items = std::move(items);
      c->selection = -1;
      c->top = 0;
    }
  }
  int ListSelection(int id) const override {
    const ControlState *c = Find(id);
    return c ? c->selection : -1;
  }
  // An index outside the items clears the choice. No command is sent, so a handler can call this
  // without being called back.
  void SetListSelection(int id, int index) override {
    ControlState *c = Find(id);
    if (c == nullptr || !HasItems(c->layout.kind))
      return;
    c->selection =
        index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
    if (c->selection >= 0)
      KeepSelectionVisible(*c);
  }
  // Gives direct access to the control's pixels, four bytes each. The buffer is sized once in the
  // constructor, so the view stays valid as long as the dialog. An unknown id or another kind of
  // control gives an empty view.
  PixelView PictureView(int id) override {
    ControlState *c = Find(id);
    if (c == nullptr || c->picture.empty())
      return {};
    return {reinterpret_cast<uint8_t *>(c->picture.data()), c->layout.width * 4,
            c->layout.width, c->layout.height, PixelFormat::XRGB8888};
  }
  // The first tick falls one full period from now; a period of 0 turns the tick off.
  void SetTick(uint32_t periodMs) override {
    tickPeriod_ = periodMs;
    nextTick_ = ClockMs() + periodMs;
  }

  // Milliseconds until the tick is due (0 when it is), or -1 without one.
  int64_t UntilTick(uint32_t now) const {
    if (tickPeriod_ == 0)
      return -1;
    // The unsigned difference read as signed survives the clock's wrap: with nextTick_ at 5 and
    // now at 0xFFFFFFFB the result is 10. It holds for distances below 2^31 ms.
    return std::max<int64_t>(0, static_cast<int32_t>(nextTick_ - now));
  }
  // Runs the tick when it is due; true when it ran. A loop held up for
  // longer than a period runs one tick, not the backlog.
  bool RunTick(uint32_t now) {
    if (tickPeriod_ == 0 || static_cast<int32_t>(nextTick_ - now) > 0)
      return false;
    // Counts from the due time, not from now, so small delays do not add up. With a period of 100
    // and a tick due at 1000, running at 1030 sets 1100; running at 1250 finds 1100 past as well
    // and sets 1350.
    nextTick_ += tickPeriod_;
    if (static_cast<int32_t>(nextTick_ - now) <= 0)
      nextTick_ = now + tickPeriod_;
    // Called after the next time is set, so a handler that calls SetTick to change or stop the
    // tick has the last word.
    if (handlers_ && handlers_->tick)
      handlers_->tick(*this);
    return true;
  }
  // A close handler decides for itself whether to call End; the dialog stays open if it does not.
  // Without a handler the result is 0.
  void Close() {
    if (handlers_ && handlers_->close)
      handlers_->close(*this);
    else
      End(0);
  }
  void RunInit() {
    if (handlers_ && handlers_->init)
      handlers_->init(*this);
  }
  int BoxW() const { return BoxWidth(layout_); }
  int BoxH() const { return BoxHeight(layout_); }
  // Only records the result. The loop notices ended_ once the current handler has returned, and a
  // second call replaces the result.
  void End(int result) override {
    ended_ = true;
    result_ = result;
  }
  // Returns false until RunSurface has supplied a window. When emptying first, the return value
  // still reports only the second step, the text itself.
  bool CopyToClipboard(std::string_view text, bool emptyFirst) override {
    if (clipboard_ == nullptr)
      return false;
    if (emptyFirst)
      clipboard_->SetClipboardText("");
    return clipboard_->SetClipboardText(text);
  }

  // Draws the whole box with its top-left corner at (ox, oy).
  void Draw(const PixelView &target, int ox, int oy) const {
    DrawContext dc(target);
    dc.SelectFont(font_);
    dc.SetBkMode(BkMode::Transparent);
    const int w = BoxWidth(layout_), h = BoxHeight(layout_);
    // The clip is narrowed in turn: the box here, then the title strip so that a long title is
    // cut, then each control's own rectangle.
    dc.SetClipRects({Rect::XYWH(ox, oy, w, h)});
    dc.FillRect(Rect::XYWH(ox, oy, w, h), kFace);
    Edge(dc, Rect::XYWH(ox, oy, w, h), kHighlight, kDarkShadow);
    dc.FillRect(
        Rect::XYWH(ox + kBorder, oy + kBorder, w - 2 * kBorder, kTitleBar - 1),
        kTitle);
    dc.SetTextColor(kHighlight);
    dc.SetClipRects({Rect::XYWH(ox + kBorder, oy + kBorder, w - 2 * kBorder,
                                kTitleBar - 1)});
    dc.TextOut(ox + kBorder + 4,
               oy + kBorder + (kTitleBar - 1 - font_->height()) / 2,
               title_.data(), title_.size());
    // The client area's origin in the target, to which control positions are relative.
    const int cx = ox + kBorder, cy = oy + kBorder + kTitleBar;
    for (size_t i = 0; i < controls_.size(); ++i)
      DrawControl(dc, controls_[i], cx, cy, static_cast<int>(i) == focus_);
    // Drawn after the controls, since an open list covers those beneath it.
    if (const ControlState *d = Dropped())
      DrawDropList(dc, *d, cx, cy);
  }

  // A click or key in client coordinates; true when the picture changed.
  void HandleInput(const Event &e, int clientX, int clientY) {
    switch (e.kind) {
    case EventKind::KeyDown:
      Key(e);
      break;
    case EventKind::Char:
      Character(e.ch);
      break;
    case EventKind::MouseDown:
      if (e.button == MouseButton::Left)
        MouseDown(clientX, clientY);
      break;
    case EventKind::MouseUp:
      if (e.button == MouseButton::Left)
        MouseUp(clientX, clientY);
      break;
    default:
      break;
    }
  }

private:
  ControlState *Find(int id) {
    for (ControlState &c : controls_)
      if (c.layout.id == id)
        return &c;
    return nullptr;
  }
  const ControlState *Find(int id) const {
    for (const ControlState &c : controls_)
      if (c.layout.id == id)
        return &c;
    return nullptr;
  }
  // A control that fails this can be neither reached with Tab nor clicked, as MoveFocus and Hit
  // both ask here.
  bool CanFocus(size_t i) const {
    return controls_[i].enabled && Focusable(controls_[i].layout.kind);
  }
  ControlState *Focused() {
    return focus_ >= 0 ? &controls_[static_cast<size_t>(focus_)] : nullptr;
  }

  void MoveFocus(bool forward) {
    const int n = static_cast<int>(controls_.size());
    if (n == 0)
      return;
    // Without a focus the search begins just outside the range: forward from -1 reaches control 0
    // first, backward from 0 wraps to the last one.
    int i = focus_ < 0 ? (forward ? -1 : 0) : focus_;
    for (int step = 0; step < n; ++step) {
      // Adding n keeps the remainder from going negative: with three controls, backward from 0
      // gives (0 - 1 + 3) % 3 = 2. After n steps the search is back at its start, so a lone
      // focusable control keeps the focus.
      i = (i + (forward ? 1 : -1) + n) % n;
      if (CanFocus(static_cast<size_t>(i))) {
        focus_ = i;
        ControlState &c = controls_[static_cast<size_t>(i)];
        if (c.layout.kind == DialogControlKind::Edit)
          c.caret = c.text.size();
        return;
      }
    }
    focus_ = -1;
  }

  // Every user action ends up here. A command handler that returns true has dealt with it;
  // otherwise a push button ends the dialog with its own id as result, and other kinds do nothing
  // more.
  void Command(int id) {
    bool handled = false;
    if (handlers_ && handlers_->command)
      handled = handlers_->command(*this, id);
    const ControlState *c = Find(id);
    if (!handled && c && IsPushButton(c->layout.kind))
      End(id);
  }

  // Presses a button, toggles a check box or sets a radio button.
  void Activate(ControlState &c) {
    if (!c.enabled)
      return;
    switch (c.layout.kind) {
    case DialogControlKind::Check:
      // State changes before Command runs, so the handler reads the new value from Checked.
      c.checked = !c.checked;
      break;
    case DialogControlKind::Radio: {
      // Radio buttons next to each other in the layout form one group.
      const size_t self = static_cast<size_t>(&c - controls_.data());
      for (size_t i = self;
           i-- > 0 && controls_[i].layout.kind == DialogControlKind::Radio;)
        controls_[i].checked = false;
      for (size_t i = self + 1;
           i < controls_.size() &&
           controls_[i].layout.kind == DialogControlKind::Radio;
           ++i)
        controls_[i].checked = false;
      c.checked = true;
      break;
    }
    case DialogControlKind::List:
      // A list without a chosen row has nothing to report, so no command is sent.
      if (c.selection < 0)
        return;
      break;
    default:
      break;
    }
    Command(c.layout.id);
  }

  // Only an enabled match counts; a disabled one is passed over for the next. The matchers are
  // lambdas without captures, which convert to this plain function pointer.
  void PressFirst(bool (*match)(const ControlState &)) {
    for (ControlState &c : controls_)
      if (c.enabled && match(c)) {
        Activate(c);
        return;
      }
  }

  // A combo box's choice moves by `step` items; a change is a command.
  void StepChoice(ControlState &c, int step) {
    const int n = static_cast<int>(c.items.size());
    if (n == 0 || !c.enabled)
      return;
    // With nothing chosen, a step in either direction lands on the first item. At either end the
    // clamp returns the current row and no command goes out.
    const int next =
        c.selection < 0 ? 0 : std::clamp(c.selection + step, 0, n - 1);
    if (next == c.selection)
      return;
    c.selection = next;
    KeepSelectionVisible(c);
    Command(c.layout.id);
  }

  // Works in layers: an open drop list first, then Tab, Enter and Escape for the whole dialog,
  // then whatever the focused control makes of the key.
  void Key(const Event &e) {
    // An open drop list takes the keys until it closes.
    if (ControlState *d = Dropped()) {
      // Each step takes effect at once, so Escape merely closes the list and does not bring back
      // the earlier choice. Keys not named here are swallowed.
      if (e.vk == vk::kUp || e.vk == vk::kDown)
        StepChoice(*d, e.vk == vk::kUp ? -1 : 1);
      else if (e.vk == vk::kEscape || e.vk == vk::kReturn ||
               e.vk == vk::kTab || e.vk == vk::kSpace)
        d->dropped = false;
      return;
    }
    ControlState *f = Focused();
    switch (e.vk) {
    case vk::kTab:
      MoveFocus((e.mods & kModShift) == 0);
      return;
    case vk::kReturn:
      // Enter presses the default button whichever control has the focus; a focused ordinary
      // button is pressed with Space.
      PressFirst([](const ControlState &c) {
        return c.layout.kind == DialogControlKind::DefaultButton;
      });
      return;
    case vk::kEscape:
      PressFirst([](const ControlState &c) {
        // Id 2 is the way out by convention: both RunMessageDialog and Sheet give it to their
        // cancelling button. A dialog without an enabled push button of that id ignores Escape.
        return IsPushButton(c.layout.kind) && c.layout.id == 2;
      });
      return;
    default:
      break;
    }
    if (f == nullptr)
      return;
    if (f->layout.kind == DialogControlKind::Edit) {
      switch (e.vk) {
      case vk::kLeft:
        if (f->caret > 0)
          --f->caret;
        break;
      case vk::kRight:
        if (f->caret < f->text.size())
          ++f->caret;
        break;
      case vk::kHome:
        f->caret = 0;
        break;
      case vk::kEnd:
        f->caret = f->text.size();
        break;
      case vk::kBack:
        // Backspace and Delete are handled as keys; the control characters that typing may also
        // produce are dropped in Character, so nothing is inserted for them.
        if (f->caret > 0)
          f->text.erase(--f->caret, 1);
        break;
      case vk::kDelete:
        if (f->caret < f->text.size())
          f->text.erase(f->caret, 1);
        break;
      default:
        break;
      }
      return;
    }
    if (f->layout.kind == DialogControlKind::Combo) {
      if (e.vk == vk::kUp || e.vk == vk::kDown)
        StepChoice(*f, e.vk == vk::kUp ? -1 : 1);
      else if (e.vk == vk::kSpace && f->enabled)
        f->dropped = true;
      return;
    }
    if (f->layout.kind == DialogControlKind::List) {
      const int n = static_cast<int>(f->items.size());
      if (n == 0)
        return;
      // From no choice (-1), Up gives max(0, -2) = 0 and Down gives min(n - 1, 0) = 0, so both
      // start at the first row. Moving sends no command here, unlike in a combo box; Space or a
      // click does.
      if (e.vk == vk::kUp)
        f->selection = std::max(0, f->selection - 1);
      else if (e.vk == vk::kDown)
        f->selection = std::min(n - 1, f->selection + 1);
      else if (e.vk == vk::kHome)
        f->selection = 0;
      else if (e.vk == vk::kEnd)
        f->selection = n - 1;
      else if (e.vk == vk::kSpace)
        Activate(*f);
      KeepSelectionVisible(*f);
      return;
    }
    if (e.vk == vk::kSpace)
      Activate(*f);
  }

  // Inserts byte by byte so that a long paste fills the field up to its limit. With limit 5 and
  // "abc", pasting "xyz" at the end leaves "abcxy", calls limitReached once and drops the rest.
  void Insert(ControlState &c, std::string_view bytes) {
    for (char ch : bytes) {
      if (c.limit > 0 && c.text.size() >= static_cast<size_t>(c.limit)) {
        if (handlers_ && handlers_->limitReached)
          handlers_->limitReached(*this, c.layout.id);
        return;
      }
      c.text.insert(c.caret++, 1, ch);
    }
  }

  // Receives one byte at a time, already translated to a character; only an edit field with the
  // focus uses it.
  void Character(uint8_t ch) {
    ControlState *f = Focused();
    if (f == nullptr || f->layout.kind != DialogControlKind::Edit)
      return;
    if (ch == 22) { // Ctrl+V
      std::string paste =
          clipboard_ ? clipboard_->ClipboardText() : std::string();
      // Removes line breaks and tabs, as the field has one line: "a\r\nb" becomes "ab". Without
      // the cast, bytes from 128 up would be negative where char is signed and would be removed
      // too.
      std::erase_if(paste, [](char c) { return static_cast<uint8_t>(c) < 32; });
      Insert(*f, paste);
      return;
    }
    // Control characters and DEL are not text; Key has already acted on the keys behind them.
    if (ch < 32 || ch == 127)
      return;
    const char c = static_cast<char>(ch);
    Insert(*f, std::string_view(&c, 1));
  }

  // Searches from the end because later controls are drawn over earlier ones, so the one seen on
  // top gets the click.
  int Hit(int x, int y) const {
    for (size_t i = controls_.size(); i-- > 0;)
      if (CanFocus(i) && controls_[i].rect().Contains(x, y))
        return static_cast<int>(i);
    return -1;
  }

  // The text is drawn one pixel down in its row, which leaves one free pixel above and one below.
  int RowHeight() const { return font_->height() + 2; }

  ControlState *Dropped() {
    for (ControlState &c : controls_)
      if (c.dropped)
        return &c;
    return nullptr;
  }
  const ControlState *Dropped() const {
    return const_cast<DialogImpl *>(this)->Dropped();
  }

  // Where a combo box's list shows when dropped (client coordinates): below
  // the field, or above it when more rows fit there; at least one row.
  Rect DropRect(const ControlState &c) const {
    // The 4 is the list's two-pixel inset at top and bottom. With 15-pixel rows, a client height
    // of 200 and a field at y 150 that is 20 high, below is 26 / 15 = 1 and above is 146 / 15 = 9;
    // six items then open upwards from y 56, 94 high.
    const int rh = RowHeight();
    const int n = std::max<int>(1, static_cast<int>(c.items.size()));
    const int below =
        (layout_.height - (c.layout.y + c.layout.height) - 4) / rh;
    const int above = (c.layout.y - 4) / rh;
    if (n <= below || below >= above) {
      const int rows = std::max(1, std::min(n, below));
      return Rect::XYWH(c.layout.x, c.layout.y + c.layout.height,
                        c.layout.width, rows * rh + 4);
    }
    const int rows = std::max(1, std::min(n, above));
    return Rect::XYWH(c.layout.x, c.layout.y - rows * rh - 4, c.layout.width,
                      rows * rh + 4);
  }

  // Whole rows only. A combo box is measured by its dropped list, whose height may be cut by the
  // dialog's edges, not by its field.
  int VisibleRows(const ControlState &c) const {
    const int h = c.layout.kind == DialogControlKind::Combo
                      ? DropRect(c).height()
                      : c.layout.height;
    return std::max(1, (h - 4) / RowHeight());
  }

  void KeepSelectionVisible(ControlState &c) {
    // Moves top by the least that shows the choice: with 5 rows, top 0 and selection 7, top
    // becomes 3. A selection of -1 would pull top to -1, hence the final max.
    const int rows = VisibleRows(c);
    if (c.selection < c.top)
      c.top = c.selection;
    if (c.selection >= c.top + rows)
      c.top = c.selection - rows + 1;
    c.top = std::max(0, c.top);
  }

  void MouseDown(int x, int y) {
    if (ControlState *d = Dropped()) {
      // A click on the open list chooses; anywhere else it closes the list.
      d->dropped = false;
      const Rect r = DropRect(*d);
      if (r.Contains(x, y)) {
        const int row = d->top + (y - r.top - 2) / RowHeight();
        // Choosing the row already chosen closes the list without a command.
        if (row >= 0 && row < static_cast<int>(d->items.size()) &&
            row != d->selection) {
          d->selection = row;
          Command(d->layout.id);
        }
        pressed_ = -1;
        return;
      }
      // The click on its own field only closes the list; without this return the code below would
      // open it again at once. A click elsewhere goes on and acts on what it hits.
      if (d->rect().Contains(x, y)) {
        pressed_ = -1;
        return;
      }
    }
    // Buttons, check boxes and radio buttons keep this index and act on release. The other kinds
    // act now and reset it to -1, so that MouseUp does not activate them a second time.
    pressed_ = Hit(x, y);
    if (pressed_ < 0)
      return;
    focus_ = pressed_;
    ControlState &c = controls_[static_cast<size_t>(pressed_)];
    if (c.layout.kind == DialogControlKind::Combo) {
      pressed_ = -1;
      c.dropped = true;
      KeepSelectionVisible(c);
    } else if (c.layout.kind == DialogControlKind::Edit) {
      // The caret goes to the gap nearest the click.
      int px = c.layout.x + 3;
      c.caret = c.scroll;
      while (c.caret < c.text.size()) {
        const int adv = font_->Advance(static_cast<uint8_t>(c.text[c.caret]));
        // A click in the left half of a glyph stops before it, one in the right half goes past:
        // with an advance of 8, offsets 0 to 3 stay before and 4 to 7 go after. Past the last
        // glyph the caret ends at the text's end.
        if (px + adv / 2 > x)
          break;
        px += adv;
        ++c.caret;
      }
      pressed_ = -1;
    } else if (c.layout.kind == DialogControlKind::List) {
      // Skips the two-pixel inset. A click below the last item finds no row and changes nothing
      // but the focus.
      const int row = c.top + (y - c.layout.y - 2) / RowHeight();
      pressed_ = -1;
      if (row >= 0 && row < static_cast<int>(c.items.size())) {
        c.selection = row;
        Activate(c);
      }
    }
  }

  void MouseUp(int x, int y) {
    // Cleared before Activate, so a handler runs with no press pending. Dragging off the control
    // before releasing cancels it, as does the control having been disabled meanwhile.
    const int was = std::exchange(pressed_, -1);
    if (was >= 0 && Hit(x, y) == was)
      Activate(controls_[static_cast<size_t>(was)]);
  }

  static void Line(DrawContext &dc, int x0, int y0, int x1, int y1,
                   ColorRef colour) {
    // Both end points belong to the line, while Rect leaves out its right and bottom, hence the +
    // 1.
    dc.FillRect(Rect{x0, y0, x1 + 1, y1 + 1}, colour);
  }
  // A raised (light, dark) or sunken (dark, light) one-pixel edge.
  static void Edge(DrawContext &dc, const Rect &r, ColorRef topLeft,
                   ColorRef bottomRight) {
    Line(dc, r.left, r.top, r.right - 1, r.top, topLeft);
    Line(dc, r.left, r.top, r.left, r.bottom - 1, topLeft);
    // Drawn after the light sides, so the bottom-left and top-right corners, which both pairs
    // cover, take this colour.
    Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, bottomRight);
    Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, bottomRight);
  }
  static void FocusFrame(DrawContext &dc, const Rect &r) {
    const uint16_t dark = PackColor16(kBlack, dc.target().format);
    // Steps by two for a dotted line. It paints over what is there, so it has to come after the
    // control's face and text.
    for (int x = r.left; x < r.right; x += 2) {
      dc.SetPixel(x, r.top, dark);
      dc.SetPixel(x, r.bottom - 1, dark);
    }
    for (int y = r.top; y < r.bottom; y += 2) {
      dc.SetPixel(r.left, y, dark);
      dc.SetPixel(r.right - 1, y, dark);
    }
  }

  // A radio button's round, sunken box (a dot when it is set): its outer
  // ring shadowed above and left, lit below and right, as a check box's
  // square edge is.
  static void RadioCircle(DrawContext &dc, const Rect &box, bool enabled,
                          bool checked) {
    const PixelFormat f = dc.target().format;
    const double cx = box.left + box.width() / 2.0,
                 cy = box.top + box.height() / 2.0;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) {
        // Measures from the pixel's middle. In a 13-pixel box the leftmost pixel of the centre row
        // has dx = 0.5 - 6.5 = -6 and dy = 0, so d is 6: outer ring, upper left, shadow colour.
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        const double d = std::sqrt(dx * dx + dy * dy);
        const bool upperLeft = dx + dy < 0;
        ColorRef colour;
        // Corner pixels outside the circle are left alone and keep the dialog's face.
        if (d >= 6.5)
          continue;
        if (d >= 5.5)
          colour = upperLeft ? kShadow : kHighlight;
        else if (d >= 4.5)
          colour = upperLeft ? kDarkShadow : kFace;
        else if (checked && d < 2.3)
          colour = kBlack;
        else
          colour = enabled ? kField : kFace;
        dc.SetPixel(x, y, PackColor16(colour, f));
      }
  }

  // How far right of the pen's start a text's ink reaches.
  int InkWidth(std::string_view text) const {
    int pen = 0, right = 0;
    for (char ch : text) {
      const Glyph &g = font_->GlyphOf(static_cast<uint8_t>(ch));
      if (g.width > 0)
        right = std::max(right, pen + g.left + g.width);
      pen += g.advance;
    }
    return right;
  }

  void Label(DrawContext &dc, const ControlState &c, int x, int y) const {
    dc.SetTextColor(c.enabled ? kBlack : kShadow);
    dc.TextOut(x, y, c.text.data(), c.text.size());
  }

  void DrawControl(DrawContext &dc, const ControlState &c, int cx, int cy,
                   bool focused) const {
    const Rect r = Rect::XYWH(cx + c.layout.x, cy + c.layout.y, c.layout.width,
                              c.layout.height);
    const Rect client = Rect::XYWH(cx, cy, layout_.width, layout_.height);
    // Cuts whatever a control draws at its own edges and the client area's, so a text that is too
    // long does not run into its neighbours.
    dc.SetClipRects({r.Intersect(client)});
    const int fh = font_->height();
    const int midY = r.top + (r.height() - fh) / 2;
    switch (c.layout.kind) {
    case DialogControlKind::Text: {
      dc.SetTextColor(c.enabled ? kBlack : kShadow);
      int y = r.top;
      // Wrapped anew at each drawing, so SetText needs no further step. Lines below the control's
      // bottom are cut by the clip.
      for (const std::string &line : WrapText(*font_, c.text, r.width())) {
        dc.TextOut(r.left, y, line.data(), line.size());
        y += fh;
      }
      break;
    }
    case DialogControlKind::Button:
    case DialogControlKind::DefaultButton: {
      Rect face = r;
      if (c.layout.kind == DialogControlKind::DefaultButton) {
        Edge(dc, r, kBlack, kBlack);
        // The black ring takes one pixel on each side, so a default button's face is two pixels
        // smaller each way than that of an ordinary button of equal size.
        face = Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
      }
      dc.FillRect(face, kFace);
      Edge(dc, face, kHighlight, kDarkShadow);
      Line(dc, face.left + 1, face.bottom - 2, face.right - 2, face.bottom - 2,
           kShadow);
      Line(dc, face.right - 2, face.top + 1, face.right - 2, face.bottom - 2,
           kShadow);
      const int tw = font_->Width(c.text.data(), c.text.size());
      Label(dc, c, r.left + (r.width() - tw) / 2, midY);
      if (focused)
        FocusFrame(dc, Rect{face.left + 3, face.top + 3, face.right - 3,
                            face.bottom - 3});
      break;
    }
    case DialogControlKind::Edit: {
      dc.FillRect(r, c.enabled ? kField : kFace);
      Edge(dc, r, kShadow, kHighlight);
      const Rect inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
      dc.SetClipRects({inner.Intersect(client)});
      // Scrolls so that the caret stays inside the field.
      size_t scroll = std::min(c.scroll, c.caret);
      while (scroll < c.caret &&
             font_->Width(c.text.data() + scroll, c.caret - scroll) >
                 inner.width() - 3)
        ++scroll;
      // Writes through a const reference from a const drawing method: MouseDown starts from this
      // value when it turns a click into a caret position, so it has to match the last picture.
      const_cast<ControlState &>(c).scroll = scroll;
      const std::string shown = c.text.substr(scroll);
      dc.SetTextColor(c.enabled ? kBlack : kShadow);
      dc.TextOut(inner.left + 1, midY, shown.data(), shown.size());
      if (focused) {
        const int x = inner.left + 1 +
                      font_->Width(c.text.data() + scroll, c.caret - scroll);
        Line(dc, x, midY, x, midY + fh - 1, kBlack);
      }
      break;
    }
    case DialogControlKind::Check:
    case DialogControlKind::Radio: {
      const Rect box = Rect::XYWH(r.left, r.top + (r.height() - kCheckSide) / 2,
                                  kCheckSide, kCheckSide);
      if (c.layout.kind == DialogControlKind::Radio) {
        RadioCircle(dc, box, c.enabled, c.checked);
      } else {
        dc.FillRect(box, c.enabled ? kField : kFace);
        Edge(dc, box, kShadow, kHighlight);
      }
      if (c.checked && c.layout.kind == DialogControlKind::Check) {
        for (int i = 0; i < 7; ++i) {
          const int x = box.left + 3 + i;
          // The tick mark in seven columns, three pixels high each: its middle goes down through
          // rows 6, 7, 8 and 9, then up through 8, 7 and 6.
          const int y = i < 3 ? box.top + 6 + i : box.top + 10 - i + 2;
          Line(dc, x, y - 1, x, y + 1, kBlack);
        }
      }
      const int textX = box.right + 5;
      Label(dc, c, textX, midY);
      if (focused) {
        // One blank column each side of the letters: the right side goes
        // by their ink, which may reach past the last advance.
        const int tw = std::max(font_->Width(c.text.data(), c.text.size()),
                                InkWidth(c.text));
        FocusFrame(dc,
                   Rect{textX - 2, midY - 1, std::min(r.right, textX + tw + 2),
                        midY + fh + 1});
      }
      break;
    }
    case DialogControlKind::Group: {
      // The frame's top edge runs through the middle of the caption's height. Two frames set one
      // pixel apart, dark and light, look like a groove.
      const int top = r.top + fh / 2;
      Edge(dc, Rect{r.left, top, r.right, r.bottom}, kShadow, kShadow);
      Edge(dc, Rect{r.left + 1, top + 1, r.right + 1, r.bottom + 1}, kHighlight,
           kHighlight);
      if (!c.text.empty()) {
        const int tw = font_->Width(c.text.data(), c.text.size());
        // Breaks the frame behind the caption, with two pixels to spare on each side of the text.
        dc.FillRect(Rect::XYWH(r.left + 6, r.top, tw + 4, fh), kFace);
        Label(dc, c, r.left + 8, r.top);
      }
      break;
    }
    case DialogControlKind::Combo: {
      dc.FillRect(r, c.enabled ? kField : kFace);
      Edge(dc, r, kShadow, kHighlight);
      const Rect button{r.right - 2 - kComboButton, r.top + 2, r.right - 2,
                        r.bottom - 2};
      dc.FillRect(button, kFace);
      Edge(dc, button, kHighlight, kDarkShadow);
      const int ax = button.left + kComboButton / 2,
                ay = button.top + button.height() / 2 - 1;
      // A triangle of rows 7, 5, 3 and 1 pixels wide, pointing down.
      for (int i = 0; i < 4; ++i)
        Line(dc, ax - 3 + i, ay + i, ax + 3 - i, ay + i,
             c.enabled ? kBlack : kShadow);
      const Rect field{r.left + 2, r.top + 2, button.left, r.bottom - 2};
      if (focused)
        dc.FillRect(Rect{field.left + 1, field.top + 1, field.right - 1,
                         field.bottom - 1},
                    kTitle);
      dc.SetClipRects({field.Intersect(client)});
      if (c.selection >= 0 && c.selection < static_cast<int>(c.items.size())) {
        const std::string &item = c.items[static_cast<size_t>(c.selection)];
        dc.SetTextColor(!c.enabled ? kShadow : focused ? kHighlight : kBlack);
        dc.TextOut(field.left + 2, midY, item.data(), item.size());
      }
      break;
    }
    // Writes straight into the target's memory, past the draw context's clip, so the rectangle is
    // first cut to the control, the client area and the target itself.
    case DialogControlKind::Picture: {
      const Rect shown = r.Intersect(client).Intersect(
          Rect{0, 0, dc.target().width, dc.target().height});
      const PixelView &t = dc.target();
      for (int y = shown.top; y < shown.bottom; ++y)
        for (int x = shown.left; x < shown.right; ++x) {
          // Indexed from the control's own corner, not from the visible part, so a picture that is
          // partly cut keeps its place.
          const uint32_t p =
              c.picture[static_cast<size_t>((y - r.top) * c.layout.width +
                                            (x - r.left))];
          const auto v = static_cast<uint16_t>(PackRGB(
              t.format, static_cast<uint8_t>(p >> 16),
              static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)));
          // Two bytes for each pixel: the target has to be in a 16-bit format, which SixteenBit
          // ensures for the canvases used here.
          std::memcpy(t.Row(y) + x * 2, &v, 2);
        }
      break;
    }
    case DialogControlKind::List: {
      dc.FillRect(r, kField);
      Edge(dc, r, kShadow, kHighlight);
      const Rect inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
      dc.SetClipRects({inner.Intersect(client)});
      int y = inner.top;
      // Goes on while a row begins inside the field, so a last row that fits only in part is drawn
      // and cut. VisibleRows does not count such a row.
      for (int i = c.top;
           i < static_cast<int>(c.items.size()) && y < inner.bottom; ++i) {
        const std::string &item = c.items[static_cast<size_t>(i)];
        const bool selected = i == c.selection;
        if (selected)
          dc.FillRect(Rect{inner.left, y, inner.right, y + RowHeight()},
                      kTitle);
        dc.SetTextColor(selected ? kHighlight : kBlack);
        dc.TextOut(inner.left + 2, y + 1, item.data(), item.size());
        y += RowHeight();
      }
      if (focused)
        FocusFrame(dc, inner);
      break;
    }
    }
  }

  void DrawDropList(DrawContext &dc, const ControlState &c, int cx,
                    int cy) const {
    const Rect client = Rect::XYWH(cx, cy, layout_.width, layout_.height);
    Rect r = DropRect(c);
    // DropRect answers in client coordinates, as clicks need them; the drawing shifts the result
    // to the target.
    r = Rect{r.left + cx, r.top + cy, r.right + cx, r.bottom + cy};
    dc.SetClipRects({r.Intersect(client)});
    dc.FillRect(r, kField);
    Edge(dc, r, kBlack, kBlack);
    const Rect inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    dc.SetClipRects({inner.Intersect(client)});
    int y = inner.top;
    for (int i = c.top; i < static_cast<int>(c.items.size()) && y < inner.bottom;
         ++i) {
      const std::string &item = c.items[static_cast<size_t>(i)];
      const bool selected = i == c.selection;
      if (selected)
        dc.FillRect(Rect{inner.left, y, inner.right, y + RowHeight()}, kTitle);
      dc.SetTextColor(selected ? kHighlight : kBlack);
      dc.TextOut(inner.left + 2, y + 1, item.data(), item.size());
      y += RowHeight();
    }
  }

  // After the constructor only its size is read; the controls live on in controls_ and the title
  // in title_, where they can change.
  DialogLayout layout_;
  std::shared_ptr<const Font> font_;
  std::string title_;
  std::vector<ControlState> controls_;
  // Index into controls_, or -1 when no control can take the focus.
  int focus_ = -1;
  // The control the left button went down on, waiting for its release, or -1.
  int pressed_ = -1;
  bool ended_ = false;
  int result_ = 0;
  // Not owned, like clipboard_ below. Both may be null, and the code tests them before use.
  DialogHandlers *handlers_ = nullptr;
  Window *clipboard_ = nullptr;
  uint32_t tickPeriod_ = 0;
  uint32_t nextTick_ = 0;
};

// Falls back to the fixed font's face when the requested one does not open. The result is still
// null if that fails too.
std::shared_ptr<const Font> DialogFont(const DialogOptions &options) {
  FontSpec spec;
  spec.face = options.face;
  spec.pixelSize = options.pixelSize;
  spec.fallback = FontFamily::Sans;
  std::shared_ptr<const Font> font = OpenFont(spec);
  if (font == nullptr) {
    spec.face = kFixedFontFace;
    font = OpenFont(spec);
  }
  return font;
}

// Keeps RGB555 and turns every other format into RGB565, as the drawing code writes two bytes for
// a pixel.
PixelFormat SixteenBit(PixelFormat f) {
  return f == PixelFormat::RGB555 ? f : PixelFormat::RGB565;
}

// A 16-bit copy of a picture (the dialog is drawn in the owner's format).
struct Canvas {
  std::vector<uint8_t> bytes;
  // Points into bytes. Make sets both together, since resizing may move the storage; a copied
  // Canvas would still view the original's pixels.
  PixelView view;
  void Make(int width, int height, PixelFormat format) {
    bytes.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 2,
                 0);
    view = PixelView{bytes.data(), width * 2, width, height, format};
  }
  void CopyFrom(const PixelView &from) {
    Make(from.width, from.height, SixteenBit(from.format));
    for (int y = 0; y < from.height; ++y)
      for (int x = 0; x < from.width; ++x) {
        // Equal formats pass through unchanged, which is the case for each redraw from the saved
        // base picture; only the first copy of a frame may need converting.
        const uint32_t p =
            from.format == view.format
                ? from.Get(x, y)
                : PackRGB(view.format, UnpackRGB(from.format, from.Get(x, y)));
        const auto v = static_cast<uint16_t>(p);
        std::memcpy(view.Row(y) + x * 2, &v, 2);
      }
  }
};

// The events that belong to the dialog while it runs. Those outside this set, apart from the
// dialog's own close request, go to the caller through passOn.
bool IsInput(EventKind k) {
  return k == EventKind::KeyDown || k == EventKind::KeyUp ||
         k == EventKind::Char || k == EventKind::MouseMove ||
         k == EventKind::MouseDown || k == EventKind::MouseUp ||
         k == EventKind::MouseWheel;
}


// What the dialog loop runs: one dialog, or a sheet of pages.
class Surface {
public:
  virtual ~Surface() = default;
  virtual int BoxW() const = 0;
  virtual int BoxH() const = 0;
  virtual std::string Title() const = 0;
  virtual void Draw(const PixelView &target, int ox, int oy) = 0;
  // Input in client coordinates.
  virtual void Input(const Event &e, int x, int y) = 0;
  virtual void Close() = 0;
  virtual bool Ended() const = 0;
  virtual int Result() const = 0;
  // Milliseconds until a tick is due, -1 for none; runs the due ticks.
  virtual int64_t UntilTick(uint32_t now) const = 0;
  virtual bool RunTicks(uint32_t now) = 0;
  virtual void SetClipboardWindow(Window *window) = 0;
  virtual void Init() = 0;
};

// Forwards to a dialog it does not own; RunDialog keeps both on its stack with the dialog declared
// first, so the reference stays valid.
class SingleDialog final : public Surface {
public:
  SingleDialog(DialogImpl &d) : d_(d) {}
  int BoxW() const override { return d_.BoxW(); }
  int BoxH() const override { return d_.BoxH(); }
  std::string Title() const override { return d_.title(); }
  void Draw(const PixelView &t, int ox, int oy) override { d_.Draw(t, ox, oy); }
  void Input(const Event &e, int x, int y) override { d_.HandleInput(e, x, y); }
  void Close() override { d_.Close(); }
  bool Ended() const override { return d_.ended(); }
  int Result() const override { return d_.result(); }
  int64_t UntilTick(uint32_t now) const override { return d_.UntilTick(now); }
  bool RunTicks(uint32_t now) override { return d_.RunTick(now); }
  void SetClipboardWindow(Window *w) override { d_.SetClipboardWindow(w); }
  void Init() override { d_.RunInit(); }

private:
  DialogImpl &d_;
};

constexpr int kSheetMargin = 6;
constexpr int kSheetButtonW = 70, kSheetButtonH = 22;

// A sheet of tabbed pages: each page runs as a dialog of its own whose
// layout is the page's controls moved below the tabs, with the sheet's OK
// and Cancel under them; the sheet draws the tabs over it.
class Sheet final : public Surface {
public:
  // Pages must not be empty, because the clamp below needs an upper bound of at least 0; both
  // callers return before this if they are. The handlers made here capture this, so a sheet has to
  // stay where it was built.
  Sheet(std::string_view caption, std::vector<PropertyPage> pages,
        int startPage, std::shared_ptr<const Font> font)
      : pages_(std::move(pages)), font_(std::move(font)) {
    tabH_ = font_->height() + 8;
    int pageW = 0, pageH = 0;
    for (const PropertyPage &p : pages_) {
      pageW = std::max(pageW, p.layout.width);
      pageH = std::max(pageH, p.layout.height);
    }
    current_ = std::clamp(startPage, 0, static_cast<int>(pages_.size()) - 1);
    // With a 13-pixel font tabH_ is 21, so page controls move by (8, 29). A page of 300 by 200
    // then gives a sheet of 316 by 267, with the buttons at y 239, eight pixels below the page
    // frame's end at 231.
    const int ox = kSheetMargin + 2, oy = kSheetMargin + tabH_ + 2;
    // All pages get the size of the largest, so changing tabs does not resize the sheet. The
    // second figure keeps room for both buttons under narrow pages.
    const int width = std::max(pageW + 2 * ox, 2 * kSheetButtonW + 30);
    const int height = oy + pageH + 2 + kSheetMargin + kSheetButtonH + 8;
    valid_ = !pages_.empty();
    // Sized in full before the loop, because each dialog keeps a pointer to its entry; growing the
    // vector later would leave those pointers dangling.
    handlers_.resize(pages_.size());
    for (size_t i = 0; i < pages_.size(); ++i) {
      PropertyPage &page = pages_[i];
      // Each page is checked against its own size, before its controls are moved.
      if (!DialogLayoutValid(page.layout))
        valid_ = false;
      DialogLayout l;
      l.title = std::string(caption);
      l.width = width;
      l.height = height;
      for (DialogControl c : page.layout.controls) {
        c.x += ox;
        c.y += oy;
        l.controls.push_back(std::move(c));
      }
      const int by = height - kSheetMargin - kSheetButtonH;
      // Added after the page's controls, on every page. Ids 1 and 2 are thereby taken: the command
      // handler below treats them as OK and Cancel, whichever control sends them.
      l.controls.push_back({DialogControlKind::DefaultButton, 1,
                            width - 2 * (kSheetButtonW + kSheetMargin), by,
                            kSheetButtonW, kSheetButtonH, "OK", 0});
      l.controls.push_back({DialogControlKind::Button, 2,
                            width - kSheetButtonW - kSheetMargin, by,
                            kSheetButtonW, kSheetButtonH, "Cancel", 0});
      // Init, tick and the rest run as the page gave them. Command and close are replaced; the
      // page's own command handler is still reached through pages_.
      handlers_[i] = page.handlers;
      handlers_[i].command = [this, i](Dialog &, int id) {
        if (id == 1 || id == 2) {
          Finish(id == 1 ? 1 : 0);
          return true;
        }
        // False lets Command carry on as usual, so a push button of the page that is not handled
        // ends that page's dialog, which Input then notices.
        return pages_[i].handlers.command &&
               pages_[i].handlers.command(*dialogs_[i], id);
      };
      handlers_[i].close = [this](Dialog &) { Finish(0); };
      dialogs_.push_back(std::make_unique<DialogImpl>(l, font_));
      dialogs_.back()->SetHandlers(&handlers_[i]);
    }
    pageRect_ = Rect{kSheetMargin, kSheetMargin + tabH_, width - kSheetMargin,
                     oy + pageH + 2};
  }

  bool valid() const { return valid_; }
  int BoxW() const override { return dialogs_[0]->BoxW(); }
  int BoxH() const override { return dialogs_[0]->BoxH(); }
  std::string Title() const override { return Current().title(); }
  // Runs for pages not yet shown as well, since OK applies all of them whether or not they were
  // visited.
  void Init() override {
    for (auto &d : dialogs_)
      d->RunInit();
  }
  void Draw(const PixelView &target, int ox, int oy) override {
    Current().Draw(target, ox, oy);
    DrawTabs(target, ox + kBorder, oy + kBorder + kTitleBar);
  }
  void Input(const Event &e, int x, int y) override {
    // Taken before the page sees the key, which would otherwise move its focus. Going back adds n
    // - 1 to avoid a negative remainder: from page 0 of 3, (0 + 2) % 3 = 2.
    if (e.kind == EventKind::KeyDown && e.vk == vk::kTab &&
        (e.mods & kModCtrl) != 0) {
      const int n = static_cast<int>(pages_.size());
      Choose((current_ + ((e.mods & kModShift) != 0 ? n - 1 : 1)) % n);
      return;
    }
    if (e.kind == EventKind::MouseDown && e.button == MouseButton::Left) {
      for (size_t i = 0; i < pages_.size(); ++i)
        if (TabRect(static_cast<int>(i)).Contains(x, y)) {
          Choose(static_cast<int>(i));
          return;
        }
    }
    // OK and Cancel reach Finish from inside this call, through the replaced command handler, so
    // ended_ may already be set on return. A page that ended itself with 1 counts as OK.
    Current().HandleInput(e, x, y);
    // A page's own End closes the sheet as Cancel would.
    if (!ended_ && Current().ended())
      Finish(Current().result() == 1 ? 1 : 0);
  }
  void Close() override { Finish(0); }
  bool Ended() const override { return ended_; }
  int Result() const override { return result_; }
  // The nearest of the pages' ticks; pages without one answer -1 and are left out.
  int64_t UntilTick(uint32_t now) const override {
    int64_t until = -1;
    for (const auto &d : dialogs_) {
      const int64_t u = d->UntilTick(now);
      if (u >= 0 && (until < 0 || u < until))
        until = u;
    }
    return until;
  }
  bool RunTicks(uint32_t now) override {
    bool ran = false;
    for (size_t i = 0; i < dialogs_.size() && !ended_; ++i)
      ran = dialogs_[i]->RunTick(now) || ran;
    return ran;
  }
  void SetClipboardWindow(Window *w) override {
    for (auto &d : dialogs_)
      d->SetClipboardWindow(w);
  }
  // The sheet closed: every page's release, once.
  void Release() {
    for (size_t i = 0; i < pages_.size(); ++i)
      if (pages_[i].release)
        pages_[i].release();
  }

private:
  DialogImpl &Current() const {
    return *dialogs_[static_cast<size_t>(current_)];
  }
  // Tells the current page that it is being left, by a change of tab or by OK; Cancel does not
  // call it.
  void Leave() {
    if (pages_[static_cast<size_t>(current_)].leave)
      pages_[static_cast<size_t>(current_)].leave(Current());
  }
  void Choose(int page) {
    if (page == current_)
      return;
    // Before current_ changes, because Leave works on the current page.
    Leave();
    current_ = page;
  }
  void Finish(int result) {
    // The first outcome stands: a second call would run the apply handlers again.
    if (ended_)
      return;
    // The shown page's leave comes first, then apply for every page in order. Any other result
    // discards the changes without calling either.
    if (result == 1) {
      Leave();
      for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].apply)
          pages_[i].apply(*dialogs_[i]);
    }
    ended_ = true;
    result_ = result;
  }

  Rect TabRect(int index) const {
    int x = kSheetMargin;
    for (int i = 0; i < index; ++i)
      x += TabWidth(i);
    // The chosen tab grows by two pixels to the left, right and top. Its bottom stays at
    // kSheetMargin + tabH_, which is also the top of the page frame.
    const int lift = index == current_ ? 2 : 0;
    return Rect::XYWH(x - lift, kSheetMargin - lift, TabWidth(index) + 2 * lift,
                      tabH_ + lift);
  }
  int TabWidth(int i) const {
    const std::string &t = pages_[static_cast<size_t>(i)].title;
    // Six pixels on each side of the title, matching the offset at which DrawTabs writes it.
    return font_->Width(t.data(), t.size()) + 12;
  }

  void DrawTabs(const PixelView &target, int cx, int cy) const {
    DrawContext dc(target);
    dc.SelectFont(font_);
    dc.SetBkMode(BkMode::Transparent);
    // Takes client coordinates with both end points included, and adds the client area's origin.
    auto line = [&](int x0, int y0, int x1, int y1, ColorRef colour) {
      dc.FillRect(Rect{cx + x0, cy + y0, cx + x1 + 1, cy + y1 + 1}, colour);
    };
    const Rect p = pageRect_;
    // The page's raised frame, open under the chosen tab.
    line(p.left, p.top, p.right - 1, p.top, kHighlight);
    line(p.left, p.top, p.left, p.bottom - 1, kHighlight);
    line(p.left, p.bottom - 1, p.right - 1, p.bottom - 1, kDarkShadow);
    line(p.right - 1, p.top, p.right - 1, p.bottom - 1, kDarkShadow);
    line(p.left + 1, p.bottom - 2, p.right - 2, p.bottom - 2, kShadow);
    line(p.right - 2, p.top + 1, p.right - 2, p.bottom - 2, kShadow);
    for (int i = 0; i < static_cast<int>(pages_.size()); ++i) {
      const Rect t = TabRect(i);
      const bool chosen = i == current_;
      // The chosen tab is filled one row deeper, which wipes out the frame's top line beneath it
      // and joins the tab to its page.
      dc.FillRect(Rect{cx + t.left, cy + t.top, cx + t.right,
                       cy + t.bottom + (chosen ? 1 : 0)},
                  kFace);
      line(t.left, t.top + 2, t.left, t.bottom - 1, kHighlight);
      line(t.left + 2, t.top, t.right - 3, t.top, kHighlight);
      dc.SetPixel(cx + t.left + 1, cy + t.top + 1,
                  PackColor16(kHighlight, target.format));
      line(t.right - 1, t.top + 2, t.right - 1, t.bottom - 1, kDarkShadow);
      line(t.right - 2, t.top + 1, t.right - 2, t.bottom - 1, kShadow);
      const std::string &text = pages_[static_cast<size_t>(i)].title;
      dc.SetTextColor(kBlack);
      dc.TextOut(cx + t.left + 6, cy + t.top + (t.height() - font_->height()) / 2,
                 text.data(), text.size());
    }
  }

  std::vector<PropertyPage> pages_;
  // Entry i belongs to page i and dialog i.
  std::vector<DialogHandlers> handlers_;
  // Declared after handlers_, and so destroyed before it, as each dialog holds a pointer into that
  // vector.
  std::vector<std::unique_ptr<DialogImpl>> dialogs_;
  std::shared_ptr<const Font> font_;
  Rect pageRect_;
  int tabH_ = 0;
  int current_ = 0;
  bool valid_ = true;
  bool ended_ = false;
  int result_ = 0;
};

// The modal loop every dialog and sheet runs.
int RunSurface(Surface &dialog, const DialogOptions &options,
               const std::function<void(const Event &)> &passOn) {
  // A minimized owner cannot show the dialog, so it is treated like none and the dialog gets a
  // window of its own.
  Window *owner = options.owner != nullptr && !options.owner->minimized()
                      ? options.owner
                      : nullptr;
  std::unique_ptr<Window> own;
  const int boxW = dialog.BoxW(), boxH = dialog.BoxH();
  // A window of its own is framed and titled by the desktop: it shows the
  // client area alone, without a second caption drawn inside it.
  const int clientW = boxW - 2 * kBorder,
            clientH = boxH - 2 * kBorder - kTitleBar;
  if (owner == nullptr) {
    WindowOptions wo;
    wo.title = dialog.Title();
    wo.width = clientW;
    wo.height = clientH;
    wo.dialog = true;
    own = OpenWindow(wo);
    if (own == nullptr)
      return -1;
  }
  Window *shown = owner != nullptr ? owner : own.get();
  // Set before Init, so that an init handler can already use the clipboard.
  dialog.SetClipboardWindow(shown);
  dialog.Init();
  // The window was opened with the title from before Init, which may have changed it.
  if (own)
    own->SetTitle(dialog.Title());

  // What the dialog is drawn on: the owner's picture as it stood, or the
  // dialog window's own face.
  Canvas base;
  // Without a frame to copy it makes a blank canvas, in the owner's size or the dialog's. It runs
  // again whenever the owner has painted a new picture.
  auto takeBase = [&] {
    const PixelView last = owner != nullptr ? owner->LastFrame() : PixelView{};
    if (!last.empty()) {
      base.CopyFrom(last);
    } else if (owner != nullptr) {
      base.Make(owner->width(), owner->height(), PixelFormat::RGB565);
    } else {
      base.Make(clientW, clientH, SixteenBit(options.format));
    }
  };
  takeBase();
  // Tells the owner's own repaints from the dialog's. It is read again after each Present here,
  // and the closing step puts the old picture back only if the count has not moved since.
  uint64_t seenFrames = owner != nullptr ? owner->presentCount() : 0;
  Canvas frame;
  int ox = 0, oy = 0;
  bool dirty = true;
  // SDL keeps one queue for both windows; the headless script feeds both
  // alike, so there the dialog window alone takes the events.
  const bool pollOwner = own && options.owner != nullptr &&
                         ActiveBackendKind() == BackendKind::Sdl;
  while (!dialog.Ended()) {
    if (dirty) {
      // Starts from the clean base each time, so nothing of the previous drawing, such as a closed
      // drop list, remains.
      frame.CopyFrom(base.view);
      if (owner != nullptr) {
        // Centres the box; one larger than the picture starts at 0 so that its title bar stays in
        // view. A 206-pixel box in a 640-pixel picture starts at 217.
        ox = std::max(0, (frame.view.width - boxW) / 2);
        oy = std::max(0, (frame.view.height - boxH) / 2);
      } else {
        // Negative by exactly the frame and title bar, which puts the client area at (0, 0) and
        // the drawn frame outside the canvas.
        ox = -kBorder;
        oy = -kBorder - kTitleBar;
      }
      dialog.Draw(frame.view, ox, oy);
      shown->Present(frame.view);
      if (owner != nullptr)
        seenFrames = owner->presentCount();
      dirty = false;
    }
    // The wait ends at the next tick at the latest.
    const int64_t until = dialog.UntilTick(ClockMs());
    // A tick due in 30 ms gives 30, no tick gives 100. The upper bound brings the loop round
    // regularly even when the shown window is quiet, which is when a polled owner gets its turn.
    const auto wait =
        static_cast<uint32_t>(until < 0 ? 100 : std::min<int64_t>(until, 100));
    Event e;
    bool fromOwner = false;
    bool got = false;
    if (pollOwner && options.owner->PollEvent(e)) {
      fromOwner = true;
      got = true;
    } else {
      got = shown->WaitEvent(e, wait);
    }
    // Due ticks run before the event is handled. If one ends the dialog, the test below drops the
    // event instead of passing it to a finished dialog.
    if (dialog.RunTicks(ClockMs()))
      dirty = true;
    if (!got || dialog.Ended())
      continue;
    // A close request from the owner behind a separate dialog window is not the dialog's; it takes
    // the last branch and goes to passOn.
    if (e.kind == EventKind::CloseRequest && !fromOwner) {
      dialog.Close();
    } else if (IsInput(e.kind)) {
      // This keeps the dialog modal: keys and clicks on the owner are dropped while it is open.
      if (fromOwner)
        continue;
      // Positions in the picture, then in the dialog's client area.
      const int px = e.x * frame.view.width / std::max(1, shown->width());
      const int py = e.y * frame.view.height / std::max(1, shown->height());
      dialog.Input(e, px - ox - kBorder, py - oy - kBorder - kTitleBar);
      // Enter or Escape that ends the dialog types its character too: it is
      // the dialog's, not the program's underneath.
      if (e.kind == EventKind::KeyDown && dialog.Ended())
        shown->TakeCharactersOf(e.vk);
    } else {
      if (passOn)
        passOn(e);
      // The owner repainted itself: the dialog goes over the new picture.
      if (owner != nullptr && owner->presentCount() != seenFrames)
        takeBase();
    }
    dirty = true;
  }
  // The owner's picture comes back without the dialog.
  if (owner != nullptr && owner->presentCount() == seenFrames &&
      !owner->minimized())
    owner->Present(base.view);
  return dialog.Result();
}

} // namespace

bool DialogLayoutValid(const DialogLayout &layout, std::string *error) {
  auto fail = [&](std::string why) {
    if (error)
      *error = std::move(why);
    return false;
  };
  if (layout.width <= 0 || layout.height <= 0 || layout.width > kMaxSide ||
      layout.height > kMaxSide)
    return fail("the dialog's size is out of range");
  for (const DialogControl &c : layout.controls) {
    // Relies on Picture being the last kind; one added after it is refused until this bound moves.
    if (static_cast<int>(c.kind) > static_cast<int>(DialogControlKind::Picture))
      return fail("unknown control kind");
    // Controls must have a size and lie fully inside: x 90 with width 20 in a layout 100 wide
    // reaches 110 and fails.
    if (c.width <= 0 || c.height <= 0 || c.x < 0 || c.y < 0 ||
        c.x + c.width > layout.width || c.y + c.height > layout.height)
      return fail("control " + std::to_string(c.id) +
                  " lies outside the dialog");
    if (c.limit < 0)
      return fail("control " + std::to_string(c.id) + " has a negative limit");
  }
  return true;
}

// Returns the result given to End, or -1 when the layout is refused or no window opens. The
// handlers are taken by value because the dialog points at them for the whole run.
int RunDialog(const DialogLayout &layout, const DialogOptions &options,
              DialogHandlers handlers) {
  if (!DialogLayoutValid(layout))
    return -1;
  DialogImpl dialog(layout, DialogFont(options));
  dialog.SetHandlers(&handlers);
  SingleDialog surface(dialog);
  return RunSurface(surface, options, handlers.passOn);
}

int RunMessageDialog(std::string_view caption, std::string_view text,
                     const std::vector<std::string> &labels, int closeIndex,
                     const DialogOptions &options) {
  constexpr int kMargin = 12, kTextGap = 14, kButtonW = 75, kButtonH = 23,
                kButtonGap = 8, kMaxTextW = 420;
  const std::shared_ptr<const Font> font = DialogFont(options);
  if (labels.empty() || font == nullptr)
    return -1;
  const int n = static_cast<int>(labels.size());
  // As wide as the widest line, up to a readable measure.
  const std::vector<std::string> wrapped = WrapText(*font, text, kMaxTextW);
  int textW = 1;
  for (const std::string &line : wrapped)
    textW = std::max(textW, std::min(kMaxTextW, font->Width(line.data(),
                                                            line.size())));
  const int lines = static_cast<int>(wrapped.size());
  // Two buttons take 75 + 8 + 75 = 158 pixels; with narrower text the layout is 158 + 24 = 182
  // wide. From 24 buttons on, the width passes kMaxSide and RunDialog returns -1.
  const int buttonsW = n * kButtonW + (n - 1) * kButtonGap;
  DialogLayout layout;
  layout.title = std::string(caption);
  layout.width = std::max(textW, buttonsW) + 2 * kMargin;
  // A text too long for the box is cut, never the buttons.
  const int textH = std::min(lines * font->height(),
                             kMaxSide - 2 * kMargin - kTextGap - kButtonH);
  // Two 13-pixel lines give 12 + 26 + 14 + 23 + 12 = 87.
  layout.height = kMargin + textH + kTextGap + kButtonH + kMargin;
  // Gets the text unwrapped. Drawing wraps it again at the control's width, which is at least
  // textW, so the lines counted above still fit.
  layout.controls.push_back({DialogControlKind::Text, -1, kMargin, kMargin,
                             layout.width - 2 * kMargin, std::max(1, textH),
                             std::string(text), 0});
  // The way out is button 2, which Escape presses; the others count from
  // 100.
  auto idOf = [closeIndex](int i) { return i == closeIndex ? 2 : 100 + i; };
  const int left = (layout.width - buttonsW) / 2;
  for (int i = 0; i < n; ++i)
    layout.controls.push_back(
        {i == 0 ? DialogControlKind::DefaultButton : DialogControlKind::Button,
         idOf(i), left + i * (kButtonW + kButtonGap),
         layout.height - kMargin - kButtonH, kButtonW, kButtonH,
         labels[static_cast<size_t>(i)], 0});
  DialogHandlers handlers;
  handlers.command = [closeIndex](Dialog &d, int id) {
    // Turns an id back into the label's index. Returning true keeps Command from ending the dialog
    // again with the raw id.
    d.End(id == 2 ? closeIndex : id - 100);
    return true;
  };
  handlers.close = [closeIndex](Dialog &d) { d.End(closeIndex); };
  return RunDialog(layout, options, std::move(handlers));
}

// Returns 1 for OK, 0 for any other way of closing, and -1 when there is nothing valid to show or
// no window opens.
int RunPropertySheet(std::string_view caption, std::vector<PropertyPage> pages,
                     int startPage, const DialogOptions &options,
                     std::function<void(const Event &)> passOn) {
  if (pages.empty())
    return -1;
  Sheet sheet(caption, std::move(pages), startPage, DialogFont(options));
  if (!sheet.valid())
    return -1;
  const int result = RunSurface(sheet, options, passOn);
  // After the loop, when no page handler will be called by it again. It also runs when RunSurface
  // returned -1.
  sheet.Release();
  return result;
}

// Draws one picture without a window or loop and returns its 16-bit pixels. The size is filled in
// even for a layout that is refused, in which case the result is empty.
std::vector<uint8_t>
RenderDialogForTest(const DialogLayout &layout, const DialogOptions &options,
                    const std::function<void(Dialog &)> &init, int *width,
                    int *height) {
  *width = BoxWidth(layout);
  *height = BoxHeight(layout);
  if (!DialogLayoutValid(layout))
    return {};
  DialogImpl dialog(layout, DialogFont(options));
  // Stands in for the init handler. No clipboard window is set, so CopyToClipboard returns false
  // here.
  if (init)
    init(dialog);
  Canvas canvas;
  canvas.Make(*width, *height, SixteenBit(options.format));
  dialog.Draw(canvas.view, 0, 0);
  return canvas.bytes;
}

// The same for a sheet, opened on the given page. Width and height stay 0 when the pages are
// refused.
std::vector<uint8_t> RenderSheetForTest(std::string_view caption,
                                        std::vector<PropertyPage> pages,
                                        int page, const DialogOptions &options,
                                        int *width, int *height) {
  *width = *height = 0;
  if (pages.empty())
    return {};
  Sheet sheet(caption, std::move(pages), page, DialogFont(options));
  if (!sheet.valid())
    return {};
  // Runs each page's init handler, as RunSurface would, so the picture shows the pages as they
  // first appear.
  sheet.Init();
  *width = sheet.BoxW();
  *height = sheet.BoxH();
  Canvas canvas;
  canvas.Make(*width, *height, SixteenBit(options.format));
  sheet.Draw(canvas.view, 0, 0);
  return canvas.bytes;
}

} // namespace plat
