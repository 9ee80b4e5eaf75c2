// "Credits": plays the front-end script "credits.scr": texts, pictures,
// animations and lines appear on the page, stay their number of ticks and
// go, paced by pauses, with sounds; at the end the main menu comes back.
#pragma once

#include <cstdint>

#include "shooter/menus/menuengine.h"
#include "shooter/menus/script.h"

namespace ks2 {

struct StateRecord;

inline constexpr int kCreditObjects = 250;
inline constexpr int32_t kCreditText = 1, kCreditPicture = 2, kCreditAnimation = 3, kCreditLine = 4;
inline constexpr int32_t kCreditsNone = 0, kCreditsBack = 1, kCreditsExit = 2;

struct CreditObject {
  int32_t inUse;
  int32_t kind;
  int32_t flags;
  int32_t x, y;
  int32_t x2, y2;       // a line's end
  int32_t frameDelay;   // ticks per animation frame
  int32_t frameCount;
  uint32_t colour;      // 0xAARRGGBB; 0xFFFFFFFF when the name was not found
  MenuImage* picture;
  MenuFont* font;
  const char* text;     // the script node's
  int32_t life;         // ticks left; a negative life never runs out
};

struct CreditsScreen {
  ScriptNode* script;
  ScriptNode* current;
  int32_t pause;
  int32_t finished;
  int32_t ticks;
  int32_t action;
  CreditObject* objects;  // kCreditObjects, from the memory manager
  MenuButton* title;
};
extern CreditsScreen cr_Screen;
extern StateRecord CreditsState;

void credits_Enter();
int32_t credits_Tick();
void credits_Draw();
void credits_Leave();
int32_t cr_Back(MenuButton* button, int32_t event);
int32_t cr_ExitGame(MenuButton* button, int32_t event);
int32_t cr_ScriptRender(MenuButton* button, int32_t event);

}  // namespace ks2
