// The battle presentation's entry points as the shell needs them until the
// battle view, battle screen and battle clock are built.
#include "wargame/shell/services_battle.h"

#include <algorithm>
#include <string>
#include <vector>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/battle_view/aircraft_wrecks.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/sound_thread.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/window.h"

namespace hf4 {


// Stand-in: the program's generator holds the seed.
void SeedRandom(int32_t seed) { SetRandomState(seed); }
// Stand-in: the program's generator holds the seed.
int32_t GetRandomSeed() { return RandomState(); }

// Stand-in: no map objects yet.
void RedrawChangedMapSprites(bool) {}
// Stand-in: no ground marks until the map layer draws them.
void PlaceDueGroundMarks() {}

// Stand-in: no battle view to bring in line.
void ApplyShowTreesOption() {}
// Stand-in: no battle view to bring in line.
void ApplyDrawKIAOption() {}
// Stand-in: no battle view to bring in line.
void ApplyInsetMapOption() {}
// Stand-in: the sound thread is told the new value; the battle view's part
// comes with the battle view.
void ApplyPlaySoundsOption() {
  if (SoundThread* thread = GetSoundThread()) thread->Post(kSoundPlaySoundsMsg, nullptr, GetSetting(kSetPlaySounds));
}
// Stand-in: the sound thread is told the new value; the battle view's part
// comes with the battle view.
void ApplyPlayMusicOption() {
  if (SoundThread* thread = GetSoundThread()) thread->Post(kSoundPlayMusicMsg, nullptr, GetSetting(kSetPlayMusic));
}
// Stand-in: no battle view to lay out again.
void ApplyViewLayoutOption() {}
// Stand-in: once the battle has started the sound thread loads the side's
// voice bank again; the battle view's part comes with the battle view.
void ApplyVoiceBankOption(int flag) {
  const GameSettingsRecord* record = GetGameSettingsRecord();
  if (record == nullptr || record->battleStarted == 0) return;
  if (SoundThread* thread = GetSoundThread()) thread->Post(kSoundVoiceBankMsg, nullptr, flag);
}
// Stand-in: no roster panel yet.
void LayoutTeamRoster() {}
// Stand-in: no roster panel yet.
void RedrawSelectedTeamPanel() {}
// Stand-in: no roster panel yet.
void EraseTeamHighlight() {}
// Stand-in: no boot camp lessons yet.
bool StartBootCampLesson() { return false; }

// Stand-in: nothing allocated.
void FreeTerrainAndAreaBuffers() {}

}  // namespace hf4
