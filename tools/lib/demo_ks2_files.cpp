// String-table sources of the demo data set and the two archives.
#include "tools/lib/demo_ks2_files.h"

#include <cstdio>

#include "tools/lib/demo_ks2_items.h"
#include "tools/lib/demo_ks2_weapons.h"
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
[Generic Error Strings]
STRE_NOINITPRO = The network connection could not be opened.
STRE_CANTHOST = The game could not be hosted.
STRE_NOCREATEHOST = The host's player could not be created.
[MP Errors]
CVOLDVERSION = The server runs an older version of the game.
CVTIMEOUT = The server did not answer in time.
CVNEWVERSION = The server runs a newer version of the game.
CVBADBUILD = The server runs another build of the game.
CVBADSPASS = The squad password was not accepted.
CVBANNED = You are banned from this server.
CVCLOSED = The server is closed to new players.
CVUNKNOWN = The server refused the join.
CVUNKNOWNJOIN = The game could not be joined.
CVINCORRECTPW = The game password is not correct.
CVSERVERFULL = The game is full.
CVUNABLETOCREATE = Your player could not be created in the game.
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
STRMISC04 = Name tags on
STRMISC05 = Name tags off
STRMISC06 = Command:
STRMISC09 = Yes
STRMISC10 = No
STRMISC18 = This is the last game on this server
STRMISC19 = More games will follow on this server
STRMISC20 = Verbose messages on
STRMISC21 = Verbose messages off
STRMISC22 = Say to all:
STRMISC23 = Say to your team:
STRMISC24 = Say to the red team:
STRMISC25 = Say to the blue team:
STRMISC26 = Unlimited ammunition
STRMISC27 = Gamma set to $A
STRMISC28 = Mouse sensitivity set to $A
STRMISC33 = Name tag markers on
STRMSIC17 = Supplies refilled
[Client]
STRCLI01 = Soldier
STRCLI10 = Your kit has been changed
[Fire Missions]
REQUESTOK = Fire mission granted
REQUESTDENIED = Fire mission refused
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
[Server]
STRSRV16 = The server has closed the game.
STRSRV19 = Host
)";

constexpr const char* kWeaponTexts = R"(; Weapon texts of the shooter.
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

// The cooperative campaign of the demo missions "D01M01.BMS" and after.
constexpr const char* kCampaignTexts = R"(; Campaign texts of the first demo campaign.
[Campaign]
TITLE = Northern Gate
MISSIONS = 1
[Mission01]
TITLE = Bridgehead
FILE = D01M01.BMS
SUMMARY = Take the bridge and hold the radio mast until relieved.
)";

// The campaign text tables the settings load for the current profile's
// campaign ("kscamp%02i.bin" with the campaign number + 1): the second holds
// the main menu's mission, a copy of the first campaign's; the third none.
std::string SecondCampaignTexts() {
  std::string text = kCampaignTexts;
  text.replace(text.find("D01M01.BMS"), 10, "D02M01.BMS");
  return text;
}
constexpr const char* kCampaign3Texts = R"(; Campaign texts of the third demo campaign.
[Campaign]
TITLE = Southern Reach
MISSIONS = 0
)";

}  // namespace

std::vector<PffFile> Ks2StringTables() {
  const std::pair<const char*, std::string> sources[] = {
      {"ks2error.bin", kErrorTexts},       {"ks2game.bin", kGameTexts},
      {"ks2wpn.bin", kWeaponTexts},        {"k2camp01.bin", kCampaignTexts},
      {"kscamp02.bin", SecondCampaignTexts()}, {"kscamp03.bin", kCampaign3Texts}};
  std::vector<PffFile> files;
  for (const auto& [name, text] : sources) {
    std::vector<StringSection> sections;
    std::string error;
    // The item display names come with the demo items themselves, the
    // weapon names with the weapons.
    const std::string source =
        name == std::string("ks2game.bin") ? text + Ks2ItemNamesSource() + Ks2WeaponNamesSource() : text;
    // The sources are ours and parse; a mistake in them is a build error of the data set.
    if (!ParseStringSource(source, &sections, &error)) {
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
