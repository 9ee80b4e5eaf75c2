// The network set-up screen (mode 6): page 0 chooses the kind of
// connection, page 1 hosts or joins one of the sessions found, page 2 shows
// the game both players agreed on with their ready marks until the host
// starts it. A lobby-launched program asks for page 3, which connects at
// once and becomes page 2. The screen owns the record of the agreed game
// (NetSessionInfo) that the host fills and sends to its client.
//
// Its controls form four groups, each with one command routine: N (back,
// start), K (the kinds of connection), S (host address, host, join, the two
// refresh buttons, the session list and its scroll bar, the list's frame)
// and G (game set-up, ready, leave, rename).
#pragma once

#include <cstdint>

#include "wargame/net/session_info.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/hf_screen.h"

namespace hf4 {

// The controls by group and slot.
enum NetGroupN : int { kNetBack = 0, kNetStart = 1, kNetGroupNCount = 2 };
enum NetGroupK : int {
  kNetTcp = 0, kNetDirectTcp = 1, kNetModem = 2, kNetSerial = 3, kNetMatchPage = 4, kNetMatchLauncher = 5,
  kNetGroupKCount = 6
};
enum NetGroupS : int {
  kNetAddress = 0, kNetHost = 1, kNetJoin = 2, kNetRefresh = 3, kNetRefreshModem = 4, kNetSessionList = 5,
  kNetSessionScroll = 6, kNetListFrame = 7, kNetGroupSCount = 8
};
enum NetGroupG : int { kNetSetUp = 0, kNetReady = 1, kNetLeave = 2, kNetRename = 3, kNetGroupGCount = 4 };

// The screen's layout table: 30 entries {id, image set, kind, x, y, width,
// height} on the 800 x 600 screen port.
const ScreenLayoutTable& NetScreenLayout();
// The session list box's rectangle on the screen port.
inline constexpr plat::Rect kNetSessionListRect{26, 344, 425, 504};

class NetScreen final : public HFScreen {
 public:
  NetScreen();
  ~NetScreen() override;
  void Open() override;
  void Close() override;
  void Redraw() override;
  void Key(ScreenInputEvent* event) override;
  void Mouse(ScreenInputEvent* event) override;
  void Tick() override;
  void SetDrawTarget(DrawPort* port) override;

  static void SetPage(int page);

  // The four groups (null while closed).
  static GadgetList* Group(int group);  // 0 N, 1 K, 2 S, 3 G
};

// The one instance while it exists (made on the first visit of mode 6).
NetScreen* GetNetScreen();

// The screen's state, for the program's own checks and the tests.
struct NetScreenState {
  int32_t page = 0;
  int32_t chosenConnection = -1;
  int32_t chosenSession = -1;
  int32_t firstVisibleSession = 0;
  int32_t sessionCount = 0;
  int32_t rowsVisible = 0;
  int32_t optionsReceived = 0;
  int32_t hasSessionInfo = 0;
  uint32_t lastListClick = 0;
};
NetScreenState& NetScreen_State();

// The command routines of the four groups.
void NetScreen_NetCommand(int control, int button);
void NetScreen_ConnectionCommand(int control, int button);
void NetScreen_SessionCommand(int control, int button);
void NetScreen_GameCommand(int control, int button);

// A press at (x, y) on the screen port given to group N, then to the
// current page's group.
void NetScreen_DispatchMouse(int x, int y, int button);
// Closing: the picture, the list's surfaces, the groups and the chat
// indicator released.
void NetScreen_ReleaseVisit();
void NetScreen_UpdateGadgets();
void NetScreen_FillSessionInfoAsHost();
void NetScreen_FillSessionInfoAsClient();
const NetSessionInfo& NetScreen_GetSessionInfoConst();
void NetScreen_SetOptionsReceived(bool flag);
void NetScreen_SetLobbyPage();
// The session list: rows from `fromScrollPosition` (or the list's top).
void NetScreen_FillSessionList(bool fromScrollPosition);
void NetScreen_RedrawSessionList();
// A click on a list row (the entry's number): selects it, and a second
// click within the double-click time joins.
void NetScreen_OnSessionRowClick(int session);
// A received record's numbers kept to what the screen can draw: strengths
// -1..4, force balance 0..20; every text ends inside its field.
void NetScreen_SanitiseSessionInfo(NetSessionInfo& info);

// Tests: what the matchmaking hand-over and the shutdown after it do.
void NetScreen_ResetForTest();

}  // namespace hf4
