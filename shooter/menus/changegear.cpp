/*
 * Lets the player step each loadout slot through the weapons it accepts, and moves between the
 * gear pages, the briefing and the mission start. Arrow handlers change the current profile
 * through changegear_Step and then redraw the cards with changegear_Refresh. Navigation on
 * ChangeGear stores cg_Action and asks the menu to leave, and ChangeGearTick acts on it once the
 * menu has left. TeamGear stores tg_Action, which its tick handles without waiting. Code that
 * opens ChangeGear sets cg_ReturnScreen beforehand, since entry and the back button both read it.
 */
#include "shooter/menus/changegear.h"

#include <cstdio>

#include "shooter/menus/briefing.h"
#include "shooter/menus/menuframe.h"
#include "shooter/menus/premenu.h"
#include "shooter/menus/profile.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/world/weapons.h"

namespace ks2 {

StateRecord* cg_ReturnScreen = &MissionBriefingState;
int32_t cg_Action = kGearNone;
int32_t tg_Action = 0;

namespace {

// The profile's loadout slots.
constexpr int kSidearm = 0, kPrimary = 1, kSecondary = 2, kAuxiliary = 3, kGrenade = 4;
// Stands for two classes at once. changegear_Class returns 0 to 6, so a negative value cannot
// collide with a real class.
constexpr int32_t kAuxiliaryClasses = -1;  // 5 or 4

struct CardRow {
  int32_t weapon;
  WeaponCard card;
};
// Holds rows only for weapons with a card and is searched by weapon index, so row order does not
// matter. A magazine or range of -1 leaves that text empty.
constexpr CardRow kCards[] = {
    {1, {"ImageAmmo", -1, -1}},       {5, {"Image45Silnce", 10, 50}},  {6, {"Image45Pistol", 10, 50}},
    {9, {"ImageM4Grenad", 30, 500}},  {10, {"ImageM4Shotgn", 30, 500}}, {11, {"ImageSAW", 200, 800}},
    {12, {"ImageBarret", 8, 1500}},   {15, {"ImageHKMP5", 30, 100}},    {20, {"ImageLAW80", 1, 400}},
    {21, {"ImageSatchel", -1, -1}},   {23, {"ImageM40Rifle", 5, 800}},  {24, {"ImageClaymore", -1, -1}},
    {28, {"ImageH20Pistl", 5, 15}},   {29, {"ImageH20Rifle", 26, 100}}, {31, {"ImageKevlar", -1, -1}},
    {32, {"ImageGhillie", -1, -1}},   {33, {"ImageRebreath", -1, -1}},  {35, {"ImageBinoculr", -1, -1}},
    {36, {"ImageCamera", -1, -1}},
};

bool Accepts(int32_t slotClass, int32_t weaponClass) {
  return slotClass == kAuxiliaryClasses ? weaponClass == 5 || weaponClass == 4 : weaponClass == slotClass;
}

// Without a current profile nothing is stepped, and changegear_Refresh returns at once.
int32_t Step(int slot, int32_t step, int32_t slotClass, int32_t event) {
  if (event != 4) return 0;
  if (PlayerProfile* p = profile_Current()) p->loadout[slot] = changegear_Step(p->loadout[slot], step, slotClass);
  changegear_Refresh();
  return 0;
}

// The action is only stored here; ChangeGearTick reads it when MNU_UPDATE reports kStageLeft,
// after the leaving stage has run.
int32_t LeaveWith(int32_t* action, int32_t value, int32_t event) {
  if (event == 4) {
    *action = value;
    MNU_LEAVEMENU();
  }
  return 0;
}

const char* MenuText(const char* key) { return MNU_GETSTRING(mnu_MenuTable, "Menu", key); }

void ShowCard(int32_t weapon, const char* picture, const char* name, const char* magazine, const char* range) {
  const WeaponCard card = changegear_Card(weapon);
  menu_ShowImage(MNU_FINDBUTTONS(picture), card.picture);
  // The loadout holds detail-record indices: the weapon table's own names
  // would name another weapon than the kit gets.
  const char* display = weapon >= 0 && weapon < kWeaponDetailCount ? weapon_Details[weapon].longName : "";
  MNU_SETBUTTONTEXT(MNU_FINDBUTTONS(name), display);
  // Each text is looked up on its own: a miss shares one buffer.
  char line[160] = "";
  // Label and unit are copied into buffers of their own, because a second failed lookup would
  // overwrite the text of the first.
  if (card.magazine >= 0) {
    char label[64], unit[64];
    std::snprintf(label, sizeof label, "%s", MenuText("MAGAZINE"));
    std::snprintf(unit, sizeof unit, "%s", MenuText(card.magazine == 1 ? "ROUND" : "ROUNDS"));
    std::snprintf(line, sizeof line, "%s: %d %s", label, card.magazine, unit);
  }
  MNU_SETBUTTONTEXT(MNU_FINDBUTTONS(magazine), line);
  // Without this, a card with a magazine but no range would show the magazine text twice.
  line[0] = '\0';
  if (card.range >= 0) {
    char label[64], unit[64];
    std::snprintf(label, sizeof label, "%s", MenuText("RANGE"));
    std::snprintf(unit, sizeof unit, "%s", MenuText("METERS"));
    std::snprintf(line, sizeof line, "%s: %d %s", label, card.range, unit);
  }
  MNU_SETBUTTONTEXT(MNU_FINDBUTTONS(range), line);
}

// The start button is shown only when the briefing is the return screen; from elsewhere it is
// hidden.
void ChangeGearEnter() {
  cg_Action = kGearNone;
  if (MenuButton* start = MNU_FINDBUTTONS("but_cg_smtxt"))
    start->state = cg_ReturnScreen == &MissionBriefingState ? kButtonNormal : kButtonHidden;
  MNU_SETMENU(MNU_FINDMENUS("ChangeGear"));
  MNU_PLAYSOUND(mnu_SoundTransition, 0);
  changegear_Refresh();
}

// Quitting is looked at only while the menu has not left, so an action whose leaving stage has
// finished is still carried out. briefing_ReadyMission runs before PreMenuState is set as the next
// screen.
int32_t ChangeGearTick() {
  if (MNU_UPDATE() == kStageLeft) {
    switch (cg_Action) {
      case kGearStart:
        briefing_ReadyMission();
        state_SetNext(&PreMenuState);
        break;
      case kGearBriefing: state_SetNext(&MissionBriefingState); break;
      case kGearTeamGear: state_SetNext(&TeamGearState); break;
      case kGearBack: state_SetNext(cg_ReturnScreen); break;
      case kGearExit: state_SetNext(nullptr); return 1;
      default: break;
    }
  } else if (SysMgr.quit) {
    state_SetNext(nullptr);
    return 1;
  }
  return state_GetNext() != nullptr;
}

void TeamGearEnter() {
  tg_Action = 0;
  MNU_SETMENU(MNU_FINDMENUS("TeamGear"));
  MNU_PLAYSOUND(mnu_SoundTransition, 0);
}

// The handlers set only the action: the screen changes on the next tick,
// without the leaving frames.
int32_t TeamGearTick() {
  if (MNU_UPDATE() == kStageLeft || SysMgr.quit) {
    state_SetNext(nullptr);
    return 1;
  }
  switch (tg_Action) {
    case kTeamGearChangeGear:
      // ChangeGear opened from here goes back to the briefing, not to TeamGear, and therefore
      // shows its start button.
      cg_ReturnScreen = &MissionBriefingState;
      state_SetNext(&ChangeGearState);
      return 1;
    case kTeamGearBriefing:
    case kTeamGearBack: state_SetNext(&MissionBriefingState); return 1;
    case kTeamGearExit: state_SetNext(nullptr); return 1;
    default: return state_GetNext() != nullptr;
  }
}

int32_t TeamGearSet(int32_t value, int32_t event) {
  if (event == 4) tg_Action = value;
  return 0;
}

}  // namespace

StateRecord ChangeGearState{"ChangeGear", ChangeGearEnter, ChangeGearTick, menu_DrawFrame, nullptr};
StateRecord TeamGearState{"TeamGear", TeamGearEnter, TeamGearTick, menu_DrawFrame, nullptr};

// The slots ask for class 3 (primary), 4 (secondary), 2 (sidearm) and 5 or 4 (auxiliary). Class 6
// holds the two grenades, which cg_Grenade switches instead of the arrows. A weapon of class 0 or
// 1 is never offered by an arrow.
int32_t changegear_Class(int32_t w) {
  switch (w) {
    case 1: return 4;
    case 2: return 1;
    case 5: case 6: case 28: return 2;
    case 9: case 10: case 11: case 12: case 15: case 23: case 29: return 3;
    case 20: case 21: case 24: case 36: return 4;
    case 26: case 37: return 6;
    case 31: case 32: case 33: return 5;
    default: return 0;
  }
}

// Adding kGearWeapons keeps the remainder from going negative: 0 with step -1 gives 38 % 39 = 38.
// For class 3, a step of +1 from 12 passes 13 and 14 and stops at 15, and from 29 it wraps round
// to 9. An index outside the table starts the search at 0, but comes back unchanged if nothing
// fits.
int32_t changegear_Step(int32_t weapon, int32_t step, int32_t slotClass) {
  int32_t w = weapon < 0 || weapon >= kGearWeapons ? 0 : weapon;
  // One turn round the table at most: a slot with nothing to offer keeps its weapon.
  for (int i = 0; i < kGearWeapons; ++i) {
    w = (w + step + kGearWeapons) % kGearWeapons;
    if (Accepts(slotClass, changegear_Class(w))) return w;
  }
  return weapon;
}

WeaponCard changegear_Card(int32_t weapon) {
  for (const CardRow& row : kCards)
    if (row.weapon == weapon) return row.card;
  return {nullptr, -1, -1};
}

// Without a profile the buttons keep what they show. A grenade value other than
// kGrenadeFragmentation is shown as delayed.
void changegear_Refresh() {
  const PlayerProfile* p = profile_Current();
  if (!p) return;
  ShowCard(p->loadout[kPrimary], "but_cg_pwpic", "but_cg_pwtxt", "but_cg_pwrnd", "but_cg_pwrng");
  ShowCard(p->loadout[kSecondary], "but_cg_swpic", "but_cg_swtxt", "but_cg_swrnd", "but_cg_swrng");
  ShowCard(p->loadout[kSidearm], "but_cg_sapic", "but_cg_satxt", "but_cg_sarnd", "but_cg_sarng");
  ShowCard(p->loadout[kAuxiliary], "but_cg_agpic", "but_cg_agtxt", "but_cg_agrnd", "but_cg_agrng");
  MNU_SETBUTTONTEXT(MNU_FINDBUTTONS("but_cg_gntxt"),
                    MenuText(p->loadout[kGrenade] == kGrenadeFragmentation ? "FRAGMENTATION" : "DELAYED_FRAGMENTATION"));
}

// Each pair of arrow handlers must pass the same slot and class; with different classes, left and
// right would walk through different weapons.
int32_t cg_PWLeft(MenuButton*, int32_t e) { return Step(kPrimary, -1, 3, e); }
int32_t cg_PWRight(MenuButton*, int32_t e) { return Step(kPrimary, 1, 3, e); }
int32_t cg_SWLeft(MenuButton*, int32_t e) { return Step(kSecondary, -1, 4, e); }
int32_t cg_SWRight(MenuButton*, int32_t e) { return Step(kSecondary, 1, 4, e); }
int32_t cg_SALeft(MenuButton*, int32_t e) { return Step(kSidearm, -1, 2, e); }
int32_t cg_SARight(MenuButton*, int32_t e) { return Step(kSidearm, 1, 2, e); }
int32_t cg_AGLeft(MenuButton*, int32_t e) { return Step(kAuxiliary, -1, kAuxiliaryClasses, e); }
int32_t cg_AGRight(MenuButton*, int32_t e) { return Step(kAuxiliary, 1, kAuxiliaryClasses, e); }

// Toggles between the two grenades; an unexpected value becomes fragmentation first.
int32_t cg_Grenade(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  if (PlayerProfile* p = profile_Current())
    p->loadout[kGrenade] = p->loadout[kGrenade] == kGrenadeFragmentation ? kGrenadeDelayed : kGrenadeFragmentation;
  changegear_Refresh();
  return 0;
}

// Copies slots 0 to 3, sidearm to auxiliary, from the briefing's defaults; the grenade slot is set
// on its own.
int32_t cg_DefaultGear(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  if (PlayerProfile* p = profile_Current()) {
    for (int i = 0; i < 4; ++i) p->loadout[i] = briefing_DefaultLoadout[i];
    p->loadout[kGrenade] = kGrenadeFragmentation;
  }
  changegear_Refresh();
  return 0;
}

int32_t cg_MissionBrief(MenuButton*, int32_t e) { return LeaveWith(&cg_Action, kGearBriefing, e); }
int32_t cg_TeamGear(MenuButton*, int32_t e) { return LeaveWith(&cg_Action, kGearTeamGear, e); }
int32_t cg_StartMission(MenuButton*, int32_t e) { return LeaveWith(&cg_Action, kGearStart, e); }
int32_t cg_Back(MenuButton*, int32_t e) { return LeaveWith(&cg_Action, kGearBack, e); }
int32_t cg_ExitGame(MenuButton*, int32_t e) { return LeaveWith(&cg_Action, kGearExit, e); }

int32_t tg_ChangeGear(MenuButton*, int32_t e) { return TeamGearSet(kTeamGearChangeGear, e); }
int32_t tg_MissionBrief(MenuButton*, int32_t e) { return TeamGearSet(kTeamGearBriefing, e); }
int32_t tg_Back(MenuButton*, int32_t e) { return TeamGearSet(kTeamGearBack, e); }
int32_t tg_ExitGame(MenuButton*, int32_t e) { return TeamGearSet(kTeamGearExit, e); }

}  // namespace ks2
