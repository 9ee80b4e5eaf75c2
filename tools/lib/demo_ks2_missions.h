// The demo data set's missions: the campaign mission "D01M01.BMS", the
// main menu's mission "D02M01.BMS", the quick missions "D06M01.BMS" to "D06M09.BMS", the 28
// missions of the two campaigns ("D03M01" .. "D05M15"), the multiplayer
// maps "D08M01.BMS" and "D08M02.BMS" and the briefing maps, all archive
// entries; and the loose "D02M01.BMS" for
// the program folder, first in the quick-mission list.
#pragma once

#include <vector>

#include "tools/lib/bms_writer.h"
#include "tools/lib/pff_writer.h"

namespace demo {

BmsMission Ks2CampaignMission();
// The main menu's mission "D02M01.BMS": the campaign mission's map with a
// script that lets it be played out. It is won when the bridge patrol and
// the mast guard (groups 2 and 3) are down, and lost when the squad
// (group 1) is, once it has had a member (the player's person joins it
// after the start events).
BmsMission Ks2MainMenuMission();
// The quick mission: a "D06" entry whose flags keep it in the quick-mission list.
BmsMission Ks2QuickMission();
std::vector<PffFile> Ks2Missions();
// "D06M02.BMS" .. "D06M09.BMS".
std::vector<PffFile> Ks2QuickMissions();
// The briefing maps "demo.JPG" and "dry.JPG" (the terrains' colour maps at
// 256 x 256) and the loose mission's preview "D02M01.TGA".
std::vector<PffFile> Ks2BriefingPictures();
// The multiplayer map "D08M01.BMS": every game type's mask bit, the hill,
// both flags and their bases, the single flag, objectives of both teams
// and spawn markers of every kind, two of them air markers.
BmsMission Ks2MultiplayerMission();
// The cooperative map "D08M02.BMS" on the "demo" terrain: the mission
// header's fire missions, cooperative start and later markers on the lake's
// east shore with the supply objects (ammunition, supply pack, first aid)
// by water deep enough to drown in, and a post of two computer soldiers on
// the hill to the east, whose fall wins the mission.
BmsMission Ks2CooperativeMission();
// The two campaigns' missions by code, with their titles and briefs, in the
// order of the campaign screen's table; region r of a campaign asks for
// mission bit kKs2CampaignFirstBit + r, which every mission of region r - 1
// sets when won (the first region of each campaign asks for nothing).
struct Ks2CampaignMissionText {
  const char* code;
  const char* title;
  const char* brief;
  int region;
};
inline constexpr int kKs2CampaignFirstBit = 8;
const std::vector<Ks2CampaignMissionText>& Ks2CampaignMissionTexts();
// "D03M01.BMS" .. "D05M15.BMS": the scripted demo mission under each title,
// on the terrains "demo" and "dry" in turn, with its region's mask.
std::vector<PffFile> Ks2CampaignMissions();
// Files for the program folder.
std::vector<PffFile> Ks2LooseMissions();

}  // namespace demo
