/*
 * Shows the list of player profiles, where one is selected, named, deleted or given a face and
 * flag, together with its statistics. Enter loads the profiles and selects the current one; the
 * handlers then edit profile_List in place and call Refresh or RefreshLooks to bring the buttons
 * in line. Back and exit set g_result, which Tick turns into the next screen. Draw adds connector
 * lines over the menu, and Leave saves the profiles and makes the selected one current.
 */
#include "shooter/menus/choosesoldier.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menuengine.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/app.h"
#include "shooter/system/diag.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/vblit.h"
#include "shooter/system/vfont.h"

namespace ks2 {

namespace {

// 0 stay, 1 back to the main menu, 2 end the program.
int32_t g_result = 0;
// Set when the menu is not found, so that the next Tick shuts down instead of running without a
// menu.
bool g_failed = false;

constexpr uint32_t kLineNamed = 0xCA4409, kLineFree = 0x844030;
constexpr int32_t kSpineX = 357, kSpineTop = 80, kSpineBottom = 326, kNamesX = 41;

// A reference into the settings, so selecting a profile changes the stored setting directly. The
// value is not clamped here; SelectedProfile clamps its own index.
int32_t& Selected() { return settings_Values.selected_profile; }
PlayerProfile& SelectedProfile() { return profile_List[std::clamp(Selected(), 0, kProfiles - 1)]; }

const char* MenuText(const char* key) { return MNU_GETSTRING(mnu_MenuTable, "Menu", key); }

MenuButton* NameButton(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "but_cs_%d", index);
  return MNU_FINDBUTTONS(name);
}

// The name button's digit is the profile it stands for.
int IndexOf(const MenuButton* b) {
  // Only the last character is read, so "but_cs_3" gives 3. This works for at most ten profiles; a
  // name not ending in a valid digit gives -1.
  const size_t n = std::strlen(b->name);
  const int digit = n ? b->name[n - 1] - '0' : -1;
  return digit >= 0 && digit < kProfiles ? digit : -1;
}

void SetText(const char* button, const char* text) { MNU_SETBUTTONTEXT(MNU_FINDBUTTONS(button), text); }

// Pictures are numbered from 1 and profile values from 0, so face 0 shows IMAGEFACE01. An unknown
// picture clears the button's image.
void ShowImage(const char* button, const char* format, int number) {
  MenuButton* b = MNU_FINDBUTTONS(button);
  if (!b) return;
  char name[32];
  std::snprintf(name, sizeof name, format, number + 1);
  MenuImage* image = MNU_FINDIMAGES(name);
  if (image && !image->image.image) mnu_LoadImage(image);
  b->image = image;
}

void RefreshLooks() {
  const PlayerProfile& p = SelectedProfile();
  ShowImage("but_cs_fcimg", "IMAGEFACE%02d", p.face);
  ShowImage("but_cs_apimg", "IMAGEFLAG%02d", p.flag);
}

// The name list, the statistics of the selected profile and whether the
// main menu can be reached (only with a named operative).
void Refresh() {
  for (int i = 0; i < kProfiles; ++i) {
    MenuButton* b = NameButton(i);
    if (!b) continue;
    b->selected = i == Selected();
    // The text being typed stays the engine's until the edit ends.
    const char* name = profile_List[i].name;
    if (b != mnu_Engine.edited) MNU_SETBUTTONTEXT(b, name[0] ? name : MenuText("NEW_OPERATIVE"));
  }
  const PlayerProfile& p = SelectedProfile();
  // An empty name marks a free slot: its statistics are shown blank and the way to the main menu
  // is disabled.
  const bool named = p.name[0] != '\0';
  char text[160] = "";
  if (named) std::snprintf(text, sizeof text, "%s: %s", MenuText("OPERATIVE_NAME"), p.name);
  SetText("but_cs_ontxt", text);
  struct Stat {
    const char* button;
    const char* label;
    int32_t value;
  };
  const Stat stats[] = {{"but_cs_cktxt", "CAMPAIGN_KILLS", p.campaignKills},
                        {"but_cs_cmtxt", "COMPLETED_MISSIONS", p.missionsCompleted},
                        {"but_cs_mktxt", "MULTIPLAYER_KILLS", p.mpKills},
                        {"but_cs_mdtxt", "MULTIPLAYER_DEATHS", p.mpDeaths},
                        {"but_cs_mwtxt", "MULTIPLAYER_TEAM_GAMES_WON", p.mpTeamWins}};
  for (const Stat& s : stats) {
    text[0] = '\0';
    if (named) std::snprintf(text, sizeof text, "%s: %d", MenuText(s.label), static_cast<int>(s.value));
    SetText(s.button, text);
  }
  if (MenuButton* back = MNU_FINDBUTTONS("but_cs_mmtxt")) back->state = named ? kButtonNormal : kButtonDisabled;
}

// Does nothing if this button is already being edited, so a repeated click does not restart the
// typing.
void StartEdit(MenuButton* b, const PlayerProfile& p) {
  if (!b || mnu_Engine.edited == b) return;
  // Another name being typed is given up first.
  if (mnu_Engine.edited) MNU_CANCELEDIT();
  MNU_STARTEDIT(b, kProfileNameMax, 0, p.name[0] ? 0 : 1);
}

// The next or previous face or flag, wrapping at the ends; the picture follows.
int32_t StepLook(int32_t event, int32_t PlayerProfile::*look, int32_t delta, int32_t count) {
  if (event != 4) return 0;
  int32_t& value = SelectedProfile().*look;
  // In C++ the remainder of a negative number is negative, hence the second step: with count 5,
  // value 0 and delta -1 it gives (-1 + 5) % 5 = 4. A stored value beyond count is brought back
  // into range too.
  value = ((value + delta) % count + count) % count;
  RefreshLooks();
  return 0;
}

// The profiles must be loaded before the current one is asked for. Its index is its distance from
// the start of profile_List, so it has to point into that array; without a current profile, slot 0
// is selected.
void Enter() {
  g_result = 0;
  g_failed = false;
  MenuRecord* menu = MNU_FINDMENUS("ChooseSoldier");
  if (!menu) {
    sys_FatalError("Unable to find menu ChooseSoldier in ks2.mnu");
    g_failed = true;
    return;
  }
  MNU_SETMENU(menu);
  MNU_PLAYSOUND(MNU_FINDSOUND("mnu_tran"), 0);
  profile_Load();
  const PlayerProfile* current = profile_Current();
  Selected() = current ? static_cast<int32_t>(current - profile_List) : 0;
  RefreshLooks();
  Refresh();
}

// A result is acted on as soon as a tick sees it, without waiting for kStageLeft. Only the first
// branch shuts the menu engine down.
int32_t Tick() {
  const int32_t stage = MNU_UPDATE();
  if (g_failed || stage == kStageLeft || SysMgr.quit) {
    MNU_SHUTDOWN();
    state_SetNext(nullptr);
    return 1;
  }
  if (g_result == 1) {
    state_SetNext(&MainMenuState);
    return 1;
  }
  if (g_result == 2) {
    state_SetNext(nullptr);
    return 1;
  }
  return state_GetNext() ? 1 : 0;
}

void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  VBLIT_DRAWLINE(x1, y1, x2, y2, colour);
  // Restored from the background next frame, so a moved line leaves nothing.
  dirty_AddRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1);
}

struct Box {
  int32_t left, top, right, bottom;
};
// Uses the anchor's current position, so the lines follow a panel that moves. If the button is
// missing, the box is left unset and must not be read.
bool BoxOf(const char* name, Box* box) {
  const MenuButton* b = MNU_FINDBUTTONS(name);
  if (!b) return false;
  const int32_t x = (b->anchor ? b->anchor->currentX : 0) + b->x, y = (b->anchor ? b->anchor->currentY : 0) + b->y;
  *box = {x, y, x + b->width, y + b->height};
  return true;
}

// The connector lines from the spine to the selected name, the statistics,
// the face and the flag.
void DrawConnectors() {
  const uint32_t colour = SelectedProfile().name[0] ? kLineNamed : kLineFree;
  Line(kSpineX, kSpineTop, kSpineX, kSpineBottom, colour);
  char name[16];
  std::snprintf(name, sizeof name, "but_cs_%d", std::clamp(Selected(), 0, kProfiles - 1));
  Box n, info, face, flag;
  if (BoxOf(name, &n)) {
    // The name's line runs at half height: top 100 and bottom 120 give 110. From the margin at
    // kNamesX it branches down to the statistics, and on the other side it meets the spine.
    const int32_t middle = (n.top + n.bottom) / 2;
    Line(kNamesX, middle, n.left, middle, colour);
    if (BoxOf("but_cs_oirct", &info)) {
      const int32_t infoMiddle = (info.top + info.bottom) / 2;
      Line(kNamesX, middle, kNamesX, infoMiddle, colour);
      Line(kNamesX, infoMiddle, n.left, infoMiddle, colour);
    }
    Line(n.right, middle, kSpineX, middle, colour);
  }
  // The face hangs from the top end of the spine and the flag from the bottom end, each reached
  // along the horizontal and then the vertical.
  if (BoxOf("but_cs_fcrct", &face)) {
    const int32_t centre = (face.left + face.right) / 2;
    Line(kSpineX, kSpineTop, centre, kSpineTop, colour);
    Line(centre, kSpineTop, centre, face.top, colour);
  }
  if (BoxOf("but_cs_aprct", &flag)) {
    const int32_t centre = (flag.left + flag.right) / 2;
    Line(kSpineX, kSpineBottom, centre, kSpineBottom, colour);
    Line(centre, kSpineBottom, centre, flag.bottom, colour);
  }
}

// The connectors come after MNU_DRAW so that they lie over the menu, and the frame is presented
// last.
void Draw() {
  MNU_DRAW();
  DrawConnectors();
  app_PresentFrame();
}

// Edits reach storage here, not when they are made.
void Leave() {
  profile_Save();
  profile_SetCurrent(Selected());
}

}  // namespace

// Event 4 selects the slot, and starts typing at once if it is free. Event 8 stores the typed
// text, cut to kProfileNameMax characters; empty text leaves the slot free again. Event 9 stores
// nothing, and the refresh puts the saved name back on the button.
int32_t cs_GetName(MenuButton* button, int32_t event) {
  const int index = button ? IndexOf(button) : -1;
  if (index < 0) return 0;
  PlayerProfile& p = profile_List[index];
  if (event == 4) {
    Selected() = index;
    Refresh();
    if (!p.name[0]) StartEdit(button, p);
    RefreshLooks();
  } else if (event == 8) {
    std::snprintf(p.name, sizeof p.name, "%.*s", kProfileNameMax, button->text ? button->text : "");
    Selected() = index;
    Refresh();
  } else if (event == 9) {
    Refresh();
  }
  return 0;
}

int32_t cs_EditName(MenuButton*, int32_t event) {
  if (event == 4) StartEdit(NameButton(Selected()), SelectedProfile());
  return 0;
}

// Ignored for a free slot. The looks are refreshed as well, because the reset may change face and
// flag.
int32_t cs_DeleteSoldier(MenuButton*, int32_t event) {
  if (event != 4 || !SelectedProfile().name[0]) return 0;
  profile_Reset(SelectedProfile());
  RefreshLooks();
  Refresh();
  return 0;
}

int32_t cs_PrevFace(MenuButton*, int32_t event) { return StepLook(event, &PlayerProfile::face, -1, kProfileFaces); }
int32_t cs_NextFace(MenuButton*, int32_t event) { return StepLook(event, &PlayerProfile::face, 1, kProfileFaces); }
int32_t cs_PrevFlag(MenuButton*, int32_t event) { return StepLook(event, &PlayerProfile::flag, -1, kProfileFlags); }
int32_t cs_NextFlag(MenuButton*, int32_t event) { return StepLook(event, &PlayerProfile::flag, 1, kProfileFlags); }

int32_t cs_MainMenu(MenuButton*, int32_t event) {
  if (event == 4) {
    g_result = 1;
    MNU_LEAVEMENU();
  }
  return 0;
}

int32_t cs_ExitGame(MenuButton*, int32_t event) {
  if (event == 4) {
    g_result = 2;
    MNU_LEAVEMENU();
  }
  return 0;
}

int32_t cs_Title(MenuButton* button, int32_t event) {
  if ((event != 7 && event != 12) || !button || !button->text || !button->font || !button->font->vfont) return 0;
  const uint32_t colour = button->font->colour1 ? button->font->colour1->colour : 0;
  VFONT_BLITTEXTJITTER(button->font->vfont, button->text, button->x, button->y, colour, 723, 1, 2);
  int32_t w = 0, h = 0;
  VFONT_GETMETRIX(button->font->vfont, button->text, &w, &h);
  // The rectangle is wider than the measured text by 2 at the sides and 3 above and below, leaving
  // room for the jitter: a text of 80 by 16 at (100, 20) marks (98, 17) to (182, 39).
  dirty_AddRect(button->x - 2, button->y - 3, button->x + w + 2, button->y + h + 3);
  return 0;
}

StateRecord ChooseSoldierState{"ChooseSoldier", Enter, Tick, Draw, Leave};

}  // namespace ks2
