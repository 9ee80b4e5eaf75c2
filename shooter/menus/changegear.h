// "ChangeGear", the personal loadout for the next mission: primary and
// secondary weapon, sidearm, auxiliary gear and grenade, changed in the
// current profile in place, each shown with its card, name, magazine and
// range; and "TeamGear", the team equipment page, which only navigates.
#pragma once

#include <cstdint>

#include "shooter/menus/menuengine.h"

namespace ks2 {

struct StateRecord;

inline constexpr int32_t kGearNone = 0, kGearStart = 5, kGearBriefing = 6, kGearTeamGear = 7, kGearBack = 8,
                         kGearExit = 9;
inline constexpr int32_t kGearWeapons = 39;  // indices 0..38 the slots step over
inline constexpr int32_t kGrenadeFragmentation = 26, kGrenadeDelayed = 37;

// The class of a weapon index (0 for none).
int32_t changegear_Class(int32_t weapon);
// The next weapon from `weapon` in direction `step` (+1 or -1), wrapping over
// 0..38, whose class the slot accepts (auxiliary gear: 5 or 4).
int32_t changegear_Step(int32_t weapon, int32_t step, int32_t slotClass);

struct WeaponCard {
  const char* picture;  // menu picture name, null none
  int32_t magazine;     // -1 not shown
  int32_t range;        // metres, -1 not shown
};
WeaponCard changegear_Card(int32_t weapon);

// The screen that opened ChangeGear and that its back button returns to.
extern StateRecord* cg_ReturnScreen;
extern int32_t cg_Action;
extern StateRecord ChangeGearState;
void changegear_Refresh();

int32_t cg_PWLeft(MenuButton* button, int32_t event);
int32_t cg_PWRight(MenuButton* button, int32_t event);
int32_t cg_SWLeft(MenuButton* button, int32_t event);
int32_t cg_SWRight(MenuButton* button, int32_t event);
int32_t cg_SALeft(MenuButton* button, int32_t event);
int32_t cg_SARight(MenuButton* button, int32_t event);
int32_t cg_AGLeft(MenuButton* button, int32_t event);
int32_t cg_AGRight(MenuButton* button, int32_t event);
int32_t cg_Grenade(MenuButton* button, int32_t event);  // cg_GNLeft and cg_GNRight
int32_t cg_DefaultGear(MenuButton* button, int32_t event);
int32_t cg_MissionBrief(MenuButton* button, int32_t event);
int32_t cg_TeamGear(MenuButton* button, int32_t event);
int32_t cg_StartMission(MenuButton* button, int32_t event);
int32_t cg_Back(MenuButton* button, int32_t event);
int32_t cg_ExitGame(MenuButton* button, int32_t event);

inline constexpr int32_t kTeamGearChangeGear = 6, kTeamGearBriefing = 7, kTeamGearBack = 8, kTeamGearExit = 9;
extern int32_t tg_Action;
extern StateRecord TeamGearState;
int32_t tg_ChangeGear(MenuButton* button, int32_t event);
int32_t tg_MissionBrief(MenuButton* button, int32_t event);
int32_t tg_Back(MenuButton* button, int32_t event);
int32_t tg_ExitGame(MenuButton* button, int32_t event);

}  // namespace ks2
