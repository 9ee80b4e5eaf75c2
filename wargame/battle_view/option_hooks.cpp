// The hooks the options sheet and the menu commands call after an option
// changed: each brings the battle screen or the sound thread in line with
// the new value. And the two accessors of the program generator's state.
//
// The two map-layer hooks always leave both layers (trees, and the fallen
// whose sprites were revealed) consistent with both settings: the layer
// whose option changed is repainted first, or the whole map picture is
// reloaded when it was switched off or the battle has not started; then the
// other layer is repainted when its option is on, since a reload removes it
// too.
#include "wargame/battle_view/map_panels.h"
#include "wargame/battle_view/map_sprites.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/map_pictures.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/sound_thread.h"
#include "wargame/shell/utilities.h"

namespace hf4 {
namespace {

bool BattleStarted() {
  const GameSettingsRecord* record = GetGameSettingsRecord();
  return record != nullptr && record->battleStarted != 0;
}

void RepaintOrReload(int setting, void (*repaint)()) {
  if (GetSetting(setting) != 0 && BattleStarted())
    repaint();
  else
    ReloadBattleMap(true);
}

void PostToSoundThread(int message, int value) {
  if (SoundThread* thread = GetSoundThread()) thread->Post(message, nullptr, value);
}

}  // namespace

void ApplyDrawKIAOption() {
  if (!IsBattleActive()) return;
  RepaintOrReload(kSetDrawKIA, &MarkRevealedMapSprites);
  if (GetSetting(kSetShowTrees) != 0 && BattleStarted()) MarkTreeSprites();
}

void ApplyShowTreesOption() {
  if (!IsBattleActive()) return;
  RepaintOrReload(kSetShowTrees, &MarkTreeSprites);
  if (GetSetting(kSetDrawKIA) != 0 && BattleStarted()) MarkRevealedMapSprites();
}

void ApplyPlaySoundsOption() { PostToSoundThread(kSoundPlaySoundsMsg, GetSetting(kSetPlaySounds)); }

void ApplyPlayMusicOption() { PostToSoundThread(kSoundPlayMusicMsg, GetSetting(kSetPlayMusic)); }

// The map view panel takes the view's place while shown; the view is laid
// out when it closes.
void ApplyViewLayoutOption() {
  if (IsBattleActive() && !IsMapViewPanelShown()) LayoutBattleView(false);
}

void ApplyInsetMapOption() {
  if (MiniMapPanel* panel = GetMiniMapPanel()) panel->shown = GetSetting(kSetInsetMap) != 0;
}

// During deployment the side's bank is chosen when the battle starts.
void ApplyVoiceBankOption(int flag) {
  if (BattleStarted()) PostToSoundThread(kSoundVoiceBankMsg, flag);
}

void SeedRandom(int32_t seed) { SetRandomState(seed); }
int32_t GetRandomSeed() { return RandomState(); }

}  // namespace hf4
