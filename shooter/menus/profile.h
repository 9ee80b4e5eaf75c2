// The five player profiles (operatives) of "ks2plyrs.sav": name, face and
// flag, loadout, key bindings, option values, campaign progress and
// statistics. One profile is current: its values go into each mission, its
// key bindings into the command table, and each mission's results come back
// into it.
//
// The file (little-endian): the bytes "FPBC", the version (written as 12),
// then five records of 1768 bytes laid out as `PlayerProfile`. Versions 10
// and 11 are upgraded on reading. Texts are terminated and values that would
// index a table outside its range take their defaults as they are read.
//
// A file this program cannot read whole is never written over: before the
// first save it is renamed, once, to "ks2plyrs.sav.v<version>" (a version
// it does not know: the profiles stay as they were) or "ks2plyrs.sav.bad"
// (a wrong magic, under 8 bytes, or a folder or unopenable file: the
// profiles start anew; cut short: the records it lacks stay as they were),
// with a number added when that name is taken; standard error and the
// error log say so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ks2 {

struct MissionStats;

inline constexpr int kProfiles = 5;
inline constexpr int kProfileBindings = 58;
inline constexpr int kProfileFaces = 15;
inline constexpr int kProfileFlags = 29;
inline constexpr int kProfileWeapons = 57;  // entries of the player weapon table
inline constexpr int kProfileCampaigns = 16;
inline constexpr int kProfileMissions = 30;
inline constexpr int kProfileNameMax = 15;
inline constexpr int kChatMacros = 10;
inline constexpr int kChatMacroSize = 40;
inline constexpr uint32_t kProfileMagic = 0x43425046;  // "FPBC"
inline constexpr uint32_t kProfileVersion = 12;
inline constexpr size_t kProfileSize = 1768;
inline constexpr size_t kProfileFileSize = 8 + kProfiles * kProfileSize;
inline constexpr int kKeyCodes = 256;  // virtual-key codes

struct KeyBinding {
  int32_t key;        // virtual-key code, 0 none
  int32_t mouseKind;  // 1, 2, 3 the three mouse buttons, 0 none
  int32_t kept;
};

// The slot of the file, field for field ("kept" values are read and written
// back unchanged).
struct PlayerProfile {
  int32_t kept0;
  char name[16];  // empty: a free slot
  int32_t kept20[5];
  int32_t campaign;  // current campaign, 1 or 2
  int32_t kept44;
  int32_t missionDone[kProfileMissions];  // per mission of the current campaign list
  int32_t campaignBits[kProfileCampaigns];  // per campaign number
  char chatMacros[kChatMacros][kChatMacroSize];
  int32_t face;  // 0..14
  int32_t flag;  // 0..28
  int32_t mpKills;
  int32_t kept644;
  int32_t mpDeaths;
  int32_t kept652, kept656;
  int32_t mpTeamWins;
  int32_t kept664;
  int32_t campaignKills;
  int32_t kept672;
  int32_t missionsCompleted;
  int32_t kept680, kept684;
  int32_t campaignDeaths;
  int32_t kept692;
  int32_t loadout[5];  // sidearm, primary, secondary, auxiliary gear, grenade
  int32_t kept716[5];
  KeyBinding bindings[kProfileBindings];
  int32_t kept1432[6];
  int32_t mouseSensitivity;
  int32_t flipMouse;
  int32_t effectsLevel;
  int32_t musicLevel;    // restored after the briefing audio
  int32_t ambientLevel;  // also the radio dialogue's volume
  int32_t scopeZoom;     // the default scope zoom
  int32_t voiceFullDuplex;
  int32_t voiceGain;        // 0..255
  int32_t voiceActivation;  // 0 push-to-talk
  int32_t activationLevel;  // 0..255
  int32_t scopeSensitivity;  // handed to the game plus 128
  uint8_t kept1500[268];
};
static_assert(sizeof(PlayerProfile) == kProfileSize);

// The command each binding feeds, in binding order ("PrevWaypoint", 44, has
// no row of the command table).
extern const char* const kProfileBindingNames[kProfileBindings];

extern PlayerProfile profile_List[kProfiles];
// The current profile (null before the profiles are loaded).
PlayerProfile* profile_Current();
void profile_SetCurrent(int index);

void profile_Load();
// Back to the state before the first load, with no current profile (tests).
void profile_Forget();
// Writes the file (atomically); does nothing before the profiles were
// loaded, so a run that never showed them cannot write defaults over them.
void profile_Save();
void profile_Reset(PlayerProfile& profile);
// 58 bindings of 12 bytes ("ks2.ksk"); another size keeps the built-in table.
void profile_SetDefaultBindings(std::span<const uint8_t> bindings);
// The default table: the built-in one, or "ks2.ksk"'s when it was given.
const KeyBinding* profile_DefaultBindings();
void profile_RecordMission(const MissionStats& stats);

// The file's bytes for the five profiles, and the reading of such bytes
// into them (what profile_Load does with the file). Reading answers the
// version found, nullopt for a bad magic or a file too short for a header.
std::vector<uint8_t> profile_Encode(const PlayerProfile (&profiles)[kProfiles]);
std::optional<uint32_t> profile_Decode(std::span<const uint8_t> bytes, PlayerProfile (&profiles)[kProfiles]);

}  // namespace ks2
