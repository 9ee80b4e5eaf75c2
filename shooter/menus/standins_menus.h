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
struct MissionStats;
void settings_ToGame();
void settings_FromGame();
void settings_KeepDisplay(int driver, int size);
void profile_RecordMission(const MissionStats& stats);

// Stand-in: the settings file's menu music volume (0..255; 0 keeps the
// music off), 255 by default.
extern int32_t settings_MusicVolume;
// Stand-in: the dialogue volume of the game settings (0 turns radio
// dialogue off), 255.
extern int32_t settings_DialogueVolume;
// Stand-in: the profile and settings values the mission's chat and demos
// take, at their defaults: the ten chat macros of F1..F10 (none), the
// colour of one's own refused team lines (-1, the list's own), the profile
// value the mission start takes (0) and the GPS icon setting (1).
extern char settings_ChatMacros[10][40];
extern int32_t settings_ChatSenderColour;
extern int32_t settings_ProfileValue;
extern int32_t settings_GpsIcon;
// Stand-in: JoinMultiPlayer's session search flag.
extern int32_t jm_SessionSearch;
// Stand-in: the lobby page screen's pane-shown flag, its close request
// (1 back) and the page pane's key entry points.
extern int32_t lobby_PaneShown;
extern int32_t lobby_CloseRequest;
void pagelet_OnKeyDown(int32_t virtualKey);
void pagelet_OnKeyUp(int32_t virtualKey);
void pagelet_OnChar(int32_t character);

struct MenuButton;
// Stand-in: MainMenu's quit button leaves the menu on its release.
int32_t mm_Quit(MenuButton* button, int32_t event);

extern StateRecord MainMenuState;
extern StateRecord OutroSplashState;
// After a mission: ends the program on result 2, else the menus again.
extern StateRecord PostMenuState;

}  // namespace ks2
