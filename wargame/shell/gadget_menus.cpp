// Popup menus (kinds 5 and 6), list boxes (kind 7) and scroll bars (kind 3).
#include <algorithm>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

// Draws popup menus, list boxes and scroll bars and tracks the mouse over them. Each gadget
// carries its state in menu, listBox or scroll, and the entry points that take a gadget check that
// pointer first. Menu rows are painted into an offscreen surface and copied to the screen from
// there, so a new state.selected shows after the next repaint and copy. MenuGadgetMouse,
// TrackArrow and DragThumb poll the mouse until the interaction ends, while RunMenuMouse does one
// pass per call. InitMenuGadget must run before a menu has rows to show, and SetupScrollBar sets
// the range and rectangles a scroll bar works with.
constexpr int kBattleMode = 10;
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr int kFrameMargin = 4;
constexpr int kThumbHeight = 15;

// Menu rectangle last placed by RunMenuMouse, after it was moved inside the bounds, or set through
// SetMenuAnchor.
plat::Rect g_menuAnchor;
// While true, RunMenuMouse and TrackMenuHover draw nothing unless a button is down.
// MenuGadgetMouse does not consult it.
bool g_pressAndHold = true;

struct RowSize {
  int32_t width = 0, height = 0;
};
// Image 0 of the menu's first set stands for every row, so all rows are laid out with the same
// size. Callers test the height before dividing by it.
RowSize MenuRowSize(const MenuState& state) {
  RowSize size;
  GetGadgetImageSize(state.imageSet, 0, &size.width, &size.height);
  return size;
}

// A row outside the flag array, such as -1 for no selection, counts as enabled, and the range test
// keeps it from indexing rowFlags.
bool RowDisabled(const MenuState& state, int row) {
  return row >= 0 && row < kMenuMaxRows && (state.rowFlags[static_cast<size_t>(row)] & kMenuRowDisabled);
}

// The row under a point inside the menu rectangle.
int16_t RowAt(const MenuState& state, const plat::Rect& menu, int y, int rowHeight) {
  // With rows 20 high, three rows and menu.top at 100, y 145 gives row 2. The menu is 2 pixels
  // taller than its rows, so y 161 divides to 3 and is pulled back to 2. The lower limit of 0
  // covers an empty menu. rowHeight must not be zero.
  const int row = std::min((y - menu.top) / rowHeight, state.rowCount - 1);
  return static_cast<int16_t>(std::max(row, 0));
}

// Moves the frame (and the menu with it) inside `bounds`: left and top first,
// then right and bottom.
void KeepInside(plat::Rect& frame, plat::Rect& menu, const plat::Rect& bounds) {
  int dx = 0, dy = 0;
  if (frame.left < bounds.left) dx = bounds.left - frame.left;
  if (frame.top < bounds.top) dy = bounds.top - frame.top;
  frame = frame.Offset(dx, dy);
  menu = menu.Offset(dx, dy);
  // The first shift is already applied, so it must be cleared or it would be added twice. Because
  // right and bottom come last, a frame larger than the bounds ends up aligned there and sticks
  // out at the left or top.
  dx = dy = 0;
  if (frame.right > bounds.right) dx = bounds.right - frame.right;
  if (frame.bottom > bounds.bottom) dy = bounds.bottom - frame.bottom;
  frame = frame.Offset(dx, dy);
  menu = menu.Offset(dx, dy);
}

plat::Rect Grow(const plat::Rect& r, int by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// Repaints every row offscreen, so that the current selection is shown, then copies the whole menu
// to `at`. Without an offscreen surface nothing appears.
void ShowMenu(Gadget* gadget, DrawPort* port, const plat::Rect& at) {
  DrawMenuRows(gadget);
  if (gadget->menu->port) BlitSurfaceTracked(gadget->menu->port, port, gadget->menu->bounds, at);
}

// std::clamp needs its upper limit to be no lower than its lower one, hence the inner max: if max
// is below min, the position becomes min. With a range of 0 to 10, a value of 13 is stored as 10.
void ClampPosition(ScrollState& s, int value) {
  s.position = static_cast<int16_t>(std::clamp(value, static_cast<int>(s.min), static_cast<int>(std::max(s.min, s.max))));
}

// The thumb is placed and the callback run before the bar is redrawn, so the callback already sees
// the new position.
void AfterChange(Gadget* gadget) {
  ScrollState& s = *gadget->scroll;
  UpdateScrollThumb(&s);
  if (s.callback) s.callback(s.user);
  DrawScrollBar(gadget);
}

// Steps once at the press, then repeats while the button is held over the arrow. direction is -1
// for up and 1 for down. Returns after the button is released.
void TrackArrow(Gadget* gadget, const plat::Rect& rect, int set, int direction, int x, int y) {
  ScrollState& s = *gadget->scroll;
  DrawPort* port = qd_GetCurrentPort();
  auto action = [&] {
    ClampPosition(s, s.position + direction * s.step);
    AfterChange(gadget);
  };
  DrawGadgetImage(port, set, rect.left, rect.top, 1, false);
  PlayGadgetSound(kSoundPress);
  action();
  uint32_t last = ClockMs();
  int32_t px = x, py = y;
  while (IsMouseButtonDown()) {
    // Off the arrow the stepping pauses but the loop goes on. `last` is not refreshed meanwhile,
    // so coming back after more than repeatMs steps at once.
    if (!rect.Contains(px, py)) {
      DrawGadgetImage(port, set, rect.left, rect.top, 0, false);
    } else {
      // Redrawn on each pass because action() repaints the whole bar, arrows included, through
      // DrawScrollBar.
      DrawGadgetImage(port, set, rect.left, rect.top, 1, false);
      const uint32_t now = ClockMs();
      // The unsigned difference stays right when the clock wraps. A negative repeatMs is raised to
      // 0, since the cast would otherwise turn it into a huge delay.
      if (now - last > static_cast<uint32_t>(std::max(s.repeatMs, 0))) {
        action();
        last = now;
      }
    }
    GetCursorPosition(&px, &py);
  }
  DrawGadgetImage(port, set, rect.left, rect.top, 0, false);
}

void DragThumb(Gadget* gadget, int y) {
  ScrollState& s = *gadget->scroll;
  int32_t thumbWidth = 0, thumbHeight = 0;
  GetGadgetImageSize(s.thumbSet, 0, &thumbWidth, &thumbHeight);
  // The distance in pixels that the top of the thumb can travel. It is zero or less when the thumb
  // fills the page area.
  const int range = s.page.bottom - thumbHeight - s.page.top;
  // Distance from the top of the thumb to the pointer, kept through the drag so that the thumb
  // does not jump to the pointer at the first move.
  const int grab = y - s.thumb.top;
  int32_t px = 0, py = y;
  while (IsMouseButtonDown()) {
    const int offset = std::clamp(py - grab - s.page.top, 0, std::max(range, 0));
    // With min 0, max 50 and a travel of 100 pixels, an offset of 40 gives position 20. The test
    // on range avoids dividing by zero.
    ClampPosition(s, range > 0 ? (s.max - s.min) * offset / range : s.min);
    const int height = s.thumb.height();
    // During the drag the thumb follows the pointer pixel by pixel, even where several pixels map
    // to one position.
    s.thumb.top = s.page.top + offset;
    s.thumb.bottom = s.thumb.top + height;
    DrawScrollBar(gadget);
    if (s.callback) s.callback(s.user);
    PumpMessagesInBattle();
    GetCursorPosition(&px, &py);
  }
  // After the release the thumb settles on the place that belongs to its whole-number position.
  UpdateScrollThumb(&s);
}

}  // namespace

// ---------------------------------------------------------------- menus

MenuState::~MenuState() { FreeOffscreenSurface(port); }

// Sets up the rows and the offscreen surface. It can be called again: flags are cleared and the
// old surface is replaced, while the selection is left as it is.
void InitMenuGadget(Gadget* gadget, int imageSet, int rowCount, int offsetX, int offsetY) {
  if (!gadget || !gadget->menu) return;
  MenuState& state = *gadget->menu;
  state.imageSet = imageSet;
  // The limit keeps every row index inside rowFlags.
  state.rowCount = static_cast<int16_t>(std::clamp(rowCount, 0, kMenuMaxRows));
  const RowSize row = MenuRowSize(state);
  state.bounds = {0, 0, row.width, row.height * state.rowCount + 2};
  state.offsetX = static_cast<int16_t>(offsetX);
  // The stored offset already includes one row height plus 1. With rows 20 high and offsetY 5 it
  // is 26, and DrawMenuButton takes the row height off again.
  state.offsetY = static_cast<int16_t>(row.height + offsetY + 1);
  state.rowFlags.fill(0);
  // The old surface must go before its pointer is overwritten. The allocation may fail, and the
  // drawing code then skips the menu.
  FreeOffscreenSurface(state.port);
  state.port = AllocOffscreenSurface(state.bounds);
  if (state.port) DrawMenuRows(gadget);
}

void DrawMenuRows(Gadget* gadget) {
  if (!gadget || !gadget->menu || !gadget->menu->port) return;
  MenuState& state = *gadget->menu;
  const RowSize row = MenuRowSize(state);
  ScopedCurrentPort current(state.port);
  for (int i = 0; i < state.rowCount; ++i) {
    // Disabled wins over selected, so a disabled row under the pointer is not shown as chosen.
    const int image = RowDisabled(state, i) ? 2 : i == state.selected ? 1 : 0;
    // Each row has its own image set, so the sets of a menu must be numbered consecutively from
    // state.imageSet.
    DrawGadgetImage(state.port, state.imageSet + i, 0, i * row.height, image, false);
  }
}

// Stores the row unchecked and without redrawing. A negative row means no selection.
void SetMenuSelection(Gadget* gadget, int row) {
  if (gadget && gadget->menu) gadget->menu->selected = static_cast<int16_t>(row);
}

// Gives -1 both for no selection and for a disabled row, but 0 when there is no menu at all.
int GetMenuSelection(const Gadget* gadget) {
  if (!gadget || !gadget->menu) return 0;
  const MenuState& state = *gadget->menu;
  return RowDisabled(state, state.selected) ? -1 : state.selected;
}

// Changes the flag and leaves the selection and the screen alone. The new look appears when the
// rows are next drawn.
void EnableMenuRow(Gadget* gadget, int row, bool enabled) {
  if (!gadget || !gadget->menu || row < 0 || row >= kMenuMaxRows) return;
  uint32_t& flags = gadget->menu->rowFlags[static_cast<size_t>(row)];
  flags = enabled ? flags & ~kMenuRowDisabled : flags | kMenuRowDisabled;
}

void GetMenuAnchor(plat::Rect* rect) { *rect = g_menuAnchor; }
void SetMenuAnchor(const plat::Rect& rect) { g_menuAnchor = rect; }
void SetMenuPressAndHold(bool on) { g_pressAndHold = on; }
bool IsMenuPressAndHold() { return g_pressAndHold; }

void DrawMenuButton(Gadget* gadget) {
  if (!gadget) return;
  DrawPort* port = qd_GetCurrentPort();
  DrawGadgetImage(port, gadget->imageSet, gadget->rect.left, gadget->rect.top, gadget->image, gadget->shaped != 0);
  if (!gadget->menu || gadget->menu->selected < 0) return;
  const MenuState& state = *gadget->menu;
  const RowSize row = MenuRowSize(state);
  // Shows the chosen row on the button face. As offsetY was stored with a row height plus 1, this
  // lands 3 pixels below the offset given to InitMenuGadget.
  DrawGadgetImage(port, state.imageSet + state.selected, gadget->rect.left + state.offsetX,
                  gadget->rect.top + state.offsetY - row.height + 2, gadget->shaped, false);
}

// One step of hover tracking, to be called again as the pointer moves. It leaves the hovered row
// in state->selected.
void TrackMenuHover(Gadget* gadget, MenuState* state, int x, int y, const plat::Rect& menuRect, DrawPort* port) {
  if (!gadget || !state) return;
  if (g_pressAndHold && !IsMouseButtonDown()) return;
  ScopedCurrentPort current(port);
  const RowSize row = MenuRowSize(*state);
  // Off the menu the selection is cleared. A zero row height also ends here, before RowAt could
  // divide by it.
  if (x < menuRect.left || !menuRect.Contains(x, y) || row.height <= 0) {
    state->selected = -1;
  } else {
    const int16_t hovered = RowAt(*state, menuRect, y, row.height);
    // Compared before the assignment, so the sound plays on entering a row and not on each call.
    if (hovered != state->selected) PlayGadgetSound(kSoundPress);
    state->selected = hovered;
  }
  DrawMenuRows(gadget);
  if (state->port) BlitSurfaceTracked(state->port, port, state->bounds, menuRect);
}

// Places the menu, draws its frame and does one hover pass. The result is -1 on every path, so the
// hovered row has to be read with GetMenuSelection.
int RunMenuMouse(const MenuMouseRequest& request) {
  Gadget* gadget = request.gadget;
  if (!gadget || !gadget->menu) return -1;
  MenuState& state = *gadget->menu;
  const RowSize row = MenuRowSize(state);
  plat::Rect menu = state.bounds;
  // At a click, the first row is centred on the anchor: a row 100 wide at anchorX 300 starts at
  // 250. Otherwise the menu is raised by one row height per selected index, so the selected row
  // comes out at the same height whichever it is.
  if (gadget->kind == kGadgetMenuAtClick)
    menu = menu.Offset(request.anchorX - row.width / 2, request.anchorY - row.height / 2);
  else
    menu = menu.Offset(gadget->rect.left + state.offsetX, gadget->rect.top + state.offsetY - row.height * state.selected + 3);
  plat::Rect frame = Grow(menu, kFrameMargin);
  KeepInside(frame, menu, request.bounds);
  if (g_pressAndHold && !IsMouseButtonDown()) return -1;
  ScopedCurrentPort current(request.port);
  DrawMenuFrame(frame);
  // Stored after KeepInside, so it matches what is on the screen.
  g_menuAnchor = menu;
  TrackMenuHover(gadget, &state, request.mouseX, request.mouseY, menu, request.port);
  return -1;
}

// Runs a whole menu interaction and returns the selected row, or a negative value if none is
// selected. A button may be held and released on a row, or released outside and pressed a second
// time.
int MenuGadgetMouse(Gadget* gadget, int x, int y) {
  if (!gadget || !gadget->menu) return -1;
  MenuState& state = *gadget->menu;
  const bool atGadget = gadget->kind == kGadgetMenuAtGadget;
  DrawPort* port = atGadget ? GetDisplayPort() : qd_GetCurrentPort();
  if (!port) return -1;
  ScopedCurrentPort current(port);
  PlayGadgetSound(kSoundPress);
  // Kept so that choosing a disabled row can be undone at the end.
  const int16_t previous = state.selected;
  const RowSize row = MenuRowSize(state);
  plat::Rect menu = state.bounds;
  if (atGadget)
    menu = menu.Offset(gadget->rect.left + gadget->menuOffsetX + state.offsetX,
                       gadget->rect.top + gadget->menuOffsetY + state.offsetY + 3);
  else
    menu = menu.Offset(x - row.width / 2, y - row.height / 2);
  // Front-end screens are an 800 x 600 picture centred on the display.
  int shiftX = 0, shiftY = 0;
  if (atGadget && GetCurrentMode() != kBattleMode) {
    // On a display of 1024 x 768 the shifts are 112 and 84. They apply to `drawn` alone: `menu`
    // stays in the coordinates the pointer is compared with.
    shiftX = (port->portRect.width() - kScreenWidth) / 2;
    shiftY = (port->portRect.height() - kScreenHeight) / 2;
  }
  plat::Rect drawn = menu.Offset(shiftX, shiftY);
  plat::Rect frame = Grow(drawn, kFrameMargin);
  const plat::Rect before = drawn;
  KeepInside(frame, drawn, port->portRect);
  // Repeats for `menu` whatever move KeepInside made to `drawn`. Without it the highlighted row
  // would differ from the one under the pointer.
  menu = menu.Offset(drawn.left - before.left, drawn.top - before.top);

  // Taken after the frame has its final place and before anything is drawn there, so that it holds
  // the background to put back.
  ScreenSnapshot* snapshot = SnapshotScreenArea(port, frame);
  ResetSnapshotWorkCopy(snapshot);
  DrawMenuFrame(frame);

  int32_t px = x, py = y;
  auto pass = [&] {
    // A pointer outside the menu leaves the last row selected.
    if (menu.Contains(px, py) && row.height > 0) state.selected = RowAt(state, menu, py, row.height);
    ShowMenu(gadget, port, drawn);
    // The new position is read after drawing, so it is used by the next pass or by the tests after
    // the loop.
    GetCursorPosition(&px, &py);
  };
  // Press and drag: the menu lives while a button is down.
  do {
    pass();
  } while (IsMouseButtonDown());
  if (!menu.Contains(px, py)) {
    // Released outside: click mode, the menu follows the pointer until the
    // next press (followed to its release) or until the window loses focus.
    bool pressed = false;
    // Loss of focus ends this loop with `pressed` still false, which skips the tracking of a
    // second press.
    while (HasFocus() && IsWindowFocusedNow()) {
      pass();
      if (IsMouseButtonDown()) {
        pressed = true;
        break;
      }
    }
    if (pressed) {
      do {
        pass();
      } while (IsMouseButtonDown());
      FlushInputMessages();
    }
  }
  // Applies the position read at the end of the last pass, which no pass has used yet.
  if (menu.Contains(px, py) && row.height > 0) state.selected = RowAt(state, menu, py, row.height);
  if (RowDisabled(state, state.selected)) state.selected = previous;
  if (state.selected >= 0) {
    const int16_t chosen = state.selected;
    // Draws the menu once without and once with the highlight, so the chosen row blinks before the
    // menu closes.
    state.selected = -1;
    ShowMenu(gadget, port, drawn);
    state.selected = chosen;
    ShowMenu(gadget, port, drawn);
  }
  BlitSnapshotToScreen(snapshot);
  FreeScreenAreaSnapshot(snapshot);
  PlayGadgetSound(kSoundRelease);
  return state.selected;
}

// ---------------------------------------------------------------- list boxes

Gadget* CreateListBoxGadget(DrawPort* port, const plat::Rect& rect) {
  // The caller owns the returned gadget and releases it with DeleteGadget.
  auto* gadget = new Gadget(kGadgetListBox, rect, 0, nullptr);
  gadget->listBox = std::make_unique<ListBoxState>();
  gadget->listBox->port = port;
  gadget->flags |= kGadgetFixed;
  return gadget;
}

void ClearListBox(Gadget* gadget) {
  if (!gadget || !gadget->listBox) return;
  ListBoxState& state = *gadget->listBox;
  for (int i = 0; i < state.rowCount; ++i) {
    ListBoxRow& row = state.rows[static_cast<size_t>(i)];
    row.imageSet = -1;
    row.value = 0;
    row.drawPixels = nullptr;
    row.hit = nullptr;
  }
  // The other list box routines stop at rowCount, so this is what takes the rows out of use.
  state.rowCount = 0;
}

bool AddListBoxRow(Gadget* gadget, int imageSet, int32_t value, ListBoxDrawRoutine drawPixels,
                   ListBoxDrawRoutine drawText, ListBoxHitRoutine hit) {
  if (!gadget || !gadget->listBox) return false;
  ListBoxState& state = *gadget->listBox;
  // A full list refuses the row and stays unchanged.
  if (state.rowCount >= kListBoxMaxRows) return false;
  ListBoxRow& row = state.rows[static_cast<size_t>(state.rowCount)];
  row.imageSet = imageSet;
  // Taken before rowCount is raised, so it equals the row's own index.
  row.rowIndex = state.rowCount;
  GetGadgetImageSize(imageSet, 0, &row.width, &row.height);
  row.value = value;
  row.drawPixels = drawPixels;
  row.drawText = drawText;
  row.hit = hit;
  row.columns.fill(-1);
  ++state.rowCount;
  return true;
}

// Draws in two passes, pixels before the DC is opened and text while it is open. Row rectangles
// start at the port's origin and stack by height: after rows of 20 and 30 the third starts at 50.
// Returns 1 if at least one routine reported true.
int DrawListBoxRows(Gadget* gadget, intptr_t argument) {
  if (!gadget || !gadget->listBox) return 0;
  ListBoxState& state = *gadget->listBox;
  ScopedCurrentPort current(state.port);
  bool any = false;
  int y = 0;
  for (int i = 0; i < state.rowCount; ++i) {
    ListBoxRow& row = state.rows[static_cast<size_t>(i)];
    if (row.drawPixels && row.drawPixels(&row, {0, y, row.width, y + row.height}, argument)) any = true;
    y += row.height;
  }
  if (state.rowCount > 0 && qd_OpenPortDC()) {
    // Starts again from the top so that each text gets the same rectangle as its pixels.
    y = 0;
    for (int i = 0; i < state.rowCount; ++i) {
      ListBoxRow& row = state.rows[static_cast<size_t>(i)];
      if (row.drawText && row.drawText(&row, {0, y, row.width, y + row.height}, argument)) any = true;
      y += row.height;
    }
    qd_ClosePortDC();
  }
  return any ? 1 : 0;
}

int ListBoxMouse(Gadget* gadget, int x, int y) {
  if (!gadget || !gadget->listBox) return -1;
  ListBoxState& state = *gadget->listBox;
  int top = gadget->rect.top;
  for (int i = 0; i < state.rowCount; ++i) {
    ListBoxRow& row = state.rows[static_cast<size_t>(i)];
    const plat::Rect r{gadget->rect.left, top, gadget->rect.left + row.width, top + row.height};
    // The first row under the point decides. A row without a hit routine, or whose routine
    // declines, gives -1 and no later row is tried.
    if (r.Contains(x, y)) return row.hit && row.hit(&row, r, x, y) ? i : -1;
    top += row.height;
  }
  return -1;
}

// ---------------------------------------------------------------- scroll bars

Gadget* CreateScrollBarGadget(const ScreenLayoutTable& table, void* extra, int entry, int upSet, int thumbSet,
                              int downSet) {
  if (!table.rows || entry < 0 || entry >= table.rowCount) return nullptr;
  const ScreenLayoutEntry& row = table.rows[entry];
  int32_t originX = 0, originY = 0;
  GetLayoutOrigin(&originX, &originY);
  int32_t w = 0, h = 0;
  GetGadgetImageSize(row.imageSet, 0, &w, &h);
  const plat::Rect rect = plat::Rect::XYWH(row.x + originX, row.y + originY, w, h);
  auto* gadget = new Gadget(kGadgetScrollBar, rect, row.imageSet, extra);
  auto state = std::make_unique<ScrollState>();
  state->trackSet = row.imageSet;
  state->upSet = upSet;
  state->downSet = downSet;
  state->thumbSet = thumbSet;
  state->track = rect;
  GetGadgetImageSize(upSet, 0, &w, &h);
  // These arrow and thumb rectangles are provisional. SetupScrollBar replaces them and also sets
  // the page area, which is not filled in here.
  state->up = plat::Rect::XYWH(rect.left, rect.top, w, h);
  GetGadgetImageSize(downSet, 0, &w, &h);
  state->down = {rect.left, rect.bottom - h, rect.left + w, rect.bottom};
  GetGadgetImageSize(thumbSet, 0, &w, &h);
  state->thumb = {0, h, w, 2 * h};
  gadget->scroll = std::move(state);
  return gadget;
}

// Call it before the bar is used. The values are narrowed to 16 bits and position is stored
// without a range check, so it should lie between min and max. Returns how far the thumb is below
// the top of the page area.
int SetupScrollBar(Gadget* gadget, int min, int max, int position, ScrollCallback callback, void* user, int repeatMs,
                   int step, int pageStep) {
  if (!gadget || !gadget->scroll) return 0;
  ScrollState& s = *gadget->scroll;
  s.min = static_cast<int16_t>(min);
  s.max = static_cast<int16_t>(max);
  s.position = static_cast<int16_t>(position);
  s.callback = callback;
  s.user = user;
  s.repeatMs = repeatMs;
  s.step = static_cast<int16_t>(step);
  s.pageStep = static_cast<int16_t>(pageStep);
  int32_t w = 0, hUp = 0, hDown = 0, hThumb = 0;
  GetGadgetImageSize(s.upSet, 0, &w, &hUp);
  GetGadgetImageSize(s.downSet, 0, &w, &hDown);
  GetGadgetImageSize(s.thumbSet, 0, &w, &hThumb);
  const plat::Rect& t = s.track;
  s.up = {t.left + 1, t.top + 1, t.right, t.top + hUp + 2};
  s.down = {t.left + 1, t.bottom - hDown, t.right, t.bottom - 1};
  // The page area is what the arrows leave free. With a track from 100 to 300 and arrows 16 high,
  // it runs from 118 to 283.
  s.page = {t.left + 1, t.top + hUp + 2, t.right, t.bottom - 1 - hDown};
  s.thumb = {t.left + 1, t.top + hUp + 3, t.right, t.top + hUp + hThumb + 4};
  UpdateScrollThumb(&s);
  return s.thumb.top - s.page.top;
}

void UpdateScrollThumb(ScrollState* state) {
  if (!state) return;
  ScrollState& s = *state;
  int offset = 0;
  // The test avoids dividing by zero, and without a range the thumb rests at the top. With min 0,
  // max 50, a page from 118 to 283 and a thumb of 15, the travel is 150, so position 20 puts the
  // top at 178.
  if (s.max > s.min)
    offset = (s.page.bottom - s.thumb.height() - s.page.top) * s.position / (s.max - s.min);
  s.thumb.top = s.page.top + offset;
  s.thumb.bottom = s.thumb.top + kThumbHeight;
}

// Draws into the current port, track first, because the arrows and thumb lie on top of it. Without
// a range the thumb is left out.
void DrawScrollBar(Gadget* gadget) {
  if (!gadget || gadget->kind != kGadgetScrollBar || !gadget->scroll) return;
  ScrollState& s = *gadget->scroll;
  DrawPort* port = qd_GetCurrentPort();
  const int image = gadget->shaped;
  const bool range = s.max > s.min;
  DrawGadgetImage(port, s.trackSet, s.track.left, s.track.top, image, false);
  DrawGadgetImage(port, s.upSet, s.up.left, s.up.top, image, range);
  DrawGadgetImage(port, s.downSet, s.down.left, s.down.top, image, range);
  if (s.thumb.bottom > s.down.top) s.thumb.top -= s.thumb.bottom - s.down.top;
  if (s.thumb.top < s.up.bottom) s.thumb.top = s.up.bottom;
  if (range) DrawGadgetImage(port, s.thumbSet, s.thumb.left, s.thumb.top, image, false);
}

void ScrollBarMouse(Gadget* gadget, int x, int y) {
  if (!gadget || !gadget->scroll) return;
  ScrollState& s = *gadget->scroll;
  // A bar with nothing to scroll ignores the click before a sound is played.
  if (!s.track.Contains(x, y) || s.max <= s.min) return;
  PlayGadgetSound(kSoundScrollPress);
  if (s.up.Contains(x, y)) return TrackArrow(gadget, s.up, s.upSet, -1, x, y);
  if (s.down.Contains(x, y)) return TrackArrow(gadget, s.down, s.downSet, 1, x, y);
  // The thumb lies within the page area, so it must be tested before it.
  if (s.thumb.Contains(x, y)) return DragThumb(gadget, y);
  if (!s.page.Contains(x, y)) return;
  // A click above the thumb goes back one page step, one below goes forward: from 30 with a step
  // of 10, to 20 or 40. It does not repeat while the button is held.
  ClampPosition(s, y < s.thumb.top ? s.position - s.pageStep : s.position + s.pageStep);
  AfterChange(gadget);
}

}  // namespace hf4
