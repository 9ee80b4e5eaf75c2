/*
 * Runs the front end's menus: holds the one menu on show, feeds it keys and mouse events, and
 * draws its buttons with as little repainting as it can. A menu set by `MNU_SETMENU` passes
 * through entering, running, leaving and left; `MNU_UPDATE`, called once a frame, moves it along
 * and hands out the waiting keys. Mouse events go through a hit test to the routine for the
 * button's kind, which changes the button's state and calls its handler with an event number.
 * `MNU_DRAW` then paints from those states and gathers the dirty rectangle that the next draw
 * restores. All of this shares one engine record, and text editing, the cursor, clipped lines and
 * the teletype effect build on the same parts.
 */
#include "shooter/menus/menuengine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shooter/menus/skyrook.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/diag.h"
#include "shooter/system/input.h"
#include "shooter/system/math.h"
#include "shooter/system/mem.h"
#include "shooter/system/timer.h"
#include "shooter/system/vblit.h"
#include "shooter/system/vfont.h"
#include "shooter/system/window.h"

namespace ks2 {

// The state shared by all the menu routines. It owns `editSaved` and `cursorSave`, so both must be
// freed before the record is overwritten.
MenuEngine mnu_Engine;

namespace {

MenuEngine& E = mnu_Engine;

// Event numbers sent from here: 1 pointer arrives, 2 pointer leaves, 3 press, 4 release after a
// press, 7 draw, 12 draw while leaving, 8 edit finished, 9 edit cancelled, 10 slider used. Buttons
// with `kFlagM` also get 100, 103 and 104.
void Call(MenuButton* b, int32_t event) {
  if (b && b->handler) b->handler(b, event);
}

// A button's x and y are offsets from its anchor's current position. Drawing, sliders and the hit
// test must all add the same sum, or a moving button would be clicked where it is not shown.
int32_t AnchorX(const MenuButton* b) { return b->anchor ? b->anchor->currentX : 0; }
int32_t AnchorY(const MenuButton* b) { return b->anchor ? b->anchor->currentY : 0; }

// A text's colour, null when its font or colour is missing (then nothing is drawn).
const MenuARGB* Colour(const MenuButton* b, int which) {
  if (!b->font || !b->font->vfont) return nullptr;
  return which == 1 ? b->font->colour1 : which == 2 ? b->font->colour2 : b->font->colour3;
}

// The cast keeps characters above 127 from giving a negative index where `char` is signed.
int32_t GlyphHeight(const VFont* font, char c) { return font->glyphs[static_cast<unsigned char>(c)].height; }

// Keys pressed while a menu enters or leaves are not kept for later.
void DropKeys() {
  // The key queue reports that it is empty with a record whose character and virtual key are both
  // 0, which ends the loop.
  for (;;) {
    const KeyRecord* k = kbd_GetKeyRecord();
    if (k->character == 0 && k->virtualKey == 0) break;
  }
}

void RestoreCursorPixels() {
  // Runs before anything else is drawn in a frame; later, the old pixels would cover new drawing.
  // Clearing `saved` keeps the same pixels from being put back twice.
  if (!E.saved || !E.cursorSave) return;
  for (int32_t j = 0; j < E.savedH; ++j)
    for (int32_t i = 0; i < E.savedW; ++i)
      VBLIT_PUTPIXELSCREEN(E.savedX + i, E.savedY + j, E.cursorSave[j * E.savedW + i]);
  E.saved = 0;
}

bool IsFullScreenPicture(const BMImage& image) {
  return image.image && image.bits == 32 && image.width == kVBlitWidth && image.height == kVBlitHeight;
}

// The slider routine of both directions.
void SliderEvent(int32_t event, MenuButton* b, int32_t x, int32_t y, bool vertical) {
  // For sliders `value1` is the maximum, `value2` the current value, `value3` the track length in
  // pixels and `value4` the step of a click, 5 when it is 0.
  if (!b || b->state == kButtonHidden || b->state == kButtonDisabled) return;
  b->eventSeen = 1;
  const int32_t position = vertical ? AnchorY(b) + b->y : AnchorX(b) + b->x;
  const int32_t pointer = vertical ? y : x;
  const int32_t knob = b->image ? (vertical ? b->image->image.height : b->image->image.width) : 0;
  const int32_t half = knob / 2;
  const int32_t track = b->value3, maximum = b->value1;
  // A slider without a track has no scale: it moves nothing.
  const bool scaled = track != 0;
  // A negative maximum is caught first because `std::clamp` is undefined when its upper bound lies
  // below the lower one.
  auto clampValue = [&] { b->value2 = maximum < 0 ? 0 : std::clamp(b->value2, 0, maximum); };
  if (event == kMouseLeftDown) {
    E.dragged = nullptr;
    b->state = kButtonPressed;
    if (!scaled) return;
    const int32_t step = b->value4 ? b->value4 : 5;
    // Example: position 50, track 200, maximum 100, knob 20, pointer 160. The target is (160 - 10
    // - 50) / 200 * 100 = 50. From value 20 the gap of 30 exceeds half the knob, so the value
    // steps to 25; from 45 the gap is 5, so the knob is grabbed and a drag begins.
    if (pointer > position) {
      const double t = static_cast<double>(pointer - half - position) / track * maximum;
      // A target of 10000 or more neither steps the value nor starts a drag, though event 10 still
      // goes out.
      if (t < 10000) {
        const int32_t target = static_cast<int32_t>(t);
        if (std::abs(static_cast<int64_t>(target) - b->value2) > half)
          b->value2 += b->value2 < target ? step : -step;
        else
          E.dragged = b;
      }
    } else {
      // A press at or before the start of the slider jumps straight to 0.
      b->value2 = 0;
    }
    clampValue();
    Call(b, 10);
  } else if (event == kMouseMove && E.dragged == b) {
    b->state = kButtonPressed;
    if (!scaled) return;
    // Dragging holds the knob by its middle, so the value counts from half a knob past the start.
    const int32_t start = position + half;
    b->value2 = pointer > start ? static_cast<int32_t>(static_cast<double>(pointer - start) / track * maximum) : 0;
    clampValue();
    Call(b, 10);
  } else if (event == kMouseLeftUp) {
    if (b->state == kButtonPressed) Call(b, 10);
    b->state = kButtonNormal;
  }
}

void DrawSlider(MenuButton* b, bool vertical) {
  const int32_t track = b->value3, maximum = b->value1;
  // No track or no range: no knob position to show.
  if (!b->image || track == 0 || maximum == 0) return;
  // Value units per pixel, so dividing by it turns a value into pixels: maximum 100 on a track of
  // 200 gives 0.5, and value 50 sits at offset 100.
  const double ratio = static_cast<double>(maximum) / track;
  const int32_t offset = static_cast<int32_t>(ratio < 0 ? b->value2 * ratio : b->value2 / ratio);
  const int32_t knob = vertical ? b->image->image.height : b->image->image.width;
  const int32_t base = vertical ? b->y : b->x;
  int32_t at = base + offset;
  // The knob's far edge stays within the track: a 20-pixel knob on a track of 200 stops at offset
  // 180. The start is applied last, so it wins when the knob is longer than the track.
  if (at > base + track - knob) at = base + track - knob;
  if (at < base) at = base;
  if (vertical)
    VBLIT_BLITFRAME(AnchorX(b) + b->x, AnchorY(b) + at, 1, 0, &b->image->image);
  else
    VBLIT_BLITFRAME(AnchorX(b) + at, AnchorY(b) + b->y, 1, 0, &b->image->image);
}

// `n` is the number of frames in the picture and `k` the one to show. The opaque flag wins over
// the half flag, and a picture with neither draws nothing.
void DrawFrameByFlags(const MenuImage* image, int32_t x, int32_t y, int32_t n, int32_t k) {
  if (image->flags & kMenuImageOpaque)
    VBLIT_BLITFRAME(x, y, n, k, &image->image);
  else if (image->flags & kMenuImageHalf)
    VBLIT_BLITFRAMEHALF(x, y, n, k, &image->image);
}

// Text boxes are ordered left, right, top, bottom while the dirty rectangle takes both corners,
// hence the mixed indices. With the 4-pixel margin, {10, 110, 20, 40} marks 6, 16 to 114, 44.
void AddBox(const int32_t* box) { dirty_AddRect(box[0] - 4, box[2] - 4, box[1] + 4, box[3] + 4); }

void DrawPushText(MenuButton* b, int32_t ex, int32_t ey, bool flashing) {
  // Colour 1 is normal, 2 hot and 3 disabled. A flash borrows the hot colour, except on a disabled
  // button, which keeps its own.
  int which = 1;
  if (flashing)
    which = b->state == kButtonDisabled ? 3 : 2;
  else if (b->state == kButtonHot)
    which = 2;
  else if (b->state == kButtonDisabled)
    which = 3;
  const MenuARGB* colour = Colour(b, which);
  if (!colour) return;
  const VFont* font = b->font->vfont;
  int32_t box[4] = {ex, ex, ey, ey + b->height};  // left, right, top, bottom
  int32_t align = 0;
  // The order of these tests sets the priority: `kFlagD` overrides `kFlagE`, which overrides the
  // centring flags.
  if (b->flags & (kFlagF | kFlagH)) align = kVFontAlignCentre;
  if (b->flags & kFlagE) align = kVFontAlignRight;
  if (b->flags & kFlagD) align = 0;
  // On a picture the text is inset 2 pixels at both sides, with `value4` as an extra left indent
  // for `kFlagD`. The top rises by 0.4 of the height of an X, 8 pixels for a glyph 20 high.
  if (b->image) {
    box[0] = ex + 2 + ((b->flags & kFlagD) ? b->value4 : 0);
    box[1] = ex + b->width - 2;
    box[2] -= static_cast<int32_t>(0.4f * static_cast<float>(GlyphHeight(font, 'X')));
  }
  if (!b->hotKey) {
    VFONT_BLITTEXTALIGNBOX(font, b->text, box, colour->colour, align);
  } else {
    // On a picture a label with a hot key sits where one without it would,
    // in the middle of the box; a bare text keeps to its own line.
    int32_t width = 0, height = 0;
    VFONT_GETMETRIX(font, b->text, &width, &height);
    // Without a picture `box[2]` equals `ey`, so the text drops by a quarter of the spare height:
    // a button 40 high with an A of 20 starts 5 pixels down.
    const int32_t top = b->image ? box[2] + ((box[3] - box[2] - height) >> 1)
                                 : box[2] + (ey + b->height - GlyphHeight(font, 'A') - box[2]) / 4;
    if (b->flags & kFlagD)
      mnutext_DrawHotkeyLeft(box[0], top, b->text, font, b->hotKeyPos, colour->colour, colour->colour);
    else if (b->flags & kFlagE)
      mnutext_DrawHotkeyRight(box[0], top, b->text, font, b->hotKeyPos, colour->colour, colour->colour);
    else
      mnutext_DrawHotkeyCentred((box[0] + box[1]) / 2, top, b->text, font, b->hotKeyPos, colour->colour,
                                colour->colour);
  }
  AddBox(box);
}

void DrawOtherText(MenuButton* b, int32_t ex, int32_t ey) {
  const int which = b->state == kButtonHot ? 2 : b->state == kButtonDisabled ? 3 : 1;
  const MenuARGB* colour = Colour(b, which);
  if (!colour) return;
  const VFont* font = b->font->vfont;
  int32_t box[4] = {ex, ex + b->width, ey, ey + GlyphHeight(font, 'A')};
  int32_t align = 0;
  if (b->flags & (kFlagF | kFlagH)) {
    align = kVFontAlignCentre;
  }
  // Right-aligned text ends at the button's x instead of starting there, which is why the box
  // extends to the left. A picture, tested last, puts the box back over the button but leaves the
  // alignment as chosen.
  if (b->flags & kFlagE) {
    box[0] = ex - b->width + 2;
    box[1] = ex - 2;
    align = kVFontAlignRight;
  }
  if (b->flags & kFlagD) {
    box[0] = ex + 2;
    box[1] = ex + b->width - 2;
    align = 0;
  }
  if (b->image) {
    box[0] = ex + 2;
    box[1] = ex + b->width - 2;
  }
  VFONT_BLITTEXTALIGNBOX(font, b->text, box, colour->colour, align);
  AddBox(box);
}

}  // namespace

// --- Menus and stages -----------------------------------------------------

void MNU_SETMENU(MenuRecord* menu) {
  if (!menu) return;
  // The old background is freed before the new one is loaded, unless it is marked `preload`. Any
  // stage hooks still running for the old menu are stopped here as well.
  if (E.current) {
    MenuImage* old = E.current->background;
    if (old && !old->preload) VBLIT_FREEIMAGE(&old->image);
    stage_StopHooks();
  }
  // A flash left over from the menu's last showing would otherwise play on as it opens.
  for (int32_t i = 0; menu->buttons && i < menu->fillCount; ++i) menu->buttons[i]->flashCount = 0;
  E.current = menu;
  E.stage = kStageEntering;
  E.stageFrames = 0;
  if (MenuImage* back = menu->background) {
    if (!back->image.image) mnu_LoadImage(back);
    VBLIT_FULLSCREENBLITIMAGE(&back->image);
  }
}

// Only begins the leaving stage. The menu stays current, and the caller must go on calling
// `MNU_UPDATE` until it returns `kStageLeft`.
int32_t MNU_LEAVEMENU() {
  E.stage = kStageLeaving;
  E.stageFrames = 0;
  stage_StartHooks();
  return 1;
}

int32_t MNU_UPDATE() {
  E.now = sys_GetTickCount();
  ++E.frameCounter;
  sys_PumpMessages();
  // With no menu set the answer is the same as for one that has finished leaving, so a caller
  // waiting for the end does not hang.
  if (!E.current) return kStageLeft;
  ++E.stageFrames;
  if (E.stage == kStageEntering) {
    // The count is already 1 on the first update after a stage begins, so exactly `kStageFrames`
    // updates report entering. The next one switches to running and handles keys in the same call.
    if (E.stageFrames <= kStageFrames) {
      stage_PollHooks();
      DropKeys();
      return kStageEntering;
    }
    E.stage = kStageRunning;
    E.stageFrames = 0;
  }
  if (E.stage == kStageLeaving) {
    if (E.stageFrames <= kStageFrames) {
      stage_PollHooks();
      DropKeys();
      return kStageLeaving;
    }
    E.stage = kStageLeft;
    E.stageFrames = 0;
  }
  MenuRecord* menu = E.current;
  for (int32_t i = 0; menu->buttons && i < menu->fillCount; ++i) {
    MenuButton* b = menu->buttons[i];
    if (b->kind != kButtonAnimated || !b->image || b->state == kButtonDisabled) continue;
    // `value3` holds the time of the last frame change and `value1` the time each frame lasts.
    // Unsigned subtraction stays right when the tick counter wraps: 5 minus 0xFFFFFFFB is 10.
    if (E.now - static_cast<uint32_t>(b->value3) > static_cast<uint32_t>(b->value1)) {
      b->value3 = static_cast<int32_t>(E.now);
      if (++b->value2 >= b->image->frames) b->value2 = 0;
    }
  }
  if (MenuButton* b = E.underMouse) {
    // Auto-repeat for a held button is a made-up release and press, so the handler sees full
    // clicks. The press resets `pressTime`, which starts the next wait.
    if ((b->flags & kFlagI) && b->kind == kButtonPush && b->state == kButtonPressed &&
        E.now - E.pressTime > kAutoRepeatMs) {
      MNU_MOUSEEVENT(kMouseLeftUp, 0);
      MNU_MOUSEEVENT(kMouseLeftDown, 0);
    }
  }
  // Reached with a stage other than running once the leaving frames are over; keys are thrown away
  // so that none reach a finished menu.
  if (E.stage != kStageRunning) {
    DropKeys();
    return E.stage;
  }
  for (;;) {
    KeyRecord* k = kbd_GetKeyRecord();
    const bool none = k->character == 0 && k->virtualKey == 0;
    // Backspace loses its character so that the pane below gets it as a key press and not as typed
    // text. Editing still knows it by its virtual key.
    if (k->character == 8 && k->virtualKey == 8) k->character = 0;
    if (!none && lobby_PaneShown) {
      if (k->virtualKey == 27) {
        lobby_CloseRequest = 1;
      } else if (k->character == 0 || k->character == 9 || k->character == 13) {
        pagelet_OnKeyDown(k->virtualKey);
        pagelet_OnKeyUp(k->virtualKey);
      } else {
        pagelet_OnChar(k->character);
      }
      continue;
    }
    if (MenuButton* b = E.edited) {
      // The blinking cursor is written into the text itself, just past the typed part: 15 updates
      // shown, 15 blank. It comes before the empty-queue return so that it blinks without any
      // typing.
      b->text[E.editLength] = (E.frameCounter % 30) < 15 ? '_' : ' ';
      b->text[E.editLength + 1] = '\0';
    }
    if (none) return E.stage;
    if (MenuButton* b = E.edited) {
      const int32_t vk = k->virtualKey, ch = k->character;
      // Backspace (8) and Delete (46) both remove the last character, since editing happens only
      // at the end of the text. Enter (13) accepts and Escape (27) cancels.
      if (vk == 8 || vk == 46) {
        if (E.editLength > 0) b->text[--E.editLength] = '\0';
      } else if (vk == 13) {
        MNU_ENDEDIT();
      } else if (vk == 27) {
        MNU_CANCELEDIT();
      } else if (ch != 0 && E.editLength < E.editMax && (!E.editDigits || (ch >= '0' && ch <= '9'))) {
        b->text[E.editLength++] = static_cast<char>(ch);
        b->text[E.editLength] = '\0';
      }
      // While a field is edited each key ends here, so typing cannot set off a button's hot key.
      continue;
    }
    // Virtual keys are tried before characters, so a button bound to the key itself wins over one
    // whose hot key letter matches.
    MenuButton* b = MNU_FINDBUTTONBYKEY(k->virtualKey);
    if (!b && k->character != 0) b = MNU_FINDBUTTONBYHOTKEY(k->character);
    if (b && b->state != kButtonHidden && b->state != kButtonDisabled && b->handler) {
      // A key acts as a full click, press then release, and the flash of three drawn frames stands
      // in for the pressed look.
      b->flashCount = 3;
      MNU_PLAYSOUND(mnu_SoundSelect, 0);
      Call(b, 3);
      Call(b, 4);
    }
  }
}

// --- Mouse ----------------------------------------------------------------

void MNU_MOUSEEVENT(int32_t event, uint64_t) {
  // Positions come from `mouse_State`, not from the arguments, so code here can send an event at
  // the present pointer by number alone.
  if (!E.current || E.stage == kStageEntering || E.stage == kStageLeaving) return;
  const int32_t x = mouse_State.x, y = mouse_State.y;
  MenuButton* p = MNU_HITTEST(E.current, x, y);
  if (event == kMouseMove) {
    // Moves are ignored during an edit, so brushing the mouse off the field does not end it; a
    // button event elsewhere does. A slider being dragged gets the moves even when the pointer is
    // off it.
    if (E.edited) return;
    if (E.dragged) {
      MNU_BUTTONEVENT(kMouseMove, E.dragged, x, y);
      return;
    }
  }
  if (event == kMouseLeftDown || event == kMouseRightDown) E.pressTime = sys_GetTickCount();
  if (event == kMouseLeftUp) E.dragged = nullptr;
  MenuButton* q = E.underMouse;
  // The button left behind gets both releases, which returns it to normal. If it was still pressed
  // it receives event 4, as for a click.
  if (!p || p != q) {
    if (q) {
      MNU_BUTTONEVENT(kMouseLeftUp, q, x, y);
      MNU_BUTTONEVENT(kMouseRightUp, q, x, y);
    }
    // The edit's end re-evaluates the mouse: q has had its leave already.
    E.underMouse = nullptr;
    // Ending the edit calls back into this routine with a move. `edited` is null by then, so the
    // nested call finds no edit to end and the recursion stops.
    MNU_ENDEDIT();
  }
  MNU_BUTTONEVENT(event, p, x, y);
  E.underMouse = p;
}

void MNU_BUTTONEVENT(int32_t event, MenuButton* button, int32_t x, int32_t y) {
  if (!button) return;
  switch (button->kind) {
    case kButtonPush: MNU_PUSHBUTTONEVENT(event, button, x, y); break;
    case kButtonHSlider: MNU_HSLIDEREVENT(event, button, x, y); break;
    case kButtonVSlider: MNU_VSLIDEREVENT(event, button, x, y); break;
    default: break;
  }
}

void MNU_PUSHBUTTONEVENT(int32_t event, MenuButton* b, int32_t x, int32_t y) {
  if (!b || b->state == kButtonHidden || b->state == kButtonDisabled) return;
  b->eventSeen = 1;
  const bool m = (b->flags & kFlagM) != 0;
  if (event == kMouseLeftDown) {
    b->state = kButtonPressed;
    // A button with `kFlagM` gets event 103 in place of the click sound, and 100 in place of the
    // roll sound, so its handler can choose its own.
    if (m) {
      if (!b->handler) return;
      Call(b, 103);
    } else {
      MNU_PLAYSOUND(mnu_SoundSelect, 0);
    }
    Call(b, 3);
  } else if (event == kMouseLeftUp) {
    if (m) Call(b, 104);
    // Read before the handler runs, since the handler may change the state. A press answers with
    // 4, while a hot button that is merely left answers with 2.
    const int32_t was = b->state;
    if (was == kButtonPressed) Call(b, 4);
    else if (was == kButtonHot) Call(b, 2);
    b->state = kButtonNormal;
    // Tested again after the handler, which may have moved the button or switched menus. If the
    // pointer is still over it, event 1 follows, so a plain click gives 3, 4, 1.
    if (E.current && MNU_HITTEST(E.current, x, y) == b) {
      Call(b, 1);
      b->state = kButtonHot;
    }
  } else if (event == kMouseMove && b->state != kButtonPressed) {
    // Event 1 and its sound come only on the first move onto the button; further moves find it hot
    // already.
    if (b->state != kButtonHot) {
      if (m) Call(b, 100);
      else MNU_PLAYSOUND(mnu_SoundRoll, 0);
      Call(b, 1);
    }
    b->state = kButtonHot;
  }
}

void MNU_HSLIDEREVENT(int32_t event, MenuButton* button, int32_t x, int32_t y) {
  SliderEvent(event, button, x, y, false);
}
void MNU_VSLIDEREVENT(int32_t event, MenuButton* button, int32_t x, int32_t y) {
  SliderEvent(event, button, x, y, true);
}

MenuButton* MNU_HITTEST(MenuRecord* menu, int32_t x, int32_t y) {
  if (!menu || !menu->buttons) return nullptr;
  // The first match wins. Drawing runs through the list backwards, so where buttons overlap the
  // earlier one is both on top and the one that is hit.
  for (int32_t i = 0; i < menu->fillCount; ++i) {
    MenuButton* b = menu->buttons[i];
    if (b->flags & kFlagJ) continue;
    int64_t left = int64_t{AnchorX(b)} + b->x;
    const int64_t top = int64_t{AnchorY(b)} + b->y;
    const int64_t w = b->width;
    int64_t h = b->height;
    // Bare text gets a taller target, 1.6 times its height: 20 becomes 32. With `kFlagE` the area
    // moves left by its width, matching text that ends at x.
    if (!b->image && !(b->flags & kFlagG)) {
      h = static_cast<int64_t>(static_cast<float>(h) * 1.6f);
      if ((b->flags & kFlagE) && !(b->flags & kFlagD)) left -= w;
    }
    if (left <= x && x < left + w && top <= y && y < top + h) return b;
  }
  return nullptr;
}

MenuButton* MNU_FINDBUTTONBYKEY(int32_t virtualKey) {
  MenuRecord* menu = E.current;
  // Key 0 is refused because it would match a button whose key fields are 0.
  if (!menu || !menu->buttons || virtualKey == 0) return nullptr;
  for (int32_t i = 0; i < menu->fillCount; ++i)
    if (menu->buttons[i]->key1 == virtualKey || menu->buttons[i]->key2 == virtualKey) return menu->buttons[i];
  return nullptr;
}

MenuButton* MNU_FINDBUTTONBYHOTKEY(int32_t character) {
  MenuRecord* menu = E.current;
  if (!menu || !menu->buttons) return nullptr;
  // The typed character is raised to upper case, so a button's `hotKey` must be stored in upper
  // case to be found. The mask keeps the argument in the range `toupper` accepts.
  const int32_t c = std::toupper(character & 0xFF);
  if (c == 0) return nullptr;
  for (int32_t i = 0; i < menu->fillCount; ++i)
    if (menu->buttons[i]->hotKey == c) return menu->buttons[i];
  return nullptr;
}

// --- Text editing ---------------------------------------------------------

void MNU_STARTEDIT(MenuButton* button, int32_t maximum, int32_t digitsOnly, int32_t startEmpty) {
  if (!button) return;
  if (maximum < 0) maximum = 0;
  // The text before the edit is kept for `MNU_CANCELEDIT`; the copy from an earlier edit is freed
  // first.
  VMM_FREEMEM(&E.editSaved);
  E.editSaved = MNU_STRDUP(button->text);
  char* buffer = nullptr;
  // The spare bytes take the cursor character and its terminator when the field is full. If memory
  // fails, the button keeps its old text and no edit starts.
  if (!VMM_GETMEM(&buffer, static_cast<size_t>(maximum) + 4, "{VMS}ButtonText")) return;
  // A text longer than the field (a long name from the settings) is cut to it.
  if (!startEmpty && button->text) std::strncpy(buffer, button->text, static_cast<size_t>(maximum));
  VMM_FREEMEM(&button->text);
  button->text = buffer;
  E.edited = button;
  E.editMax = maximum;
  E.editDigits = digitsOnly;
  E.editLength = static_cast<int32_t>(std::strlen(buffer));
}

void MNU_ENDEDIT() {
  MenuButton* b = E.edited;
  if (!b) return;
  // Cuts off the blinking cursor before the handler reads the text.
  b->text[E.editLength] = '\0';
  // Cleared before the handler so that it may start another edit, and so that the move below is
  // not ignored as one made during editing.
  E.edited = nullptr;
  Call(b, 8);
  MNU_MOUSEEVENT(kMouseMove, 0);
}

void MNU_CANCELEDIT() {
  MenuButton* b = E.edited;
  if (!b) return;
  VMM_FREEMEM(&b->text);
  // The editing buffer is replaced by a fresh copy, leaving `editSaved` owned by the engine.
  b->text = MNU_STRDUP(E.editSaved);
  E.edited = nullptr;
  Call(b, 9);
  MNU_MOUSEEVENT(kMouseMove, 0);
}

// --- Cursor ---------------------------------------------------------------

int MNU_INITMOUSEBUFFER() {
  if (!E.cursor) return 0;
  const int32_t w = E.cursor->image.width, h = E.cursor->image.height;
  // A buffer large enough for this cursor is kept, so repeated calls cost nothing.
  if (E.cursorSave && w <= E.saveWidth && h <= E.saveHeight) return 1;
  if (w <= 0 || h <= 0) return 0;
  uint32_t* buffer = nullptr;
  if (!VMM_GETMEM(&buffer, static_cast<size_t>(w) * h * 4, "{VMS}MouseBuffer")) return 0;
  // Pixels saved under a smaller cursor are kept for their restore.
  if (E.cursorSave && E.saved) std::memcpy(buffer, E.cursorSave, static_cast<size_t>(E.savedW) * E.savedH * 4);
  VMM_FREEMEM(&E.cursorSave);
  E.cursorSave = buffer;
  E.saveWidth = w;
  E.saveHeight = h;
  return 1;
}

void MNU_SETCURSOR(MenuImage* image, int32_t hotX, int32_t hotY) {
  if (!image) return;
  E.cursor = image;
  E.hotX = hotX;
  E.hotY = hotY;
  mouse_SetOrigin(hotX, hotY);
  // A larger cursor than the buffer was made for gets a buffer that fits.
  if (E.cursorSave) MNU_INITMOUSEBUFFER();
}

void MNU_DRAWCURSOR() {
  if (!E.cursor || !E.cursor->image.image || !E.cursorSave) return;
  const BMImage& image = E.cursor->image;
  if (image.width > E.saveWidth || image.height > E.saveHeight) return;
  // The picture's corner lies up and left of the pointer by the hot spot, so the hot spot lands on
  // the mouse position.
  E.savedX = mouse_State.x - E.hotX;
  E.savedY = mouse_State.y - E.hotY;
  E.savedW = image.width;
  E.savedH = image.height;
  // The pixels must be read before the cursor is drawn, or the next restore would put the cursor
  // itself back.
  for (int32_t j = 0; j < E.savedH; ++j)
    for (int32_t i = 0; i < E.savedW; ++i) VBLIT_GETPIXEL(E.savedX + i, E.savedY + j, &E.cursorSave[j * E.savedW + i]);
  E.saved = 1;
  VBLIT_BLITIMAGECLIP(E.savedX, E.savedY, &image);
}

// --- Drawing --------------------------------------------------------------

void MNU_DRAW() {
  if (!E.current) return;
  RestoreCursorPixels();
  // Only a whole-screen 32-bit background holds the pixels to restore from.
  if (E.current->background && IsFullScreenPicture(E.current->background->image)) {
    // This is the area drawn in the last frame. Its width is rounded to a multiple of 8 that is
    // always larger than the span: 20 gives 24, and 16 also gives 24.
    const DirtyRect& d = dirty_Get();
    const int32_t w = (d.maxX - d.minX) / 8 * 8 + 8;
    VBLIT_RESTORERECT(d.minX, d.minY, d.minX + w, d.maxY + 1, E.current->background->image.image);
  }
  // Emptied only after the restore has used it; the items then collect this frame's area for the
  // next draw.
  dirty_Reset();
  if (E.stage <= kStageLeaving) MNU_DRAWITEMS();
  // Drawn over the items so that the pixels it saves already contain them.
  MNU_DRAWCURSOR();
  MNU_DEBUGLINE();
  console_Draw();
}

void MNU_DRAWITEMS() {
  MenuRecord* menu = E.current;
  if (!menu || !menu->buttons) return;
  for (int32_t i = menu->fillCount - 1; i >= 0; --i) {
    MenuButton* b = menu->buttons[i];
    const int32_t ex = AnchorX(b) + b->x, ey = AnchorY(b) + b->y;
    if (!(b->flags & kFlagC) && b->state != kButtonHidden) {
      b->eventSeen = 0;
      switch (b->kind) {
        case kButtonPush: {
          // One frame of the flash per drawn frame, whether it shows on the
          // picture, the text or both.
          const bool flashing = b->selected || b->flashCount > 0;
          if (b->flashCount > 0) --b->flashCount;
          if (b->image) {
            // A push button's picture stacks four looks, one per state, and the state less one
            // picks the frame. A flash shows the pressed look whatever the state is.
            const int32_t look = flashing ? kButtonPressed : b->state;
            DrawFrameByFlags(b->image, ex, ey, 4, look - 1);
            dirty_AddRect(ex, ey, ex + b->image->image.width, ey + b->image->image.height / 4);
          }
          if (b->text) DrawPushText(b, ex, ey, flashing);
          break;
        }
        case kButtonAnimated:
          // A picture without frames has no frame to show.
          if (b->image && b->image->frames > 0) {
            DrawFrameByFlags(b->image, ex, ey, b->image->frames, b->value2);
            dirty_AddRect(ex, ey, ex + b->image->image.width, ey + b->image->image.height / b->image->frames);
          }
          break;
        case kButtonVSlider:
          if (b->state != kButtonDisabled) DrawSlider(b, true);
          break;
        case kButtonHSlider:
          if (b->state != kButtonDisabled) DrawSlider(b, false);
          break;
        default:
          if (b->text) DrawOtherText(b, ex, ey);
          break;
      }
    }
    // Outside the visibility test, so a button with `kFlagG` can draw itself through its handler
    // even while hidden or marked `kFlagC`.
    if (b->flags & kFlagG) Call(b, E.stage == kStageLeaving ? 12 : 7);
  }
}

void MNU_DEBUGLINE() {
  const uint32_t now = sys_GetTickCount();
  ++E.fpsFrames;
  // `fps` is the number of frames counted over the last full second and stays fixed until the next
  // one is complete.
  if (now - E.lastSecond >= 1000) {
    E.fps = E.fpsFrames;
    E.fpsFrames = 0;
    E.lastSecond = now;
  }
  uint32_t count = 0, used = 0, gaps = 0;
  mem_GetStats(&count, &used, &gaps);
  char line[128];
  std::snprintf(line, sizeof line, "FPS: %02lu  Seconds Ellapsed: %08lu  NumPtrs: %04d  Stage: %d",
                static_cast<unsigned long>(E.fps), static_cast<unsigned long>((now - E.startTime) / 1000),
                static_cast<int>(count), static_cast<int>(E.stage));
  dbgscr_PrintAt(0, 0, line);
  const DirtyRect& d = dirty_Get();
  std::snprintf(line, sizeof line, "DirtyRect : %d, %d -> %d, %d      ", static_cast<int>(d.minX),
                static_cast<int>(d.minY), static_cast<int>(d.maxX), static_cast<int>(d.maxY));
  dbgscr_PrintAt(0, 1, line);
}

// A null sound is silently skipped, so callers can pass the result of a lookup directly.
void MNU_PLAYSOUND(MenuSound* sound, int32_t) {
  if (sound) VSND_PLAYSOUND(&sound->sound, sound->volume);
}

void mnu_ResetEngine() {
  // Both buffers are freed first because the assignment below wipes the only pointers to them.
  // Menus and their buttons are left alone.
  VMM_FREEMEM(&E.editSaved);
  VMM_FREEMEM(&E.cursorSave);
  E = MenuEngine{};
}

// --- Lines ----------------------------------------------------------------

void MNU_DRAWLINECLIP(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t left, int32_t top, int32_t right,
                      int32_t bottom, uint32_t colour) {
  // Far-off end points (briefing maps) are worked in 64 bits.
  int64_t ax = x1, ay = y1, bx = x2, by = y2;
  // The crossing of a side: a + (b - a) x t / d with products past 64 bits.
  auto cross = [](int64_t a, int64_t b, int64_t t, int64_t d) {
    return static_cast<int64_t>(a + static_cast<__int128>(b - a) * t / d);
  };
  // One bit for each side of the rectangle that the point lies beyond; 0 means inside, and the
  // edges themselves count as inside.
  auto code = [&](int64_t x, int64_t y) {
    int c = 0;
    if (x < left) c |= 8;
    else if (x > right) c |= 4;
    if (y < top) c |= 2;
    else if (y > bottom) c |= 1;
    return c;
  };
  for (;;) {
    const int ca = code(ax, ay), cb = code(bx, by);
    if (!(ca | cb)) break;
    // A shared bit means both ends lie beyond the same side, so no part can show. Past this test
    // the ends differ along the axis being cut, so the divisions in `cross` never divide by zero.
    if (ca & cb) return;
    // Each pass moves one outside end onto a border. With left at 0, a line from (-10, 0) to (10,
    // 20) is cut to start at (0, 0 + 20 * 10 / 20) = (0, 10).
    const int c = ca ? ca : cb;
    int64_t x = 0, y = 0;
    if (c & 8) {
      x = left;
      y = cross(ay, by, left - ax, bx - ax);
    } else if (c & 4) {
      x = right;
      y = cross(ay, by, right - ax, bx - ax);
    } else if (c & 2) {
      y = top;
      x = cross(ax, bx, top - ay, by - ay);
    } else {
      y = bottom;
      x = cross(ax, bx, bottom - ay, by - ay);
    }
    if (c == ca) {
      ax = x;
      ay = y;
    } else {
      bx = x;
      by = y;
    }
  }
  const int64_t dx = bx - ax, dy = by - ay;
  // A line reduced to a single point draws nothing, which also keeps the slope divisions below
  // from dividing by zero.
  if (dx == 0 && dy == 0) return;
  // Stepping along the longer axis gives one pixel per column or row, so the line has no gaps. The
  // ends are swapped where needed because the loops only count upwards.
  if (std::llabs(dy) < std::llabs(dx)) {
    if (ax > bx) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    const int64_t step = (by - ay) * 65536 / (bx - ax);
    // Fixed point with 16 fraction bits, started half a pixel up so that the shift rounds. From
    // (0, 0) to (4, 2) the step is 0.5 and y runs 0, 1, 1, 2, 2.
    int64_t fy = ay * 65536 + 0x8000;
    for (int64_t x = ax; x <= bx; ++x, fy += step)
      VBLIT_SETPIXEL(static_cast<int32_t>(x), static_cast<int32_t>(fy >> 16), colour);
  } else {
    if (ay > by) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    const int64_t step = (bx - ax) * 65536 / (by - ay);
    int64_t fx = ax * 65536 + 0x8000;
    for (int64_t y = ay; y <= by; ++y, fx += step)
      VBLIT_SETPIXEL(static_cast<int32_t>(fx >> 16), static_cast<int32_t>(y), colour);
  }
}

// --- Teletype -------------------------------------------------------------

void MNU_TTYCLEAR(Teletype* record) {
  if (record) std::memset(record, 0, sizeof *record);
}

void MNU_TTYSTART(const char* text, int32_t x, int32_t y, int32_t width, int32_t height, MenuFont* font,
                  int32_t delay, int32_t extra, Teletype* record, int32_t flags) {
  if (!record) return;
  // Cleared before the text is checked, so starting with a null text switches the teletype off.
  MNU_TTYCLEAR(record);
  if (!text) return;
  record->active = 1;
  std::snprintf(record->source, sizeof record->source, "%s", text);
  record->x = x;
  record->y = y;
  record->width = width;
  record->height = height;
  record->font = font;
  record->delay = delay;
  record->countdown = delay;
  record->extra = extra;
  record->flags = flags;
}

void MNU_TTYUPDATE(Teletype* record) {
  if (!record || !record->active || record->done) return;
  // One more letter every `delay` updates: with 3, two updates only count down and the third shows
  // a letter. A delay of 0 or 1 shows one on each update.
  if (record->countdown-- > 1) return;
  record->countdown = record->delay;
  const int32_t length = static_cast<int32_t>(std::strlen(record->source));
  int32_t n = record->shownLength + 1;
  // `done` is set on the step after the last letter: "AB" shows A, then AB, and the third step
  // finishes. The limit of 1022 also ends longer texts.
  if (n > length || n > 1022) {
    n = std::min(length, 1022);
    record->done = 1;
  }
  record->shownLength = n;
  std::memcpy(record->shown, record->source, static_cast<size_t>(n));
  record->shown[n] = '\0';
}

int MNU_TTYDRAW(Teletype* record) {
  // Flag bit 1 silences the teletype as well as hiding it, because the click is made here and not
  // in the update.
  if (!record || !record->active || (record->flags & 1)) return 0;
  // The click belongs to drawing, so it sounds on each draw until the text is done, whatever the
  // letter delay.
  if (!record->done) MNU_TTYCLICK();
  const MenuFont* font = record->font;
  if (font && font->colour1)
    mnutext_DrawBox(record->x, record->y, record->width, record->height, record->shown, font,
                    font->colour1->colour, 0);
  return 1;
}

void MNU_TTYCLICK() {
  char name[16];
  // Picks one of nine click sounds by name, TTY_CLK1 to TTY_CLK9, so that typing does not repeat a
  // single noise.
  std::snprintf(name, sizeof name, "TTY_CLK%d", math_Rand() % 9 + 1);
  MNU_PLAYSOUND(MNU_FINDSOUND(name), 0);
}

}  // namespace ks2
