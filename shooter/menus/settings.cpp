#include "shooter/menus/settings.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/core/paths.h"
#include "platform/core/protect.h"
#include "shooter/menus/menures.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/skyrook.h"
#include "shooter/net/server.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/app.h"
#include "shooter/system/def.h"
#include "shooter/system/display.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/texttool.h"
#include "shooter/system/vblit.h"
#include "shooter/world/game.h"

namespace ks2 {

GameOptions game_Options{};
TexttoolTable* settings_CampaignTable = nullptr;

namespace {

constexpr const char* kFileName = "ks2.cfg";
constexpr std::string_view kProtectedMark = "$prot1$";

// A line of the file: a comment or blank line, an integer or a text key.
// Integer keys that index a table carry its range; a value outside it keeps
// the default.
enum class Kind { Line, Int, Text, Password, ReadOnly };
struct Row {
  Kind kind;
  const char* key;  // the written line for Kind::Line
  ptrdiff_t offset;
  int32_t def;
  int32_t low = INT32_MIN, high = INT32_MAX;
  size_t size = 0;  // text field size
  const char* textDefault = "";
};

#define INT(k, d) Row{Kind::Int, #k, offsetof(Settings, k), d}
#define RANGED(k, d, lo, hi) Row{Kind::Int, #k, offsetof(Settings, k), d, lo, hi}
#define TEXT(k) Row{Kind::Text, #k, offsetof(Settings, k), 0, 0, 0, sizeof(Settings::k)}
#define PASSWORD(k) Row{Kind::Password, #k, offsetof(Settings, k), 0, 0, 0, sizeof(Settings::k)}
#define LINE(text) Row{Kind::Line, text, 0, 0}

const Row kRows[] = {
    LINE("// DISPLAY"),
    RANGED(video_type, 1, 0, 2),
    RANGED(game_res, 4, 1, 7),
    INT(no_anim, 0),
    INT(window_size, 1),
    INT(music_volume, 255),
    INT(gamma, 128),
    INT(turbo, 0),
    LINE(""),
    LINE("// CONTROLS"),
    INT(crosshairs, 1),
    INT(showgun, 1),
    INT(picinpic, 0),
    LINE(""),
    LINE("// MULTIPLAYER"),
    INT(mp_gameport, 0),
    INT(mp_vonport, 0),
    INT(mp_usealtskport, 0),
    PASSWORD(login_password),
    PASSWORD(game_password),
    PASSWORD(squad_password),
    TEXT(game_name),
    TEXT(phone_number),
    Row{Kind::Text, "internet_address", offsetof(Settings, internet_address), 0, 0, 0,
        sizeof(Settings::internet_address), "0.0.0.0"},
    INT(mp_service, 4),
    RANGED(mp_gametype, 0, 0, 8),
    RANGED(maxplayers, 16, 0, INT32_MAX),
    INT(dedicated, 0),
    INT(com_port, 0),
    INT(baud_rate, 0),
    INT(max_team_lives, 100),
    INT(max_kills, 20),
    RANGED(team_req, 1, 0, 4),
    INT(attributes, 2),
    INT(startdelay, 0),
    INT(destroybuild, 0),
    INT(deathmes, 1),
    RANGED(replay, 0, 0, 2),
    INT(time_limit, 30),
    INT(koth_limit, 5),
    INT(timeout, 0),
    INT(mp_numteams, 2),
    RANGED(gpsicon, 1, 0, 2),
    RANGED(sp_wind, 0, 0, 2),
    INT(showtags, 0),
    INT(contest, 0),
    LINE(""),
    LINE("// MAP"),
    INT(map_infrared, 1),
    INT(map_iff, 1),
    INT(map_AWAC, 1),
    LINE(""),
    LINE("// SYSTEM"),
    INT(preempt_pff, 0),
    INT(whichbrowser, 0),
    TEXT(country),
    PASSWORD(red_password),
    PASSWORD(blue_password),
    PASSWORD(yellow_password),
    PASSWORD(violet_password),
    INT(mp_verbose, 1),
    LINE(""),
    INT(von_enabled, 1),
    TEXT(lobby_server),
    Row{Kind::ReadOnly, "dual_cpu", offsetof(Settings, dual_cpu), 1},
};

#undef INT
#undef RANGED
#undef TEXT
#undef PASSWORD
#undef LINE

int32_t& IntField(Settings& s, const Row& row) {
  return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&s) + row.offset);
}
char* TextField(Settings& s, const Row& row) { return reinterpret_cast<char*>(&s) + row.offset; }

// A text cut to its field.
void CopyText(char* field, size_t size, std::string_view text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// The decimal value of the leading digits after an optional sign; 0 when
// there are none. Values beyond the integer's range stop at its ends.
int32_t LeadingInteger(const char* text) {
  int sign = 1;
  if (*text == '+' || *text == '-') sign = *text++ == '-' ? -1 : 1;
  int64_t value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text)
    value = std::min<int64_t>(value * 10 + (*text - '0'), int64_t{INT32_MAX} + 1);
  return static_cast<int32_t>(std::clamp<int64_t>(sign * value, INT32_MIN, INT32_MAX));
}

void SetDefaults(Settings& s) {
  s = Settings{};
  for (const Row& row : kRows) {
    if (row.kind == Kind::Int || row.kind == Kind::ReadOnly) IntField(s, row) = row.def;
    if (row.kind == Kind::Text || row.kind == Kind::Password)
      CopyText(TextField(s, row), row.size, row.textDefault);
  }
  s.detail_level = 5;
  s.view_values[0] = 0;
  s.view_values[1] = 1;
  s.selected_profile = 0;
}

}  // namespace

// At the defaults from the start, as if read from an empty file.
Settings settings_Values = [] {
  Settings s;
  SetDefaults(s);
  return s;
}();

int settings_ReadLine(std::span<char* const> tokens) {
  if (tokens.size() < 3 || !tokens[0] || !tokens[2]) return 0;
  Settings& s = settings_Values;
  for (const Row& row : kRows) {
    if (row.kind == Kind::Line || strcasecmp(row.key, tokens[0]) != 0) continue;
    const char* value = tokens[2];
    switch (row.kind) {
      case Kind::Int:
      case Kind::ReadOnly: {
        const int32_t v = LeadingInteger(value);
        IntField(s, row) = v < row.low || v > row.high ? row.def : v;
        break;
      }
      case Kind::Text: CopyText(TextField(s, row), row.size, value); break;
      case Kind::Password: {
        std::string_view text = value;
        if (text.starts_with(kProtectedMark)) {
          // A value sealed under another user's key reads as empty.
          const std::optional<std::string> plain = plat::UnprotectForUser(text.substr(kProtectedMark.size()));
          CopyText(TextField(s, row), row.size, plain ? std::string_view(*plain).substr(0, plain->find('\0')) : "");
        } else {
          CopyText(TextField(s, row), row.size, text);
        }
        break;
      }
      case Kind::Line: break;
    }
    break;
  }
  // Values above 16 players read as 16.
  s.maxplayers = std::min(s.maxplayers, 16);
  return 0;
}

void settings_ReadText(std::span<const uint8_t> bytes) {
  // As a text file is read: lines of at most 699 characters at a time
  // (a longer line goes on as the next), the line end dropped.
  char line[kTextFileLineMax];
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t n = 0;
    while (pos < bytes.size() && n < sizeof line - 1) {
      const char c = static_cast<char>(bytes[pos++]);
      line[n++] = c;
      if (c == '\n') break;
    }
    line[n] = '\0';
    size_t length = std::strlen(line);
    if (length && line[length - 1] == '\n') line[--length] = '\0';
    if (length && line[length - 1] == '\r') line[--length] = '\0';
    TokenList tokens;
    def_Tokenize(&tokens, line);
    if (tokens.count > 0 && tokens.tokens[0][0] != '/')
      settings_ReadLine(std::span<char* const>(tokens.tokens, static_cast<size_t>(tokens.count)));
  }
}

void settings_Load() {
  SetDefaults(settings_Values);
  if (const auto bytes = plat::ReadWholeFile(kFileName)) settings_ReadText(*bytes);
}

std::string settings_Text() {
  Settings& s = settings_Values;
  std::string text;
  char line[200];
  for (const Row& row : kRows) {
    switch (row.kind) {
      case Kind::Line: std::snprintf(line, sizeof line, "%s", row.key); break;
      case Kind::Int: std::snprintf(line, sizeof line, "%-16s = %i", row.key, IntField(s, row)); break;
      case Kind::Text: std::snprintf(line, sizeof line, "%-16s = \"%s\"", row.key, TextField(s, row)); break;
      case Kind::Password: {
        // Never in the clear: an empty value has nothing to hide.
        const char* plain = TextField(s, row);
        std::string sealed;
        if (plain[0]) {
          const std::optional<std::string> p = plat::ProtectForUser(plain);
          if (p) sealed = std::string(kProtectedMark) + *p;
        }
        std::snprintf(line, sizeof line, "%-16s = \"%s\"", row.key, sealed.c_str());
        break;
      }
      case Kind::ReadOnly: continue;
    }
    text += line;
    text += "\r\n";
  }
  return text;
}

int settings_Save() {
  const std::string text = settings_Text();
  return plat::WriteFileAtomic(kFileName, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
             ? 1
             : 0;
}

uint32_t* settings_ApplyMenuDisplay() {
  // The menus run at 640x480; the software full-screen driver stands in for
  // the hardware one.
  const int driver = settings_Values.video_type == 2 ? 1 : settings_Values.video_type;
  if ((ModeTable.currentDriver != driver || ModeTable.currentSize != 4) && !app_SetDisplayMode(driver, 4, 0))
    app_SetDisplayMode(0, 4, 0);
  uint8_t* pixels = disp_GetFrameBuffer();
  const bool fits = disp_State.pictureWidth == kVBlitWidth && disp_State.pictureHeight == kVBlitHeight;
  if (!fits) pixels = nullptr;
  VScreenFrame frame{kVBlitWidth, kVBlitHeight, kVBlitWidth * 4, reinterpret_cast<uint32_t*>(pixels)};
  if (pixels) vscreen_Attach(&game_Screen, &frame);
  VBLIT_SETTARGETPIXELS(pixels);
  return reinterpret_cast<uint32_t*>(pixels);
}

namespace {

// The campaign's text table, the previous one freed.
void LoadCampaignTable(int32_t campaign) {
  char name[32];
  std::snprintf(name, sizeof name, "kscamp%02i.bin", campaign + 1);
  if (!file_Exists(name)) return;
  if (settings_CampaignTable) mem_FreeMem(settings_CampaignTable);
  settings_CampaignTable = texttool_Load(name);
}

// The mission's title from the briefing table: the file name up to its last
// '.', under "TITLE"; the text up to its first carriage return.
void SetMissionTitle(const char* missionFile) {
  char* title = game_Options.missionTitle;
  const size_t size = sizeof game_Options.missionTitle;
  CopyText(title, size, missionFile);
  const char* dot = std::strrchr(missionFile, '.');
  if (!dot || !mnu_BriefingTable) return;
  const std::string key(missionFile, static_cast<size_t>(dot - missionFile));
  const TexttoolEntry* entry = texttool_FindString(mnu_BriefingTable, "TITLE", key.c_str());
  if (!entry || !entry->text) return;
  const std::string_view text = entry->text;
  CopyText(title, size, text.substr(0, text.find('\r')));
}

}  // namespace

void settings_ToGame() {
  const Settings& s = settings_Values;
  GameSetup& g = game_Setup;
  GameOptions& o = game_Options;
  PlayerProfile* p = profile_Current();
  g.demoRecord = app_Switches.recordDemo;
  g.demoPlayback = app_Switches.playDemo;
  // 1. The player's name, or the lobby's handle when it gives one.
  if (p) CopyText(g.playerName, sizeof g.playerName, p->name);
  char handle[16] = {};
  if (pagelet_GetCookieValue("HANDLE", handle, sizeof handle) && handle[0])
    CopyText(g.playerName, sizeof g.playerName, std::string_view(handle, strnlen(handle, sizeof handle)));
  // 2. The game's copies of the settings and of the profile's options.
  o.videoType = s.video_type, o.gameRes = s.game_res, o.gamma = s.gamma, o.turbo = s.turbo;
  o.detailLevel = s.detail_level, o.windowSize = s.window_size, o.crosshairs = s.crosshairs;
  o.showGun = s.showgun, o.picInPic = s.picinpic;
  o.viewValues[0] = s.view_values[0], o.viewValues[1] = s.view_values[1];
  if (p) {
    o.mouseSensitivity = p->mouseSensitivity, o.flipMouse = p->flipMouse, o.effectsLevel = p->effectsLevel;
    o.ambientLevel = p->ambientLevel, o.voiceActivation = p->voiceActivation;
    o.activationLevel = p->activationLevel, o.scopeSensitivity = p->scopeSensitivity + 128;
  }
  // 3. The session's player limit.
  g.playerLimit = s.maxplayers + (s.dedicated ? 1 : 0);
  if (g.gameType == 0) g.playerLimit = std::min(g.playerLimit, 8);
  // 4. The server's options.
  ServerOptions& v = server_Options;
  v.maxPlayers = s.maxplayers, v.dedicated = s.dedicated;
  v.useAltLobbyPort = s.mp_usealtskport, v.maxTeamLives = s.max_team_lives, v.maxKills = s.max_kills;
  v.attributes = s.attributes, v.startDelay = s.startdelay, v.destroyBuild = s.destroybuild;
  v.deathMessages = s.deathmes, v.replay = s.replay, v.timeLimit = s.time_limit, v.kothLimit = s.koth_limit;
  v.timeout = s.timeout, v.teamRequest = s.team_req, v.numTeams = s.mp_numteams, v.gpsIcon = s.gpsicon;
  v.spWind = s.sp_wind, v.verbose = s.mp_verbose;
  // The weather choice of the options pages is the mission's: a single
  // player's, and a host's for the game it serves.
  g.weatherChoice = g.hostWeatherChoice = s.sp_wind;
  // The mission's clock runs from the same time limit; 100, which the host
  // pages show as "INFINITE", is none.
  g.timeLimit = s.time_limit >= 100 ? 0 : std::max(s.time_limit, 0);
  // 5. The passwords: a team password field keeps as many characters as a
  // joining player's record carries (11), so a long password still matches.
  CopyText(v.squadPassword, sizeof v.squadPassword, s.squad_password);
  const char* teams[5] = {s.squad_password, s.blue_password, s.red_password, s.yellow_password,
                          s.violet_password};
  for (int i = 0; i < 5; ++i) CopyText(v.teamPasswords[i], sizeof v.teamPasswords[i], teams[i]);
  CopyText(v.gameName, sizeof v.gameName, s.game_name);
  CopyText(v.lobbyName, sizeof v.lobbyName, s.game_name);
  CopyText(v.gamePassword, sizeof v.gamePassword, s.game_password);
  CopyText(v.country, sizeof v.country, s.country);
  // 6. The profile's loadout, looks, campaign bits, zoom and chat macros.
  if (p) {
    std::copy(std::begin(p->loadout), std::end(p->loadout), g.loadout);
    g.altModel = p->face >= 10 ? 1 : 0;
    g.appearance = p->face >= 10 ? p->face - 10 : p->face;
    if (p->campaign >= 0 && p->campaign < kProfileCampaigns) g.campaignBits = p->campaignBits[p->campaign];
    o.defaultZoom = p->scopeZoom;
    std::memcpy(o.chatMacros, p->chatMacros, sizeof o.chatMacros);
    // 7. The campaign's texts.
    LoadCampaignTable(p->campaign);
  }
  // 8. The mission's title.
  SetMissionTitle(g.missionFile);
}

void settings_FromGame() {
  Settings& s = settings_Values;
  const GameOptions& o = game_Options;
  const ServerOptions& v = server_Options;
  s.video_type = o.videoType, s.game_res = o.gameRes, s.gamma = o.gamma, s.detail_level = o.detailLevel;
  s.window_size = o.windowSize, s.crosshairs = o.crosshairs, s.picinpic = o.picInPic, s.showgun = o.showGun;
  s.view_values[0] = o.viewValues[0], s.view_values[1] = o.viewValues[1];
  s.max_team_lives = v.maxTeamLives, s.max_kills = v.maxKills, s.team_req = v.teamRequest;
  s.attributes = v.attributes, s.mp_numteams = v.numTeams, s.replay = v.replay, s.time_limit = v.timeLimit;
  s.koth_limit = v.kothLimit, s.timeout = v.timeout, s.mp_verbose = v.verbose;
}

void settings_KeepDisplay(int driver, int size) {
  game_Options.videoType = driver;
  game_Options.gameRes = size;
}

}  // namespace ks2
