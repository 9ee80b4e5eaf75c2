/*
 * Edits the host's settings over three menu pages and hands them to the game when hosting starts.
 * Handlers that change a value write settings_Values directly and then call ho_ShowPage, which
 * rewrites the captions of the page on show. Handlers that leave the page store a result in
 * ho_Screen instead, and HostOptionsTick turns it into a state change after the menu update.
 * Turning a page re-enters the same state, so ho_Screen.page has to survive between entries. On
 * start, ho_SetupHost fills game_Setup before PreMenuState is chosen.
 */
#include "shooter/menus/hostoptions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menuframe.h"
#include "shooter/menus/multiplayer.h"
#include "shooter/menus/premenu.h"
#include "shooter/menus/settings.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/vfont.h"
#include "shooter/world/game.h"

namespace ks2 {

HostOptionsScreen ho_Screen{1, kHostOptNone};

namespace {

constexpr int kPages = 3;
// Bits of `attributes`. Team respawn, friendly warning, auto-fire and friendly tags are stored
// inverted and show YES while clear; team spawn and GPS show YES while set. A value of 0 therefore
// reads as four YES and two NO.
constexpr int32_t kAttrTeamRespawn = 0x1, kAttrGps = 0x2, kAttrTeamSpawn = 0x4, kAttrFriendlyWarn = 0x8,
                  kAttrAutoFire = 0x200, kAttrFriendlyTags = 0x400;

// Handlers write through this reference at once, so going back does not undo a change.
Settings& S() { return settings_Values; }

// With `infiniteAtTop` the top value stands for no limit and is shown as a word; the stored number
// stays an ordinary one.
void ShowNumber(const char* button, int32_t value, bool infiniteAtTop) {
  MenuButton* b = MNU_FINDBUTTONS(button);
  if (!b) return;
  if (infiniteAtTop && value >= kHostOptLimitMax) {
    MNU_SETBUTTONTEXT(b, mpmenu_Text("INFINITE"));
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  MNU_SETBUTTONTEXT(b, text);
}

void ShowYes(const char* button, bool yes) { mpmenu_SetText(button, yes ? "YES" : "NO"); }

void ShowPage1() {
  const Settings& s = S();
  ShowNumber("but_ho1_mptxt", s.maxplayers, false);
  ShowNumber("but_ho1_sdtxt", s.startdelay, false);
  static constexpr const char* kReplay[] = {"NO", "SELECTED_MISSION", "CYCLE"};
  // The range test guards the array; with a value outside it the caption stays as it was.
  if (s.replay >= 0 && s.replay <= 2) mpmenu_SetText("but_ho1_rptxt", kReplay[s.replay]);
  ShowYes("but_ho1_trtxt", (s.attributes & kAttrTeamRespawn) == 0);
  ShowNumber("but_ho1_tbtxt", s.timeout, false);
  ShowYes("but_ho1_dbtxt", s.destroybuild != 0);
  ShowYes("but_ho1_dmtxt", s.deathmes != 0);
}

void ShowPage2() {
  const Settings& s = S();
  ShowYes("but_ho2_tstxt", (s.attributes & kAttrTeamSpawn) != 0);
  ShowYes("but_ho2_fwtxt", (s.attributes & kAttrFriendlyWarn) == 0);
  ShowYes("but_ho2_aftxt", (s.attributes & kAttrAutoFire) == 0);
  ShowYes("but_ho2_fttxt", (s.attributes & kAttrFriendlyTags) == 0);
  ShowYes("but_ho2_gptxt", (s.attributes & kAttrGps) != 0);
  ShowNumber("but_ho2_tltxt", s.max_team_lives, true);
  mpmenu_ShowMasked("but_ho2_pbtxt", s.blue_password);
  mpmenu_ShowMasked("but_ho2_prtxt", s.red_password);
  mpmenu_ShowMasked("but_ho2_pytxt", s.yellow_password);
  mpmenu_ShowMasked("but_ho2_pvtxt", s.violet_password);
}

void ShowPage3() {
  const Settings& s = S();
  ShowNumber("but_ho3_tltxt", s.time_limit, true);
  ShowNumber("but_ho3_sltxt", s.max_kills, true);
  ShowNumber("but_ho3_kttxt", s.koth_limit, false);
  // The hill's limit counts only in the king-of-the-hill types.
  const bool hill = s.mp_gametype == 3 || s.mp_gametype == 4;
  // The number and both its arrows get their state on each call, so they come back to life once
  // the game type is a hill type again.
  for (const char* name : {"but_ho3_kttxt", "but_ho3_ktspl", "but_ho3_ktspr"})
    mpmenu_SetState(name, hill ? kButtonNormal : kButtonDisabled);
}

void HostOptionsEnter() {
  // Cleared first: a page result left from the last visit would make the first tick switch state
  // again.
  ho_Screen.result = kHostOptNone;
  // The number becomes part of the menu's name, so a value outside 1..3 would ask for a menu that
  // is not one of the three pages.
  if (ho_Screen.page < 1 || ho_Screen.page > kPages) ho_Screen.page = 1;
  char name[16];
  std::snprintf(name, sizeof name, "HostOptions%d", ho_Screen.page);
  MNU_SETMENU(MNU_FINDMENUS(name));
  MNU_PLAYSOUND(mnu_SoundTransition, 0);
  ho_ShowPage();
}

int32_t HostOptionsTick() {
  if (MNU_UPDATE() == kStageLeft || SysMgr.quit) {
    state_SetNext(nullptr);
    return 1;
  }
  switch (ho_Screen.result) {
    // Choosing the state already running makes HostOptionsEnter run again, and that is what brings
    // up the new page's menu.
    case kHostOptPage: state_SetNext(&HostOptionsState); return 1;
    case kHostOptStart:
      // Must come before the switch, so that the next state starts with game_Setup filled.
      ho_SetupHost();
      state_SetNext(&PreMenuState);
      return 1;
    case kHostOptBack: state_SetNext(&HostMultiPlayerState); return 1;
    case kHostOptQuit: state_SetNext(nullptr); return 1;
    default: return state_GetNext() != nullptr;
  }
}

int32_t SetResult(int32_t value, int32_t event) {
  if (event == 4) ho_Screen.result = value;
  return 0;
}

// Flips just the given bit: 0x5 toggled with 0x4 becomes 0x1. The same works for the inverted
// attributes, since only their display differs.
int32_t Toggle(int32_t* value, int32_t bits, int32_t event) {
  if (event != 4) return 0;
  *value ^= bits;
  ho_ShowPage();
  return 0;
}

// For whole-value flags: a nonzero value such as 2 becomes 0, where flipping a bit would leave it
// nonzero.
int32_t ToggleFlag(int32_t* value, int32_t event) {
  if (event != 4) return 0;
  *value = !*value;
  ho_ShowPage();
  return 0;
}

// Stops at 0 and at `top` instead of wrapping, unlike StepReplay.
int32_t Step(int32_t* value, int32_t step, int32_t top, int32_t event) {
  if (event != 4) return 0;
  *value = std::clamp(*value + step, 0, top);
  ho_ShowPage();
  return 0;
}

int32_t StepReplay(int32_t step, int32_t event) {
  if (event != 4) return 0;
  // A remainder in C++ keeps the sign, so stepping back from 0 gives -1 % 3 = -1; adding 3 and
  // taking the remainder again gives 2, the last choice.
  S().replay = ((S().replay + step) % 3 + 3) % 3;
  ho_ShowPage();
  return 0;
}

// The caption shows the password masked, so a press first puts the real text into the button for
// editing. Event 8 stores the typed text; event 9 stores nothing, and both end by masking the
// caption again.
int32_t TeamPassword(MenuButton* b, int32_t event, char* password, size_t size) {
  if (event == 4) {
    MNU_SETBUTTONTEXT(b, password);
    MNU_STARTEDIT(b, 15, 0, 0);
  } else if (event == 8) {
    // The 15 matches the edit's length, and `size` bounds the copy as well. A button without text
    // stores an empty password.
    std::snprintf(password, size, "%.15s", b->text ? b->text : "");
    ho_ShowPage();
  } else if (event == 9) {
    ho_ShowPage();
  }
  return 0;
}

// A number field: its frame and centred value, a digits-only edit of three
// on a press, the typed value held to the field's top when it ends.
int32_t NumberField(MenuButton* b, int32_t event, int32_t* value, int32_t top) {
  switch (event) {
    case 7: {
      if (b->state == kButtonHidden) return 0;
      mm_Rect(b, 7);
      if (!b->text || !b->font || !b->font->vfont) return 0;
      // States other than hot and disabled are drawn in the normal colour.
      const int32_t look = b->state == kButtonHot ? kButtonHot : b->state == kButtonDisabled ? kButtonDisabled
                                                                                            : kButtonNormal;
      // The height of 'A' sets the box for whatever text is shown, so digits and words sit on the
      // same rows. With y = 100 and an 'A' 12 high, the box runs from 104 to 116.
      const int32_t glyph = b->font->vfont->glyphs[static_cast<unsigned char>('A')].height;
      const int32_t box[4] = {b->x, b->value4, b->y + 4, b->y + 4 + glyph};
      VFONT_BLITTEXTALIGNBOX(b->font->vfont, b->text, box, menu_StateColour(b, look), kVFontAlignCentre);
      return 0;
    }
    case 3:
      // "INFINITE" is not what gets edited: the field starts from "100".
      if (top == kHostOptLimitMax && *value >= kHostOptLimitMax) MNU_SETBUTTONTEXT(b, "100");
      MNU_STARTEDIT(b, 3, 1, *value == 0);
      return 0;
    // Empty text counts as 0, and a number above `top` becomes `top`. Redrawing then brings back
    // "INFINITE" where the field shows it for the top value.
    case 8:
      *value = std::min(b->text ? std::atoi(b->text) : 0, top);
      ho_ShowPage();
      return 0;
    case 9: ho_ShowPage(); return 0;
    default: return 0;
  }
}

}  // namespace

// One record serves all three pages, whatever its name says. It has no leave function; entering
// allocates nothing here that would need releasing.
StateRecord HostOptionsState{"HostOptions1", HostOptionsEnter, HostOptionsTick, menu_DrawFrame, nullptr};

// Refreshes only the page on show, so a handler can call it after a change without knowing which
// page it is on.
void ho_ShowPage() {
  switch (ho_Screen.page) {
    case 1: ShowPage1(); break;
    case 2: ShowPage2(); break;
    case 3: ShowPage3(); break;
    default: break;
  }
}

void ho_SetupHost() {
  const Settings& s = S();
  game_Setup.connectionType = s.mp_service;
  game_Setup.playerLimit = s.maxplayers;
  // A dedicated host takes part without a player of its own.
  game_Setup.localPlayer = s.dedicated ? 0 : 1;
  game_Setup.gameType = s.mp_gametype;
  // Without a valid selection the mission file and its origin keep their earlier values, while the
  // other fields are still set.
  if (hm_Screen.selected >= 0 && hm_Screen.selected < hm_Screen.count) {
    const HostMap& map = hm_Screen.maps[hm_Screen.selected];
    std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "%s", map.fileName);
    game_Setup.missionFromDisk = map.onDisk;
  }
  game_Setup.networkGame = 1;
  game_Setup.isHost = 1;
}

int32_t ho_PrevPage(MenuButton*, int32_t e) {
  // The page wraps from 1 to 3, and moves on event 4 alone, the same event that makes SetResult
  // ask for the switch.
  if (e == 4) ho_Screen.page = ho_Screen.page <= 1 ? kPages : ho_Screen.page - 1;
  return SetResult(kHostOptPage, e);
}
int32_t ho_NextPage(MenuButton*, int32_t e) {
  if (e == 4) ho_Screen.page = ho_Screen.page >= kPages ? 1 : ho_Screen.page + 1;
  return SetResult(kHostOptPage, e);
}
int32_t ho_StartHosting(MenuButton*, int32_t e) {
  // Back to the first page, so the next visit does not open where this one ended.
  if (e == 4) ho_Screen.page = 1;
  return SetResult(kHostOptStart, e);
}
int32_t ho_Back(MenuButton*, int32_t e) {
  if (e == 4) ho_Screen.page = 1;
  return SetResult(kHostOptBack, e);
}
int32_t ho_ExitGame(MenuButton*, int32_t e) { return SetResult(kHostOptQuit, e); }

// The digit in a handler's name is not its page: ho1_ handlers serve the settings shown on page 2,
// ho2_ those on page 3 and ho3_ those on page 1.
int32_t ho1_TSToggle(MenuButton*, int32_t e) { return Toggle(&S().attributes, kAttrTeamSpawn, e); }
int32_t ho1_FFToggle(MenuButton*, int32_t e) { return Toggle(&S().attributes, kAttrAutoFire, e); }
int32_t ho1_FWToggle(MenuButton*, int32_t e) { return Toggle(&S().attributes, kAttrFriendlyWarn, e); }
int32_t ho1_FTToggle(MenuButton*, int32_t e) { return Toggle(&S().attributes, kAttrFriendlyTags, e); }
int32_t ho1_GPSToggle(MenuButton*, int32_t e) { return Toggle(&S().attributes, kAttrGps, e); }
int32_t ho3_TRToggle(MenuButton*, int32_t e) { return Toggle(&S().attributes, kAttrTeamRespawn, e); }
int32_t ho3_DBToggle(MenuButton*, int32_t e) { return ToggleFlag(&S().destroybuild, e); }
int32_t ho3_DMToggle(MenuButton*, int32_t e) { return ToggleFlag(&S().deathmes, e); }

// TL appears twice with different targets: ho1_TL changes the team lives, ho2_TL the time limit.
int32_t ho1_TLLeft(MenuButton*, int32_t e) { return Step(&S().max_team_lives, -1, kHostOptLimitMax, e); }
int32_t ho1_TLRight(MenuButton*, int32_t e) { return Step(&S().max_team_lives, 1, kHostOptLimitMax, e); }
int32_t ho2_TLLeft(MenuButton*, int32_t e) { return Step(&S().time_limit, -1, kHostOptLimitMax, e); }
int32_t ho2_TLRight(MenuButton*, int32_t e) { return Step(&S().time_limit, 1, kHostOptLimitMax, e); }
int32_t ho2_SLLeft(MenuButton*, int32_t e) { return Step(&S().max_kills, -1, kHostOptLimitMax, e); }
int32_t ho2_SLRight(MenuButton*, int32_t e) { return Step(&S().max_kills, 1, kHostOptLimitMax, e); }
int32_t ho2_KTLeft(MenuButton*, int32_t e) { return Step(&S().koth_limit, -1, kHostOptLimitMax, e); }
int32_t ho2_KTRight(MenuButton*, int32_t e) { return Step(&S().koth_limit, 1, kHostOptLimitMax, e); }
// The player count has a top of its own, which game_Setup later receives as playerLimit at most.
int32_t ho3_MPLeft(MenuButton*, int32_t e) { return Step(&S().maxplayers, -1, kHostOptPlayersMax, e); }
int32_t ho3_MPRight(MenuButton*, int32_t e) { return Step(&S().maxplayers, 1, kHostOptPlayersMax, e); }
int32_t ho3_SDLeft(MenuButton*, int32_t e) { return Step(&S().startdelay, -1, kHostOptLimitMax, e); }
int32_t ho3_SDRight(MenuButton*, int32_t e) { return Step(&S().startdelay, 1, kHostOptLimitMax, e); }
int32_t ho3_TBLeft(MenuButton*, int32_t e) { return Step(&S().timeout, -1, kHostOptLimitMax, e); }
int32_t ho3_TBRight(MenuButton*, int32_t e) { return Step(&S().timeout, 1, kHostOptLimitMax, e); }
int32_t ho3_RPLeft(MenuButton*, int32_t e) { return StepReplay(-1, e); }
int32_t ho3_RPRight(MenuButton*, int32_t e) { return StepReplay(1, e); }

// The size travels with the pointer because TeamPassword cannot tell the buffer's length from a
// char pointer.
int32_t ho1_SPBlue(MenuButton* b, int32_t e) {
  return TeamPassword(b, e, S().blue_password, sizeof S().blue_password);
}
int32_t ho1_SPRed(MenuButton* b, int32_t e) { return TeamPassword(b, e, S().red_password, sizeof S().red_password); }
int32_t ho1_SPYellow(MenuButton* b, int32_t e) {
  return TeamPassword(b, e, S().yellow_password, sizeof S().yellow_password);
}
int32_t ho1_SPViolet(MenuButton* b, int32_t e) {
  return TeamPassword(b, e, S().violet_password, sizeof S().violet_password);
}

// Each edit field uses the same setting and top as its pair of arrows. Change a top in both
// places, or typing and stepping would allow different ranges.
int32_t ho1_TLEdit(MenuButton* b, int32_t e) { return NumberField(b, e, &S().max_team_lives, kHostOptLimitMax); }
int32_t ho2_TLEdit(MenuButton* b, int32_t e) { return NumberField(b, e, &S().time_limit, kHostOptLimitMax); }
int32_t ho2_SLEdit(MenuButton* b, int32_t e) { return NumberField(b, e, &S().max_kills, kHostOptLimitMax); }
int32_t ho2_KTEdit(MenuButton* b, int32_t e) { return NumberField(b, e, &S().koth_limit, kHostOptLimitMax); }
int32_t ho3_MPEdit(MenuButton* b, int32_t e) { return NumberField(b, e, &S().maxplayers, kHostOptPlayersMax); }
int32_t ho3_SDEdit(MenuButton* b, int32_t e) { return NumberField(b, e, &S().startdelay, kHostOptLimitMax); }
int32_t ho3_TBEdit(MenuButton* b, int32_t e) { return NumberField(b, e, &S().timeout, kHostOptLimitMax); }

}  // namespace ks2
