// The button engine: one current menu whose buttons get the mouse and keys
// as numbered events for their handlers, drawn each frame over a
// dirty-rectangle restore of the background with the cursor on top, and
// keyboard editing of a button's text. A screen's life: `MNU_SETMENU`,
// 12 entering frames (stage 0, input ignored), stage 1 (input), a handler's
// `MNU_LEAVEMENU`, 12 leaving frames (stage 2), then stage 3 (left).
//
// Button flags: C 0x4 not drawn; D 0x8 text left (with a picture indented
// by value 4), overrides E in the hit test; E 0x10 text right (x is the
// right edge of a text button's hit box); F 0x20 / H 0x80 centred; G 0x40
// custom draw (event 7 each frame, 12 while leaving; hit box as given);
// I 0x100 auto-repeat every 250 ms; J 0x200 not hit; M 0x1000 the handler
// makes the sounds (events 100, 103, 104).
//
// Events: 1 mouse enters, 2 leaves unpressed, 3 pressed, 4 released (screens
// act on it), 7 and 12 custom draw, 8 edit ended, 9 edit cancelled, 10 slider
// value changed or slider released.
#pragma once

#include <cstdint>

#include "shooter/menus/menures.h"

namespace ks2 {

inline constexpr int32_t kFlagC = 0x4, kFlagD = 0x8, kFlagE = 0x10, kFlagF = 0x20, kFlagG = 0x40,
                         kFlagH = 0x80, kFlagI = 0x100, kFlagJ = 0x200, kFlagM = 0x1000;

inline constexpr int32_t kStageEntering = 0, kStageRunning = 1, kStageLeaving = 2, kStageLeft = 3;
inline constexpr int32_t kStageFrames = 12;
inline constexpr uint32_t kAutoRepeatMs = 250;

struct MenuEngine {
  MenuRecord* current;
  int32_t stage;
  int32_t stageFrames;
  MenuButton* underMouse;
  MenuButton* dragged;  // the slider being dragged
  uint32_t pressTime;
  MenuButton* edited;
  char* editSaved;
  int32_t editMax;
  int32_t editDigits;
  int32_t editLength;
  uint32_t frameCounter;
  uint32_t now;  // the clock of this tick
  MenuImage* cursor;
  int32_t hotX, hotY;
  uint32_t* cursorSave;  // width x height of the cursor
  int32_t saveWidth, saveHeight;  // what the buffer holds room for
  int32_t saved;                  // the buffer holds pixels
  int32_t savedX, savedY, savedW, savedH;
  // The debug line's count.
  uint32_t fpsFrames, fps, lastSecond, startTime;
};
extern MenuEngine mnu_Engine;

// Menu handler table.
struct MenuHandlerRow {
  char name[32];
  MenuHandler routine;
};
inline constexpr int kMenuHandlerRows = 223;  // "NULL" and the 222 routines
extern const MenuHandlerRow mnu_HandlerTable[kMenuHandlerRows];
// The routine of a row (any case); null for "NULL" and unknown names.
MenuHandler MNU_FUNCLOOKUP(const char* name);
// The routine of the rows whose screen has not bound them yet.
int32_t mnu_EmptyHandler(MenuButton* button, int32_t event);

void MNU_SETMENU(MenuRecord* menu);
int32_t MNU_LEAVEMENU();
int32_t MNU_UPDATE();
void MNU_DRAW();
void MNU_DRAWITEMS();
void MNU_DRAWCURSOR();
void MNU_DEBUGLINE();
void MNU_MOUSEEVENT(int32_t event, uint64_t unused);
void MNU_BUTTONEVENT(int32_t event, MenuButton* button, int32_t x, int32_t y);
void MNU_PUSHBUTTONEVENT(int32_t event, MenuButton* button, int32_t x, int32_t y);
void MNU_HSLIDEREVENT(int32_t event, MenuButton* button, int32_t x, int32_t y);
void MNU_VSLIDEREVENT(int32_t event, MenuButton* button, int32_t x, int32_t y);
MenuButton* MNU_HITTEST(MenuRecord* menu, int32_t x, int32_t y);
MenuButton* MNU_FINDBUTTONBYKEY(int32_t virtualKey);
MenuButton* MNU_FINDBUTTONBYHOTKEY(int32_t character);
void MNU_STARTEDIT(MenuButton* button, int32_t maximum, int32_t digitsOnly, int32_t startEmpty);
void MNU_ENDEDIT();
void MNU_CANCELEDIT();
void MNU_SETCURSOR(MenuImage* image, int32_t hotX, int32_t hotY);
// Sizes the cursor save buffer to the current cursor; 0 when out of memory.
int MNU_INITMOUSEBUFFER();
void MNU_PLAYSOUND(MenuSound* sound, int32_t unused);
void MNU_DRAWLINECLIP(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t left, int32_t top, int32_t right,
                      int32_t bottom, uint32_t colour);
// Forgets the current menu, the button under the mouse, the edit and the
// cursor save buffer (shutdown).
void mnu_ResetEngine();

// A text revealed one character a tick.
struct Teletype {
  int32_t active;
  char source[1024];
  char shown[1024];
  int32_t shownLength;
  int32_t done;
  int32_t x, y, width, height;
  MenuFont* font;
  int32_t delay, countdown;
  int32_t extra;
  int32_t flags;  // bit 0: not drawn
};
void MNU_TTYSTART(const char* text, int32_t x, int32_t y, int32_t width, int32_t height, MenuFont* font,
                  int32_t delay, int32_t extra, Teletype* record, int32_t flags);
void MNU_TTYUPDATE(Teletype* record);
int MNU_TTYDRAW(Teletype* record);
void MNU_TTYCLEAR(Teletype* record);
void MNU_TTYCLICK();

}  // namespace ks2
