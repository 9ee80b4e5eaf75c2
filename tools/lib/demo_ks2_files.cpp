// String-table sources of the demo data set and the two archives.
#include "tools/lib/demo_ks2_files.h"

#include <cstdio>

#include "tools/lib/text_writers.h"

namespace demo {

namespace {

constexpr const char* kErrorTexts = R"(; Error texts of the shooter.
[Errors]
STRE_NOINITPRO = The network service could not be started.
STRE_NOCREATEHOST = No game could be hosted on this machine.
STRE_CANTHOST = Hosting is not possible with the current settings.
STRE_NOMISSION = The mission could not be loaded.
STRE_NOTERRAIN = The terrain of this mission is missing.
)";

constexpr const char* kGameTexts = R"(; Game texts of the shooter.
[Loading Text]
STRLTEXT1 = Reading the mission orders
STRLTEXT2 = Surveying the terrain
STRLTEXT3 = Placing units
STRLTEXT4 = Loading models
STRLTEXT5 = Loading sounds
STRLTEXT6 = Briefing the squad
STRLTEXT7 = Checking equipment
STRLTEXT8 = Waiting for the other players
STRLTEXT9 = Ready
[Misc]
STRMISC01 = Far away
STRMISC02 = Distance
STRMISC03 = Heading
[Item Names]
STR_ITM5300 = Squad leader
STR_ITM5301 = Squad leader, field dress
STR_ITM5302 = Rifleman
STR_ITM5303 = Rifleman, field dress
STR_ITM5304 = Squad leader, desert
STR_ITM5305 = Rifleman, desert
STR_ITM5306 = Squad leader, night
STR_ITM5307 = Rifleman, night
STR_ITM5308 = Squad leader, winter
STR_ITM5309 = Rifleman, winter
STR_ITM5310 = Scout
STR_ITM5311 = Heavy gunner
STR_ITM5312 = Medic
STR_ITM5313 = Marksman
STR_ITM5000 = Enemy rifleman
STR_ITM4001 = Tracer
STR_ITM4033 = Grenade
STR_ITM4042 = Rocket
STR_ITM4035 = Blue flag
STR_ITM4036 = Red flag
STR_ITM4128 = Flag
STR_ITM4136 = Green base
STR_ITM4137 = Gold base
STR_ITM4000 = Supply crate
STR_ITM2001 = Light utility vehicle with a mounted gun
STR_ITM3001 = Farm house
STR_ITM6005 = Waypoint
STR_ITM6006 = Player waypoint
STR_ITM6013 = Area trigger
STR_ITM6038 = Start point
STR_ITM6045 = Bird song
STR_ITM6088 = Key marker
STR_ITM6089 = Spawn point
[Cmap]
CMAP_HEADING_NAME = Name
CMAP_HEADING_PLAN = Plan
CMAP_ITEM_UNKNOWN = Unknown
CMAP_BTN_SETWAY = Set waypoint
CMAP_PLANNONE = No plan
CMAP_YESNO000 = Yes
CMAP_YESNO001 = No
[Overlays]
STROVER19 = Blue flag
STROVER20 = Red flag
STROVER21 = Gold flag
STROVER22 = Green flag
STROVER23 = Alpha
STROVER24 = Bravo
STROVER25 = Charlie
STROVER60 = Flag
STROVER66 = Supply point
STROVER67 = Gold base
STROVER68 = Green base
STROVER69 = Start point
STROVER70 = End point
STROVER71 = Blue target
STROVER72 = Red target
)";

constexpr const char* kWeaponTexts = R"(; Weapon texts of the shooter.
[Player Weapons]
STR_PWNAME00 = Service rifle
STR_SPWNAME00 = Rifle
STR_PWNAME01 = Compact carbine
STR_SPWNAME01 = Carbine
STR_PWNAME02 = Sidearm
STR_SPWNAME02 = Pistol
[WinConditions]
STRWIN00 = Reach the extraction point
STRWIN01 = Hold the area
[LoseConditions]
STRLOSE00 = The squad is lost
STRLOSE01 = Time has run out
[PeopleNames]
STRNAME001 = Sgt. Harrow
STRNAME002 = Cpl. Lindqvist
STRNAME003 = Pvt. Okonkwo-Delacroix
STRNAME004 = Lt. Marsh
[WPNames]
STRWPNAME001 = Bridge
STRWPNAME002 = Radio mast
STRWPNAME003 = Southern checkpoint road
)";

}  // namespace

std::vector<PffFile> Ks2StringTables() {
  const std::pair<const char*, const char*> sources[] = {
      {"ks2error.bin", kErrorTexts}, {"ks2game.bin", kGameTexts}, {"ks2wpn.bin", kWeaponTexts}};
  std::vector<PffFile> files;
  for (const auto& [name, text] : sources) {
    std::vector<StringSection> sections;
    std::string error;
    // The sources are ours and parse; a mistake in them is a build error of the data set.
    if (!ParseStringSource(text, &sections, &error)) {
      std::fprintf(stderr, "demodata: %s: %s\n", name, error.c_str());
      return {};
    }
    files.push_back({name, BuildStringTable(sections), false});
  }
  return files;
}

bool WriteKs2Archives(const std::string& programFolder, const std::vector<PffFile>& mainFiles,
                      const std::vector<PffFile>& terrainFiles) {
  std::string error;
  if (!WritePff(programFolder + "/ks2.pff", mainFiles, &error) ||
      !WritePff(programFolder + "/terrains.pff", terrainFiles, &error)) {
    std::fprintf(stderr, "demodata: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace demo
