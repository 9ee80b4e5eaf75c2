// Entry points of the menus and front end that the shell calls, and the two
// states it runs first and last.
// Stand-in: the menus replace this file with their own modules.
#pragma once

#include <cstdint>
#include <span>

namespace ks2 {

struct StateRecord;

void settings_Load();
int settings_Save();
void profile_Save();
// The default key bindings read from "ks2.ksk": 58 bindings of 12 bytes.
void profile_SetDefaultBindings(std::span<const uint8_t> bindings);
int32_t menumusic_IsPlaying();
void menumusic_SelectCue();
// Plays a menu sound file through the menu sample cache: its play id.
uint32_t menusnd_PlayFile(const char* fileName, int32_t volume);
struct MissionStats;
void settings_ToGame();
void settings_FromGame();
void settings_KeepDisplay(int driver, int size);
void profile_RecordMission(const MissionStats& stats);

extern StateRecord MainMenuState;
extern StateRecord OutroSplashState;
// After a mission: ends the program on result 2, else the menus again.
extern StateRecord PostMenuState;

}  // namespace ks2
