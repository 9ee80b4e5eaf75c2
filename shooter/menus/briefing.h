// "MissionBriefing", the last front-end screen before a single-player
// mission: the briefing text, the terrain's map enlarged four times with the
// mission's spawn points, the spoken briefing (the archive's "<code>NN.WAV"
// parts) over the faded menu music, and the ways on to the gear screens, back
// to the screen that chose the mission, or into the mission.
#pragma once

#include <cstdint>

#include "shooter/menus/menuengine.h"
#include "shooter/system/bmimage.h"

namespace ks2 {

struct StateRecord;
struct MixSample;

// The chosen mission, shared with the screens that choose one: the file name
// (its first six characters are the mission code), whether it is a loose
// file, and the screen to go back to.
struct MissionSelection {
  char fileName[64];
  int32_t fromDisk;
  StateRecord* returnScreen;
};
extern MissionSelection briefing_Selection;
// Set once the spoken briefing has started for the chosen mission; the
// choosing screens clear it when another mission is chosen.
extern int32_t briefing_AudioGuard;
// The mission's loadout defaults (sidearm, primary, secondary, auxiliary
// gear), set on every entry; ChangeGear's default gear takes them.
extern int32_t briefing_DefaultLoadout[4];

inline constexpr int32_t kBriefingNone = 0, kBriefingBack = 1, kBriefingStart = 2, kBriefingExit = 3,
                         kBriefingChangeGear = 4, kBriefingTeamGear = 5;
inline constexpr int kBriefingSpawnMax = 50;
inline constexpr int kBriefingAudioSlots = 20;
inline constexpr int kBriefingTextLines = 25;  // lines the text box shows
inline constexpr int32_t kBriefingEaseStep = 10;
inline constexpr int32_t kBriefingFadeTicks = 60, kBriefingFadeTarget = 70;

struct BriefingScreen {
  int32_t action;
  BMImage map;
  MenuButton* hSlider;  // values: picture coordinates of the view's corner
  MenuButton* vSlider;
  int32_t targetH, targetV;
  int32_t spawns[kBriefingSpawnMax][4];  // spawn number, x, y, team
  int32_t spawnCount;
  int32_t startX, startY;
  char audio[kBriefingAudioSlots][20];  // slot n - 1 holds part n
  int32_t partsLeft;
  int32_t nextSlot;
  MixSample* sample;
  uint32_t voice;
  int32_t playing;
  int32_t fadeTicks, fadeDirection, fadeVolume, fadeTarget, fadeStep;
};
extern BriefingScreen mb_Screen;
extern StateRecord MissionBriefingState;

// Leaves the single-player game of the current profile set up for the chosen
// mission (the briefing's and ChangeGear's start).
void briefing_ReadyMission();
void briefing_LoadText();
void briefing_LoadMap(const char* code);
void briefing_CentreMap(int32_t px, int32_t py, int targetsOnly);
void briefing_Finish();
void briefing_StartAudio();
int32_t briefing_FindAudioParts();
void briefing_StopAudio();

int32_t mb_Back(MenuButton* button, int32_t event);
int32_t mb_StartMission(MenuButton* button, int32_t event);
int32_t mb_ExitGame(MenuButton* button, int32_t event);
int32_t mb_ChangeGear(MenuButton* button, int32_t event);
int32_t mb_TeamGear(MenuButton* button, int32_t event);
int32_t mb_Replay(MenuButton* button, int32_t event);
int32_t mb_TextBrief(MenuButton* button, int32_t event);
int32_t mb_BriefUp(MenuButton* button, int32_t event);
int32_t mb_BriefDown(MenuButton* button, int32_t event);
int32_t mb_Map(MenuButton* button, int32_t event);
int32_t mb_MapUp(MenuButton* button, int32_t event);
int32_t mb_MapDown(MenuButton* button, int32_t event);
int32_t mb_MapLeft(MenuButton* button, int32_t event);
int32_t mb_MapRight(MenuButton* button, int32_t event);
int32_t mb_MapCenter(MenuButton* button, int32_t event);
int32_t mb_MapHSlide(MenuButton* button, int32_t event);
int32_t mb_MapVSlide(MenuButton* button, int32_t event);

}  // namespace ks2
