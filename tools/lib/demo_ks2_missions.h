// The demo data set's missions: the campaign mission "D01M01.BMS", its copy
// "D02M01.BMS", the quick missions "D06M01.BMS" to "D06M09.BMS" and the
// briefing maps, all archive entries; and the loose copy of "D02M01.BMS" for
// the program folder, first in the quick-mission list.
#pragma once

#include <vector>

#include "tools/lib/bms_writer.h"
#include "tools/lib/pff_writer.h"

namespace demo {

BmsMission Ks2CampaignMission();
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
// Files for the program folder.
std::vector<PffFile> Ks2LooseMissions();

}  // namespace demo
