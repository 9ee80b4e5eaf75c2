#include "shooter/menus/profile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/core/bytes.h"
#include "platform/core/paths.h"
#include "shooter/menus/campaign.h"
#include "shooter/menus/menures.h"
#include "shooter/menus/settings.h"
#include "shooter/net/score.h"
#include "shooter/system/diag.h"
#include "shooter/system/texttool.h"
#include "shooter/world/game.h"

namespace ks2 {

static_assert(offsetof(PlayerProfile, name) == 4 && offsetof(PlayerProfile, campaign) == 40 &&
              offsetof(PlayerProfile, missionDone) == 48 && offsetof(PlayerProfile, campaignBits) == 168 &&
              offsetof(PlayerProfile, chatMacros) == 232 && offsetof(PlayerProfile, face) == 632 &&
              offsetof(PlayerProfile, mpKills) == 640 && offsetof(PlayerProfile, mpTeamWins) == 660 &&
              offsetof(PlayerProfile, campaignKills) == 668 && offsetof(PlayerProfile, missionsCompleted) == 676 &&
              offsetof(PlayerProfile, campaignDeaths) == 688 && offsetof(PlayerProfile, loadout) == 696 &&
              offsetof(PlayerProfile, bindings) == 736 && offsetof(PlayerProfile, mouseSensitivity) == 1456 &&
              offsetof(PlayerProfile, ambientLevel) == 1472 && offsetof(PlayerProfile, voiceFullDuplex) == 1480 &&
              offsetof(PlayerProfile, scopeSensitivity) == 1496 && offsetof(PlayerProfile, kept1500) == 1500);

PlayerProfile profile_List[kProfiles];

const char* const kProfileBindingNames[kProfileBindings] = {
    "slide_left",   "slide_right", "move_forward", "move_back",   "Prone",       "Crouch",       "Stand",
    "move_jump",    "attack_1",    "scope",        "NoRun",       "cycle",       "Binoculars",   "weapon1",
    "weapon2",      "weapon3",     "weapon4",      "weapon5",     "weapon6",     "weapon7",      "weapon8",
    "weapon9",      "weapon0",     "zoomin",       "zoomout",     "talk",        "stalk",        "NextWaypoint",
    "AudioMacros",  "resolution",  "Drop",         "magazine",    "look_up",     "look_down",    "turn_right",
    "turn_left",    "tab",         "briefing",     "OldMessages", "ShowFriendly", "MissionGoals", "BigMap",
    "Turbo",        "NextFlag",    "PrevWaypoint", "scopeinc",    "scopedec",    "NVG",          "PrintScreen",
    "VonSLT",       "VonDLT",      "VonDisplay",   "VonUSP",      "VonRVU",      "VonRVD",       "VonMCT",
    "VonBT",        "VonSBX",
};

namespace {

constexpr const char* kFileName = "ks2plyrs.sav";
constexpr int32_t kDefaultLoadout[5] = {5, 10, 21, 1, 26};

// The built-in default bindings, used until "ks2.ksk" gives its own.
KeyBinding g_defaultBindings[kProfileBindings] = {
    {37, 0, 0},  {39, 0, 0},  {38, 0, 0},  {40, 0, 0},  {34, 3, 0},  {35, 0, 0},  {46, 0, 0},  {32, 0, 0},
    {17, 1, 0},  {'S', 2, 0}, {16, 0, 0},  {8, 0, 0},   {'B', 0, 0}, {'1', 0, 0}, {'2', 0, 0}, {'3', 0, 0},
    {'4', 0, 0}, {'5', 0, 0}, {'6', 0, 0}, {'7', 0, 0}, {'8', 0, 0}, {'9', 0, 0}, {'0', 0, 0}, {187, 0, 0},
    {189, 0, 0}, {'T', 0, 0}, {'Y', 0, 0}, {'W', 0, 0}, {'A', 0, 0}, {'V', 0, 0}, {'D', 0, 0}, {'M', 0, 0},
    {'P', 0, 0}, {190, 0, 0}, {186, 0, 0}, {'L', 0, 0}, {9, 0, 0},   {'O', 0, 0}, {'R', 0, 0}, {'F', 0, 0},
    {'G', 0, 0}, {'C', 0, 0}, {'H', 0, 0}, {'Q', 0, 0}, {36, 0, 0},  {'X', 0, 0}, {'Z', 0, 0}, {'N', 0, 0},
    {'I', 0, 0}, {111, 0, 0}, {106, 0, 0}, {109, 0, 0}, {107, 0, 0}, {99, 0, 0},  {97, 0, 0},  {96, 0, 0},
    {110, 0, 0}, {220, 0, 0},
};

PlayerProfile* g_current = nullptr;
bool g_loaded = false;
// The ending of the name under which the file on disk, left unread, is kept
// aside before the first save over it ("" none): ".v<version>" for a
// version this program does not know, ".bad" for a file it cannot read.
std::string g_keepSuffix;

// Values read from the file that would index a table or run past a text
// take their defaults.
void Sanitise(PlayerProfile& p) {
  p.name[sizeof p.name - 1] = '\0';
  for (char* macro : p.chatMacros) macro[kChatMacroSize - 1] = '\0';
  if (p.face < 0 || p.face >= kProfileFaces) p.face = 0;
  if (p.flag < 0 || p.flag >= kProfileFlags) p.flag = 0;
  if (p.campaign < 0 || p.campaign >= kProfileCampaigns) p.campaign = 0;
  for (int i = 0; i < 5; ++i)
    if (p.loadout[i] < 0 || p.loadout[i] >= kProfileWeapons) p.loadout[i] = kDefaultLoadout[i];
  for (int i = 0; i < kProfileBindings; ++i)
    if (p.bindings[i].key < 0 || p.bindings[i].key >= kKeyCodes) p.bindings[i].key = g_defaultBindings[i].key;
}

// The first name from `base` on ("base", "base2", "base3", ...) that no
// file has, so that an earlier kept file is never replaced; "" when there
// is none.
std::string FreeName(const std::string& base) {
  for (int n = 1; n < 1000; ++n) {
    const std::string name = n == 1 ? base : base + std::to_string(n);
    if (!plat::Exists(name)) return name;
  }
  return "";
}

// Moves the unread file aside before it is written over, and tells where it
// went; false when it stays where it is.
bool KeepUnreadFile() {
  if (!plat::Exists(kFileName)) return true;
  const std::string kept = FreeName(std::string(kFileName) + g_keepSuffix);
  if (kept.empty() || !plat::RenameFile(kFileName, kept)) return false;
  const std::string text = std::string("Player profiles: ") + kFileName + " could not be read; it is kept as " +
                           kept + " and a new " + kFileName + " is written";
  std::fprintf(stderr, "%s\n", text.c_str());
  log_Error(text.c_str());
  return true;
}

// The name of a new operative, from the menu texts.
void DefaultName(char (&name)[16]) {
  const TexttoolEntry* entry = texttool_FindString(mnu_MenuTable, "Menu", "CS_DEFAULTNAME");
  const char* text = entry && entry->text ? entry->text : "??CS_DEFAULTNAME??";
  std::snprintf(name, sizeof name, "%.*s", kProfileNameMax, text);
}

}  // namespace

PlayerProfile* profile_Current() { return g_current; }

void profile_SetCurrent(int index) {
  if (index < 0 || index >= kProfiles) index = 0;
  g_current = &profile_List[index];
  settings_Values.selected_profile = index;
}

void profile_Reset(PlayerProfile& p) {
  std::memset(&p, 0, sizeof p);
  std::copy(std::begin(kDefaultLoadout), std::end(kDefaultLoadout), p.loadout);
  std::copy(std::begin(g_defaultBindings), std::end(g_defaultBindings), p.bindings);
  p.mouseSensitivity = 128;
  p.effectsLevel = 255;
  p.musicLevel = 255;
  p.ambientLevel = 200;
  p.voiceFullDuplex = 1;
  p.voiceGain = 127;
}

void profile_SetDefaultBindings(std::span<const uint8_t> bindings) {
  if (bindings.size() != sizeof g_defaultBindings) return;
  plat::ByteReader r(bindings);
  for (KeyBinding& b : g_defaultBindings) b = {r.i32(), r.i32(), r.i32()};
}

const KeyBinding* profile_DefaultBindings() { return g_defaultBindings; }

std::vector<uint8_t> profile_Encode(const PlayerProfile (&profiles)[kProfiles]) {
  plat::ByteWriter w;
  w.u32(kProfileMagic);
  w.u32(kProfileVersion);
  w.Bytes(profiles, sizeof profiles);
  return w.Take();
}

std::optional<uint32_t> profile_Decode(std::span<const uint8_t> bytes, PlayerProfile (&profiles)[kProfiles]) {
  plat::ByteReader r(bytes);
  const uint32_t magic = r.u32();
  const uint32_t version = r.u32();
  if (r.failed() || magic != kProfileMagic) {
    for (PlayerProfile& p : profiles) profile_Reset(p);
    return std::nullopt;
  }
  if (version < 10 || version > 12) return version;
  // Whole records only: the ones the file is too short for stay as they were.
  for (PlayerProfile& p : profiles)
    if (r.remaining() >= sizeof p) r.Bytes(&p, sizeof p);
  if (version == 10) {
    for (PlayerProfile& p : profiles) {
      p.voiceFullDuplex = 1;
      p.voiceGain = 127;
    }
  }
  // Version 11 and older lack the last ten bindings (PrintScreen to VonSBX).
  if (version <= 11)
    for (PlayerProfile& p : profiles)
      std::copy(std::begin(g_defaultBindings) + 48, std::end(g_defaultBindings), p.bindings + 48);
  for (PlayerProfile& p : profiles) Sanitise(p);
  return version;
}

void profile_Load() {
  if (!g_loaded)
    for (PlayerProfile& p : profile_List) profile_Reset(p);
  g_loaded = true;
  g_keepSuffix.clear();
  const std::optional<std::vector<uint8_t>> bytes = plat::ReadWholeFile(kFileName);
  if (!bytes) {
    for (PlayerProfile& p : profile_List) profile_Reset(p);
    // There, but not to be read (a folder, no permission).
    if (plat::Exists(kFileName)) g_keepSuffix = ".bad";
  } else if (const std::optional<uint32_t> version = profile_Decode(*bytes, profile_List); !version) {
    // A damaged header: the profiles start anew, and the file is kept.
    g_keepSuffix = ".bad";
  } else if (*version < 10 || *version > 12) {
    // A file of a version this program does not know stays as it is.
    g_keepSuffix = ".v" + std::to_string(*version);
  } else if (bytes->size() < kProfileFileSize) {
    // Cut short: what the records lost is kept with the rest.
    g_keepSuffix = ".bad";
  }
  int selected = -1;
  for (int i = 0; i < kProfiles && selected < 0; ++i)
    if (profile_List[i].name[0]) selected = i;
  if (selected < 0) {
    profile_Reset(profile_List[0]);
    DefaultName(profile_List[0].name);
    selected = 0;
  }
  settings_Values.selected_profile = selected;
  if (!g_current) g_current = &profile_List[selected];
}

void profile_Forget() {
  g_current = nullptr;
  g_loaded = false;
  g_keepSuffix.clear();
  for (PlayerProfile& p : profile_List) std::memset(&p, 0, sizeof p);
}

void profile_Save() {
  if (!g_loaded) return;
  if (!g_keepSuffix.empty()) {
    // The unread file is kept beside, never written over; while that
    // fails nothing is saved.
    if (!KeepUnreadFile()) return;
    g_keepSuffix.clear();
  }
  plat::WriteFileAtomic(kFileName, profile_Encode(profile_List));
}

void profile_RecordMission(const MissionStats& stats) {
  PlayerProfile* p = g_current;
  if (!p) return;
  const GameSetup& g = game_Setup;
  int32_t kills = 0, deaths = 0;
  score_LocalRow(stats, &kills, &deaths);
  const int32_t campaign = std::clamp(p->campaign, 0, kProfileCampaigns - 1);
  if (g.networkGame) {
    p->mpKills += kills;
    p->mpDeaths += deaths;
    const bool teamGame = g.gameType == 2 || g.gameType == 4 || g.gameType == 5;
    // A game left before its result has no winner (and no team of ours).
    if (teamGame && stats.winningTeam != 0 && stats.winningTeam == stats.ownTeam) ++p->mpTeamWins;
  } else if (stats.winningTeam == 1) {
    if (campaign_Flag && campaign_MissionIndex >= 0 && campaign_MissionIndex < kProfileMissions) {
      p->missionDone[campaign_MissionIndex] = 1;
      p->campaignBits[campaign] = g.campaignBits;
    }
    p->campaignKills += kills;
    p->campaignDeaths += deaths;
    ++p->missionsCompleted;
  }
  p->scopeZoom = game_Options.defaultZoom;
  p->campaignBits[campaign] = g.campaignBits;
  profile_Save();
}

}  // namespace ks2
