// Entry points of the menus and front end that the shell calls.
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
// Stand-in: JoinMultiPlayer's session search flag.
extern int32_t jm_SessionSearch;
// Stand-in: the lobby page screen's pane-shown flag, its close request
// (1 back) and the page pane's key entry points.
extern int32_t lobby_PaneShown;
extern int32_t lobby_CloseRequest;
void pagelet_OnKeyDown(int32_t virtualKey);
void pagelet_OnKeyUp(int32_t virtualKey);
void pagelet_OnChar(int32_t character);

// Stand-in: the game's copies of the settings and the current profile's
// values that the commands and the demo header read and change, at their
// defaults until the settings file and the profiles land.
struct GameOptions {
  int32_t mouseSensitivity = 128;
  int32_t scopeSensitivity = 128;  // the profile's value plus 128
  int32_t wheel = 0;               // 1 the wheel cycles weapons, 2 it zooms
  int32_t flipMouse = 0;
  int32_t gamma = 128;
  int32_t verbose = 1;
  int32_t crosshairs = 1;
  int32_t showGun = 1;
  int32_t picInPic = 0;
  int32_t turbo = 0;
  int32_t voiceGain = 127;
  int32_t hudColour = 0;  // 0..5
  char chatMacros[10][40] = {};
  int32_t chatSenderColour = -1;  // -1 the list's default colour
  int32_t fireMissionColour = -1;
  int32_t profileValue = 0;
  int32_t gpsIcon = 1;
};
extern GameOptions game_Options;

}  // namespace ks2
