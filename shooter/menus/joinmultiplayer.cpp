/*
 * Runs the session search and join screen as one state: the button callbacks only change the
 * settings, the search or jm_Screen.result, and JoinTick turns that result into the next state.
 * While jm_SessionSearch is set, each tick counts down to the next enumeration and redraws the
 * session buttons from the transport's list, disabled. jm_StopSearch then makes the found ones
 * selectable. jm_Join hands the picked position over in jm_SelectedSession and fills game_Setup
 * for a client before the Pre Menu takes over.
 */
#include "shooter/menus/joinmultiplayer.h"

#include <cstdio>
#include <cstring>

#include "shooter/menus/changegear.h"
#include "shooter/menus/menuframe.h"
#include "shooter/menus/multiplayer.h"
#include "shooter/menus/premenu.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/menus/skyrook.h"
#include "shooter/net/transport.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/world/game.h"
#include "shooter/world/weapons.h"

namespace ks2 {

JoinScreen jm_Screen{};
int32_t jm_SessionSearch = 0;
int32_t jm_SelectedSession = -1;

namespace {

// With this connection type neither Search nor Join touches the transport; both leave for the
// lobby page.
constexpr int32_t kLobbyConnection = 4;
constexpr int32_t kTeamRequests = 5;

constexpr const char* kDetailButtons[] = {"but_jm_tprct", "but_jm_tpspl", "but_jm_tpspr",
                                          "but_jm_cgrct", "but_jm_cgbtn", "but_jm_sfrct"};

MenuButton* SessionButton(int i) {
  char name[24];
  std::snprintf(name, sizeof name, "but_jm_session%d", i);
  return MNU_FINDBUTTONS(name);
}

// The text must be emptied as well as the button hidden: jm_StopSearch tells a found session from
// an unused button by its text alone.
void ClearSessionButtons() {
  for (int i = 0; i < kJoinSessionButtons; ++i)
    if (MenuButton* b = SessionButton(i)) {
      b->state = kButtonHidden;
      b->selected = 0;
      MNU_SETBUTTONTEXT(b, "");
    }
}

void ShowConnection() { mpmenu_SetText("but_jm_cttxt", mpmenu_ConnectionKey(settings_Values.mp_service)); }

void ShowTeam() {
  static constexpr const char* kTeams[kTeamRequests] = {"ANY", "BLUE", "RED", "YELLOW", "VIOLET"};
  // The setting indexes kTeams directly, 0 for "ANY" up to 4 for "VIOLET". A value outside that
  // range leaves the button's text as it was.
  const int32_t t = settings_Values.team_req;
  if (t >= 0 && t < kTeamRequests) mpmenu_SetText("but_jm_tptxt", kTeams[t]);
}

void ShowLoadout() {
  const PlayerProfile* p = profile_Current();
  // Without a current profile the loadout texts stay as they are.
  if (!p) return;
  const char* slots[] = {"but_jm_gside", "but_jm_gprim", "but_jm_gsec1", "but_jm_gsec2"};
  for (int i = 0; i < 4; ++i) {
    // Loadout entries 0 to 3 are weapon numbers in the order of the slots above; a number outside
    // weapon_Details shows as an empty text.
    const int32_t w = p->loadout[i];
    if (MenuButton* b = MNU_FINDBUTTONS(slots[i]))
      MNU_SETBUTTONTEXT(b, w >= 0 && w < kWeaponDetailCount ? weapon_Details[w].longName : "");
  }
  // Entry 4 holds the grenade kind; everything but the fragmentation grenade shows as the delayed
  // one.
  mpmenu_SetText("but_jm_ggren", p->loadout[4] == kGrenadeFragmentation ? "FRAG_GRENADE" : "DELAYED_FRAG_GRENADE");
}

void ShowDetails() {
  for (const char* name : kDetailButtons) mpmenu_SetState(name, kButtonNormal);
}

// The result is reset first because jm_Screen outlives the state: a result left from the last
// visit would make JoinTick leave again at once. The session list and its buttons start empty, so
// a visit shows no sessions until a search is run.
void JoinEnter() {
  jm_Screen.result = kJoinNone;
  jm_SessionSearch = 0;
  jm_Screen.countdown = 0;
  jm_Screen.selected = 0;
  MNU_SETMENU(MNU_FINDMENUS("JoinMultiPlayer"));
  MNU_PLAYSOUND(mnu_SoundTransition, 0);
  transport_ClearSessionList();
  ClearSessionButtons();
  mpmenu_SetState("but_jm_jnbtn", kButtonNormal);
  ShowDetails();
  ShowTeam();
  ShowLoadout();
  mpmenu_ShowMasked("but_jm_gptxt", settings_Values.login_password);
  mpmenu_ShowMasked("but_jm_sptxt", settings_Values.squad_password);
  ShowConnection();
}

// A countdown of 0 enumerates in this very tick, then kJoinSearchTicks further ticks count it
// down. The list is emptied before each enumeration, so it is built anew every round, and the
// buttons follow it on every tick.
void SearchTick() {
  if (jm_Screen.countdown > 0) {
    --jm_Screen.countdown;
  } else {
    jm_Screen.countdown = kJoinSearchTicks;
    transport_ClearSessionList();
    pre_Services.enumSessions();
    MNU_PLAYSOUND(MNU_FINDSOUND("snd_search"), 0);
  }
  jm_FillSessions();
}

int32_t JoinTick() {
  // Leaving the menu or quitting the program wins over a chosen result: no next state is set and
  // the state ends.
  if (MNU_UPDATE() == kStageLeft || SysMgr.quit) {
    state_SetNext(nullptr);
    return 1;
  }
  if (jm_SessionSearch) SearchTick();
  // With no result yet, the state still ends when something else has set a next state.
  if (jm_Screen.result == kJoinNone) return state_GetNext() != nullptr;
  // Clears the search flag before another screen takes over, whichever button was pressed.
  if (jm_SessionSearch) jm_StopSearch();
  switch (jm_Screen.result) {
    case kJoinGear:
      // The return screen is set together with the next state, so that the gear screen knows to
      // come back here; the lobby page below gets the same.
      cg_ReturnScreen = &JoinMultiPlayerState;
      state_SetNext(&ChangeGearState);
      break;
    case kJoinJoin: state_SetNext(&PreMenuState); break;
    case kJoinLobby:
      lobby_ReturnScreen = &JoinMultiPlayerState;
      state_SetNext(&SkyrookState);
      break;
    case kJoinBack: state_SetNext(&MultiPlayerState); break;
    default: state_SetNext(nullptr); break;
  }
  return 1;
}

int32_t SetResult(int32_t value, int32_t event) {
  if (event == 4) jm_Screen.result = value;
  return 0;
}

// Event 4 puts the plain password into the button and starts the edit. Event 8 stores the typed
// text, cut to 15 characters, while event 9 keeps the old password. Both then show the masked form
// again, so the plain text stands only during the edit.
int32_t EditPassword(MenuButton* b, int32_t event, char* password, size_t size) {
  if (event == 4) {
    MNU_SETBUTTONTEXT(b, password);
    MNU_STARTEDIT(b, 15, 0, 0);
    return 0;
  }
  if (event == 8) std::snprintf(password, size, "%.15s", b->text ? b->text : "");
  if (event == 8 || event == 9) mpmenu_ShowMasked(b->name, password);
  return 0;
}

int32_t StepTeam(int32_t step, int32_t event) {
  if (event != 4) return 0;
  // The added kTeamRequests keeps the remainder from going negative: from 0 a step of -1 gives -1,
  // then 4 (VIOLET), and from 4 a step of 1 gives 0 (ANY).
  settings_Values.team_req = ((settings_Values.team_req + step) % kTeamRequests + kTeamRequests) % kTeamRequests;
  ShowTeam();
  return 0;
}

}  // namespace

StateRecord JoinMultiPlayerState{"JoinMultiPlayer", JoinEnter, JoinTick, menu_DrawFrame, nullptr};

// user[0] of the session is the game type, user[1] is nonzero for a dedicated server and user[2]
// is the packed version.
void jm_SessionText(const SessionNode& s, char* out, int size) {
  // Each text is looked up on its own: a miss shares one buffer.
  char name[64], type[64], kind[64];
  std::snprintf(name, sizeof name, "%s", s.name && s.name[0] ? s.name : mpmenu_Text("GAME_WITH_NO_NAME"));
  std::snprintf(type, sizeof type, "%s", mpmenu_Text(host_GameTypeKey(s.user[0])));
  std::snprintf(kind, sizeof kind, "%s", mpmenu_Text(s.user[1] ? "DEDICATED_SERVER" : "NON-DEDICATED_SERVER"));
  int n = std::snprintf(out, static_cast<size_t>(size), "%s - %d/%d\n%s\n%s", name, s.currentPlayers, s.maxPlayers,
                        type, kind);
  const uint32_t v = static_cast<uint32_t>(s.user[2]);
  if (v != app_PackedVersion && n >= 0 && n < size)
    std::snprintf(out + n, static_cast<size_t>(size - n), " [V%i.%02i.%02i.%02i]", static_cast<int>(v >> 24),
                  static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff), static_cast<int>(v & 0xff));
}

void jm_FillSessions() {
  ClearSessionButtons();
  for (int i = 0; i < kJoinSessionButtons; ++i) {
    const SessionNode* s = transport_FindSessionByNumber(i);
    MenuButton* b = SessionButton(i);
    if (!s || !b) continue;
    char text[256];
    jm_SessionText(*s, text, sizeof text);
    // Shown but disabled, since the list may still change during the search; jm_StopSearch enables
    // it. Positions without a session stay hidden from the clearing above.
    b->state = kButtonDisabled;
    MNU_SETBUTTONTEXT(b, text);
  }
}

void jm_StartSearch() {
  // The old list, buttons and selection are dropped before the transport is opened, so they are
  // gone even when opening fails.
  transport_ClearSessionList();
  ClearSessionButtons();
  jm_Screen.selected = 0;
  const Settings& s = settings_Values;
  int opened = 0;
  switch (s.mp_service) {
    case 0: opened = pre_Services.comOpenTransport(0, nullptr, nullptr, nullptr, 0, 0); break;
    case 1: {
      // One port value is passed for both port arguments; 0 in the settings means the default.
      const int port = s.mp_gameport ? s.mp_gameport : kJoinDefaultPort;
      opened = pre_Services.comOpenTransport(1, nullptr, nullptr, s.internet_address, port, port);
      break;
    }
    case 2: opened = pre_Services.comOpenTransport(2, s.phone_number, nullptr, nullptr, 0, 0); break;
    case 3: {
      SerialSettings serial{};
      serial.port = static_cast<uint32_t>(s.com_port);
      serial.baudRate = static_cast<uint32_t>(s.baud_rate);
      opened = pre_Services.comOpenTransport(3, nullptr, &serial, nullptr, 0, 0);
      break;
    }
    // Other types, the lobby among them, open nothing, and the search does not start.
    default: break;
  }
  if (!opened) return;
  jm_SessionSearch = 1;
  // Zero makes the next tick enumerate at once.
  jm_Screen.countdown = 0;
  mpmenu_SetText("but_jm_srbtn", "STOP");
}

// Only buttons with a text count as found. The first of them is marked and its value4 + 1 becomes
// the selection; with none found the selection stays as it was.
void jm_StopSearch() {
  jm_SessionSearch = 0;
  mpmenu_SetText("but_jm_srbtn", "SEARCH");
  bool any = false;
  for (int i = 0; i < kJoinSessionButtons; ++i) {
    MenuButton* b = SessionButton(i);
    if (!b || !b->text || !b->text[0]) continue;
    b->state = kButtonNormal;
    b->selected = 0;
    if (!any) {
      any = true;
      b->selected = 1;
      jm_Screen.selected = b->value4 + 1;
    }
  }
}

// Switches between type 0 and the lobby type; any other type goes to the lobby type first. With
// two choices left and right are the same step, so jm_CTRight calls this.
int32_t jm_CTLeft(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  settings_Values.mp_service = settings_Values.mp_service == kLobbyConnection ? 0 : kLobbyConnection;
  ShowDetails();
  ShowConnection();
  return 0;
}
int32_t jm_CTRight(MenuButton* b, int32_t e) { return jm_CTLeft(b, e); }

int32_t jm_TPLeft(MenuButton*, int32_t e) { return StepTeam(-1, e); }
int32_t jm_TPRight(MenuButton*, int32_t e) { return StepTeam(1, e); }

int32_t jm_GamePassword(MenuButton* b, int32_t e) {
  return EditPassword(b, e, settings_Values.login_password, sizeof settings_Values.login_password);
}
int32_t jm_SquadPassword(MenuButton* b, int32_t e) {
  return EditPassword(b, e, settings_Values.squad_password, sizeof settings_Values.squad_password);
}

int32_t jm_ChangeGear(MenuButton*, int32_t e) { return SetResult(kJoinGear, e); }

int32_t jm_Search(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  if (settings_Values.mp_service == kLobbyConnection) return SetResult(kJoinLobby, e);
  if (jm_SessionSearch)
    jm_StopSearch();
  else
    jm_StartSearch();
  return 0;
}

int32_t jm_Join(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  if (settings_Values.mp_service == kLobbyConnection) return SetResult(kJoinLobby, e);
  // Turns the selection back into a list position: 3 becomes 2, and 0 (none) becomes -1. It is
  // read before jm_StopSearch below, which moves the selection to the first session found.
  jm_SelectedSession = jm_Screen.selected - 1;
  game_Setup.networkGame = 1;
  game_Setup.connectionType = settings_Values.mp_service;
  game_Setup.isHost = 0;
  game_Setup.localPlayer = 1;
  if (jm_SessionSearch) jm_StopSearch();
  return SetResult(kJoinJoin, e);
}

// The buttons work as a group: event 4 clears every mark before setting its own, so one session at
// a time is selected. Event 7 draws the row.
int32_t jm_SelectSession(MenuButton* b, int32_t e) {
  if (e == 7) {
    mpmenu_DrawListButton(b);
  } else if (e == 4) {
    for (int i = 0; i < kJoinSessionButtons; ++i)
      if (MenuButton* s = SessionButton(i)) s->selected = 0;
    jm_Screen.selected = b->value4 + 1;
    b->selected = 1;
  }
  return 0;
}

int32_t jm_Back(MenuButton*, int32_t e) { return SetResult(kJoinBack, e); }
int32_t jm_ExitGame(MenuButton*, int32_t e) { return SetResult(kJoinQuit, e); }

}  // namespace ks2
