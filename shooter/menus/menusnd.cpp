/*
 * Loads front-end samples on first use, plays them through the mixer and steers the streamed menu
 * score. A play looks its file up in menusnd_Cache, so a repeated sound reuses one loaded sample,
 * which the cache owns until menusnd_Shutdown. The music half hangs on g_musicPlaying:
 * menumusic_Start sets it, menumusic_Stop clears it, and menumusic_SelectCue does nothing while it
 * is zero.
 */
#include "shooter/menus/joinmultiplayer.h"
#include "shooter/menus/menusnd.h"

#include <cctype>
#include <cstring>

#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/system/mem.h"
#include "shooter/system/music.h"
#include "shooter/system/sound.h"
#include "shooter/system/state.h"
#include "shooter/system/wave.h"

namespace ks2 {

MenuSampleCache menusnd_Cache;

namespace {

int32_t g_musicPlaying = 0;

bool SameName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  // The casts matter: tolower is undefined for a negative char.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// Only forgets the pointers and frees nothing, so samples still held must be released first, as
// menusnd_Shutdown does.
void menusnd_ClearCache() {
  menusnd_Cache.count = 0;
  for (MenuSampleSlot& slot : menusnd_Cache.slots) {
    slot.fileName.clear();
    slot.sample = nullptr;
  }
}

MixSample* menusnd_GetSample(const char* fileName) {
  if (!fileName) return nullptr;
  for (int i = 0; i < menusnd_Cache.count; ++i) {
    MenuSampleSlot& slot = menusnd_Cache.slots[i];
    if (SameName(slot.fileName, fileName)) return slot.sample;
  }
  // With all slots taken nothing is evicted: cached files still play, and a new name gets null.
  if (menusnd_Cache.count >= kMenuSampleSlots) return nullptr;
  MixSample* sample = snd_LoadSample(fileName);
  if (!sample) return nullptr;  // not cached: tried again next time
  MenuSampleSlot& slot = menusnd_Cache.slots[menusnd_Cache.count++];
  slot.fileName = fileName;
  slot.sample = sample;
  return sample;
}

uint32_t menusnd_PlayFile(const char* fileName, int32_t volume) {
  const MixSample* sample = menusnd_GetSample(fileName);
  if (!sample) return 0;
  // A volume of 300 is passed on as 255 and -5 as 0.
  const int32_t v = volume < 0 ? 0 : volume > 255 ? 255 : volume;
  return snd_PlaySample(sample, 0, v, 0x10000);
}

void menusnd_Shutdown() {
  // The mixer lets no pass read a sample after this returns.
  snd_StopAll();
  for (int i = 0; i < menusnd_Cache.count; ++i) VMM_FREEMEM(&menusnd_Cache.slots[i].sample);
  menusnd_ClearCache();
}

void menumusic_Start() {
  // With the volume setting below 1 no stream is opened, so raising it later needs another call
  // here.
  if (g_musicPlaying || settings_Values.music_volume < 1) return;
  snd_SetWaveFill(1);
  music_OpenStream("KS2MUSIC.SBF", "KS2MUSIC.BIN", "KS2MENU");
  music_SetVolume(settings_Values.music_volume);
  g_musicPlaying = 1;
}

void menumusic_Stop() {
  music_CloseStream();
  g_musicPlaying = 0;
}

int32_t menumusic_IsPlaying() { return g_musicPlaying; }

int32_t menumusic_CueOf(const char* stateName) {
  static constexpr struct {
    const char* name;
    int32_t cue;
  } kCues[] = {{"Campaign", 1},        {"MultiPlayer", 2},     {"JoinMultiPlayer", 2}, {"Skyrook", 2},
               {"Options1", 3},        {"Options2", 3},        {"ChooseSoldier", 4},   {"Credits", 5},
               {"MissionBriefing", 6}, {"ChangeGear", 7},      {"HostMultiPlayer", 8}, {"HostOptions1", 9}};
  if (!stateName) return 0;
  for (const auto& row : kCues) {
    if (std::strcmp(row.name, stateName) != 0) continue;
    // The three rows with cue 2 change to 10 while jm_SessionSearch is set; "Campaign" stays 1.
    return row.cue == 2 && jm_SessionSearch ? 10 : row.cue;
  }
  return 0;
}

void menumusic_SelectCue() {
  if (!g_musicPlaying) return;
  const StateRecord* state = state_GetCurrent();
  music_SetVar(1, menumusic_CueOf(state ? state->name : nullptr));
}

}  // namespace ks2
