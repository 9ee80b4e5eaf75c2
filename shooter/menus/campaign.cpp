/*
 * Runs the campaign map screen: it works out which regions and missions are open, keeps the
 * player's choice and hands the chosen mission to the briefing. campaign_Enter rebuilds both
 * tables from the profile and the mission headers, then picks or marks a region and lays out the
 * buttons. Button handlers change the shared selection and refresh, or store an action that
 * campaign_Tick turns into a screen change. campaign_BuildLists has to run before the region
 * pickers and campaign_Refresh, because they read the open flags and counts it fills in.
 */
#include "shooter/menus/campaign.h"

#include <algorithm>
#include <cstdio>

#include "shooter/menus/briefing.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menuengine.h"
#include "shooter/menus/menuframe.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/textbox.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/vblit.h"
#include "shooter/system/vfont.h"
#include "shooter/world/mission.h"

namespace ks2 {

// The three zeros are open, missionCount and wonCount, which campaign_BuildLists recomputes. The
// row number is what a mission's region field and a region button's value5 refer to, so the order
// matters.
CampaignRegion campaign_Regions[kCampaignRegions] = {
    {"ImageAntarctica", "ImageBtnAntarctica", "ImageBtnAntarcticaB", 1, 0, 0, 0, "but_ca_anbtn"},
    {"ImageUganda", "ImageBtnUganda", "ImageBtnUgandaB", 1, 0, 0, 0, "but_ca_ugbtn"},
    {"ImageGeorgia", "ImageBtnGeorgia", "ImageBtnGeorgiaB", 1, 0, 0, 0, "but_ca_gabtn"},
    {"ImageChad", "ImageBtnChad", "ImageBtnChadB", 2, 0, 0, 0, "but_ca_chbtn"},
    {"ImageKazakhstan", "ImageBtnKazakhstan", "ImageBtnKazakhstanB", 2, 0, 0, 0, "but_ca_kabtn"},
};

// Moving or inserting a row would attach wins already in a profile to other missions. The third
// value is a row of campaign_Regions and must lie in the same campaign: D03M09.BMS has 2, the last
// region of campaign 1.
CampaignMission campaign_Missions[kCampaignMissions] = {
    {"D03M01.BMS", 1, 0, 0, "but_ca_0301"}, {"D03M02.BMS", 1, 0, 0, "but_ca_0302"},
    {"D03M03.BMS", 1, 1, 0, "but_ca_0303"}, {"D03M04.BMS", 1, 1, 0, "but_ca_0304"},
    {"D03M05.BMS", 1, 1, 0, "but_ca_0305"}, {"D03M06.BMS", 1, 1, 0, "but_ca_0306"},
    {"D03M07.BMS", 1, 1, 0, "but_ca_0307"}, {"D03M08.BMS", 1, 1, 0, "but_ca_0308"},
    {"D03M09.BMS", 1, 2, 0, "but_ca_0309"}, {"D03M10.BMS", 1, 2, 0, "but_ca_0310"},
    {"D03M11.BMS", 1, 2, 0, "but_ca_0311"}, {"D03M12.BMS", 1, 2, 0, "but_ca_0312"},
    {"D03M13.BMS", 1, 2, 0, "but_ca_0313"}, {"D03M15.BMS", 1, 2, 0, "but_ca_0315"},
    {"D05M01.BMS", 2, 3, 0, "but_ca_0501"}, {"D05M02.BMS", 2, 3, 0, "but_ca_0502"},
    {"D05M03.BMS", 2, 3, 0, "but_ca_0503"}, {"D05M04.BMS", 2, 3, 0, "but_ca_0504"},
    {"D05M05.BMS", 2, 3, 0, "but_ca_0505"}, {"D05M06.BMS", 2, 4, 0, "but_ca_0506"},
    {"D05M07.BMS", 2, 4, 0, "but_ca_0507"}, {"D05M08.BMS", 2, 4, 0, "but_ca_0508"},
    {"D05M09.BMS", 2, 4, 0, "but_ca_0509"}, {"D05M10.BMS", 2, 4, 0, "but_ca_0510"},
    {"D05M11.BMS", 2, 4, 0, "but_ca_0511"}, {"D05M12.BMS", 2, 4, 0, "but_ca_0512"},
    {"D05M13.BMS", 2, 4, 0, "but_ca_0513"}, {"D05M15.BMS", 2, 4, 0, "but_ca_0515"},
};

CampaignScreen campaign_Screen{kCampaignNone, {-1, -1, -1}, {-1, -1, -1}, 0};
int32_t campaign_Flag = 0;
int32_t campaign_MissionIndex = -1;

namespace {

// The screen works without a profile too: nothing won, no bits.
PlayerProfile g_noProfile{};
// Callers may write through the result; without a current profile the campaign choice is kept in
// g_noProfile.
PlayerProfile& Profile() {
  PlayerProfile* p = profile_Current();
  return p ? *p : g_noProfile;
}

// Anything but 2 counts as campaign 1, so the result can index the three-element arrays of
// CampaignScreen unchecked.
int32_t Campaign() { return Profile().campaign == 2 ? 2 : 1; }

bool Won(int mission) { return Profile().missionDone[mission] != 0; }

// False for -1, so a campaign with no region chosen does not count as finished.
bool RegionDone(int region) {
  return region >= 0 && region < kCampaignRegions &&
         campaign_Regions[region].wonCount >= campaign_Regions[region].missionCount;
}

// The test both pickers share. The missions left may themselves still be closed, since
// missionCount includes closed ones and a single won mission is enough to open the region.
bool RegionOfCampaignWithMissionsLeft(int region) {
  const CampaignRegion& r = campaign_Regions[region];
  return r.open && r.campaign == Campaign() && r.wonCount < r.missionCount;
}

const CampaignMission* SelectedMission() {
  return campaign_MissionIndex >= 0 && campaign_MissionIndex < kCampaignMissions
             ? &campaign_Missions[campaign_MissionIndex]
             : nullptr;
}

// The mission's six-character code.
void CodeOf(const CampaignMission& m, char (&code)[7]) { std::snprintf(code, sizeof code, "%.6s", m.fileName); }

int32_t Act(int32_t event, int32_t action) {
  if (event == 4) campaign_Screen.action = action;
  return 0;
}

// Runs after a campaign switch. The profile must already hold the new campaign, because the region
// slot and both pickers go by Campaign(). The region is picked only if this campaign has none yet.
void AfterRegionChosen(int32_t region) {
  CampaignScreen& s = campaign_Screen;
  const int32_t c = Campaign();
  if (s.selectedRegion[c] < 0)
    campaign_PickFirstRegion();
  else if (RegionDone(region))
    campaign_PickBlinkRegion();
}

}  // namespace

StateRecord CampaignState{"Campaign", campaign_Enter, campaign_Tick, menu_DrawFrame, nullptr};

void campaign_Reset() {
  campaign_Screen = CampaignScreen{kCampaignNone, {-1, -1, -1}, {-1, -1, -1}, 0};
  campaign_Flag = 0;
  campaign_MissionIndex = -1;
}

// The stored action is cleared first, or the one that left the screen last time would fire again
// on the first tick.
void campaign_Enter() {
  CampaignScreen& s = campaign_Screen;
  s.action = kCampaignNone;
  campaign_Flag = 1;
  MNU_SETMENU(MNU_FINDMENUS("Campaign"));
  MNU_PLAYSOUND(mnu_SoundTransition, 0);
  campaign_BuildLists();
  const int32_t c = Campaign();
  if (s.selectedRegion[c] < 0) {
    briefing_AudioGuard = 0;
    campaign_PickFirstRegion();
  } else if (RegionDone(s.selectedRegion[c])) {
    campaign_PickBlinkRegion();
  }
  // A mission won since the last visit is dropped, while one not yet won stays chosen for another
  // try. SelectedMission() guards the index, which Won() does not check.
  if (SelectedMission() && Won(campaign_MissionIndex)) campaign_MissionIndex = -1;
  MNU_SETBUTTONTEXT(MNU_FINDBUTTONS("but_ca_c1btn"), MNU_GETSTRING(mnu_BriefingTable, "TITLE", "C03"));
  MNU_SETBUTTONTEXT(MNU_FINDBUTTONS("but_ca_c2btn"), MNU_GETSTRING(mnu_BriefingTable, "TITLE", "C05"));
  campaign_Refresh();
}

// Recounts from zero, so repeated calls do not add up. A won mission is open without its header
// being read.
void campaign_BuildLists() {
  PlayerProfile& p = Profile();
  if (p.campaign != 1 && p.campaign != 2) p.campaign = 1;
  for (CampaignRegion& r : campaign_Regions) r.open = r.missionCount = r.wonCount = 0;
  for (int m = 0; m < kCampaignMissions; ++m) {
    CampaignMission& mission = campaign_Missions[m];
    CampaignRegion& region = campaign_Regions[mission.region];
    mission.open = 0;
    // Counted before the header is read, so a mission that is closed or not installed also keeps
    // its region from being done until it is won.
    ++region.missionCount;
    MenuButton* button = MNU_FINDBUTTONS(mission.buttonName);
    if (Won(m)) {
      menu_ShowImage(button, "ImageBtn37");
      ++region.wonCount;
      region.open = mission.open = 1;
      continue;
    }
    menu_ShowImage(button, "ImageBtn36");
    MissionHeader header{};
    if (!mission_ReadHeader(mission.fileName, &header)) continue;  // a mission not installed stays closed
    // With mask 4, campaign bits 6 open the mission (4 & 6 = 4) and bits 3 do not (4 & 3 = 0).
    if (header.campaignMask == 0 || (header.campaignMask & p.campaignBits[mission.campaign]) != 0)
      region.open = mission.open = 1;
  }
  for (const CampaignRegion& r : campaign_Regions)
    menu_ShowImage(MNU_FINDBUTTONS(r.buttonName), r.wonCount == r.missionCount ? r.wonPicture : r.buttonPicture);
}

// Takes the lowest row that qualifies. If none does, the selection stays as it was, possibly -1.
void campaign_PickFirstRegion() {
  for (int r = 0; r < kCampaignRegions; ++r)
    if (RegionOfCampaignWithMissionsLeft(r)) {
      campaign_Screen.selectedRegion[Campaign()] = r;
      return;
    }
}

// The old mark is cleared before the search, so a campaign with nothing left to play ends with -1
// and no blinking. The countdown is shared by both campaigns; the region is kept for each.
void campaign_PickBlinkRegion() {
  CampaignScreen& s = campaign_Screen;
  const int32_t c = Campaign();
  s.blinkCountdown = 0;
  s.blinkRegion[c] = -1;
  for (int r = 0; r < kCampaignRegions; ++r)
    if (RegionOfCampaignWithMissionsLeft(r)) {
      s.blinkRegion[c] = r;
      s.blinkCountdown = kCampaignBlinkTicks;
      return;
    }
}

void campaign_Refresh() {
  const CampaignScreen& s = campaign_Screen;
  const int32_t c = Campaign();
  if (MenuButton* b = MNU_FINDBUTTONS("but_ca_c1btn")) b->selected = c == 1;
  if (MenuButton* b = MNU_FINDBUTTONS("but_ca_c2btn")) b->selected = c != 1;
  if (MenuButton* brief = MNU_FINDBUTTONS("but_ca_brtxt")) {
    char code[7];
    if (const CampaignMission* m = SelectedMission())
      CodeOf(*m, code);
    else
      std::snprintf(code, sizeof code, "%s", c == 1 ? "C03" : "C05");
    MNU_SETBUTTONTEXT(brief, MNU_GETSTRING(mnu_BriefingTable, "CABRIEF", code));
  }
  MenuButton* map = MNU_FINDBUTTONS("but_ca_rgimg");
  // Stays null unless the loop below finds the selected region open; ca_DrawRegion then draws
  // neither map nor titles.
  if (map) map->image = nullptr;
  const int32_t region = s.selectedRegion[c];
  for (int r = 0; r < kCampaignRegions; ++r) {
    const CampaignRegion& row = campaign_Regions[r];
    MenuButton* b = MNU_FINDBUTTONS(row.buttonName);
    if (!b) continue;
    // This also wipes the mark a blinking region may show at the moment; campaign_Tick sets it
    // again at the next flip.
    b->selected = 0;
    b->state = kButtonHidden;
    if (row.campaign != c || !row.open) continue;
    b->state = kButtonNormal;
    if (r == region) {
      b->selected = 1;
      if (map) menu_ShowImage(map, row.mapPicture);
    }
  }
  for (int m = 0; m < kCampaignMissions; ++m) {
    const CampaignMission& row = campaign_Missions[m];
    MenuButton* b = MNU_FINDBUTTONS(row.buttonName);
    if (!b) continue;
    b->selected = 0;
    b->state = kButtonHidden;
    // With no region chosen, region is -1, which matches no row, so the mission buttons stay
    // hidden.
    if (row.campaign != c || row.region != region || !row.open) continue;
    b->state = kButtonNormal;
    b->selected = m == campaign_MissionIndex;
  }
  if (MenuButton* go = MNU_FINDBUTTONS("but_ca_mbtxt")) go->state = SelectedMission() ? kButtonNormal : kButtonDisabled;
}

int32_t campaign_Tick() {
  CampaignScreen& s = campaign_Screen;
  if (MNU_UPDATE() == kStageLeft || SysMgr.quit) {
    state_SetNext(nullptr);
    return 1;
  }
  const int32_t c = Campaign();
  // From 30 it takes 30 ticks to reach 0; the next tick flips the mark and reloads the countdown,
  // so flips are 31 ticks apart.
  if (s.blinkCountdown > 0) {
    --s.blinkCountdown;
  } else if (s.blinkRegion[c] >= 0 && s.blinkRegion[c] < kCampaignRegions) {
    if (MenuButton* b = MNU_FINDBUTTONS(campaign_Regions[s.blinkRegion[c]].buttonName)) b->selected = !b->selected;
    s.blinkCountdown = kCampaignBlinkTicks;
  }
  switch (s.action) {
    case kCampaignBack: state_SetNext(&MainMenuState); break;
    case kCampaignBriefing:
      if (const CampaignMission* m = SelectedMission()) {
        std::snprintf(briefing_Selection.fileName, sizeof briefing_Selection.fileName, "%s", m->fileName);
        briefing_Selection.fromDisk = 0;
        briefing_Selection.returnScreen = &CampaignState;
        state_SetNext(&MissionBriefingState);
      }
      break;
    case kCampaignExit: state_SetNext(nullptr); return 1;
    default: break;
  }
  return state_GetNext() != nullptr;
}

int32_t ca_Back(MenuButton*, int32_t e) { return Act(e, kCampaignBack); }
int32_t ca_MissionBriefing(MenuButton*, int32_t e) { return Act(e, kCampaignBriefing); }
int32_t ca_ExitGame(MenuButton*, int32_t e) { return Act(e, kCampaignExit); }

// The new number must be in the profile before AfterRegionChosen and campaign_Refresh run, because
// both ask Campaign(). The chosen mission is dropped, as it belongs to the other campaign.
int32_t ca_ChooseCampaign(MenuButton* b, int32_t e) {
  if (e != 4 || (b->value5 != 1 && b->value5 != 2)) return 0;
  if (b->value5 != Profile().campaign) {
    campaign_MissionIndex = -1;
    Profile().campaign = b->value5;
    if (MenuButton* map = MNU_FINDBUTTONS("but_ca_rgimg")) map->image = nullptr;
    AfterRegionChosen(campaign_Screen.selectedRegion[b->value5]);
  }
  campaign_Refresh();
  return 0;
}

// Choosing the blinking region ends its blinking. Choosing a finished region looks for another one
// to mark, and choosing any other region leaves the mark alone.
int32_t ca_ChooseRegion(MenuButton* b, int32_t e) {
  if (e != 4 || b->value5 < 0 || b->value5 >= kCampaignRegions) return 0;
  CampaignScreen& s = campaign_Screen;
  const int32_t c = Campaign();
  if (b->value5 != s.selectedRegion[c]) {
    campaign_MissionIndex = -1;
    s.selectedRegion[c] = b->value5;
    if (b->value5 == s.blinkRegion[c]) {
      s.blinkRegion[c] = -1;
      s.blinkCountdown = 0;
    } else if (RegionDone(b->value5)) {
      campaign_PickBlinkRegion();
    }
  }
  campaign_Refresh();
  return 0;
}

int32_t ca_ChooseMission(MenuButton* b, int32_t e) {
  if (e != 4 || b->value5 < 0 || b->value5 >= kCampaignMissions) return 0;
  if (b->value5 != campaign_MissionIndex) {
    campaign_MissionIndex = b->value5;
    briefing_AudioGuard = 0;
  }
  campaign_Refresh();
  return 0;
}

// Draws on event 7, with the text after mm_Rect. value4 and value5 are edges in the same
// coordinates as x and y, so they are turned into extents: x 100 and value4 400 give a width of
// 400 - 100 - 5 = 295, which ends at the right edge after the inset of 5.
int32_t ca_CampaignBrief(MenuButton* b, int32_t e) {
  if (e != 7 || b->state == kButtonHidden) return 0;
  mm_Rect(b, e);
  if (!b->text || !b->font) return 0;
  const MenuBox r = menu_ButtonBox(b);
  mnutext_DrawBox(r.x1 + 5, r.y1 + 3, b->value4 - b->x - 5, b->value5 - b->y - 2, b->text, b->font,
                  menu_StateColour(b, b->state), 0);
  return 0;
}

int32_t ca_DrawRegion(MenuButton* b, int32_t e) {
  if (e != 7 || !b->image) return 0;
  const MenuBox r = menu_ButtonBox(b);
  if (!b->image->image.image) mnu_LoadImage(b->image);
  VBLIT_BLITFRAME(r.x1, r.y1, std::max(1, b->image->frames), 0, &b->image->image);
  MenuFont* selectedFont = MNU_FINDFONT("LCD10S");
  MenuFont* otherFont = MNU_FINDFONT("LCD10N");
  // The titles stay inside the map: from the map's left edge to its right
  // edge (value 4), both taken from the same anchor as the buttons.
  const int32_t left = r.x1, right = r.x1 + (b->value4 - b->x);
  for (int m = 0; m < kCampaignMissions; ++m) {
    const MenuButton* mission = MNU_FINDBUTTONS(campaign_Missions[m].buttonName);
    // Relies on the states campaign_Refresh has set: a hidden mission button gets no title either.
    if (!mission || mission->state == kButtonHidden) continue;
    const MenuFont* font = mission->selected ? selectedFont : otherFont;
    if (!font || !font->vfont) continue;
    char code[7];
    CodeOf(campaign_Missions[m], code);
    const char* title = MNU_GETSTRING(mnu_BriefingTable, "TITLE", code);
    if (!title || !*title) continue;
    const MenuBox box = menu_ButtonBox(mission);
    const int32_t width = VFONT_GETWIDTH(font->vfont, title);
    // Centred on the button: x1 100, width 40 and a title 90 wide give 100 + 20 - 45 = 75, which a
    // left edge of 80 moves to 80. The right edge is applied last, so a title wider than the map
    // sticks out on the left.
    int32_t x = box.x1 + mission->width / 2 - width / 2;
    if (x < left) x = left;
    if (x + width > right) x = right - width;
    const uint32_t colour = font->colour1 ? font->colour1->colour : 0;
    VFONT_BLITTEXT(font->vfont, title, x, box.y1 + mission->height + 4, colour);
  }
  return 0;
}

}  // namespace ks2
