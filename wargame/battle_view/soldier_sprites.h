// Soldier sprites: the table that gives every soldier of both sides his view
// object, and the animation runs his sprite plays as his action slots change,
// as he walks from one sub-cell to the next, and as he falls.
#pragma once

#include <cstdint>

namespace hf4 {

struct Soldier;
struct Team;
struct ViewObject;
struct AnimationRun;

// Flag bits of a soldier's view object.
inline constexpr int32_t kSoldierSelectedFlag = 1;
inline constexpr int32_t kSoldierTranslucentFlag = 2;
// Animations with a fixed meaning: falls and lying poses.
inline constexpr int kFirstFallAnimation = 85, kLastFallAnimation = 88, kLastLyingAnimation = 95;

// The table: every entry empty. The view's set-up calls it.
void CreateSoldierViewTable();
// Every soldier with a roster record gets his view object and his table
// animation at his tile (battle start).
void CreateSoldierViewObjects();
// The team's soldiers in action restart their table animation where they
// stand.
void UpdateTeamSoldierSprites(Team* team);
// Null for a side other than 0 or 1, or an index outside the side's roster.
ViewObject* GetSoldierViewObject(int index, int side);
void ClearSoldierSelectedFlags();
void SetTeamSoldiersSelected(const Team* team);
void SetTeamSoldiersTranslucent(const Team* team, int flag);
// Returns every view object with its runs, and frees the animation table.
void FreeSoldierViewTable();

// A run of `animation` of the soldier sprite set from (x, y) over the ticks
// [start, end); null for a negative animation.
AnimationRun* MakeSoldierAnimationRun(const Soldier& soldier, int animation, int x, int y, int32_t start,
                                      int32_t end, bool walking, bool legSlot);
void StepSoldierSprite(ViewObject* object);
// After one of the soldier's action slots changed (0 legs, 1 hands).
void UpdateSoldierSprite(int index, int side, int32_t start, int slot);

// What a shot of a weapon shows: the muzzle flash kind (-1 none), the
// streak's dash pattern (-1 none) and whether a flame stream replaces both.
struct FirePicture {
  int flashKind = -1;
  int streakPattern = -1;
  bool flame = false;
};
FirePicture FirePictureFor(int picture, int weaponClass);
// The muzzle flash, shot streak or flame stream, and the fire sound, of the
// soldier's weapon in hand; nothing without one.
void StartSoldierFireAnimation(ViewObject* object, const Soldier& soldier);
// The fall and lying pose for hit levels 0..2, and the hit sound.
void PlaySoldierHitAnimation(Soldier* soldier, int level, int32_t start, int kind);
// The soldier sprite set is read again and every soldier restarts where he
// stands, a fallen one straight in his lying pose; the reload is asked for by
// `RequestSoldierSpriteReload` and answered by the battle frame.
void RequestSoldierSpriteReload();
bool SoldierSpritesNeedReload();
void LoadSoldierSpriteSets();
void RestartAllSoldierSprites();

// The interface's picked soldier: with his team selected he carries the
// selection mark (null: none picked).
void SetPickedSoldierObject(const ViewObject* object);
const ViewObject* PickedSoldierObject();
// The leader mark of a team of the player's side by its leader's grade.
int LeaderMarkFrame(int grade);
// With `enable` set, every vehicle of a team and every soldier on the map
// (not crews inside their vehicle, not those gone) records again which
// overlay chunks it stands in, for its own side.
void RefreshUnitOverlayVisibility(int enable);
// A crew that rides inside its vehicle (team kinds 1, 2 and 22 on, with a
// vehicle): the vehicle stands for it on the map.
bool RidesInsideVehicle(const Team& team);

// The colour remap number of the soldier's uniform and weapon (0..55).
int SoldierRemapNumber(const Soldier& soldier);

// The lying pose that follows a fall animation, by the soldier's condition.
int LyingPoseAfterFall(int fall, int condition);
// Falls shown since start-up (every 17th plays a battle voice).
int32_t SoldierFallCount();
void SetSoldierFallCountForTest(int32_t count);

}  // namespace hf4
