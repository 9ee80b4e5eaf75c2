/*
 * Turns sound ids into playback: one-shot sounds, played at once or delayed by distance, and loops
 * tied to world objects. BuildTable gives the ids their names, ambient_LoadDefinitions reads the
 * loop definitions, and sound_InitMission then links the rows to bank sets and definitions, so it
 * has to follow the load. One-shots go through PlayableRow to PlayRequest, while ambient_Attach
 * fills emitter slots from which ambient_Update picks the loudest for a few reserved channels.
 * Direction and distance are measured from g_listener, which sound_SetListener must keep current.
 * sound_ShutdownMission stops playback and unlinks the bank sets again.
 */
#include "shooter/system/ambient.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "shooter/system/def.h"
#include "shooter/system/diag.h"
#include "shooter/system/dialogue.h"
#include "shooter/system/file.h"
#include "shooter/system/math.h"
#include "shooter/system/mem.h"
#include "shooter/system/sndtrig.h"
#include "shooter/system/sound.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/util.h"
#include "shooter/system/wave.h"
#include "shooter/world/mission.h"
#include "shooter/world/world.h"

namespace ks2 {
namespace {

// The program's sound definitions as runs of consecutive ids: the first id
// and the names of it and the ids after it. A name starting with '@' is a
// voice group: the prefix and "/11" or "/5" for its size.
struct Run {
  int first;
  const char* names;
};
// An id is the run's first id plus the name's position, so a name inserted in the middle shifts
// all later ids of its run. IsAmbientRow lists ids by number and has to be changed along with it:
// in the run from 499, ROCKET1 is 500 and DIESEL is 506, just the range tested there.
constexpr Run kRuns[] = {
    {1, "ENV_BRIDGE ENV_TOWER"},
    {10, "ENV_TREE_UZBEK ENV_SKY_UZBEK ENV_GRND_UZBEK ENV_PEST_UZBEK"},
    {15, "ENV_TREE_INDOT ENV_SKY_INDO ENV_GRND_INDO ENV_PEST_INDO"},
    {20, "ENV_TREE_ZEMLYA ENV_SKY_ZEMLYA ENV_GRND_ZEMLYA ENV_PEST_ZEMLYA"},
    {25, "ENV_TREE_CHAD ENV_SKY_CHAD ENV_GRND_CHAD ENV_PEST_CHAD"},
    {30, "ENV_TREE_PERU ENV_SKY_PERU ENV_GRND_PERU ENV_FLY_PERU"},
    {35,
     "ENV_TREE_MPDSRT ENV_SKY_MPDSRT ENV_GRND_MPDSRT ENV_FLY_MPDSRT ENV_CRICKETS1 ENV_CRICKETS2 ENV_CRICKETS3 "
     "ENV_WAVES ENV_FROG1 ENV_FROG2 ENV_FROG3"},
    {50,
     "EXPLO_M240HE EXPLO_SMOKEGRENAD EXPLO_FRAGGRENADE EXPLO_WATER BULLET_WOOD BULLET_METAL BULLET_BUSH "
     "BULLET_FLESH BULLET_SAND BULLET_WATER BULLET_DIRT BULLET_STONE BULLET_ARMOR BULLET_CANVAS BULLET_GRASS "
     "BULLET_BY BULLET_GRASS ENV_SEAGULL_CALL ENV_SEAGULL_DEATH ENV_VULTURE_CALL ENV_VULTURE_DEATH "
     "ENV_VULTURE_CIRCLE ENV_SEAGULL_THUD ENV_PIRANHA_BITE PENGUIN_INTO_WATER PENGUIN_OUTOF_WTR "
     "ENV_SPARROW_CALL SHRAPNEL_ARMOR SHRAPNEL_STONE SHRAPNEL_DIRT GS_M203_SHOT GS_M16_BURST GS_M16_SHOT "
     "GF_M16_RELOAD GF_M16_CHARGE GF_M16_DRYFIRE GS_M19_SHOT GF_M19_DRYFIRE GF_M19_RELOAD GF_M19_CHARGE "
     "GS_BARRETT_SHOT GF_BARRETT_DRYFIRE GF_BARRETT_RELOAD GF_BARRETT_CHARGE GS_MP5_BURST GF_MP5_DRYFIRE "
     "GF_MP5_RELOAD GF_MP5_CHARGE GS_MP5_SHOT GS_SAW_SHOT GF_SAW_DRYFIRE GF_SAW_RELOAD GF_SAW_CHARGE "
     "GS_M40_SHOT GF_M40_DRYFIRE GF_M40_RELOAD GF_M40_CHARGE GS_AK47_BURST GS_AK74_BURST GS_HS22_SHOT "
     "GF_HS22_DRYFIRE GF_HS22_RELOAD GF_HS22_CHARGE GS_M203_RELOAD GS_M203_DRYFIRE GS_LAW_SHOT GF_LAW_DRYFIRE "
     "GF_LAW_RELOAD GS_762 GS_50CAL CLAYMORE_SET SATCHEL_SET GS_SHOTGUN_SHOT GRENADE_LEVER SATCHEL_SET GS_HELO "
     "GS_AUTO_GRENADE GS_50CAL GS_20MM"},
    {130,
     "FS_DIRT_R FS_DIRT_L FS_METAL_R FS_METAL_L FS_SNOW_R FS_SNOW_L FS_WATER_L FS_WATER_L FS_WATER_SLOSH "
     "FS_GRASS_L FS_GRASS_L"},
    {150,
     "@AIVPU1/11 @AIVPU2/11 @AIVPU3/11 @AIVIN1/11 @AIVIN2/11 @AIVIN3/11 @AIVRU1/11 @AIVRU2/11 @AIVRU3/11 "
     "@AIVAR1/11 @AIVAR2/11 @AIVAR3/11"},
    {300,
     "PALM_EXPLODE PALM_FALL PALM_TRUNK PALM_TOP CACTUS_EXPLODE EXPLO_SATCHEL EXPLO_CLAYMORE EXPLO_COPPERHEAD "
     "EXPLO_LAW EXPLO_BARREL EXPLO_BARRELS EXPLO_DISH EXPLO_GENERATOR EXPLO_CRATE_SMALL EXPLO_CRATE_MEDIUM "
     "EXPLO_CRATE_LARGE EXPLO_OILTANK EXPLO_SA2 EXPLO_SILKWORM EXPLO_RADARTRAILER EXPLO_CHAIR EXPLO_TABLE "
     "EXPLO_VEHICLE_SMALL EXPLO_VEHICLE_LARGE EXPLO_HELO_CRASH EXPLO_TOWERFALL EXPLO_SIREN"},
    {350, "FLAG_PU_P FLAG_PU_T FLAG_PU_O FLAG_DO_P FLAG_DO_T FLAG_DO_O PU_AMMO HEALTH_PU SPGOAL_PU KILLED_A_GUY"},
    {400, "DEATH_WATER @AIVTM1/5"},
    {411, "@AIVPL1/5"},
    {421, "@AIVEND/5"},
    {430,
     "AIVCOMD_ARTY_CALL AIVMISC_ARTY_AFFIRM AIVMISC_ARTY_DENY AIVMISC_ARTY_SHOT AIVMISC_ARTY_SPLASH ARTY_DROP"},
    {451,
     "AMAC1 AMAC2 AMAC3 AMAC4 AMAC8 AMAC6 AMAC9 AMAC5 AMAC7 AMAC10 DMAC1 DMAC2 DMAC3 DMAC4 DMAC5 DMAC6 DMAC7 "
     "DMAC8 DMAC9 DMAC10"},
    {480, "PENGUIN_VOCALS PENGUIN_DEATH"},
    {499, "FANFARE ROCKET1 FIRE1 gazelle blackhawk FIRE1 FIRE1 DIESEL"},
    {600, "ENV_SKY_ANT ENV_PEST_ANT ENV_TREE_ANT ENV_WIND_ANT ENV_GROUND_ANT antloop1 antloop2"},
    {610, "ENV_SKY_ZAIRE ENV_PEST_ZAIRE ENV_TREE_ZAIRE ENV_WIND_ZAIRE ENV_GROUND_ZAIRE zaireloop1 zaireloop2"},
    {620, "ENV_SKY_NIGER ENV_PEST_NIGER ENV_TREE_NIGER ENV_WIND_NIGER ENV_GROUND_NIGER nigerloop1 nigerloop2"},
    {630, "ENV_SKY_IRAN ENV_PEST_IRAN ENV_TREE_IRAN ENV_WIND_IRAN ENV_GROUND_IRAN iranloop1 iranloop2"},
    {640, "ENV_SKY_KAZ ENV_PEST_KAZ ENV_TREE_KAZ ENV_WIND_KAZ ENV_GROUND_KAZ kazloop1 kazloop2"},
    {650, "nightloop1 nightloop2 ENV_CRICKET1 ENV_CRICKET2 ENV_CRICKET3"},
    {660,
     "ENV_FROG1_WATER ENV_FROG2_WATER ENV_FROG3_WATER ENV_WAVE1_WATER ENV_WAVE2_WATER ENV_WAVE3_WATER "
     "waterloop1 waterloop2"},
    {700, "@AIVYO1/11 @AIVYO2/11 @AIVYO3/11"},
    {740, "@AIVFR1/11 @AIVFR2/11 @AIVFR3/11"},
    {800, "GLASS_SMASH AIR_SUCK WATER_GAG TRAIN_HORN UW_IDLE UW_SWIM Annoy Annoy Train GS_UDGUN GS_UDPISTOL"},
};
// The order sets the ids. A "/11" group uses all the suffixes, so "@AIVPU1/11" takes 150 to 160; a
// "/5" group starts at index 6 and takes only the deaths, so "@AIVTM1/5" fills 401 to 405.
constexpr const char* kVoiceSuffixes[] = {"_ATTACK", "_SHOTAT", "_PERIM", "_WARN", "_GOTONE", "_SHOOTING",
                                          "_DEATH", "_DEATH_SUDN", "_DEATH_STRUG", "_DEATH_CRAWL", "_DEATH_BLOWN"};

bool IsAmbientRow(int id) {
  if (id >= 500 && id <= 506) return true;
  if (id >= 806 && id <= 808) return true;
  constexpr int kLoops[] = {605, 606, 615, 616, 625, 626, 635, 636, 645, 646, 650, 651, 666, 667};
  for (int loop : kLoops)
    if (id == loop) return true;
  return false;
}

std::array<SoundDef, kSoundDefRows> g_table{};
bool g_tableBuilt = false;

// The id must be below kSoundDefRows, as it is used as the index unchecked. A row is flagged
// either ambient or set, never both, and this decides whether sound_InitMission gives it a
// definition or a bank set.
void PutRow(int id, std::string_view name) {
  SoundDef& row = g_table[static_cast<size_t>(id)];
  row = SoundDef{};
  row.id = static_cast<int16_t>(id);
  const size_t n = name.size() < kSoundDefNameSize - 1 ? name.size() : kSoundDefNameSize - 1;
  std::memcpy(row.name, name.data(), n);
  row.flags = IsAmbientRow(id) ? kSoundDefAmbient : kSoundDefSet;
}

// Rows are put at the index of their id from the start, so ordering moves
// nothing and ids stay right even when "loop.def" cannot be loaded.
void BuildTable() {
  // Several entry points call this, so whichever comes first builds the table. A rebuild would
  // wipe the links made by sound_InitMission, which is why later calls return here.
  if (g_tableBuilt) return;
  g_table = {};
  for (const Run& run : kRuns) {
    int id = run.first;
    std::string_view rest = run.names;
    while (!rest.empty()) {
      const size_t space = rest.find(' ');
      const std::string_view word = rest.substr(0, space);
      rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
      // A doubled space gives an empty word, which must not use up an id.
      if (word.empty()) continue;
      if (word[0] == '@') {
        const size_t slash = word.find('/');
        const std::string prefix(word.substr(1, slash - 1));
        const bool full = word.substr(slash + 1) == "11";
        for (size_t s = full ? 0 : 6; s < std::size(kVoiceSuffixes); ++s) PutRow(id++, prefix + kVoiceSuffixes[s]);
      } else {
        PutRow(id++, word);
      }
    }
  }
  g_tableBuilt = true;
}

// "loop.def".
AmbientDef* g_defs = nullptr;
int32_t g_defCount = 0;
int32_t g_defVersion = 0;
int32_t g_fillIndex = 0;

// The mission.
SndTrigBank g_commonBank{};
SndTrigBank g_missionBank{};
bool g_commonLoaded = false, g_missionLoaded = false;
int32_t g_soundSpeed = 0;
// A slot is free when its object is null here, its playId is 0 among the voices, or its inUse is 0
// in the delay queue.
std::array<AmbientEmitter, kAmbientEmitters> g_emitters{};
std::array<AmbientVoice, kAmbientVoices> g_voices{};
std::array<DelayedSound, kDelayedSounds> g_delayed{};
SoundListener g_listener{};
int32_t g_serial = 1;  // never restarts
uint32_t g_updateCalls = 0;

int32_t Number(const char* text) { return static_cast<int32_t>(std::strtol(text ? text : "0", nullptr, 10)); }

void CopyName(char* field, const char* text) {
  // Names longer than 11 characters are cut to fit their field.
  std::memset(field, 0, kAmbientNameSize);
  // strncpy writes no terminator when it fills its limit; the cleared last byte supplies it.
  if (text) std::strncpy(field, text, kAmbientNameSize - 1);
}

// First of two passes over the file: this one counts the lines so that the array can be allocated,
// and FillLine then writes them. Both must skip the same lines, or the count and the contents
// drift apart.
int CountLine(TokenList* tokens, int) {
  if (!tokens) return 0;
  if (util_SameText(tokens->tokens[0], "version")) {
    g_defVersion = tokens->count > 1 ? Number(tokens->tokens[1]) : 0;
    return 0;
  }
  ++g_defCount;
  return 0;
}

int FillLine(TokenList* tokens, int) {
  if (!tokens || util_SameText(tokens->tokens[0], "version")) return 0;
  // Keeps the second pass inside the array should it meet more lines than were counted.
  if (g_fillIndex >= g_defCount) return 0;
  AmbientDef& d = g_defs[g_fillIndex++];
  // A missing column reads as null, which becomes an empty name or the number 0, so short lines
  // are accepted.
  auto token = [&](int i) -> const char* { return i < tokens->count ? tokens->tokens[i] : nullptr; };
  CopyName(d.name, token(0));
  CopyName(d.sampleFile, token(1));
  d.volumeScale = static_cast<uint8_t>(Number(token(2)));
  d.volumeCap = static_cast<uint8_t>(Number(token(3)));
  // Ranges past what 16.16 holds are held at its largest value.
  const int64_t range = int64_t{Number(token(4))} * 65536;
  d.range = range > INT32_MAX ? INT32_MAX : range < INT32_MIN ? INT32_MIN : static_cast<int32_t>(range);
  d.extra[0] = static_cast<uint8_t>(Number(token(5)));
  d.extra[1] = static_cast<uint8_t>(Number(token(6)));
  for (int i = 7; i < tokens->count; ++i) {
    if (util_SameText(tokens->tokens[i], "UseRPM")) d.flags |= kAmbientUseRpm;
    if (util_SameText(tokens->tokens[i], "UseDoppler")) d.flags |= kAmbientUseDoppler;
  }
  return 0;
}

// The definitions live for the run and are loaded once; a second load
// forgets the first without freeing it, since the pools it came from may
// have been released since (tests).
void ForgetDefinitions() {
  g_defs = nullptr;
  g_defCount = 0;
  // The rows point into the old array. They stay without a definition until sound_InitMission
  // looks the names up again.
  for (SoundDef& row : g_table) row.ambient = nullptr;
}

AmbientDef* FindDefinition(const char* name) {
  for (int32_t i = 0; i < g_defCount; ++i)
    if (util_SameText(g_defs[i].name, name)) return &g_defs[i];
  return nullptr;
}

// The row of a sound id that can play: a set row with its set, and its bank
// loaded.
const SoundDef* PlayableRow(int32_t id, SndTrigBank** bank) {
  // Id 0 means no sound. Ambient rows never get a set, so they are refused below and cannot be
  // played as one-shots. The bank is written only on success.
  if (id < 1 || id >= kSoundDefRows) return nullptr;
  const SoundDef& row = g_table[static_cast<size_t>(id)];
  if (!row.set) return nullptr;
  const bool mission = row.flags & kSoundDefMission;
  if (mission ? !g_missionLoaded : !g_commonLoaded) return nullptr;
  *bank = mission ? &g_missionBank : &g_commonBank;
  return &row;
}

// Differences of world coordinates in 64 bits; a point further than 16384
// units on any axis is out of every range (the length estimate then stays
// inside 32 bits).
constexpr int64_t kFarAxis = 0x3FFFFFFF;
int64_t Magnitude64(int64_t v) { return v < 0 ? -v : v; }
int32_t DistanceTo(int32_t x, int32_t y, int32_t z) {
  const int64_t dx = Magnitude64(int64_t{x} - g_listener.x), dy = Magnitude64(int64_t{y} - g_listener.y),
                dz = Magnitude64(int64_t{z} - g_listener.z);
  if (dx > kFarAxis || dy > kFarAxis || dz > kFarAxis) return INT32_MAX;
  return math_Distance3(static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(dz));
}

// All one-shots pass through here with the same pitch and volume; only direction and distance
// differ. Sounds without a place pass a distance of 0.
void PlayRequest(SndTrigSet* set, SndTrigBank* bank, int32_t direction, int32_t distance) {
  SoundPlayRequest request{};
  request.pitch = 0x10000;
  request.direction = direction;
  request.volume = 255;
  request.channel = -1;
  request.distance = distance;
  sndtrig_PlaySet(set, &request, bank);
}

void ClearSlot(AmbientEmitter& slot) { slot = AmbientEmitter{}; }

// A definition's sample: shared with another definition of the same sample
// file, else loaded from the file with the extension "wav".
bool LoadAmbientSample(AmbientDef* def) {
  if (def->sample) return true;
  // Only the definition that loaded a sample carries the owner flag. ambient_StopAll frees by that
  // flag, so a sample shared by several definitions is released once.
  for (int32_t i = 0; i < g_defCount; ++i) {
    AmbientDef& other = g_defs[i];
    if (&other != def && other.sample && util_SameText(other.sampleFile, def->sampleFile)) {
      def->sample = other.sample;
      def->flags &= ~kAmbientOwnsSample;
      return true;
    }
  }
  char file[kAmbientNameSize + 8];
  std::snprintf(file, sizeof file, "%s", def->sampleFile);
  util_SetExtension(file, "wav");
  def->sample = snd_LoadSample(file);
  // After a failed load the sample stays null, so the next attach tries the file again.
  if (!def->sample) return false;
  def->flags |= kAmbientOwnsSample;
  return true;
}

struct Candidate {
  AmbientEmitter* slot;
  int32_t volume;
};

}  // namespace

// Returns 0 only when the memory runs out; a file that yields no definitions still gives 1. The
// rows are not linked to the new definitions here, so sound_InitMission has to run afterwards.
int ambient_LoadDefinitions(const char* fileName) {
  BuildTable();
  ForgetDefinitions();
  g_defVersion = 0;
  def_ReadFile(fileName, CountLine, app_DefinitionKey);
  int result = 1;
  if (g_defCount > 0) {
    g_defs = static_cast<AmbientDef*>(mem_GetMemEx(sizeof(AmbientDef) * static_cast<size_t>(g_defCount), 16, 0,
                                                   "Ambient Defs"));
    if (!g_defs) {
      log_Error("Sound Defs - Out of Memory!");
      g_defCount = 0;
      result = 0;
    } else {
      std::memset(g_defs, 0, sizeof(AmbientDef) * static_cast<size_t>(g_defCount));
      g_fillIndex = 0;
      def_ReadFile(fileName, FillLine, app_DefinitionKey);
    }
  }
  // Each row ends at the index of its id.
  for (int i = 1; i < kSoundDefRows; ++i) {
    // An id that belongs to no run finds no matching row in the search and stays an empty gap.
    if (g_table[static_cast<size_t>(i)].id >= kSoundDefRows || g_table[static_cast<size_t>(i)].id == i) continue;
    for (int j = 1; j < kSoundDefRows; ++j)
      if (g_table[static_cast<size_t>(j)].id == i) {
        std::swap(g_table[static_cast<size_t>(i)], g_table[static_cast<size_t>(j)]);
        break;
      }
  }
  return result;
}

int32_t ambient_FindSound(const char* name) {
  BuildTable();
  if (!name || !name[0]) return 0;
  // The lowest id wins where a name occurs more than once: FIRE1 stands at 501, 504 and 505, and
  // 501 is returned. A name that is not found gives 0.
  for (int i = 1; i < kSoundDefRows; ++i)
    if (g_table[static_cast<size_t>(i)].name[0] && util_SameText(g_table[static_cast<size_t>(i)].name, name)) return i;
  return 0;
}

// Links each set row to a bank: a set of the same name in the mission bank replaces the common
// one, and the mission flag records the choice for PlayableRow. A row found in neither gets a null
// set and stays silent. The mission bank is optional.
void sound_InitMission(const char* commonBankFile, const char* missionBankFile) {
  BuildTable();
  g_soundSpeed = kSoundSpeed;
  g_commonLoaded = sndtrig_LoadBankNoOwner(commonBankFile, &g_commonBank) == 1;
  g_missionLoaded = missionBankFile && file_Exists(missionBankFile) &&
                    sndtrig_LoadBankNoOwner(missionBankFile, &g_missionBank) == 1;
  for (int i = 1; i < kSoundDefRows; ++i) {
    SoundDef& row = g_table[static_cast<size_t>(i)];
    if (row.flags & kSoundDefSet) {
      row.flags &= static_cast<uint16_t>(~kSoundDefMission);
      SndTrigSet* set = g_missionLoaded ? sndtrig_FindSet(row.name, &g_missionBank) : nullptr;
      if (set) {
        row.flags |= kSoundDefMission;
        row.set = set;
      } else {
        row.set = g_commonLoaded ? sndtrig_FindSet(row.name, &g_commonBank) : nullptr;
      }
    }
    if (row.flags & kSoundDefAmbient) row.ambient = FindDefinition(row.name);
  }
  // These channels are set aside for ambient_Update, which starts its loops on them by number;
  // sound_ShutdownMission gives them back.
  for (int k = 0; k < kAmbientVoices; ++k) snd_ReserveChannel(kAmbientFirstChannel + k, 1);

  // The radio dialogue beside the mission file.
  char dialogue[sizeof mission_Data.fileName + 8];
  std::snprintf(dialogue, sizeof dialogue, "%s", mission_FileName());
  if (dialogue[0]) {
    util_SetExtension(dialogue, "dbf");
    if (file_Exists(dialogue) && dlg_LoadFile(dialogue)) {
      dlg_SetRate(kSoundTicksPerSecond);
      dlg_SetPlayHook(dlg_GamePlayHook);
      dlg_SetSubtitleHook(dlg_GameSubtitleHook);
    }
  }
}

// Playback ends before the samples, dialogue and banks it draws on are released. Ambient
// definitions and their links to the rows survive, while all set links go, so one-shots stay
// silent until the next sound_InitMission.
void sound_ShutdownMission() {
  dlg_ClearPlayList();
  snd_StopAll();
  ambient_StopAll();
  dlg_PruneVoices();
  dlg_Free();
  for (int k = 0; k < kAmbientVoices; ++k) snd_ReserveChannel(kAmbientFirstChannel + k, 0);
  sndtrig_FreeBank(&g_commonBank);
  sndtrig_FreeBank(&g_missionBank);
  g_commonLoaded = g_missionLoaded = false;
  // The rows forget the freed sets.
  for (SoundDef& row : g_table) {
    row.set = nullptr;
    row.flags &= static_cast<uint16_t>(~kSoundDefMission);
  }
  g_delayed = {};
}

int32_t sound_Direction(int32_t x, int32_t y) {
  // Subtracting as unsigned lets far apart coordinates wrap instead of overflowing a signed value.
  const int32_t dx = static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(g_listener.x));
  const int32_t dy = static_cast<int32_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(g_listener.y));
  const uint32_t d = g_listener.heading - math_Atan2(dx, dy);
  // The top byte of the angle cuts the turn into 256 steps, counted downwards: a difference of 0
  // gives 255, a quarter turn (0x40000000) gives 191 and half a turn gives 127.
  return 255 - static_cast<int32_t>(d >> 24);
}

void sound_Play(int32_t id) {
  SndTrigBank* bank = nullptr;
  const SoundDef* row = PlayableRow(id, &bank);
  if (row) PlayRequest(row->set, bank, 0, 0);
}

// Has a direction but no distance, so the set's range is not checked and the sound plays however
// far away the point is.
void sound_PlayFrom(int32_t id, int32_t x, int32_t y) {
  SndTrigBank* bank = nullptr;
  const SoundDef* row = PlayableRow(id, &bank);
  if (row) PlayRequest(row->set, bank, sound_Direction(x, y), 0);
}

void sound3d_PlayNow(int32_t id, int32_t x, int32_t y, int32_t z) {
  SndTrigBank* bank = nullptr;
  const SoundDef* row = PlayableRow(id, &bank);
  if (!row) return;
  const int32_t distance = DistanceTo(x, y, z);
  // The set's range is in whole units and the distance in 16.16. The shift drops the fraction, so
  // 50.9 units still pass a range of 50.
  if ((distance >> 16) > row->set->range) return;
  PlayRequest(row->set, bank, sound_Direction(x, y), distance);
}

// Delays a far sound by its travel time: a distance equal to g_soundSpeed waits
// kSoundTicksPerSecond ticks. The range is tested now and again in sound3d_PlayNow when the sound
// is due, so a listener who has moved away meanwhile hears nothing.
void sound3d_PlayAt(int32_t id, int32_t x, int32_t y, int32_t z) {
  SndTrigBank* bank = nullptr;
  const SoundDef* row = PlayableRow(id, &bank);
  if (!row) return;
  const int32_t d = DistanceTo(x, y, z) >> 16;
  if (d > row->set->range) return;
  if (d < kSoundNearDistance || g_soundSpeed == 0) {
    sound3d_PlayNow(id, x, y, z);
    return;
  }
  for (DelayedSound& slot : g_delayed) {
    if (slot.inUse) continue;
    const uint32_t ticks = static_cast<uint32_t>(d) * kSoundTicksPerSecond / static_cast<uint32_t>(g_soundSpeed);
    slot = DelayedSound{1, id, x, y, z, ticks};
    return;
  }
  // All slots waiting: the sound is dropped.
}

void sound3d_TickQueue() {
  for (DelayedSound& slot : g_delayed) {
    if (!slot.inUse) continue;
    // A wait of 0 or 1 both end at the next call; a wait of 3 ends at the third.
    if (slot.ticks > 0) --slot.ticks;
    if (slot.ticks == 0) {
      // The slot is copied and freed before playing, so the queue no longer holds the sound while
      // it is started.
      const DelayedSound due = slot;
      slot = DelayedSound{};
      sound3d_PlayNow(due.id, due.x, due.y, due.z);
    }
  }
}

int32_t sound_GetRange(int32_t id) {
  if (id < 1 || id >= kSoundDefRows) return 0;
  const SoundDef& row = g_table[static_cast<size_t>(id)];
  if (!row.set) return 0;
  // Whole units to 16.16, so a range of 100 returns 6553600; 0 means the sound cannot be played.
  return static_cast<int32_t>(static_cast<uint32_t>(row.set->range) << 16);
}

void sound_SetListener(int32_t x, int32_t y, int32_t z, uint32_t heading, uint32_t pitch) {
  g_listener = SoundListener{x, y, z, heading, pitch};
}

// Attaching the same definition to an object twice returns the existing slot with its first key
// and extra unchanged. A new slot gets a fresh serial, by which ambient_Update tells it from an
// earlier emitter in the same slot. Null means a bad id, no definition, no sample or no free slot.
AmbientEmitter* ambient_Attach(int32_t id, DCB* object, int32_t key, int32_t extra) {
  if (id < 1 || id >= kSoundDefRows || !object) return nullptr;
  const SoundDef& row = g_table[static_cast<size_t>(id)];
  if (!(row.flags & kSoundDefAmbient) || !row.ambient) return nullptr;
  AmbientDef* def = row.ambient;
  if (!LoadAmbientSample(def)) return nullptr;
  for (AmbientEmitter& slot : g_emitters)
    if (slot.object == object && slot.definition == def) return &slot;
  for (AmbientEmitter& slot : g_emitters) {
    if (slot.object) continue;
    slot = AmbientEmitter{def, object, g_serial++, static_cast<uint8_t>(key), static_cast<uint8_t>(extra)};
    object->ambient = &slot;
    return &slot;
  }
  return nullptr;
}

// Clears every slot of the object with this key. Keys are compared by their low eight bits, since
// the slot stores only those: a key of -1 is kept as 255 and still matches. The voice itself plays
// on until the next full ambient_Update finds its serial missing.
void ambient_Detach(DCB* object, int32_t key) {
  if (!object) return;
  for (AmbientEmitter& slot : g_emitters) {
    if (slot.object != object || static_cast<int8_t>(slot.key) != static_cast<int8_t>(key)) continue;
    if (object->ambient == &slot) object->ambient = nullptr;
    ClearSlot(slot);
  }
}

void ambient_DetachAll(DCB* object) {
  if (!object) return;
  for (AmbientEmitter& slot : g_emitters)
    if (slot.object == object) ClearSlot(slot);
}

// Does its work on every eighth call only. It collects the emitters in range, keeps the loudest,
// and then brings the running voices in line with that choice.
void ambient_Update() {
  if (++g_updateCalls % 8 != 0) return;
  std::array<Candidate, kAmbientCandidates> candidates{};
  int count = 0;
  for (AmbientEmitter& slot : g_emitters) {
    if (!slot.object) continue;
    if (slot.object->itemIndex == 0) {  // the object is gone
      ClearSlot(slot);
      continue;
    }
    const AmbientDef* def = slot.definition;
    const DCB& o = *slot.object;
    // The single-axis tests are cheap and reject most distant emitters before the length is worked
    // out.
    if (Magnitude64(int64_t{o.x} - g_listener.x) > def->range) continue;
    if (Magnitude64(int64_t{o.y} - g_listener.y) > def->range) continue;
    const int32_t distance = DistanceTo(o.x, o.y, o.z);
    if (distance > def->range) continue;
    candidates[static_cast<size_t>(count++)] =
        Candidate{&slot, sndtrig_DistanceVolume(distance, def->range, def->volumeScale, def->volumeCap)};
    // Collecting stops when the list is full, so emitters in later slots are not considered in
    // this round, however loud.
    if (count == kAmbientCandidates) break;
  }
  // The six loudest: among equal volumes the one met first.
  if (count > kAmbientVoices) {
    // A partial selection sort: each pass moves the loudest of the rest to the front, and it stops
    // once there is one candidate per voice.
    for (int p = 0; p < kAmbientVoices; ++p)
      for (int j = p + 1; j < count; ++j)
        if (candidates[static_cast<size_t>(j)].volume > candidates[static_cast<size_t>(p)].volume)
          std::swap(candidates[static_cast<size_t>(j)], candidates[static_cast<size_t>(p)]);
    count = kAmbientVoices;
  }
  struct Wanted {
    const MixSample* sample;
    int32_t serial, volume, direction;
    uint32_t pitch;
    bool playing;
  };
  std::array<Wanted, kAmbientVoices> wanted{};
  for (int i = 0; i < count; ++i) {
    const AmbientEmitter& slot = *candidates[static_cast<size_t>(i)].slot;
    const int32_t rate = slot.object->engineRate;
    wanted[static_cast<size_t>(i)] = Wanted{slot.definition->sample, slot.serial,
                                            candidates[static_cast<size_t>(i)].volume,
                                            sound_Direction(slot.object->x, slot.object->y),
                                            rate ? static_cast<uint32_t>(rate) : 0x10000u, false};
  }
  // A voice whose emitter is still wanted is only adjusted, so its loop does not start over. The
  // others are stopped before anything new starts, which leaves a free voice for each remaining
  // entry.
  for (AmbientVoice& voice : g_voices) {
    if (!voice.playId) continue;
    Wanted* same = nullptr;
    for (int i = 0; i < count; ++i)
      if (wanted[static_cast<size_t>(i)].serial == voice.serial) same = &wanted[static_cast<size_t>(i)];
    if (same) {
      snd_UpdateVoice(voice.playId, same->direction, same->volume, same->pitch);
      same->playing = true;
    } else {
      snd_StopVoice(voice.playId);
      voice = AmbientVoice{};
    }
  }
  for (int i = 0; i < count; ++i) {
    Wanted& w = wanted[static_cast<size_t>(i)];
    if (w.playing) continue;
    for (int k = 0; k < kAmbientVoices; ++k) {
      AmbientVoice& voice = g_voices[static_cast<size_t>(k)];
      if (voice.playId) continue;
      voice.serial = w.serial;
      // Voice k always uses channel kAmbientFirstChannel + k. If the start returns 0, the voice
      // still counts as free and the next round tries again.
      voice.playId = snd_SetChannelLoop(w.sample, w.direction, w.volume, w.pitch, kAmbientFirstChannel + k);
      break;
    }
  }
}

// Voices stop first because they play from the samples freed next. Every definition then drops its
// sample pointer, including those that only shared one, so a later attach loads it afresh.
void ambient_StopAll() {
  for (AmbientVoice& voice : g_voices) {
    if (voice.playId) snd_StopVoice(voice.playId);
    voice = AmbientVoice{};
  }
  for (int32_t i = 0; i < g_defCount; ++i) {
    AmbientDef& def = g_defs[i];
    if ((def.flags & kAmbientOwnsSample) && def.sample) mem_FreeMem(def.sample);
    def.sample = nullptr;
    def.flags &= ~kAmbientOwnsSample;
  }
  for (AmbientEmitter& slot : g_emitters) ClearSlot(slot);
}

const SoundDef* sound_Table() {
  BuildTable();
  return g_table.data();
}
// The pointer holds only until the next ambient_LoadDefinitions, which replaces the array.
const AmbientDef* ambient_Definitions(int32_t* count) {
  if (count) *count = g_defCount;
  return g_defs;
}
const AmbientEmitter* ambient_Emitters() { return g_emitters.data(); }
const AmbientVoice* ambient_Voices() { return g_voices.data(); }
const DelayedSound* sound3d_Queue() { return g_delayed.data(); }
const SoundListener& sound_Listener() { return g_listener; }
SndTrigBank* sound_CommonBank() { return g_commonLoaded ? &g_commonBank : nullptr; }
SndTrigBank* sound_MissionBank() { return g_missionLoaded ? &g_missionBank : nullptr; }

// Forgets everything without stopping voices or freeing memory, unlike sound_ShutdownMission.
// Clearing the built flag first makes BuildTable start over, which also drops the rows' old links.
void sound_ResetAll() {
  g_defs = nullptr;  // the pools they lived in are reset by the tests
  g_defCount = 0;
  g_tableBuilt = false;
  BuildTable();
  g_commonBank = SndTrigBank{};
  g_missionBank = SndTrigBank{};
  g_commonLoaded = g_missionLoaded = false;
  g_soundSpeed = 0;
  g_emitters = {};
  g_voices = {};
  g_delayed = {};
  g_listener = {};
  g_updateCalls = 0;
}

}  // namespace ks2
