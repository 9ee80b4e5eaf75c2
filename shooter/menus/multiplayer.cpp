/*
 * Runs the MultiPlayer and HostMultiPlayer screens and holds button helpers for the network
 * screens. The navigation buttons do not switch screens themselves: on event 4 they store a result
 * in mp_Result or hm_Screen.result, and the screen's tick turns it into the next state. The host
 * screen keeps its map list and selection in hm_Screen and its choices in settings_Values. Its
 * steps build on one another: the map list gives the counts per type, the game type sets the
 * slider range, the fill puts map indexes on the buttons, and the marks match those with the
 * selection.
 */
#include "shooter/menus/multiplayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "shooter/menus/changegear.h"
#include "shooter/menus/hostoptions.h"
#include "shooter/menus/joinmultiplayer.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menuframe.h"
#include "shooter/menus/settings.h"
#include "shooter/menus/textbox.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/app.h"
#include "shooter/system/file.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/texttool.h"
#include "shooter/system/vblit.h"
#include "shooter/world/game.h"
#include "shooter/world/mission.h"

namespace ks2 {

// --- Shared by the network screens -----------------------------------------

const char* mpmenu_Text(const char* key) { return MNU_GETSTRING(mnu_MenuTable, "Menu", key); }

void mpmenu_SetText(const char* button, const char* key) {
  if (MenuButton* b = MNU_FINDBUTTONS(button)) MNU_SETBUTTONTEXT(b, mpmenu_Text(key));
}

void mpmenu_SetState(const char* button, int32_t state) {
  if (MenuButton* b = MNU_FINDBUTTONS(button)) b->state = state;
}

// Shows one star per character, so "abc" reads as "***"; a null password gives an empty text.
void mpmenu_ShowMasked(const char* button, const char* password) {
  MenuButton* b = MNU_FINDBUTTONS(button);
  if (!b) return;
  const std::string stars(password ? std::strlen(password) : 0, '*');
  MNU_SETBUTTONTEXT(b, stars.c_str());
}

const char* mpmenu_ConnectionKey(int32_t type) {
  static constexpr const char* kKeys[] = {"LAN_/_IPX", "TCP/IP", "MODEM", "SERIAL", "SKYROOK"};
  return type >= 0 && type <= 4 ? kKeys[type] : "LAN_/_IPX";
}

void mpmenu_DrawListButton(const MenuButton* b) {
  if (b->state == kButtonHidden) return;
  if (b->image) {
    if (!b->image->image.image) mnu_LoadImage(b->image);
    // Frames run one behind the states: normal (1) draws frame 0, hot (2) frame 1, disabled (4)
    // frame 3. A selected button stays on frame 2, the pressed one, whatever its visible state.
    VBLIT_BLITFRAME(b->x, b->y, 4, b->selected ? 2 : std::max(0, b->state - 1), &b->image->image);
  }
  if (!b->text || !b->font) return;
  // Disabled wins over selected for the text colour, and selected borrows the hot colour.
  const int32_t look = b->state == kButtonDisabled ? kButtonDisabled : b->selected ? kButtonHot : b->state;
  mnutext_DrawBox(b->x + 5, b->y + 5, b->width - 5, b->height - 5, b->text, b->font, menu_StateColour(b, look), 0);
}

// --- MultiPlayer -------------------------------------------------------------

int32_t mp_Result = kMultiNone;

namespace {

void MultiPlayerEnter() {
  // A result left from the last visit would make the first tick leave at once.
  mp_Result = kMultiNone;
  MNU_SETMENU(MNU_FINDMENUS("MultiPlayer"));
  MNU_PLAYSOUND(mnu_SoundTransition, 0);
  mpmenu_SetState("but_mp_host", kButtonNormal);
}

int32_t MultiPlayerTick() {
  if (MNU_UPDATE() == kStageLeft || SysMgr.quit) {
    state_SetNext(nullptr);
    return 1;
  }
  switch (mp_Result) {
    case kMultiJoin: state_SetNext(&JoinMultiPlayerState); return 1;
    case kMultiHost: state_SetNext(&HostMultiPlayerState); return 1;
    case kMultiBack: state_SetNext(&MainMenuState); return 1;
    case kMultiQuit: state_SetNext(nullptr); return 1;
    default: return state_GetNext() != nullptr;
  }
}

// The screens switch on the next tick, without a leaving stage.
int32_t SetResult(int32_t* result, int32_t value, int32_t event) {
  if (event == 4) *result = value;
  return 0;
}

}  // namespace

StateRecord MultiPlayerState{"MultiPlayer", MultiPlayerEnter, MultiPlayerTick, menu_DrawFrame, nullptr};

int32_t mp_Join(MenuButton*, int32_t e) { return SetResult(&mp_Result, kMultiJoin, e); }
int32_t mp_Host(MenuButton*, int32_t e) { return SetResult(&mp_Result, kMultiHost, e); }
int32_t mp_Back(MenuButton*, int32_t e) { return SetResult(&mp_Result, kMultiBack, e); }
int32_t mp_ExitGame(MenuButton*, int32_t e) { return SetResult(&mp_Result, kMultiQuit, e); }

// --- HostMultiPlayer -----------------------------------------------------------

HostScreen hm_Screen{};

namespace {

constexpr uint32_t kConnectorColour = 0xCA4409;
constexpr int32_t kConnectorX = 304, kConnectorEndX = 324;
constexpr int32_t kConnectorAbove = 195, kConnectorBelow = 404;
constexpr int32_t kLobbyConnection = 4;

MenuButton* Slider() { return MNU_FINDBUTTONS("but_hm_mpvsl"); }

MenuButton* MapButton(int i) {
  char name[24];
  std::snprintf(name, sizeof name, "but_hm_map%d", i);
  return MNU_FINDBUTTONS(name);
}

int32_t CurrentType() { return settings_Values.mp_gametype; }

bool Supports(const HostMap& map, int32_t type) {
  return type >= 0 && type < kGameTypes && (map.mask & kGameTypeBits[type]) != 0;
}

// Maps beyond kHostMapsMax are dropped. Both strings are cut to 15 characters; callers skip longer
// file names beforehand, while a long title is just shortened.
void AddMap(const char* fileName, const char* title, int32_t onDisk, uint32_t mask) {
  if (hm_Screen.count >= kHostMapsMax) return;
  HostMap& m = hm_Screen.maps[hm_Screen.count++];
  std::snprintf(m.fileName, sizeof m.fileName, "%.15s", fileName);
  std::snprintf(m.title, sizeof m.title, "%.15s", title);
  m.onDisk = onDisk;
  m.mask = mask;
}

// The game set-up takes the map's file.
void ReadyMission(const HostMap& map) {
  std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "%s", map.fileName);
  game_Setup.missionFromDisk = map.onDisk;
}

void ShowServe() { mpmenu_SetText("but_hm_sttxt", settings_Values.dedicated ? "SERVE" : "SERVE_AND_PLAY"); }
void ShowConnection() { mpmenu_SetText("but_hm_cttxt", mpmenu_ConnectionKey(settings_Values.mp_service)); }

void ShowFields() {
  mpmenu_ShowMasked("but_hm_gptxt", settings_Values.game_password);
  if (MenuButton* b = MNU_FINDBUTTONS("but_hm_gntxt")) MNU_SETBUTTONTEXT(b, settings_Values.game_name);
  if (MenuButton* b = MNU_FINDBUTTONS("but_hm_cntxt")) MNU_SETBUTTONTEXT(b, settings_Values.country);
}

// The text of a visible map entry.
std::string MapText(const HostMap& m) {
  if (!m.onDisk) {
    // For an archive map the title holds the file name without its last four characters, and that
    // is the key looked up under TITLE; with no entry the file name is shown.
    const TexttoolEntry* title = texttool_FindString(mnu_BriefingTable, "TITLE", m.title);
    return title && title->text ? title->text : m.fileName;
  }
  return m.title[0] ? std::string(m.fileName) + " - " + m.title : std::string(m.fileName);
}

// The map list must exist before the game type is chosen, because the slider range comes from
// perType. The list is filled while the selection is still -1, so host_SetMarks has to run after
// host_SelectMap to mark the chosen map.
void HostEnter() {
  hm_Screen.result = kHostNone;
  hm_Screen.selected = -1;
  hm_Screen.count = 0;
  hm_Screen.typeButton = nullptr;
  hm_Screen.mapButton = nullptr;
  MNU_SETMENU(MNU_FINDMENUS("HostMultiPlayer"));
  MNU_PLAYSOUND(mnu_SoundTransition, 0);
  host_BuildMapList();
  ShowFields();
  ShowServe();
  host_SelectGameType(CurrentType());
  host_FillList();
  host_SelectMap(-1);
  host_SetMarks();
  host_ShowTeams();
  ShowConnection();
}

int32_t HostTick() {
  if (MNU_UPDATE() == kStageLeft || SysMgr.quit) {
    state_SetNext(nullptr);
    return 1;
  }
  switch (hm_Screen.result) {
    case kHostGear:
      cg_ReturnScreen = &HostMultiPlayerState;
      state_SetNext(&ChangeGearState);
      return 1;
    case kHostOptions: state_SetNext(&HostOptionsState); return 1;
    case kHostBack: state_SetNext(&MultiPlayerState); return 1;
    case kHostQuit: state_SetNext(nullptr); return 1;
    default: return state_GetNext() != nullptr;
  }
}

// The vertical middle of a button on the screen.
int32_t MiddleY(const MenuButton* b) {
  const MenuBox r = menu_ButtonBox(b);
  return r.y1 + b->height / 2;
}

// Joins the chosen game type to the chosen map with three lines: across from the type button to x
// 304, up or down there, then right to x 324. The menu is drawn first so that the lines lie on
// top.
void HostDraw() {
  MNU_DRAW();
  const MenuButton* type = hm_Screen.typeButton;
  if (hm_Screen.selected >= 0 && type) {
    const MenuBox t = menu_ButtonBox(type);
    const int32_t right = t.x1 + type->width, b = MiddleY(type);
    int32_t e;
    if (hm_Screen.mapButton) {
      e = MiddleY(hm_Screen.mapButton);
    } else {
      const MenuButton* first = MapButton(0);
      // The selected map has no button in view. Buttons carry ascending map indexes, so a
      // selection below the first button's index lies above the window and the line ends at y 195,
      // otherwise at 404: with map 7 on button 0, selection 3 goes to 195.
      e = first && hm_Screen.selected < first->value5 ? kConnectorAbove : kConnectorBelow;
    }
    VBLIT_DRAWLINE(right, b, kConnectorX, b, kConnectorColour);
    VBLIT_DRAWLINE(kConnectorX, b, kConnectorX, e, kConnectorColour);
    VBLIT_DRAWLINE(kConnectorX, e, kConnectorEndX, e, kConnectorColour);
    dirty_AddRect(std::min(right, kConnectorX), std::min(b, e), kConnectorEndX + 1, std::max(b, e) + 1);
  }
  app_PresentFrame();
}

// A non-null clearText replaces what the button shows before editing starts; the password field
// needs it, since its button holds only stars.
int32_t StartEdit(MenuButton* b, int32_t e, const char* clearText) {
  if (e != 4) return 0;
  if (clearText) MNU_SETBUTTONTEXT(b, clearText);
  MNU_STARTEDIT(b, 15, 0, 0);
  return 0;
}

void ToggleConnection() {
  // The screen offers two services: 4 goes to 0, and any other value, 1 to 3 included, goes to 4.
  settings_Values.mp_service = settings_Values.mp_service == kLobbyConnection ? 0 : kLobbyConnection;
}

void RefreshList() {
  host_FillList();
  host_SetMarks();
}

}  // namespace

StateRecord HostMultiPlayerState{"HostMultiPlayer", HostEnter, HostTick, HostDraw, nullptr};

const char* host_GameTypeKey(int32_t type) {
  static constexpr const char* kKeys[kGameTypes] = {
      "COOPERATIVE_MP",           "DEATHMATCH_MP",       "TEAM_DEATHMATCH_MP",    "KING_OF_THE_HILL_MP",
      "TEAM_KING_OF_THE_HILL_MP", "CAPTURE_THE_FLAG_MP", "SEARCH_AND_DESTROY_MP", "ATTACK_AND_DEFEND_MP",
      "FLAGBALL_MP"};
  return type >= 0 && type < kGameTypes ? kKeys[type] : "UNKNOWN_GAME_TYPE_MP";
}

// Loose files come first, in name order, then archive missions. They share the kHostMapsMax
// places, so many loose files can crowd out archive ones. A name found in both places gets two
// records, told apart by onDisk.
void host_BuildMapList() {
  hm_Screen.count = 0;
  std::memset(hm_Screen.maps, 0, sizeof hm_Screen.maps);
  std::vector<plat::FolderEntry> loose = plat::ListFolder("*.BMS");
  std::sort(loose.begin(), loose.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const plat::FolderEntry& f : loose) {
    // A name the record cannot hold whole would name no file later.
    if (f.folder || f.name.size() > 15) continue;
    MissionHeader header{};
    if (!mission_ReadHeaderFromDisk(f.name.c_str(), &header)) header = MissionHeader{};
    AddMap(f.name.c_str(), header.title, 1, header.flags);
  }
  if (const PffArchive* archive = file_GetCurrentArchive(); archive && archive->entries) {
    for (uint32_t i = 0; i < archive->entryCount && hm_Screen.count < kHostMapsMax; ++i) {
      const char* name = archive->entries[i].name;
      if (!menu_IsMissionName(name) || std::strlen(name) > 15) continue;
      MissionHeader header{};
      if (!mission_ReadHeader(name, &header)) header = MissionHeader{};
      const std::string base(name, std::strlen(name) - 4);
      AddMap(name, base.c_str(), 0, header.flags);
    }
  }
  for (int t = 0; t < kGameTypes; ++t) {
    hm_Screen.perType[t] = 0;
    for (int i = 0; i < hm_Screen.count; ++i)
      if (Supports(hm_Screen.maps[i], t)) ++hm_Screen.perType[t];
  }
}

// Needs perType from host_BuildMapList. The setting is written before host_ShowTeams runs, because
// that reads the type back from it.
void host_SelectGameType(int32_t type) {
  if (hm_Screen.typeButton) hm_Screen.typeButton->selected = 0;
  settings_Values.mp_gametype = type;
  char name[24];
  std::snprintf(name, sizeof name, "but_hm_gt%d", type);
  hm_Screen.typeButton = MNU_FINDBUTTONS(name);
  if (hm_Screen.typeButton) hm_Screen.typeButton->selected = 1;
  host_ShowTeams();
  if (MenuButton* s = Slider()) {
    const int32_t count = type >= 0 && type < kGameTypes ? hm_Screen.perType[type] : 0;
    // value2 is the scroll position and value1 its upper limit. The position returns to the top
    // because it counted maps of the former type. Fewer than six maps do not scroll.
    s->value2 = 0;
    s->value1 = count < 6 ? 0 : count - kHostMapButtons;
  }
}

// Shows one window of the maps that fit the current type. A button keeps its map's index in
// value5, -1 for none, which clicks, marks and the connector line rely on.
void host_FillList() {
  for (int i = 0; i < kHostMapButtons; ++i)
    if (MenuButton* b = MapButton(i)) {
      b->state = kButtonHidden;
      b->selected = 0;
      b->value5 = -1;
    }
  const int32_t type = CurrentType();
  const int32_t count = type >= 0 && type < kGameTypes ? hm_Screen.perType[type] : 0;
  if (count == 0) {
    // The first button doubles as the notice; its value5 stays -1, so a click on it selects
    // nothing.
    if (MenuButton* b = MapButton(0)) {
      MNU_SETBUTTONTEXT(b, mpmenu_Text("NONE_AVAILABLE"));
      b->state = kButtonDisabled;
    }
    return;
  }
  const MenuButton* s = Slider();
  const int32_t position = s ? s->value2 : 0;
  int n = 0, shown = 0;
  for (int i = 0; i < hm_Screen.count && shown < kHostMapButtons; ++i) {
    const HostMap& m = hm_Screen.maps[i];
    // n counts the fitting maps, and those up to position are skipped: at position 2 the third one
    // lands on button 0. Supports is tested first so that other maps are not counted.
    if (!Supports(m, type) || ++n <= position) continue;
    MenuButton* b = MapButton(shown++);
    if (!b) continue;
    b->state = kButtonNormal;
    b->value5 = i;
    b->selected = i == hm_Screen.selected;
    MNU_SETBUTTONTEXT(b, MapText(m).c_str());
  }
}

// Index -1 asks for the first map of the current type; if there is none the selection stays -1 and
// but_hm_hotxt is disabled.
void host_SelectMap(int32_t index) {
  if (index == -1) {
    const int32_t type = CurrentType();
    for (int i = 0; i < hm_Screen.count && index < 0; ++i)
      if (Supports(hm_Screen.maps[i], type)) index = i;
  }
  hm_Screen.selected = index;
  mpmenu_SetState("but_hm_hotxt", index == -1 ? kButtonDisabled : kButtonNormal);
}

void host_SetMarks() {
  hm_Screen.mapButton = nullptr;
  for (int i = 0; i < kHostMapButtons; ++i) {
    MenuButton* b = MapButton(i);
    if (!b) continue;
    // The test for a selection of 0 or more keeps an empty button, whose value5 is -1, from
    // matching a selection of -1.
    b->selected = b->state != kButtonHidden && hm_Screen.selected >= 0 && b->value5 == hm_Screen.selected;
    if (b->selected) hm_Screen.mapButton = b;
  }
}

void host_ShowTeams() {
  if (MenuButton* b = MNU_FINDBUTTONS("but_hm_nttxt")) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", settings_Values.mp_numteams);
    MNU_SETBUTTONTEXT(b, text);
  }
  const int32_t type = CurrentType();
  // The team-count controls are enabled only for types with a bit in kTeamGameTypeBits; the number
  // is still written for the others.
  const bool teams = type >= 0 && type < kGameTypes && (kGameTypeBits[type] & kTeamGameTypeBits) != 0;
  for (const char* name : {"but_hm_nttxt", "but_hm_ntspl", "but_hm_ntspr", "but_hm_ntrct"})
    mpmenu_SetState(name, teams ? kButtonNormal : kButtonDisabled);
}

// Steps to the next map of the current type, wrapping round, and hands it to the game set-up. With
// 5 maps and selection 3 it tries 4, 0, 1 and 2, then stops at 3; if none fits, the same map is
// readied again.
void host_NextMap() {
  const int32_t type = CurrentType();
  const int32_t from = hm_Screen.selected;
  // Also keeps an empty list away from the modulo by count below.
  if (from < 0 || from >= hm_Screen.count) return;
  int32_t next = from;
  for (int step = 1; step <= hm_Screen.count; ++step) {
    const int32_t i = (from + step) % hm_Screen.count;
    if (i == from) break;
    if (Supports(hm_Screen.maps[i], type)) {
      next = i;
      break;
    }
  }
  hm_Screen.selected = next;
  ReadyMission(hm_Screen.maps[next]);
}

// Event 4 starts the edit and event 8 stores the text, cut to the setting's size.
int32_t hm_GameName(MenuButton* b, int32_t e) {
  if (e == 8) {
    std::snprintf(settings_Values.game_name, sizeof settings_Values.game_name, "%s", b->text ? b->text : "");
    return 0;
  }
  return StartEdit(b, e, nullptr);
}

int32_t hm_GamePassword(MenuButton* b, int32_t e) {
  if (e == 8) {
    std::snprintf(settings_Values.game_password, sizeof settings_Values.game_password, "%s", b->text ? b->text : "");
    mpmenu_ShowMasked(b->name, settings_Values.game_password);
    return 0;
  }
  // Event 9 stores nothing and puts the stars back for the password kept in the settings.
  if (e == 9) mpmenu_ShowMasked(b->name, settings_Values.game_password);
  return StartEdit(b, e, settings_Values.game_password);
}

int32_t hm_Country(MenuButton* b, int32_t e) {
  if (e == 8) {
    // The field holds three characters: a longer entry keeps its first three.
    std::snprintf(settings_Values.country, sizeof settings_Values.country, "%.3s", b->text ? b->text : "");
    // Writes the stored value back so that the button shows what was kept: "Spain" becomes "Spa".
    MNU_SETBUTTONTEXT(b, settings_Values.country);
    return 0;
  }
  return StartEdit(b, e, nullptr);
}

int32_t hm_CTLeft(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  ToggleConnection();
  ShowConnection();
  return 0;
}
int32_t hm_CTRight(MenuButton* b, int32_t e) { return hm_CTLeft(b, e); }

int32_t hm_STLeft(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  settings_Values.dedicated = !settings_Values.dedicated;
  ShowServe();
  return 0;
}
int32_t hm_STRight(MenuButton* b, int32_t e) { return hm_STLeft(b, e); }

int32_t hm_NTLeft(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  // Flips between 2 and 4: 2 ^ 6 is 4 and 4 ^ 6 is 2.
  settings_Values.mp_numteams ^= 6;
  host_ShowTeams();
  return 0;
}
int32_t hm_NTRight(MenuButton* b, int32_t e) { return hm_NTLeft(b, e); }

int32_t hm_GameType(MenuButton* b, int32_t e) {
  if (e != 4 || b->value4 == CurrentType()) return 0;
  // The slider must be back at 0 before the fill reads it, and the mark can move only once the new
  // selection is known.
  host_SelectGameType(b->value4);
  host_FillList();
  host_SelectMap(-1);
  host_SetMarks();
  return 0;
}

int32_t hm_SelectMap(MenuButton* b, int32_t e) {
  // On event 7 the handler draws the button itself, which gives the selected map its pressed look.
  if (e == 7) {
    mpmenu_DrawListButton(b);
  } else if (e == 4 && b->value5 >= 0 && b->value5 < hm_Screen.count) {
    host_SelectMap(b->value5);
    host_SetMarks();
  }
  return 0;
}

int32_t hm_MapSlide(MenuButton*, int32_t e) {
  if (e == 10) RefreshList();
  return 0;
}

int32_t hm_MapUp(MenuButton*, int32_t e) {
  MenuButton* s = Slider();
  if (e != 4 || !s) return 0;
  s->value2 = std::max(0, s->value2 - 1);
  RefreshList();
  return 0;
}

int32_t hm_MapDown(MenuButton*, int32_t e) {
  MenuButton* s = Slider();
  if (e != 4 || !s) return 0;
  // Stops at value1, so a list that does not scroll, with value1 at 0, stays put.
  s->value2 = std::min(s->value1, s->value2 + 1);
  RefreshList();
  return 0;
}

int32_t hm_ChangeGear(MenuButton*, int32_t e) { return SetResult(&hm_Screen.result, kHostGear, e); }
int32_t hm_HostOptions(MenuButton*, int32_t e) { return SetResult(&hm_Screen.result, kHostOptions, e); }
int32_t hm_Back(MenuButton*, int32_t e) { return SetResult(&hm_Screen.result, kHostBack, e); }
int32_t hm_ExitGame(MenuButton*, int32_t e) { return SetResult(&hm_Screen.result, kHostQuit, e); }

}  // namespace ks2
