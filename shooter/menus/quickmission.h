// "QuickMission": single missions outside the campaigns, the loose "*.bms"
// files of the program's folder first, then the archive's "D06" missions,
// in a list of eight rows with a map preview and a short brief; the chosen
// one goes on to the mission briefing, which comes back here.
#pragma once

#include <cstdint>

#include "shooter/menus/menuengine.h"
#include "shooter/system/bmimage.h"

namespace ks2 {

struct StateRecord;

struct QuickMissionRow {
  char fileName[64];  // at most 32 characters copied
  int32_t fromDisk;   // 1 a loose file, 0 an archive entry
};
inline constexpr int kQuickMissionRows = 128;
inline constexpr int kQuickMissionPage = 8;
// Mission flags that keep a mission out of the list.
inline constexpr uint32_t kQuickMissionHidden = 0xFE800000u;

inline constexpr int32_t kQuickNone = 0, kQuickBack = 1, kQuickBriefing = 2, kQuickExit = 3;

struct QuickMissionScreen {
  QuickMissionRow rows[kQuickMissionRows];
  int32_t count;
  int32_t selected;  // kept between visits; -1 before the first
  int32_t scroll;    // the first visible row, kept between visits
  int32_t action;
  MenuImage preview;  // the selected mission's own ".TGA"
};
extern QuickMissionScreen qm_Screen;
extern StateRecord QuickMissionState;

int32_t quickmission_BuildList();
void quickmission_LoadPreview();
void quickmission_RefreshList();

int32_t qm_Back(MenuButton* button, int32_t event);
int32_t qm_MissionBriefing(MenuButton* button, int32_t event);
int32_t qm_ExitGame(MenuButton* button, int32_t event);
int32_t qm_SelMis(MenuButton* button, int32_t event);
int32_t qm_ScrollUp(MenuButton* button, int32_t event);
int32_t qm_ScrollDown(MenuButton* button, int32_t event);
int32_t qm_Slide(MenuButton* button, int32_t event);
int32_t qm_Brief(MenuButton* button, int32_t event);

}  // namespace ks2
