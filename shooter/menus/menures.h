// The menu resource file "ks2.mnu": every front-end screen's sounds,
// colours, fonts, pictures, menus, anchor points and buttons, read once by
// `MNU_INITIALIZE` into seven lists, sorted and looked up by name, and the
// menu system's start-up and shutdown.
//
// The file is a config file (config.h): sections [SOUNDS], [ARGBS], [FONTS],
// [IMAGES], [MENUS], [APS] and [BUTTONS] in any order, one record per entry
// of the section's key (SOUND, ARGB, FONT, IMAGE, MENU, AP, BUTTON). A value
// is cut into tokens at any run of ',' and ' '; a token missing at the end
// of a line reads as "NULL", 0 or an empty name. Names keep 31 characters
// and compare without regard to case; a flags token is a word of letters
// (A bit 0 .. Z bit 25, other characters ignored); numbers are decimal,
// held to -2^24 .. 2^24.
//
//   SOUND  = name, file, flags, volume
//   ARGB   = name, alpha, red, green, blue            (each its low 8 bits)
//   FONT   = name, file, colour 1, -, colour 2, -, colour 3, -
//   IMAGE  = name, file, flags, frames, preload       (A opaque, B half, C PCX as 32 bits)
//   MENU   = name, flags, background or NULL, value 1 .. value 5
//   AP     = name, x, y
//   BUTTON = name, menu, anchor, kind, flags, text key or NULL, handler,
//            x, y, font, image or NULL, value 1, value 2, value 3, state,
//            key 1, key 2, order, value 4, value 5
//
// A button without a known anchor, or a custom-draw button (flag G) without
// a handler, is refused with a line in the error log; the rest loads.
#pragma once

#include <cstdint>

#include "shooter/menus/textbox.h"
#include "shooter/system/bmimage.h"
#include "shooter/system/sndtrig.h"

namespace ks2 {

struct TexttoolTable;
struct MenuButton;

inline constexpr int kMenuNameMax = 31;

struct MenuSound {
  char fileName[32];
  char name[32];
  int32_t flags;   // stored
  int32_t volume;  // played clamped to 0..255
  VSound sound;
};

struct MenuARGB {
  char name[32];
  uint32_t colour;  // 0xAARRGGBB
};

inline constexpr int32_t kMenuImageOpaque = 0x1;  // A
inline constexpr int32_t kMenuImageHalf = 0x2;    // B
inline constexpr int32_t kMenuImagePcx32 = 0x4;   // C

struct MenuImage {
  char fileName[32];  // upper-cased
  char name[32];
  BMImage image;      // pixels null while not loaded
  int32_t flags;
  int32_t frames;     // pictures stacked vertically (animated buttons)
  int32_t preload;    // non-zero: loaded at start-up and kept
};

struct MenuRecord {
  char name[32];
  MenuImage* background;
  int32_t flags;
  int32_t buttonCount;
  int32_t fillCount;
  MenuButton** buttons;  // highest order first
  int32_t value[5];
};

struct MenuAP {
  char name[32];
  int32_t x, y;
  int32_t currentX, currentY;
};

// Called with (button, event); the engine ignores the result.
using MenuHandler = int32_t (*)(MenuButton* button, int32_t event);

inline constexpr int32_t kButtonPush = 1, kButtonHSlider = 2, kButtonVSlider = 3, kButtonAnimated = 4;
inline constexpr int32_t kButtonHidden = 0, kButtonNormal = 1, kButtonHot = 2, kButtonPressed = 3,
                         kButtonDisabled = 4;

struct MenuButton {
  char name[32];
  char menuName[32];
  MenuAP* anchor;
  int32_t kind;
  int32_t flags;
  char* text;  // owned; null for none
  MenuHandler handler;
  int32_t state;
  int32_t x, y;
  MenuFont* font;
  MenuImage* image;
  int32_t value1, value2, value3;
  int32_t width, height;
  int32_t value4, value5;
  int32_t key1, key2;
  int32_t hotKey;
  int32_t hotKeyPos;
  int32_t order;
  int32_t selected;
  int32_t eventSeen;
  int32_t flashCount;
};

// The lists and their counts as loaded.
struct MenuLists {
  MenuSound* sounds;
  int32_t soundCount;
  MenuARGB* argbs;
  int32_t argbCount;
  MenuFont* fonts;
  int32_t fontCount;
  MenuImage* images;
  int32_t imageCount;
  MenuRecord* menus;
  int32_t menuCount;
  MenuAP* aps;
  int32_t apCount;
  MenuButton* buttons;
  int32_t buttonCount;
};
extern MenuLists mnu_Lists;

// The menu system's string tables, engine sounds and team icons.
extern TexttoolTable* mnu_MenuTable;      // "ks2.bin"
extern TexttoolTable* mnu_MissionTable;   // "ks2mis.bin"
extern TexttoolTable* mnu_BriefingTable;  // "ks2brief.bin" (outlives MNU_SHUTDOWN)
extern MenuSound* mnu_SoundTransition;    // "mnu_tran"
extern MenuSound* mnu_SoundSelect;        // "btn_slct"
extern MenuSound* mnu_SoundRoll;          // "btn_roll"
extern BMImage mnu_TeamIcons[4];          // red, blue, green, yellow

int MNU_INITIALIZE();
int MNU_SHUTDOWN();
// Takes the menu system's one mutex (the lobby's repaint callback and the
// window thread).
void mnu_Lock();
void mnu_Unlock();
// Takes the mutex only when it is free; true when taken.
bool mnu_TryLock();

void MNU_LOADFILE();
void MNU_COUNTMENUITEMS();
void MNU_LOADSOUNDS();
void MNU_LOADARGBS();
void MNU_LOADFONTS();
void MNU_LOADIMAGES();
void MNU_LOADMENUS();
void MNU_LOADAPS();
void MNU_LOADBUTTONS();
int MNU_PROCESSBUTTONS();
void MNU_SORTMENUBUTTONS(MenuRecord* menu);

MenuSound* MNU_FINDSOUND(const char* name);
MenuARGB* MNU_FINDARGB(const char* name);
MenuFont* MNU_FINDFONT(const char* name);
MenuImage* MNU_FINDIMAGES(const char* name);
MenuRecord* MNU_FINDMENUS(const char* name);
MenuAP* MNU_FINDAP(const char* name);
MenuButton* MNU_FINDBUTTONS(const char* name);

void MNU_FREESOUNDS();
void MNU_FREEARGBS();
void MNU_FREEFONTS();
void MNU_FREEIMAGELIST();
void MNU_FREEMENUS();
void MNU_FREEAPS();
void MNU_FREEBUTTONS();
void MNU_FREELISTS();
int32_t MNU_FREEIMAGES();
void MNU_RELOADIMAGES();
// Loads a menu picture by its file name's kind (".PCX", ".TGA", ".JPG");
// 0 for another kind or a failed load.
int mnu_LoadImage(MenuImage* image);

// The entry, or "??key??" in a shared buffer (255 characters at most,
// overwritten by the next miss).
const char* MNU_GETSTRING(TexttoolTable* table, const char* section, const char* key);
void MNU_SETBUTTONTEXT(MenuButton* button, const char* text);
char* MNU_STRDUP(const char* text);
int32_t MNU_PARSEFLAGS(const char* token);

// Shuts the menus down and forgets everything they hold, the briefing table
// included, before the pools go (tests).
void mnu_ForgetAll();

}  // namespace ks2
