// The settings file "ks2.cfg": every setting of the program that is not per
// player, read once at start-up, edited by the option, host and join screens,
// written at shutdown, copied into the game before each mission and back
// from it afterwards.
//
// The file is text, one "key = value" line per setting in a fixed order,
// with comment lines starting with '/'; texts are quoted. The seven password
// values are never written in the clear: they are written as "$prot1$" and
// the base64 of the value sealed with this user's key (plat::ProtectForUser).
// A plain quoted value, as older files hold, is still read; a sealed value
// that cannot be opened (another user's key) reads as empty.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ks2 {


struct Settings {
  // DISPLAY
  int32_t video_type;   // 0 software windowed, 1 software full screen, 2 hardware
  int32_t game_res;     // in-game display size 1..7 (4 = 640x480)
  int32_t no_anim;      // non-zero skips the intro video
  int32_t window_size;
  int32_t music_volume;  // 0..255; 0 keeps the menu music off
  int32_t gamma;
  int32_t turbo;
  // CONTROLS
  int32_t crosshairs, showgun, picinpic;
  // MULTIPLAYER
  int32_t mp_gameport, mp_vonport, mp_usealtskport;
  char login_password[32];
  char game_password[32];
  char squad_password[16];
  char game_name[32];
  char phone_number[32];
  char internet_address[32];
  int32_t mp_service;   // connection type 0..4
  int32_t mp_gametype;
  int32_t maxplayers;   // at most 16
  int32_t dedicated;
  int32_t com_port, baud_rate;
  int32_t max_team_lives, max_kills;
  int32_t team_req;     // 0 any, 1 blue, 2 red, 3 yellow, 4 violet
  int32_t attributes, startdelay, destroybuild, deathmes;
  int32_t replay;       // 0 or 1
  int32_t time_limit, koth_limit, timeout;
  int32_t mp_numteams;
  int32_t gpsicon;      // 0 or 1
  int32_t sp_wind;      // 0 the mission's wind, 1 calm, 2 random
  int32_t showtags, contest;
  // MAP
  int32_t map_infrared, map_iff, map_AWAC;
  // SYSTEM
  int32_t preempt_pff, whichbrowser;
  char country[4];
  char red_password[16];
  char blue_password[16];
  char yellow_password[16];
  char violet_password[16];
  int32_t mp_verbose;
  // Read, never written.
  int32_t dual_cpu;
  // After the table: the voice switch and the lobby master server's
  // address (empty: no registration).
  int32_t von_enabled;
  char lobby_server[64];
  // Values without a key.
  int32_t detail_level;      // 5
  int32_t view_values[2];    // 0 and 1
  int32_t selected_profile;  // 0..4
};
extern Settings settings_Values;

// The game's copies of the display and control settings and of the current
// profile's option values, handed over before each mission and read and
// changed by the commands during it.
struct GameOptions {
  int32_t videoType = 1;
  int32_t gameRes = 4;
  int32_t detailLevel = 5;
  int32_t windowSize = 1;
  int32_t viewValues[2] = {0, 1};
  int32_t mouseSensitivity = 128;
  int32_t scopeSensitivity = 128;  // the profile's value plus 128
  int32_t wheel = 0;               // 1 the wheel cycles weapons, 2 it zooms
  int32_t flipMouse = 0;
  int32_t effectsLevel = 255;
  int32_t ambientLevel = 200;      // also the radio dialogue's volume (0 turns it off)
  int32_t voiceActivation = 0;
  int32_t activationLevel = 0;
  int32_t defaultZoom = 0;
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
  char missionTitle[32] = {};
};
extern GameOptions game_Options;

// Zeroes the record, sets every default, then reads "ks2.cfg" when it
// exists. Values that would index a table outside its range keep their
// defaults.
void settings_Load();
// Writes "ks2.cfg" (atomically); 1 when written, 0 when it could not be.
int settings_Save();
// The file's text as settings_Save writes it (CR LF lines).
std::string settings_Text();
// One line's tokens: key, "=", value. Always 0 (go on).
int settings_ReadLine(std::span<char* const> tokens);
// Reads one file's bytes into the record (over what it holds).
void settings_ReadText(std::span<const uint8_t> bytes);

// The menus' display: 640x480 on the settings' driver; the frame buffer
// becomes the 2D draw target. Returns the frame buffer (null when none).
uint32_t* settings_ApplyMenuDisplay();

// The current campaign's texts ("kscamp%02i.bin"), loaded by settings_ToGame.
struct TexttoolTable;
extern TexttoolTable* settings_CampaignTable;

// Settings and the current profile into the game set-up, the game's
// options and the game server's settings record, before a mission.
void settings_ToGame();
// The game's current display, view and server values back after it.
void settings_FromGame();
// The display the game ran in (driver, size) as the settings' choice.
void settings_KeepDisplay(int driver, int size);

}  // namespace ks2
