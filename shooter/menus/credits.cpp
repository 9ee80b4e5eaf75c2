/*
 * Plays a parsed script as a timed page inside a menu. Once a tick RunScript walks the node list
 * from `current`, and Execute turns nodes into slots of the object table until a pause or the end;
 * Age then counts the slots' lives down, and cr_ScriptRender draws what is left when the menu
 * sends it a draw event. The menu buttons just record an action, which credits_Tick turns into the
 * next state. Text objects point into the script's nodes, so script and table are set up on entry
 * and released together on leaving.
 */
#include "shooter/menus/credits.h"

#include <cstdio>

#include "shooter/menus/mainmenu.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/app.h"
#include "shooter/system/diag.h"
#include "shooter/system/input.h"
#include "shooter/system/mem.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/vblit.h"
#include "shooter/system/vfont.h"

namespace ks2 {

CreditsScreen cr_Screen{};

namespace {

constexpr uint32_t kNoColour = 0xFFFFFFFFu;
constexpr uint32_t kShadow = 0xFF010101u;
constexpr int kConsoleRed = static_cast<int>(0xFFFF0000u);

// The object a command creates, null for an id outside the table (the
// script is data and may name any number).
CreditObject* Object(int32_t id) {
  if (!cr_Screen.objects || id < 0 || id >= kCreditObjects) return nullptr;
  return &cr_Screen.objects[id];
}

MenuFont* FontNamed(const char* name) {
  MenuFont* font = MNU_FINDFONT(name);
  if (!font) {
    char line[128];
    std::snprintf(line, sizeof line, "SCRIPT: Unable to find font '%s'", name);
    console_Print(line, kConsoleRed);
  }
  return font;
}

// An unknown name is reported but does not stop the script: the value returned reads as opaque
// white, so the object still gets drawn.
uint32_t ColourNamed(const char* name) {
  if (const MenuARGB* c = MNU_FINDARGB(name)) return c->colour;
  char line[128];
  std::snprintf(line, sizeof line, "SCRIPT: Unable to find color '%s'", name);
  console_Print(line, kConsoleRed);
  return kNoColour;
}

MenuImage* PictureNamed(const char* name) {
  MenuImage* image = name ? MNU_FINDIMAGES(name) : nullptr;
  // Loaded at its first use; later commands naming the same picture find the image in place.
  if (image && !image->image.image) mnu_LoadImage(image);
  return image;
}

// A fresh object in place of whatever the id held.
CreditObject* Start(const ScriptNode& n, int32_t kind) {
  CreditObject* o = Object(n.id);
  if (!o) return nullptr;
  *o = CreditObject{};
  o->inUse = 1;
  o->kind = kind;
  o->flags = n.arg1;
  o->life = n.arg2;
  return o;
}

// Runs one node; true when it was a pause.
bool Execute(const ScriptNode& n) {
  switch (n.command) {
    case kScriptPrintText:
      if (CreditObject* o = Start(n, kCreditText)) {
        o->x = n.value[1], o->y = n.value[2];
        o->text = n.text;
        o->font = FontNamed(n.fontName);
        o->colour = ColourNamed(n.colourName);
      }
      return false;
    // RunScript spends this count. With 2, the next two ticks only count down and the following
    // node runs on the third; 0 still ends the current tick.
    case kScriptPause: cr_Screen.pause = n.value[0]; return true;
    case kScriptDisplayAnim:
      if (CreditObject* o = Start(n, kCreditAnimation)) {
        o->x = n.value[1], o->y = n.value[2];
        o->frameDelay = n.value[0];
        o->picture = PictureNamed(n.text);
        o->frameCount = o->picture ? o->picture->frames : 0;
      }
      return false;
    case kScriptDisplayPic:
      if (CreditObject* o = Start(n, kCreditPicture)) {
        o->x = n.value[1], o->y = n.value[2];
        o->picture = PictureNamed(n.text);
      }
      return false;
    case kScriptDrawLine:
      if (CreditObject* o = Start(n, kCreditLine)) {
        o->colour = ColourNamed(n.colourName);
        o->x = n.value[1], o->y = n.value[2], o->x2 = n.value[3], o->y2 = n.value[4];
      }
      return false;
    case kScriptPlaySound:
      if (MenuSound* s = n.text ? MNU_FINDSOUND(n.text) : nullptr) VSND_PLAYSOUND(&s->sound, n.value[1]);
      return false;
    default: return false;
  }
}

void RunScript() {
  if (cr_Screen.finished) return;
  if (cr_Screen.pause > 0) {
    --cr_Screen.pause;
    return;
  }
  while (cr_Screen.current) {
    const ScriptNode& n = *cr_Screen.current;
    // Steps on before executing, so that after a pause the walk resumes at the node behind it
    // instead of meeting the same pause again.
    cr_Screen.current = n.next;
    if (Execute(n)) return;
  }
  // Reached when the nodes run out, on the first tick for an empty script. A button action handled
  // later in the same tick replaces the state chosen here.
  cr_Screen.finished = 1;
  cr_Screen.current = cr_Screen.script;
  state_SetNext(&MainMenuState);
}

// Runs after RunScript in the same tick, so an object given a life of 3 is drawn at 2, 1 and 0 and
// cleared on the fourth tick. A life of 0 is cleared before it can be drawn; a negative one
// matches neither branch and stays until its id is reused.
void Age() {
  if (!cr_Screen.objects) return;
  for (int i = 0; i < kCreditObjects; ++i) {
    CreditObject& o = cr_Screen.objects[i];
    if (!o.inUse || !o.kind) continue;
    if (o.life > 0) {
      --o.life;
    } else if (o.life == 0) {
      o = CreditObject{};
      o.life = -1;
    }
  }
}

void DrawObject(const CreditObject& o) {
  switch (o.kind) {
    case kCreditText: {
      if (!o.font || !o.font->vfont || !o.text) return;
      const int32_t align = (o.flags & 1) ? 1 : (o.flags & 2) ? 2 : 4;
      // The shadow goes first, one pixel right and down, so that the text covers it.
      if (o.flags & 8) VFONT_BLITTEXTALIGN(o.font->vfont, o.text, o.x + 1, o.y + 1, kShadow, align);
      VFONT_BLITTEXTALIGN(o.font->vfont, o.text, o.x, o.y, o.colour, align);
      return;
    }
    case kCreditPicture:
      if (!o.picture || !o.picture->image.image) return;
      // For pictures `flags` is a whole value, not bits: 0, 1 and 2 choose the blit, and another
      // value draws nothing.
      if (o.flags == 0) VBLIT_BLITIMAGE(o.x, o.y, &o.picture->image);
      else if (o.flags == 1) VBLIT_BLITIMAGETRANS(o.x, o.y, &o.picture->image);
      else if (o.flags == 2) VBLIT_BLITIMAGEAB(o.x, o.y, &o.picture->image, 127);
      return;
    case kCreditAnimation: {
      // Without a picture or frames there is nothing to step through.
      if (!o.picture || !o.picture->image.image || o.frameCount <= 0) return;
      const int32_t delay = o.frameDelay < 1 ? 1 : o.frameDelay;
      // Life counts down, so the frames step backwards: with a delay of 5 and 4 frames, life 19
      // gives frame 3 and life 14 gives frame 2. A negative life stands still and holds one frame;
      // its remainder can be negative (-1 % 4 is -1), which the next line turns into 3.
      int32_t frame = (o.life / delay) % o.frameCount;
      if (frame < 0) frame += o.frameCount;
      VBLIT_BLITFRAME(o.x, o.y, o.frameCount, frame, &o.picture->image);
      return;
    }
    case kCreditLine: VBLIT_DRAWLINE(o.x, o.y, o.x2, o.y2, o.colour); return;
    default: return;
  }
}

int32_t Leave(int32_t event, int32_t action) {
  if (event == 4) {
    cr_Screen.action = action;
    MNU_LEAVEMENU();
  }
  return 0;
}

}  // namespace

void credits_Enter() {
  MNU_SETMENU(MNU_FINDMENUS("Credits"));
  cr_Screen.ticks = 0;
  cr_Screen.action = kCreditsNone;
  cr_Screen.title = MNU_FINDBUTTONS("but_cr_title");
  MNU_PLAYSOUND(mnu_SoundTransition, 0);
  // Releases a table still held, since the next call overwrites the pointer.
  if (cr_Screen.objects) VMM_FREEMEM(&cr_Screen.objects);
  VMM_GETMEM(&cr_Screen.objects, sizeof(CreditObject) * kCreditObjects, "CreditObjs");
  SCRIPT_PARSESCRIPT("credits.scr", &cr_Screen.script);
  cr_Screen.finished = 0;
  cr_Screen.pause = 0;
  cr_Screen.current = cr_Screen.script;
}

int32_t credits_Tick() {
  ++cr_Screen.ticks;
  if (MNU_UPDATE() == kStageLeft || SysMgr.quit) {
    state_SetNext(nullptr);
    return 1;
  }
  RunScript();
  Age();
  if (cr_Screen.action == kCreditsBack) {
    state_SetNext(&MainMenuState);
    return 1;
  }
  if (cr_Screen.action == kCreditsExit) {
    state_SetNext(nullptr);
    return 1;
  }
  return state_GetNext() != nullptr;
}

void credits_Draw() {
  MNU_DRAW();
  // 27 is Escape. The action test makes a held key count once and keeps it from replacing a
  // button's choice already recorded.
  if (kbd_IsKeyDown(27) && cr_Screen.action == kCreditsNone) {
    cr_Screen.ticks = 0;
    cr_Screen.action = kCreditsBack;
    MNU_LEAVEMENU();
  }
  app_PresentFrame();
}

void credits_Leave() {
  SCRIPT_FREESCRIPT(cr_Screen.script);
  // `current` may point into the list just freed, so it is cleared along with the head.
  cr_Screen.script = nullptr;
  cr_Screen.current = nullptr;
  script_FreeTable();
  if (cr_Screen.objects) VMM_FREEMEM(&cr_Screen.objects);
}

int32_t cr_Back(MenuButton*, int32_t e) { return Leave(e, kCreditsBack); }
int32_t cr_ExitGame(MenuButton*, int32_t e) { return Leave(e, kCreditsExit); }

int32_t cr_ScriptRender(MenuButton*, int32_t e) {
  if ((e != 7 && e != 11) || !cr_Screen.objects) return 0;
  dirty_AddRect(0, 0, 630, 400);
  // Drawn by rising id, so a higher id lies over a lower one.
  for (int i = 0; i < kCreditObjects; ++i)
    if (cr_Screen.objects[i].inUse) DrawObject(cr_Screen.objects[i]);
  return 0;
}

StateRecord CreditsState{"Credits", credits_Enter, credits_Tick, credits_Draw, credits_Leave};

}  // namespace ks2
