// "Campaign": the two single-player campaigns. The player picks a campaign,
// a region on its map and one of the region's missions, reads the brief and
// goes on to the mission briefing. A mission is open once won, or when the
// profile's campaign bits share a bit with the requirement mask of its
// header (or the mask is 0); a region is open when one of its missions is.
// Per campaign the screen keeps the chosen region and a region button that
// blinks to show where to play next.
#pragma once

#include <cstdint>

#include "shooter/menus/menures.h"

namespace ks2 {

struct StateRecord;

struct CampaignRegion {
  const char* mapPicture;
  const char* buttonPicture;
  const char* wonPicture;  // the button once every mission of the region is won
  int32_t campaign;        // 1 or 2
  int32_t open;
  int32_t missionCount;
  int32_t wonCount;
  const char* buttonName;
};
inline constexpr int kCampaignRegions = 5;
extern CampaignRegion campaign_Regions[kCampaignRegions];

struct CampaignMission {
  const char* fileName;
  int32_t campaign;
  int32_t region;
  int32_t open;
  const char* buttonName;
};
// The row index is the mission's index in the profile's won flags.
inline constexpr int kCampaignMissions = 28;
extern CampaignMission campaign_Missions[kCampaignMissions];

inline constexpr int32_t kCampaignNone = 0, kCampaignBack = 7, kCampaignBriefing = 8, kCampaignExit = 9;
// Ticks between two flips of the blinking region's mark, less one.
inline constexpr int32_t kCampaignBlinkTicks = 30;

struct CampaignScreen {
  int32_t action;
  // Per campaign number (1 and 2; 0 unused): the chosen region and the
  // blinking one (-1 none).
  int32_t selectedRegion[3];
  int32_t blinkRegion[3];
  int32_t blinkCountdown;
};
extern CampaignScreen campaign_Screen;

// Set on entry, cleared by QuickMission: the mission that follows belongs to
// a campaign (the results code reads it).
extern int32_t campaign_Flag;
// The chosen mission's row (-1 none), kept between visits.
extern int32_t campaign_MissionIndex;

extern StateRecord CampaignState;

void campaign_Enter();
int32_t campaign_Tick();
void campaign_BuildLists();
void campaign_PickFirstRegion();
void campaign_PickBlinkRegion();
void campaign_Refresh();
// Puts the screen back as at program start (tests).
void campaign_Reset();

int32_t ca_Back(MenuButton* button, int32_t event);
int32_t ca_MissionBriefing(MenuButton* button, int32_t event);
int32_t ca_ExitGame(MenuButton* button, int32_t event);
int32_t ca_ChooseCampaign(MenuButton* button, int32_t event);
int32_t ca_ChooseRegion(MenuButton* button, int32_t event);
int32_t ca_ChooseMission(MenuButton* button, int32_t event);
int32_t ca_CampaignBrief(MenuButton* button, int32_t event);
int32_t ca_DrawRegion(MenuButton* button, int32_t event);

}  // namespace ks2
