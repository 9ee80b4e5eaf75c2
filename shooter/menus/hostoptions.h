// "HostOptions1": the three pages of a hosted game's options (players,
// delays, replay, rules, limits, team passwords), all kept in the settings.
// The one state shows page 1, 2 or 3 by entering itself again with the menu
// "HostOptions1", "HostOptions2" or "HostOptions3". Starting fills the game
// set-up for hosting and goes to the Pre Menu.
#pragma once

#include <cstdint>

#include "shooter/menus/menuengine.h"

namespace ks2 {

struct StateRecord;

inline constexpr int32_t kHostOptNone = 0, kHostOptPage = 6, kHostOptStart = 7, kHostOptBack = 8,
                         kHostOptQuit = 9;
// The limits shown as "INFINITE" at their top.
inline constexpr int32_t kHostOptLimitMax = 100;
inline constexpr int32_t kHostOptPlayersMax = 16;

struct HostOptionsScreen {
  int32_t page;  // 1..3, 1 at the program's start
  int32_t result;
};
extern HostOptionsScreen ho_Screen;
extern StateRecord HostOptionsState;

// The texts and states of the current page's buttons.
void ho_ShowPage();
// The game set-up of a hosted game from the settings and the selected map.
void ho_SetupHost();

int32_t ho_PrevPage(MenuButton* button, int32_t event);
int32_t ho_NextPage(MenuButton* button, int32_t event);
int32_t ho_StartHosting(MenuButton* button, int32_t event);
int32_t ho_Back(MenuButton* button, int32_t event);
int32_t ho_ExitGame(MenuButton* button, int32_t event);
int32_t ho1_TSToggle(MenuButton* button, int32_t event);
int32_t ho1_FFToggle(MenuButton* button, int32_t event);
int32_t ho1_FWToggle(MenuButton* button, int32_t event);
int32_t ho1_FTToggle(MenuButton* button, int32_t event);
int32_t ho1_GPSToggle(MenuButton* button, int32_t event);
int32_t ho3_TRToggle(MenuButton* button, int32_t event);
int32_t ho3_DBToggle(MenuButton* button, int32_t event);
int32_t ho3_DMToggle(MenuButton* button, int32_t event);
int32_t ho1_TLLeft(MenuButton* button, int32_t event);
int32_t ho1_TLRight(MenuButton* button, int32_t event);
int32_t ho2_TLLeft(MenuButton* button, int32_t event);
int32_t ho2_TLRight(MenuButton* button, int32_t event);
int32_t ho2_SLLeft(MenuButton* button, int32_t event);
int32_t ho2_SLRight(MenuButton* button, int32_t event);
int32_t ho2_KTLeft(MenuButton* button, int32_t event);
int32_t ho2_KTRight(MenuButton* button, int32_t event);
int32_t ho3_MPLeft(MenuButton* button, int32_t event);
int32_t ho3_MPRight(MenuButton* button, int32_t event);
int32_t ho3_SDLeft(MenuButton* button, int32_t event);
int32_t ho3_SDRight(MenuButton* button, int32_t event);
int32_t ho3_TBLeft(MenuButton* button, int32_t event);
int32_t ho3_TBRight(MenuButton* button, int32_t event);
int32_t ho3_RPLeft(MenuButton* button, int32_t event);
int32_t ho3_RPRight(MenuButton* button, int32_t event);
int32_t ho1_SPBlue(MenuButton* button, int32_t event);
int32_t ho1_SPRed(MenuButton* button, int32_t event);
int32_t ho1_SPYellow(MenuButton* button, int32_t event);
int32_t ho1_SPViolet(MenuButton* button, int32_t event);
int32_t ho1_TLEdit(MenuButton* button, int32_t event);
int32_t ho2_TLEdit(MenuButton* button, int32_t event);
int32_t ho2_SLEdit(MenuButton* button, int32_t event);
int32_t ho2_KTEdit(MenuButton* button, int32_t event);
int32_t ho3_MPEdit(MenuButton* button, int32_t event);
int32_t ho3_SDEdit(MenuButton* button, int32_t event);
int32_t ho3_TBEdit(MenuButton* button, int32_t event);

}  // namespace ks2
