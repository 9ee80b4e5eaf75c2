// The demo campaign mission's script and the mission string table its
// header names ("D01M01T.bin", section "Triggered Text").
#pragma once

#include "tools/lib/bms_writer.h"
#include "tools/lib/pff_writer.h"

namespace demo {

inline constexpr const char* kKs2DemoMissionStrings = "D01M01T";

// Puts the script in place of the mission's own (over its keyed area and
// groups) and names the string table.
void AddKs2DemoScript(BmsMission* mission);
PffFile Ks2MissionStrings();

}  // namespace demo
