// String-table sources of the demo data set and the two archives.
#include "tools/lib/demo_ks2_files.h"

#include "tools/lib/demo_ks2_missions.h"

#include <cstdio>

#include "tools/lib/demo_ks2_items.h"
#include "tools/lib/demo_ks2_weapons.h"
#include "tools/lib/text_writers.h"

namespace demo {

namespace {

// Three keys, STRE_NOINITPRO, STRE_NOCREATEHOST and STRE_CANTHOST, stand under both [Errors] and
// [Generic Error Strings] with different texts. A key therefore names a text only together with
// its section, and merging the two sections would lose one text of each pair. The raw string
// starts right after its opening bracket, so the first line of the source is the ";" line and not
// a blank one.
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

// This text is only the first part of "ks2game.bin": Ks2StringTables appends the item names and
// the weapon names to it before parsing. It has to end with a line break, as it does now, because
// the appended source opens with the section line "[Item Names]", which must not run on from the
// last STRFAM entry. $A and $B mark the places for a name or a value, as in "$A killed $B", so a
// reworded text has to keep them. The numbers in the keys have gaps, for example STRMISC06 is
// followed by STRMISC09; the keys are names, not positions, and must not be renumbered.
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
STRMISC11 = You are down
STRMISC12 = You may join again in
STRMISC13 = Range ----
STRMISC14 = Range
STRMISC15 = No return
STRMISC16 = Target marked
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
STRMISC34 = Team order: none
STRMISC35 = Team order: hold position and hold fire
STRMISC36 = Team order: hold position and cover me
STRMISC37 = Team order: hold position
STRMSIC17 = Supplies refilled
[TeamOrders]
L_NONE = No orders
L_HPHF = Hold, hold fire
L_HPCM = Hold, cover me
L_HP = Hold position
[Client]
STRCLI01 = Soldier
STRCLI02 = Score
STRCLI03 = Team
STRCLI04 = Players:
STRCLI05 = Blue team
STRCLI06 = Red team
STRCLI07 = Blue flags (of
STRCLI08 = Red flags (of
STRCLI09 = Players in the game
STRCLI10 = Your kit has been changed
STRCLI11 = $A has joined the game
STRCLI12 = $A has joined the blue team
STRCLI13 = $A has joined the red team
STRCLI14 = $A has joined the yellow team
STRCLI15 = $A has joined the violet team
STRCLI16 = $A has left the game
STRCLI17 = Yellow team
STRCLI18 = Violet team
STRCLI19 = Waiting for the game to start
[Fire Missions]
REQUESTOK = Fire mission granted
REQUESTDENIED = Fire mission refused
REQUESTED = Fire mission requested
[Cmap]
CMAP_HEADING_NAME = Name
CMAP_HEADING_PLAN = Plan
CMAP_ITEM_UNKNOWN = Unknown
CMAP_BTN_SETWAY = Set waypoint
CMAP_PLANNONE = No plan
CMAP_YESNO000 = Yes
CMAP_YESNO001 = No
CMAP_MENU000 = Map
CMAP_MENU001 = Players
CMAP_MENU002 = Team
CMAP_MENU003 = Weapons
CMAP_MENU004 = Mission
CMAP_PLAN001 = Runner
CMAP_PLAN002 = Defender
CMAP_PLAN003 = Assault
CMAP_PLAN004 = Recon
CMAP_PLAN011 = Left
CMAP_PLAN012 = Right
CMAP_PLAN013 = Front
CMAP_PLAN014 = Back
CMAP_REPLAY000 = None
CMAP_REPLAY001 = Infinite
CMAP_REPLAY002 = Cycle
CMAP_BTN_GRIDLINES = Grid
CMAP_BTN_NAMES = Names
CMAP_BTN_PEOPLE = People
CMAP_BTN_WAYPOINTS = Waypoints
CMAP_BTN_VEHICLES = Vehicles
CMAP_BTN_BUILDINGS = Buildings
CMAP_BTN_BOZO = Player
CMAP_BTN_SETVOICE = Talk to this player
CMAP_BTN_SENDTO = Send to a player
CMAP_BTN_SENDTOALL = Send to everyone
CMAP_BTN_DELETE = Delete
CMAP_BTN_RENAME = Rename
CMAP_BTN_MAKEPERM = Keep as my own
CMAP_BTN_NOORDER = No order
CMAP_BTN_HPHF = Hold and fire
CMAP_BTN_HPCM = Hold and cover me
CMAP_BTN_HP = Hold position
CMAP_BTN_REQUESTWEAP = Request these weapons
CMAP_HEADING_SELECTED = Selected
CMAP_HEADING_WEAPON = Weapon
CMAP_HEADING_WEAPONS = Weapons
CMAP_HEADING_OWNER = Owner
CMAP_ITEM_WAYPOINT = Waypoint
CMAP_ITEM_BUILDING = Building
CMAP_ITEM_VEHICLE = Vehicle
CMAP_SETPLAN = Your plan:
CMAP_SETTEAMMATE = Order for this soldier:
CMAP_WEAPON_PRIMARY = Primary
CMAP_WEAPON_SECONDARY1 = Secondary
CMAP_WEAPON_SECONDARY2 = Gear
CMAP_WEAPON_SIDEARM = Sidearm
CMAP_WEAPON_GRENADE = Grenade
CMAP_SETTINGS = Game settings
[Overlays]
STROVER1 = Your side has won
STROVER2 = Your side has lost
STROVER3 = Mission over
STROVER4 = Press Escape to leave the mission
STROVER5 = Leave the mission? (Y/N)
STROVER6 = The connection was lost
STROVER7 = Paused
STROVER19 = Blue flag
STROVER20 = Red flag
STROVER21 = Gold flag
STROVER22 = Green flag
STROVER23 = Alpha
STROVER24 = Bravo
STROVER25 = Charlie
STROVER28 = Cooperative
STROVER29 = Deathmatch
STROVER30 = King of the hill
STROVER31 = Capture the flag
STROVER32 = Blue team wins
STROVER33 = Red team wins
STROVER34 = No team wins
STROVER35 = Final standings
STROVER36 = Player
STROVER37 = Captures
STROVER38 = Time in hill
STROVER39 = Score
STROVER40 = Kills
STROVER41 = Deaths
STROVER42 = Press Escape to continue
STROVER43 = Message log
STROVER48 = Team king of the hill
STROVER51 = Objectives
STROVER52 = Failure if
STROVER53 = Holding the hill:
STROVER54 = Waiting for the server
STROVER55 = WP
STROVER56 = Flag ball
STROVER57 = Attack and defend
STROVER58 = Four-team flags
STROVER59 = Game starts in
STROVER60 = Flag
STROVER61 = Gold team wins
STROVER62 = Green team wins
STROVER63 = Get ready
STROVER64 = Team deathmatch
STROVER65 = Returns
STROVER66 = Supply point
STROVER67 = Gold base
STROVER68 = Green base
STROVER69 = Start point
STROVER70 = End point
STROVER71 = Blue target
STROVER72 = Red target
[Server]
STRSRV01 = (free)
STRSRV02 = Lobby game on
STRSRV03 = Game server of
STRSRV04 = Games won
STRSRV05 = Blue
STRSRV06 = Red
STRSRV07 = Drawn
STRSRV08 = This game
STRSRV09 = Receive port
STRSRV10 = Frames:
STRSRV11 = Sent:
STRSRV12 = Received:
STRSRV13 = Resent:
STRSRV14 = Press Enter for the traffic figures
STRSRV15 = Press Enter for the player names
STRSRV16 = The server has closed the game.
STRSRV17 = Load:
STRSRV18 = Banned:
STRSRV19 = Host
STRSRV20 = Game over
STRSRV21 = Next game soon
STRSRV22 = The game is locked
STRSRV23 = The game is open
STRSRV24 = Start in
STRSRV25 = Players:
[Canned Msg]
STRCND01 = $A took the easy way out
STRCND02 = $A could not take it any more
STRCND03 = $A made a fatal mistake
STRCND04 = $A killed $B
STRCND05 = $A took down $B
STRCND06 = $A got the better of $B
STRCND07 = $A killed $B of his own team
STRCND08 = $A shot $B through the head
STRCND09 = $A cut $B down
STRCND10 = $A stopped $B cold
STRCND11 = $A dropped $B
STRCND12 = $A died
STRCND13 = $A captured a flag for the red team
STRCND14 = $A captured a flag for the blue team
STRCND15 = $A took the blue flag
STRCND16 = $A took the red flag
STRCND17 = $A returned the red flag
STRCND18 = $A returned the blue flag
STRCND19 = $A is dead
STRCND20 = $A is down
STRCND21 = $A fell to his death
STRCND22 = $A killed the flag carrier $B
STRCND23 = $A is out
STRCND24 = $A has fallen
STRCND25 = $A captured a flag for the yellow team
STRCND26 = $A captured a flag for the violet team
STRCND27 = $A has the flag
STRCND28 = $A was caught in the blast
STRCND29 = $A drowned
STRCND30 = $A is gone
STRCND31 = Waypoints from $A are now blocked
STRCND32 = Waypoints from $A are now allowed
STRCND33 = Chat from $A is now blocked
STRCND34 = Chat from $A is now allowed
STRCND35 = The host's messages cannot be blocked
STRCND36 = $A tore $B apart
STRCND37 = $A blew $B away
STRCND38 = $A left nothing of $B
[Skyrook]
STRSKYR01 = Cooperative
STRSKYR02 = Deathmatch
STRSKYR03 = Team Deathmatch
STRSKYR04 = King of the Hill
STRSKYR05 = Team King of the Hill
STRSKYR06 = Capture the Flag
STRSKYR07 = Game type
STRSKYR08 = Time limit
STRSKYR09 = Kill limit
STRSKYR10 = Hill limit
STRSKYR11 = Teams
STRSKYR12 = Players
STRSKYR13 = Search and Destroy
STRSKYR14 = Attack and Defend
STRSKYR15 = Flag Game
[Team Names]
TEAM000 = Neutral
TEAM001 = Blue
TEAM002 = Red
TEAM003 = Yellow
TEAM004 = Violet
TEAM005 = Squad 1
TEAM006 = Squad 2
TEAM007 = Squad 3
TEAM008 = Squad 4
TEAM009 = Squad 5
TEAM010 = Squad 6
TEAM011 = Squad 7
TEAM012 = Squad 8
TEAM013 = Squad 9
TEAM014 = Squad 10
TEAM015 = Squad 11
TEAM016 = Squad 12
TEAM017 = Squad 13
TEAM018 = Squad 14
TEAM019 = Squad 15
TEAM020 = Squad 16
TEAM021 = Squad 17
TEAM022 = Squad 18
TEAM023 = Squad 19
TEAM024 = Squad 20
TEAM025 = Squad 21
TEAM026 = Squad 22
TEAM027 = Squad 23
TEAM028 = Squad 24
TEAM029 = Squad 25
TEAM030 = Squad 26
TEAM031 = Squad 27
TEAM032 = Squad 28
TEAM033 = Squad 29
TEAM034 = Squad 30
TEAM035 = Squad 31
TEAM036 = Squad 32
TEAM037 = Squad 33
TEAM038 = Squad 34
TEAM039 = Squad 35
TEAM040 = Squad 36
TEAM041 = Squad 37
TEAM042 = Squad 38
TEAM043 = Squad 39
TEAM044 = Squad 40
TEAM045 = Squad 41
TEAM046 = Squad 42
TEAM047 = Squad 43
TEAM048 = Squad 44
TEAM049 = Squad 45
TEAM050 = Squad 46
TEAM051 = Squad 47
TEAM052 = Squad 48
TEAM053 = Squad 49
TEAM054 = Squad 50
TEAM055 = Squad 51
TEAM056 = Squad 52
TEAM057 = Squad 53
TEAM058 = Squad 54
TEAM059 = Squad 55
TEAM060 = Squad 56
TEAM061 = Squad 57
TEAM062 = Squad 58
TEAM063 = Squad 59
TEAM064 = Squad 60
TEAM065 = Squad 61
TEAM066 = Squad 62
TEAM067 = Squad 63
TEAM068 = Squad 64
TEAM069 = Squad 65
[Male Audio Macros]
STRMAM_01 = Follow me
STRMAM_02 = Cover me
STRMAM_03 = Enemy spotted
STRMAM_04 = Hold here
STRMAM_05 = Move out
STRMAM_06 = Fall back
STRMAM_07 = Need ammo
STRMAM_08 = Man down
STRMAM_09 = Affirmative
STRMAM_10 = Negative
[Female Audio Macros]
STRFAM_01 = Follow me
STRFAM_02 = Cover me
STRFAM_03 = Enemy spotted
STRFAM_04 = Hold here
STRFAM_05 = Move out
STRFAM_06 = Fall back
STRFAM_07 = Need ammo
STRFAM_08 = Man down
STRFAM_09 = Affirmative
STRFAM_10 = Negative
)";

// Goes into "ks2wpn.bin", yet holds no weapon names: its sections are win and lose conditions,
// names of people and names of waypoints. The weapon names come from Ks2WeaponNamesSource and end
// up in "ks2game.bin".
constexpr const char* kWeaponTexts = R"(; Weapon texts of the shooter.
[WinConditions]
STRWINCOND001 = Take the bridge and hold the radio mast
[LoseConditions]
STRLOSECOND001 = The squad is lost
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
  // Works on a copy, since kCampaignTexts is also the source of "k2camp01.bin" and has to keep its
  // own mission file.
  std::string text = kCampaignTexts;
  // The 10 is the length of "D01M01.BMS", and only the first occurrence is replaced; the text has
  // just one, in its FILE line. The name must stay in kCampaignTexts exactly as written here: if
  // it were changed there alone, find would return npos and replace would throw std::out_of_range.
  text.replace(text.find("D01M01.BMS"), 10, "D02M01.BMS");
  return text;
}
// MISSIONS is 0 and no [MissionNN] section follows. The count and the number of sections have to
// agree, here as in the other campaign texts; a mission added to this text needs both.
constexpr const char* kCampaign3Texts = R"(; Campaign texts of the third demo campaign.
[Campaign]
TITLE = Southern Reach
MISSIONS = 0
)";

// The campaign table of the missions whose codes start with `prefix`, for
// cooperative play of a campaign's missions.
std::string CampaignMissionTable(const char* prefix, const char* title) {
  // The mission sections are collected apart from the head of the table, because the MISSIONS line
  // stands before them and its number is known only after the loop.
  std::string missions;
  // Counts the matching missions only. It numbers the sections and ends up as the value of
  // MISSIONS, so the two cannot drift apart.
  int count = 0;
  // "[Mission01]" with its line break and the closing zero takes 13 bytes; even a count of ten
  // digits would need 21, so 24 leave room.
  char section[24];
  // The order of Ks2CampaignMissionTexts decides the numbers: the first match becomes Mission01,
  // the second Mission02. Reordering that list renumbers the missions of the campaign.
  for (const Ks2CampaignMissionText& t : Ks2CampaignMissionTexts()) {
    // With start position 0, rfind can match only at the very front, so this is a "starts with"
    // test. For the prefix "D03" a code "D03M02" gives 0 and stays, while "D05M01" gives npos and
    // is skipped. A skipped code does not raise the count, so the numbers have no gaps.
    if (std::string(t.code).rfind(prefix, 0) != 0) continue;
    // Counts up before printing, so numbering starts at 01 as in kCampaignTexts. Two digits are
    // the least width, not a limit: the hundredth mission would read [Mission100].
    std::snprintf(section, sizeof section, "[Mission%02d]\n", ++count);
    // FILE is the code with ".BMS" added, so "D03M02" becomes "D03M02.BMS". Title and brief go in
    // as they are; a line break inside one of them would start a new line of the source and break
    // the entry.
    missions += std::string(section) + "TITLE = " + t.title + "\nFILE = " + t.code + ".BMS\nSUMMARY = " + t.brief + "\n";
  }
  // If no code has the prefix, the result is still a whole table, with "MISSIONS = 0" and no
  // mission section, the same shape as kCampaign3Texts.
  return std::string("; Campaign texts of a demo campaign.\n[Campaign]\nTITLE = ") + title +
         "\nMISSIONS = " + std::to_string(count) + "\n" + missions;
}

}  // namespace

// Builds all the string tables or none. Each source is parsed into sections and those are packed
// into one archive entry; the first source that does not parse ends the run with an empty list,
// which is how a caller recognises failure.
std::vector<PffFile> Ks2StringTables() {
  // The file names differ in one letter and are easy to mix up. "k2camp" tables belong to
  // cooperative play, "kscamp" tables to the campaign of the current profile. "k2camp03.bin" lists
  // the missions whose codes start with "D03", while "kscamp03.bin" is the table without missions.
  // The texts are held as std::string, since some are constants and others are put together at
  // this point.
  const std::pair<const char*, std::string> sources[] = {
      {"ks2error.bin", kErrorTexts},       {"ks2game.bin", kGameTexts},
      {"ks2wpn.bin", kWeaponTexts},        {"k2camp01.bin", kCampaignTexts},
      {"kscamp02.bin", SecondCampaignTexts()}, {"kscamp03.bin", kCampaign3Texts},
      {"k2camp03.bin", CampaignMissionTable("D03", "Northern Ice")},
      {"k2camp05.bin", CampaignMissionTable("D05", "Desert Wind")}};
  // Filled in the order of the sources above, one entry for each source that has parsed.
  std::vector<PffFile> files;
  // The loop binds by reference, so the long texts are not copied here; only the source put
  // together below is a new string.
  for (const auto& [name, text] : sources) {
    // Declared inside the loop, so each table starts without sections and takes nothing over from
    // the source before it.
    std::vector<StringSection> sections;
    std::string error;
    // The item display names come with the demo items themselves, the
    // weapon names with the weapons.
    const std::string source =
        name == std::string("ks2game.bin") ? text + Ks2ItemNamesSource() + Ks2WeaponNamesSource() : text;
    // The sources are ours and parse; a mistake in them is a build error of the data set.
    if (!ParseStringSource(source, &sections, &error)) {
      // The parser's message says what is wrong, the file name says in which of the texts; without
      // the name the two campaign text sets would be hard to tell apart.
      std::fprintf(stderr, "demodata: %s: %s\n", name, error.c_str());
      // Drops the tables built so far as well. A partial list would look like success to the
      // caller, who can only test for an empty one.
      return {};
    }
    // The section list is turned into the binary table only after the parse has succeeded, so a
    // half-read source never reaches an archive.
    files.push_back({name, BuildStringTable(sections), false});
  }
  // On this path there are as many entries as sources, in the same order.
  return files;
}

// The folder and the file name are joined with "/", so programFolder comes without a slash at its
// end; an empty one would point to the root of the file system. The lists are passed on without a
// look at them, so an empty result of Ks2StringTables has to be noticed by the caller before it
// gets here.
bool WriteKs2Archives(const std::string& programFolder, const std::vector<PffFile>& mainFiles,
                      const std::vector<PffFile>& terrainFiles) {
  // One string serves both calls. Since the second call runs only if the first has succeeded, the
  // message always belongs to the archive that failed.
  std::string error;
  // The order matters on failure. If "ks2.pff" cannot be written, "terrains.pff" is not tried; if
  // only the second one fails, the first stays on disk, so false does not mean that nothing was
  // written.
  if (!WritePff(programFolder + "/ks2.pff", mainFiles, &error) ||
      !WritePff(programFolder + "/terrains.pff", terrainFiles, &error)) {
    std::fprintf(stderr, "demodata: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace demo
