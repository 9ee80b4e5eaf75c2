// The demo data set's missions: the campaign mission "D01M01.BMS", its copy
// "D02M01.BMS" that the main menu starts, and a quick mission "D06M01.BMS",
// all archive entries.
#pragma once

#include <vector>

#include "tools/lib/bms_writer.h"
#include "tools/lib/pff_writer.h"

namespace demo {

BmsMission Ks2CampaignMission();
// The quick mission: a "D06" entry whose flags keep it in the quick-mission list.
BmsMission Ks2QuickMission();
std::vector<PffFile> Ks2Missions();

}  // namespace demo
