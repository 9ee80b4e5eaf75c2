/*
 * Runs the network set-up screen: choosing a connection, finding or hosting a session, and
 * agreeing on a game before it starts. Gadget group N serves every page, while groups K, S and G
 * belong to pages 0, 1 and 2. A press reaches its group's command routine, which changes the
 * shared g_state or g_info, calls the net layer and moves on through SetPage. Both records are
 * file-level and outlast a visit. Where a change affects which gadgets are enabled or checked,
 * NetScreen_UpdateGadgets has to run before Redraw, which only paints the states it finds.
 */
#include "wargame/campaign/net_screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/campaign/command_screen.h"
#include "wargame/campaign/game_file_lists.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/net/game_hooks.h"
#include "wargame/net/lobby.h"
#include "wargame/net/message_senders.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transport.h"
#include "wargame/net/transport_services.h"
#include "wargame/shell/chat_overlay.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/help_texts.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/media.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/status_bar.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

namespace {

constexpr int kBackgroundPicture = 14;
constexpr int kTextFont = 1000;
constexpr int kRowImageSet = 336;
constexpr int kScrollUpSet = 322, kScrollThumbSet = 321, kScrollDownSet = 320;
constexpr int kSideImageSet = 324, kBalanceSet = 301, kStrengthSets[2] = {297, 303}, kMoraleSet = 302,
              kTimeLimitSet = 326, kEndRuleSet = 327;
constexpr int kReadySound = 79, kHostSound = 80, kRowClickSound = 73;
constexpr int kTextLeaveGame = 2117, kTextOpenPage = 2118, kTextHostLeaves = 2119, kTextClientLeaves = 2120,
              kTextSide0 = 2121, kTextSide1 = 2122, kTextSearching = 2123, kTextLauncher = 2124,
              kTextNoHostAddress = 2115, kTextNetworkKind = 31291, kTextKindBattle = 19458,
              kTextKindOperation = 19459, kTextKindCampaign = 19460;
constexpr int kControlNotReady = 4, kControlReady = 5, kControlHostLeaves = 14, kControlClientHasGame = 13;
constexpr int kNameWidth = 112, kRowNameWidth = 123;
constexpr int kReadyColour = 88, kNotReadyColour = 24, kAddressColour = 3, kRowColour = 56, kFrameColour = 88;
constexpr plat::Rect kScreenArea{0, 0, 800, 600};

// {id, image set, kind, x, y, width, height}. Entries 0-3, 16, 19-21, 25-27
// are spare rows the screen builds nothing from.
constexpr ScreenLayoutEntry kLayoutRows[30] = {
    {0, 300, kGadgetPicture, 0, 0, 1, 1},
    {1, 300, kGadgetPicture, 0, 0, 1, 1},
    {2, 300, kGadgetPicture, 0, 0, 1, 1},
    {3, 300, kGadgetPicture, 0, 0, 1, 1},
    {4, 304, kGadgetHoverToggle, 26, 60, 140, 26},           // K0 TCP/IP
    {5, 306, kGadgetHoverToggle, 26, 128, 140, 26},          // K2 modem
    {6, 307, kGadgetHoverToggle, 26, 162, 140, 26},          // K3 serial
    {7, 308, kGadgetHoverToggle, 26, 196, 140, 26},          // K4 matchmaking page
    {8, 311, kGadgetShapedPressHover, 26, 262, 100, 30},     // S1 host
    {9, 312, kGadgetShapedPressHover, 136, 262, 100, 30},    // S2 join
    {10, 313, kGadgetShapedPressHover, 246, 262, 100, 30},   // S3 refresh
    {11, 318, kGadgetShapedPressHover, 700, 470, 100, 30},   // G2 leave
    {12, 310, kGadgetShapedPressHover, 26, 296, 110, 30},    // S0 host address
    {13, 315, kGadgetPicture, 26, 320, 399, 22},             // S7 the list's title
    {14, 325, kGadgetScrollBar, 427, 344, 15, 160},          // S6 the list's scroll bar
    {15, 323, kGadgetShapedPressHover, 480, 506, 100, 30},   // G3 rename
    {16, 300, kGadgetPicture, 0, 0, 1, 1},
    {17, 316, kGadgetShapedPressHover, 480, 470, 100, 30},   // G0 game set-up
    {18, 317, kGadgetHoverToggle, 590, 472, 100, 26},        // G1 ready
    {19, 300, kGadgetPicture, 0, 0, 1, 1},
    {20, 300, kGadgetPicture, 0, 0, 1, 1},
    {21, 300, kGadgetPicture, 0, 0, 1, 1},
    {22, 299, kGadgetShapedPressHover, 690, 546, 100, 30},   // N1 start
    {23, 298, kGadgetShapedPressHover, 584, 546, 100, 30},   // N0 back
    {24, 305, kGadgetHoverToggle, 26, 94, 140, 26},          // K1 direct TCP
    {25, 300, kGadgetPicture, 0, 0, 1, 1},
    {26, 300, kGadgetPicture, 0, 0, 1, 1},
    {27, 300, kGadgetPicture, 0, 0, 1, 1},
    {28, 309, kGadgetHoverToggle, 26, 230, 140, 26},         // K5 launcher
    {29, 314, kGadgetShapedPressHover, 246, 262, 100, 30},   // S4 refresh (modem)
};
// Rows are picked by their number, through kEntries in Open and by the literals 13 and 14 for the
// list's title and scroll bar. Moving or inserting a row therefore changes which gadgets get
// built.
const ScreenLayoutTable kLayout{30, kLayoutRows, {0, 0}};

NetScreen* g_instance = nullptr;
PicHandle g_background = nullptr;
// Neither Open nor NetScreen_ReleaseVisit resets this, so a visit resumes on the page the last one
// left. NetScreen_ResetPages puts the page and the choices back.
NetScreenState g_state;
// Names, ready flags, strengths and handicaps in here are indexed by side, not by host or client;
// hostSide and clientSide tell which player has which side.
NetSessionInfo g_info;
// In the order N, K, S, G, so the group of page p is entry p + 1. The lists are owned here and are
// null between NetScreen_ReleaseVisit and the next Open, which the drawing routines test through
// entry 0.
std::array<GadgetList*, 4> g_groups{};
DrawPort* g_listSurface = nullptr;  // the rows as drawn
DrawPort* g_listBlank = nullptr;    // the background under the list

// Creates the settings record on first need, so callers can use the reference without a null
// check.
GameSettingsRecord& Record() {
  if (GetGameSettingsRecord() == nullptr) CreateGameSettingsRecord();
  return *GetGameSettingsRecord();
}

// Gives null while the group is not built.
Gadget* Control(int group, int slot) { return g_groups[size_t(group)] ? GetGadget(g_groups[size_t(group)], slot) : nullptr; }
Gadget* N(int slot) { return Control(0, slot); }
Gadget* K(int slot) { return Control(1, slot); }
Gadget* S(int slot) { return Control(2, slot); }
Gadget* G(int slot) { return Control(3, slot); }

void Present() { PresentScreen(); }

void ShowStatusText(int id) {
  if (StatusBar* bar = GetStatusBar()) {
    bar->SetText(GetResString(uint32_t(id)));
    bar->SetVisible(true);
    bar->Present(GetScreenPort(), nullptr);
  }
}
void HideStatusText() {
  if (StatusBar* bar = GetStatusBar()) bar->SetVisible(false);
}

// One callback per group: the pressed control's number and button go to the
// group's command routine once the press ends over it.
template <int Group>
void OnGroupPress(Gadget* gadget, bool released) {
  if (!released || gadget == nullptr) return;
  const int button = GetGadgetButton(gadget);
  switch (Group) {
    case 0: NetScreen_NetCommand(gadget->index, button); break;
    case 1: NetScreen_ConnectionCommand(gadget->index, button); break;
    case 2: NetScreen_SessionCommand(gadget->index, button); break;
    default: NetScreen_GameCommand(gadget->index, button); break;
  }
}
// The same routing as OnGroupPress, for hits that the mouse dispatch returns as a number instead
// of reporting through a callback. A change to the groups has to be made in both.
void RunGroupCommand(int group, int control, int button) {
  switch (group) {
    case 0: NetScreen_NetCommand(control, button); break;
    case 1: NetScreen_ConnectionCommand(control, button); break;
    case 2: NetScreen_SessionCommand(control, button); break;
    default: NetScreen_GameCommand(control, button); break;
  }
}

void OnListScroll(void* user) {
  auto* bar = static_cast<Gadget*>(user);
  if (g_instance == nullptr || bar == nullptr || bar->scroll == nullptr) return;
  // The bar already holds the new position. Passing true makes the refill start there, where false
  // would jump back to the top.
  g_state.firstVisibleSession = bar->scroll->position;
  NetScreen_FillSessionList(true);
  NetScreen_RedrawSessionList();
  Present();
}

// Copies at most `limit` bytes of `text` (up to its zero byte) into a
// buffer of `capacity` bytes, always terminated.
void CopyText(char* out, size_t capacity, const char* text, size_t limit) {
  if (capacity == 0) return;
  // The length search stops at `limit`, so fixed arrays without a zero byte can be passed. One
  // byte of the buffer is kept for the terminator, and a null text gives an empty string.
  const size_t n = text ? std::min(strnlen(text, limit), capacity - 1) : 0;
  if (n > 0) std::memcpy(out, text, n);
  out[n] = '\0';
}

// Kinds 3 and 4 are put together from two texts in the caller's buffer, so the buffer has to live
// as long as the result is used. Kinds outside 0 to 4 give an empty text.
const char* KindText(int kind, char* buffer, size_t size) {
  auto text = [](int id) {
    const char* t = GetResString(uint32_t(id));
    return t ? t : "";
  };
  switch (kind) {
    case 0: return text(kTextKindBattle);
    case 1: return text(kTextKindOperation);
    case 2: return text(kTextKindCampaign);
    case 3: std::snprintf(buffer, size, "%s %s", text(kTextNetworkKind), text(kTextKindBattle)); return buffer;
    case 4: std::snprintf(buffer, size, "%s %s", text(kTextNetworkKind), text(kTextKindOperation)); return buffer;
    default: return "";
  }
}

uint8_t DrawSessionRow(ListBoxRow* row, const plat::Rect& rect, intptr_t) {
  // A row holds a session number, not a copy of the session, so it may point past the end once a
  // later search has found fewer. Such a row is not drawn, and ClickSessionRow makes the same
  // test.
  if (row == nullptr || row->value < 0 || row->value >= net_CountSessions()) return 0;
  DrawGadgetImageKeyed(qd_GetCurrentPort(), kRowImageSet, rect.left, rect.top, 0);
  // The row's image is on the surface by now, so the row counts as drawn even when its text cannot
  // be added.
  if (!qd_OpenPortDC()) return 1;
  qd_SetFont(kTextFont, 10, 0);
  char name[128] = {};
  CopyText(name, sizeof name, net_GetSessionName(row->value), sizeof name - 1);
  FitTextToWidth(name, sizeof name, kRowNameWidth, false);
  DrawTextPlain(name, rect.left + 5, rect.bottom - 5, kRowColour);
  char kindBuffer[160] = {};
  const char* kind = KindText(net_GetSessionGameKind(row->value), kindBuffer, sizeof kindBuffer);
  const char* side = GetResString(net_GetSessionHostSide(row->value) == 1 ? kTextSide1 : kTextSide0);
  const std::string detail = std::string("(") + kind + ", " + (side ? side : "") + ")";
  DrawTextPlain(detail.c_str(), rect.left + 128, rect.bottom - 5, kRowColour);
  if (row->value == g_state.chosenSession) {
    qd_SetForeColorIndex(qd_GetCurrentPort(), kFrameColour, 0);
    qd_FrameRect(rect);
  }
  qd_ClosePortDC();
  return 1;
}

uint8_t ClickSessionRow(ListBoxRow* row, const plat::Rect&, int, int) {
  if (row == nullptr || row->value < 0 || row->value >= net_CountSessions()) return 0;
  NetScreen_OnSessionRowClick(row->value);
  return 1;
}

// Text drawing on the screen port between OpenPortDC and ClosePortDC.
void TextCentred(const char* text, int centreX, int y, int colour) {
  int left = 0;
  CenteredTextLeft(text, 0, centreX, &left);
  DrawTextPlain(text, left, y, colour);
}

void DrawGamePage(DrawPort* port) {
  const NetSessionInfo& info = g_info;
  // Either sign of being host is enough, so the player's own side is right when only one of the
  // two is set.
  const int own = net_IsHost() || NetSession().isHost ? info.hostSide : info.clientSide;
  DrawGadgetImageKeyed(port, kSideImageSet, 480, 28, own == 1 ? 1 : 0);
  // The force balance bar: up to balance x (width / 20) + (width mod 20) / 2.
  int32_t width = 0, height = 0;
  GetGadgetImageSize(kBalanceSet, 0, &width, &height);
  DrawGadgetImage(port, kBalanceSet, 517, 220, 1, false);
  // Image 1 is drawn whole first, and a part that grows with the balance is copied over it. For a
  // bar 210 pixels wide and a balance of 7 that part is 7 * 10 + 10 / 2 = 75 pixels; a balance of
  // 0 copies nothing.
  const int balance = std::clamp(info.forceBalance, 0, 20);
  if (balance > 0 && width > 0)
    CopyGadgetImagePart(port, kBalanceSet, {0, 0, std::min(width, balance * (width / 20) + (width % 20) / 2), height},
                        517, 220);
  const int strengthX[2] = {496, 671};
  for (int side = 0; side < 2; ++side) {
    const int strength = info.strength[size_t(side)];
    // A client's record holds -1 until the host's values arrive, and nothing is drawn for it.
    if (strength >= 0 && strength <= 4) DrawGadgetImageKeyed(port, kStrengthSets[side], strengthX[side], 297, strength);
  }
  DrawGadgetImageKeyed(port, kMoraleSet, 520, 352, info.endOnBattleMorale == 0 ? 1 : 0);
  // Limits of 9000, 18000, 27000 and 36000 give images 0 to 3; a limit of 27000 gives image 2.
  // Other values, including the 0 of a game without a timer, keep image 4.
  int timeImage = 4;
  for (int k = 0; k < 4; ++k)
    if (info.timeLimit == 9000 * (k + 1)) timeImage = k;
  DrawGadgetImageKeyed(port, kTimeLimitSet, 521, 390, timeImage);
  DrawGadgetImageKeyed(port, kEndRuleSet, 493, 428, info.endRule == 1 ? 0 : info.endRule == 2 ? 1 : 2);
  if (!qd_OpenPortDC()) return;
  qd_SetFont(kTextFont, 14, kStyleBold);
  char game[kSessionGameNameBytes] = {};
  CopyText(game, sizeof game, info.gameName.data(), info.gameName.size());
  TextCentred(game, 633, 262, kAddressColour);
  qd_SetFont(kTextFont, 12, kStyleBold);
  const int nameX[2] = {546, 723}, handicapX[2] = {543, 724};
  const bool linked = net_GetLinkState() == kLinkUp;
  for (int side = 0; side < 2; ++side) {
    const bool clientsSide = side == info.clientSide;
    // The client's name is shown only while the link is up, so the host sees an empty place until
    // somebody has joined. The host's name does not depend on the link.
    if (!clientsSide || linked) {
      char name[kSessionPlayerNameBytes + 4] = {};
      CopyText(name, sizeof name, info.playerName[size_t(side)].data(), kSessionPlayerNameBytes);
      FitTextToWidth(name, sizeof name, kNameWidth, false);
      TextCentred(name, nameX[side], 286, info.ready[size_t(side)] ? kReadyColour : kNotReadyColour);
    }
    // Negative stands for a handicap not yet received, as a client's first record has it.
    if (info.handicap[size_t(side)] >= 0) {
      const std::string percent = std::to_string(info.handicap[size_t(side)]) + "%";
      TextCentred(percent.c_str(), handicapX[side], 330, kAddressColour);
    }
  }
  qd_ClosePortDC();
}

}  // namespace

const ScreenLayoutTable& NetScreenLayout() { return kLayout; }
NetScreen* GetNetScreen() { return g_instance; }
NetScreenState& NetScreen_State() { return g_state; }
GadgetList* NetScreen::Group(int group) { return group >= 0 && group < 4 ? g_groups[size_t(group)] : nullptr; }

// ---------------------------------------------------------------- life

NetScreen::NetScreen() : HFScreen(0) {
  g_instance = this;
  net_FreeSessionList();
}

NetScreen::~NetScreen() {
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = nullptr;
  for (GadgetList*& list : g_groups) {
    // These pointers outlive the object, so they are set to null as they are freed; a later Open
    // would otherwise free them again.
    DeleteGadgetList(list);
    list = nullptr;
  }
  FreeOffscreenSurface(g_listSurface);
  FreeOffscreenSurface(g_listBlank);
  g_listSurface = g_listBlank = nullptr;
  if (g_instance == this) g_instance = nullptr;
}

void NetScreen::Open() {
  // The battle uses a display mode of its own. The front end's mode and surface have to be back
  // before the screen port is fetched below, because the gadgets and the saved list background are
  // tied to that port.
  if (GetPreviousMode() == kModeBattle) {
    RestoreFrontEndDisplayMode();
    CreateScreenSurface();
  }
  DrawPort* port = GetScreenPort();
  const plat::Rect listSize{0, 0, kNetSessionListRect.width(), kNetSessionListRect.height()};
  FreeOffscreenSurface(g_listSurface);
  FreeOffscreenSurface(g_listBlank);
  g_listSurface = AllocOffscreenSurface(listSize);
  g_listBlank = AllocOffscreenSurface(listSize);
  // The four groups, built afresh on every visit.
  for (GadgetList*& list : g_groups) DeleteGadgetList(list);
  static constexpr GadgetCallback kCallbacks[4] = {&OnGroupPress<0>, &OnGroupPress<1>, &OnGroupPress<2>,
                                                   &OnGroupPress<3>};
  static constexpr int kSlotCounts[4] = {kNetGroupNCount, kNetGroupKCount, kNetGroupSCount, kNetGroupGCount};
  // One line per group N, K, S, G: the position is the slot and the value the layout row, with -1
  // for a slot not built from here. Slot 1 of group K gives row 24, direct TCP. The positions have
  // to agree with the slot names used by the command routines.
  static constexpr int kEntries[4][6] = {
      {23, 22, -1, -1, -1, -1}, {4, 24, 5, 6, 7, 28}, {12, 8, 9, 10, 29, -1}, {17, 18, 11, 15, -1, -1}};
  for (int group = 0; group < 4; ++group) {
    g_groups[size_t(group)] = CreateGadgetList(port, kSlotCounts[group]);
    GadgetBuilder builder;
    builder.list = g_groups[size_t(group)];
    builder.defaultCallback = kCallbacks[group];
    for (int slot = 0; slot < 6; ++slot) {
      if (kEntries[group][slot] < 0) continue;
      builder.entryIndex = kEntries[group][slot];
      // The index is what the group callback passes on, so it has to be the slot and not the
      // layout row.
      if (Gadget* gadget = AddGadgetFromLayout(builder, kLayout, slot)) gadget->index = slot;
    }
    // Group S has three more gadgets, which the table above does not cover: the list's title, the
    // list box and its scroll bar. The list box gets a surface of its own, so its rows can be
    // drawn off the screen.
    if (group == 2) {
      builder.entryIndex = 13;
      if (Gadget* frame = AddGadgetFromLayout(builder, kLayout, kNetListFrame)) frame->index = kNetListFrame;
      Gadget* listBox = CreateListBoxGadget(g_listSurface, kNetSessionListRect);
      listBox->index = kNetSessionList;
      AddGadgetToList(listBox, builder.list, kNetSessionList);
      if (Gadget* bar = CreateScrollBarGadget(kLayout, nullptr, 14, kScrollUpSet, kScrollThumbSet, kScrollDownSet)) {
        bar->index = kNetSessionScroll;
        AddGadgetToList(bar, builder.list, kNetSessionScroll);
      }
    }
  }
  int32_t rowWidth = 0, rowHeight = 0;
  GetGadgetImageSize(kRowImageSet, 0, &rowWidth, &rowHeight);
  // Whole rows only. Without a row image the count is 0, and the list then stays empty instead of
  // dividing by zero.
  g_state.rowsVisible = rowHeight > 0 ? kNetSessionListRect.height() / rowHeight : 0;
  SetCurrentScreen(this);
  CreateChatIndicator(11, 580);
  if (g_background != nullptr) ReleasePicture(g_background);
  // Runs without the data folders (the network layer's own tests) show the
  // controls alone.
  if (GetProgramFolder(ProgramFolder::Help) != nullptr) {
    LoadHelpText(kHelpNet);
    g_background = RequirePicture(kBackgroundPicture);
  } else {
    // The picture may be null here; the code below and Redraw test for that.
    g_background = GetPicture(kPictureKind, kBackgroundPicture);
  }
  SetCursorOffsetToScreenPort();
  SetDrawTarget(port);
  // The list's background as the picture shows it, for clearing its rows.
  if (g_background != nullptr && g_listBlank != nullptr && port != nullptr) {
    {
      ScopedCurrentPort current(port);
      qd_DrawPicture(g_background, kScreenArea);
    }
    BlitSurfaceTracked(port, g_listBlank, kNetSessionListRect, g_listBlank->portRect);
  }
  // Entering the remembered page again does the rest of the opening. On page 2 this resumes the
  // running session after game set-up, and page 3, set by NetScreen_SetLobbyPage, starts the
  // lobby's session.
  SetPage(g_state.page);
  Present();
}

// Frees what Open built but keeps the instance, g_state and g_info, so net messages can still
// update the records while another screen is shown. The pointers are set to null for the same
// reason as in the destructor.
void NetScreen_ReleaseVisit() {
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = nullptr;
  FreeOffscreenSurface(g_listSurface);
  FreeOffscreenSurface(g_listBlank);
  g_listSurface = g_listBlank = nullptr;
  for (GadgetList*& list : g_groups) {
    DeleteGadgetList(list);
    list = nullptr;
  }
  DestroyChatIndicator();
}

void NetScreen::SetDrawTarget(DrawPort* port) {
  HFScreen::SetDrawTarget(port);
  // The four groups are lists of this screen's own, and each gadget in them has a port as well.
  // The list box gets two: the gadget itself belongs to the screen, while its rows go to
  // g_listSurface.
  for (GadgetList* list : g_groups) {
    if (list == nullptr) continue;
    list->port = port;
    for (Gadget* gadget : list->slots)
      if (gadget != nullptr && gadget->kind != kGadgetListBox) gadget->port = port;
  }
  if (Gadget* listBox = S(kNetSessionList)) {
    listBox->port = port;
    if (listBox->listBox) listBox->listBox->port = g_listSurface;
  }
}

// ---------------------------------------------------------------- drawing

void NetScreen::Redraw() {
  DrawPort* port = GetScreenPort();
  if (port == nullptr || g_groups[0] == nullptr) return;
  ScopedCurrentPort current(port);
  // Painted from back to front: the picture, the gadgets, the session list, the game page, then
  // the texts. NetScreen_RedrawSessionList covers the whole list rectangle, so it has to come
  // after the groups and before anything meant to lie on top.
  if (g_background != nullptr) qd_DrawPicture(g_background, kScreenArea);
  if (g_listBlank != nullptr) BlitSurfaceTracked(g_listBlank, port, g_listBlank->portRect, kNetSessionListRect);
  for (GadgetList* list : g_groups) DrawGadgetList(list);
  NetScreen_RedrawSessionList();
  const int connection = net_GetConnectionType();
  const bool tcp = connection == kConnectionTcp || connection == kConnectionDirectTcp;
  if (g_state.page == 2) DrawGamePage(port);
  if (!qd_OpenPortDC()) return;
  qd_SetFont(kTextFont, 14, kStyleBold);
  if (tcp) {
    std::string addresses = net_GetLocalAddressText(0);
    // A second address is added only when there is one, as "first; second".
    if (!net_GetLocalAddressText(1).empty()) addresses += "; " + net_GetLocalAddressText(1);
    DrawTextPlain(addresses.c_str(), 205, 542, kAddressColour);
    if (g_state.page == 1 || g_state.page == 2) {
      const std::string& host = net_GetHostAddressText();
      const char* shown = host.empty() ? GetResString(kTextNoHostAddress) : host.c_str();
      DrawTextPlain(shown ? shown : "", 155, 305, kAddressColour);
    }
  }
  qd_ClosePortDC();
}

void NetScreen_RedrawSessionList() {
  DrawPort* port = GetScreenPort();
  Gadget* listBox = S(kNetSessionList);
  if (port == nullptr || listBox == nullptr || g_listSurface == nullptr) return;
  // The list is put together off the screen: blank background first, then the rows, then one copy
  // to the screen. Without the blank, rows from the previous filling would stay visible below a
  // shorter list.
  if (g_listBlank != nullptr) BlitSurfaceTracked(g_listBlank, g_listSurface, g_listBlank->portRect, g_listSurface->portRect);
  {
    ScopedCurrentPort current(g_listSurface);
    // The rows draw at the list's own origin on its surface.
    const plat::Rect saved = listBox->rect;
    // The gadget's rectangle is in screen coordinates while the surface starts at (0, 0). It is
    // swapped for the drawing only and put back at once, since the gadget itself stands on the
    // screen.
    listBox->rect = g_listSurface->portRect;
    DrawListBoxRows(listBox, 0);
    listBox->rect = saved;
  }
  BlitSurfaceTracked(g_listSurface, port, g_listSurface->portRect, kNetSessionListRect);
  // The bar is not part of the list surface and is drawn again because its thumb may have moved.
  if (Gadget* bar = S(kNetSessionScroll)) {
    ScopedCurrentPort current(port);
    DrawGadget(bar);
  }
}

void NetScreen_FillSessionList(bool fromScrollPosition) {
  Gadget* listBox = S(kNetSessionList);
  Gadget* bar = S(kNetSessionScroll);
  g_state.sessionCount = net_CountSessions();
  TraceStep("net sessions " + std::to_string(g_state.sessionCount));
  if (!fromScrollPosition) g_state.firstVisibleSession = 0;
  // The last top row that still fills the list. With 12 sessions and 8 visible rows it is 4, so a
  // remembered top of 6 becomes 4; with 5 sessions it is 0.
  const int maxTop = std::max(g_state.sessionCount - g_state.rowsVisible, 0);
  g_state.firstVisibleSession = std::clamp(g_state.firstVisibleSession, 0, maxTop);
  // Keeps the choice valid for the new count: none chosen becomes the first session, a choice past
  // the end falls back to the first, and an empty list gives -1. NetScreen_SessionCommand and
  // SetPage take a negative choice as nothing to join.
  if (g_state.sessionCount > 0 && g_state.chosenSession < 0) g_state.chosenSession = 0;
  if (g_state.chosenSession >= g_state.sessionCount) g_state.chosenSession = g_state.sessionCount > 0 ? 0 : -1;
  if (listBox == nullptr) return;
  ClearListBox(listBox);
  for (int k = g_state.firstVisibleSession, added = 0; k < g_state.sessionCount && added < g_state.rowsVisible;
       ++k, ++added)
    if (!AddListBoxRow(listBox, kRowImageSet, k, &DrawSessionRow, nullptr, &ClickSessionRow)) break;
  // The bar is handed over as the user pointer too, which is how OnListScroll gets it back. The
  // last argument stays at least 1 even when no row fits.
  if (bar != nullptr && bar->scroll != nullptr)
    SetupScrollBar(bar, 0, maxTop, g_state.firstVisibleSession, &OnListScroll, bar, kSoundRelease, 1,
                   std::max(g_state.rowsVisible, 1));
}

void NetScreen_OnSessionRowClick(int session) {
  const uint32_t now = ClockMs();
  // A double click needs the same session twice within the limit; a time of 0 stands for no
  // earlier click. The unsigned difference stays right when the clock wraps: from 0xFFFFFFFB to 5
  // is 10 ms.
  const bool twice = session == g_state.chosenSession && g_state.lastListClick != 0 &&
                     now - g_state.lastListClick <= DoubleClickTimeMs;
  // Stored before SetPage is called below, because that joins the session found in g_state.
  g_state.chosenSession = session;
  g_state.lastListClick = now;
  PlaySoundEffect(kRowClickSound, 0);
  NetScreen_UpdateGadgets();
  NetScreen_RedrawSessionList();
  if (twice) {
    // Forgotten so that a third quick click starts a new pair instead of joining again.
    g_state.lastListClick = 0;
    NetScreen::SetPage(2);
  }
}

// ---------------------------------------------------------------- input

void NetScreen_DispatchMouse(int x, int y, int button) {
  // Taken once at the start, because a command run from here can change the page while the groups
  // are being tried.
  const int page = g_state.page;
  // Page 0 uses group 1, page 1 group 2 and page 2 group 3. Other pages give -1, which leaves only
  // group N to try.
  const int pageGroup = page == 0 ? 1 : page == 1 ? 2 : page == 2 ? 3 : -1;
  for (const int group : {0, pageGroup}) {
    if (group < 0 || g_groups[size_t(group)] == nullptr) continue;
    int result = -1;
    {
      ScopedCurrentPort current(GetScreenPort());
      result = DispatchGadgetMouse(g_groups[size_t(group)], x, y, button);
    }
    if (result >= 0) {
      // The first group that reports a hit ends the search, so one press cannot run two commands.
      RunGroupCommand(group, result, button);
      break;
    }
    // A gadget callback may have run inside the dispatch and left the screen, as Back does. The
    // groups may be gone then, and presenting is no longer this screen's business.
    if (GetCurrentScreen() != g_instance || g_groups[0] == nullptr) return;
  }
  Present();
}

void NetScreen::Tick() {
  if (IsStopRequested()) {
    Close();
    return;
  }
  // No hover help while the chat overlay is open. Group N and the group of the current page are
  // the ones looked at, the same pair that gets the mouse.
  if (!IsChatOverlayOpen()) {
    UpdateHoverHelp(g_groups[0]);
    const int page = g_state.page;
    if (page >= 0 && page <= 2) UpdateHoverHelp(g_groups[size_t(page + 1)]);
  }
  TickChatIndicator();
  Present();
}

// ---------------------------------------------------------------- pages

void NetScreen_UpdateGadgets() {
  if (g_groups[0] == nullptr) return;
  const int page = g_state.page;
  const bool host = NetSession().isHost != 0;
  EnableGadget(N(kNetBack), true);
  const bool bothReady = g_info.ready[0] != 0 && g_info.ready[1] != 0;
  // Only the host can start, and only with both sides ready. NetScreen_NetCommand tests this
  // gadget again, so the rule is kept in one place.
  EnableGadget(N(kNetStart), page == 2 && host && bothReady);
  // The kinds of connection the transport offers; the matchmaking page only
  // with its address set, the launcher never.
  const bool tcp = net_HasProvider(kConnectionTcp);
  EnableGadget(K(kNetTcp), tcp);
  EnableGadget(K(kNetDirectTcp), net_HasProvider(kConnectionDirectTcp));
  EnableGadget(K(kNetModem), net_HasProvider(kConnectionModem));
  EnableGadget(K(kNetSerial), net_HasProvider(kConnectionSerial));
  EnableGadget(K(kNetMatchPage), tcp && net_MatchmakingPageConfigured());
  EnableGadget(K(kNetMatchLauncher), false);
  // The chosen connection is a slot number of group K, so it compares directly. On page 0 none is
  // checked, even when an earlier choice is still remembered.
  for (int k = 0; k < kNetGroupKCount; ++k)
    SetGadgetChecked(K(k), page != 0 && k == g_state.chosenConnection ? 1 : 0);
  const int connection = net_GetConnectionType();
  const bool modem = connection == kConnectionModem;
  if (page == 1) {
    EnableGadget(S(kNetAddress), connection == kConnectionTcp || connection == kConnectionDirectTcp);
    EnableGadget(S(kNetHost), true);
    EnableGadget(S(kNetJoin), g_state.sessionCount > 0);
    // Both refresh buttons have the same place in the layout, so showing one always goes with
    // hiding the other. The modem has its own.
    if (modem) {
      HideGadget(S(kNetRefresh));
      ShowGadget(S(kNetRefreshModem));
      EnableGadget(S(kNetRefreshModem), true);
    } else {
      ShowGadget(S(kNetRefresh));
      EnableGadget(S(kNetRefresh), true);
      HideGadget(S(kNetRefreshModem));
    }
  } else {
    for (const int slot : {kNetAddress, kNetHost, kNetJoin, kNetRefresh}) EnableGadget(S(slot), false);
    ShowGadget(S(kNetRefresh));
    HideGadget(S(kNetRefreshModem));
  }
  // Cleared for every page; only page 2 sets it again from the ready flags.
  SetGadgetChecked(G(kNetReady), 0);
  if (page == 2) {
    EnableGadget(G(kNetSetUp), host);
    const int peerMode = net_GetPeerMode();
    // A client has to have received the host's options first, and the other player has to be in
    // network or game set-up. That keeps a player from agreeing to a game not yet seen or while
    // the other one is elsewhere.
    EnableGadget(G(kNetReady), (host || g_state.optionsReceived) && (peerMode == kModeNetSetUp || peerMode == kModeGameSetUp));
    SetGadgetChecked(G(kNetReady), g_info.ready[size_t(host ? g_info.hostSide : g_info.clientSide) & 1] ? 1 : 0);
    EnableGadget(G(kNetLeave), net_GetLinkState() == kLinkUp);
    EnableGadget(G(kNetRename), !net_IsLobbyLaunched());
  } else {
    for (int slot = 0; slot < kNetGroupGCount; ++slot) EnableGadget(G(slot), false);
  }
}

namespace {

// What the screen shows, for the run's trace.
void TraceScreen(const char* what) {
  std::string line = std::string("net ") + what + " page " + std::to_string(g_state.page) + " ready " +
                     std::to_string(g_info.ready[0]) + " " + std::to_string(g_info.ready[1]) + " names ";
  // Reads the names up to their zero byte, which NetScreen_SanitiseSessionInfo puts at the end of
  // those in an arriving record.
  line += std::string(g_info.playerName[0].data()) + "|" + g_info.playerName[1].data();
  TraceStep(line);
}

// Only switches and paints. The network work belonging to a page is done in SetPage, which calls
// this once that work has succeeded. When the screen is not built, just the page number and the
// trace change.
void ShowPage(int page) {
  g_state.page = page;
  TraceScreen("show");
  NetScreen_UpdateGadgets();
  if (g_instance != nullptr && g_groups[0] != nullptr) {
    g_instance->Redraw();
    Present();
  }
}

void ReadLocalAddressesWhenEmpty() {
  const int connection = net_GetConnectionType();
  if ((connection == kConnectionTcp || connection == kConnectionDirectTcp) && net_GetLocalAddressText(0).empty())
    net_GetLocalAddresses(net_GetLocalAddressText(0), net_GetLocalAddressText(1));
}

// The session service answers a search after its replies had time to
// come: the screen waits for that answer, a bounded while.
bool FindSessions() {
  constexpr uint32_t kSearchMs = 3000;
  const uint32_t start = ClockMs();
  // Two limits apply: three seconds by the clock, and 3000 rounds, which end the wait even if the
  // clock stands still. The nap gives way to other work between two tries.
  for (int k = 0; k < 3000 && ClockMs() - start < kSearchMs; ++k) {
    if (net_EnumSessions()) return true;
    net_Neighbours().nap();
  }
  return false;
}

// A failed join: search again and show what is found now.
void RefreshAfterFailedJoin() {
  ShowStatusText(kTextSearching);
  Present();
  // When this search fails too, the old list is kept as it was.
  if (FindSessions()) {
    NetScreen_FillSessionList(false);
    HideStatusText();
  } else {
    HideStatusText();
  }
  NetScreen_UpdateGadgets();
  if (g_instance != nullptr) g_instance->Redraw();
}

}  // namespace

void NetScreen::SetPage(int page) {
  const bool host = NetSession().isHost != 0;
  // A client entering page 2 has to get the options afresh before Ready is enabled; a host has no
  // need of them.
  if (page == 0 || (page == 2 && !host)) g_state.optionsReceived = 0;
  switch (page) {
    case 0:
      // Looked up again before ShowPage, because NetScreen_UpdateGadgets enables the connections
      // by what the providers offer.
      net_EnumProviders();
      g_info.ready = {0, 0};
      net_SetPeerMode(kModeNetSetUp);
      ShowPage(0);
      return;
    case 1:
      // Makes joining the default for page 2. The host button sets the choice to 1 just before it
      // moves on.
      net_SetHostChoice(0);
      ShowPage(1);
      return;
    case 2: {
      // Already on page 2, as on the way back from game set-up: the session exists, so nothing is
      // created or joined. The record is rebuilt only when NetScreen_ClearReadyFlags or another
      // caller has marked it missing.
      if (g_state.page == 2) {
        if (!g_state.hasSessionInfo) {
          ReportAndFreeLobbyResult();
          if (host) {
            NetScreen_FillSessionInfoAsHost();
          } else {
            NetScreen_FillSessionInfoAsClient();
            net_SendControlCode(kControlClientHasGame);
          }
          // Needed after the host's filling, which writes only the host's own name; this puts the
          // opponent's back.
          NetScreen_StorePlayerNames();
        }
        ShowPage(2);
        return;
      }
      GameSettingsRecord& record = Record();
      if (net_GetHostChoice() == 1) {
        PlaySoundEffect(kHostSound, 0);
        record.networkGame = 1;
        NetScreen_FillSessionInfoAsHost();
        // On failure the network flag is taken back and the page number stays as it was, so the
        // player can try again from there.
        if (!net_CreateSession() || !net_OpenLink()) {
          record.networkGame = 0;
          return;
        }
        ReadLocalAddressesWhenEmpty();
        NetScreen_StorePlayerNames();
        ShowPage(2);
        return;
      }
      net_SetHost(false);
      record.networkGame = 1;
      // The session may have gone since the list was filled. Instead of moving on, the list is
      // searched again and the player stays on the sessions page.
      if (g_state.chosenSession < 0 || !net_JoinSession(g_state.chosenSession)) {
        RefreshAfterFailedJoin();
        return;
      }
      if (!net_OpenLink()) return;
      ReadLocalAddressesWhenEmpty();
      // The record filled next holds only placeholders besides the names and sides; the game
      // itself comes later through NetScreen_SetSessionInfo.
      net_ClientSendDisplayOptions();
      NetScreen_FillSessionInfoAsClient();
      ShowPage(2);
      return;
    }
    case 3: {
      // Page 3 is a request rather than a page to show: it becomes page 2 at once, so drawing and
      // input never have to deal with it. The connection is fixed to TCP, as nobody chose one.
      g_state.page = 2;
      g_state.chosenConnection = 0;
      net_SetConnectionType(kConnectionTcp);
      GameSettingsRecord& record = Record();
      record.networkGame = 1;
      if (NetSession().isHost) {
        PlaySoundEffect(kHostSound, 0);
        net_SetHostChoice(1);
        NetScreen_FillSessionInfoAsHost();
        if (!net_CreateSession() || !net_OpenLink()) {
          record.networkGame = 0;
          // The page was set to 2 above, so a failure has to name a page explicitly; here the
          // sessions page lets the player host or join by hand.
          ShowPage(1);
          return;
        }
      } else {
        net_SetHostChoice(0);
        // The lobby's host may never come: Escape gives the attempt up and
        // the screen goes back to its first page.
        bool joined = false;
        while (!(joined = net_ConnectFromLobbyOrJoinFirst())) {
          if (net_Neighbours().escapeHeld()) break;
          // Messages are pumped in each round so that the window keeps responding during a wait
          // that has no time limit.
          net_Neighbours().pumpMessages();
          net_Neighbours().nap();
        }
        if (!joined) {
          record.networkGame = 0;
          SetPage(0);
          return;
        }
        if (!net_OpenLink()) {
          ShowPage(1);
          return;
        }
        net_ClientSendDisplayOptions();
        NetScreen_FillSessionInfoAsClient();
      }
      ShowPage(2);
      return;
    }
    default: g_state.page = page; return;
  }
}

// ---------------------------------------------------------------- commands

void NetScreen_NetCommand(int control, int) {
  const int page = g_state.page;
  if (control == kNetBack) {
    if (page == 2) {
      // Leaving page 2 ends the session, so the player is asked first, and a No changes nothing.
      // The host closes its link before the session it runs on is closed.
      if (!AskYesNo(GetResString(kTextLeaveGame))) return;
      if (NetSession().isHost && net_GetLinkState() == kLinkUp) net_HostCloseLink();
      net_CloseDirectPlaySession();
      if (net_IsLobbyLaunched()) ShutdownProgram();
    }
    GoToMode(kModeMainMenu);
    // The next visit then starts at the connections. The copy of the page taken on entry decides,
    // as g_state may have changed by now.
    if (page != 0) NetScreen_ResetPages();
    return;
  }
  if (control == kNetStart && page == 2 && IsGadgetEnabled(N(kNetStart))) {
    // Cleared before the start, so both players have to agree again when they come back from the
    // battle. The client is told before this machine begins its own start.
    g_info.ready = {0, 0};
    net_HostSendStartGame();
    StartNetworkGame();
  }
}

void NetScreen_ConnectionCommand(int control, int) {
  // The connections are drawn on the other pages as well, but react on page 0 alone.
  if (g_state.page != 0) return;
  // Indexed by slot, so the order has to follow the first four slots of group K.
  static constexpr int kKinds[4] = {kConnectionTcp, kConnectionDirectTcp, kConnectionModem, kConnectionSerial};
  if (control >= kNetTcp && control <= kNetSerial) {
    const int kind = kKinds[control];
    // A connection that cannot be set up leaves the page, the choice and the setting as they were.
    if (!net_InitializeConnection(kind)) return;
    g_state.chosenConnection = control;
    net_SetConnectionType(kind);
    // Just the two TCP kinds are written to the settings; modem and serial hold for this run only.
    if (control <= kNetDirectTcp) SetSetting(kSetNetLobbyConnectType, kind);
    NetScreen::SetPage(1);
    return;
  }
  if (control == kNetMatchPage) {
    if (AskYesNo(GetResString(kTextOpenPage))) {
      net_OpenMatchmakingPage();
      ShutdownProgram();
      return;
    }
    // The press has already switched the toggle on, so a No has to switch it off again.
    SetGadgetChecked(K(kNetMatchPage), 0);
    return;
  }
  if (control == kNetMatchLauncher) {
    if (AskYesNo(GetResString(kTextLauncher))) {
      net_StartMatchmakingProgram();
      ShutdownProgram();
      return;
    }
    SetGadgetChecked(K(kNetMatchLauncher), 0);
  }
}

void NetScreen_SessionCommand(int control, int) {
  if (g_state.page != 1) return;
  switch (control) {
    case kNetAddress: {
      // A copy is edited, so cancelling the dialog leaves the address in use untouched.
      std::string address = net_GetHostAddressText();
      if (AskPlayerName(&address) != 1) return;
      // Cut to one less than the address buffer's size, which leaves room for the terminator.
      net_GetHostAddressText() = address.substr(0, kAddressTextSize - 1);
      // The connection is set up again because it was made with the old address, and the providers
      // are listed again only when that succeeds.
      if (net_InitializeConnection(net_GetConnectionType())) net_EnumProviders();
      NetScreen_UpdateGadgets();
      if (g_instance) g_instance->Redraw();
      Present();
      return;
    }
    case kNetHost:
      // Both have to be set before SetPage(2), which looks at the choice to decide between
      // creating a session and joining one.
      net_SetHostChoice(1);
      net_SetHost(true);
      NetScreen::SetPage(2);
      return;
    case kNetJoin:
      if (g_state.chosenSession >= 0) NetScreen::SetPage(2);
      return;
    case kNetRefresh:
    case kNetRefreshModem:
      ShowStatusText(kTextSearching);
      Present();
      if (FindSessions()) {
        // Passing false starts the new result at its first row. A search without an answer keeps
        // the old list.
        NetScreen_FillSessionList(false);
        HideStatusText();
        NetScreen_UpdateGadgets();
        if (g_instance) g_instance->Redraw();
        Present();
      } else {
        HideStatusText();
      }
      return;
    default: return;
  }
}

void NetScreen_GameCommand(int control, int) {
  if (g_state.page != 2) return;
  const bool host = NetSession().isHost != 0;
  switch (control) {
    case kNetSetUp:
      if (host) GoToMode(kModeGameSetUp);
      return;
    case kNetReady: {
      // The player's own side; the mask keeps the index at 0 or 1. Only this flag is switched
      // here, the other one belongs to the other player.
      const size_t own = size_t(host ? g_info.hostSide : g_info.clientSide) & 1;
      g_info.ready[own] = g_info.ready[own] ? 0 : 1;
      const int code = g_info.ready[own] ? kControlReady : kControlNotReady;
      // Host and client have separate senders, so the role has to be tested for each message.
      if (host) net_HostSendControlCode(code);
      else net_SendControlCode(code);
      PlaySoundEffect(kReadySound, 0);
      TraceScreen("ready pressed");
      NetScreen_UpdateGadgets();
      if (g_instance) g_instance->Redraw();
      Present();
      return;
    }
    case kNetLeave:
      if (host) {
        // The host leaves by telling the client. A client goes through the same handling as when
        // the other player is lost, so both cases end in one place.
        if (AskYesNo(GetResString(kTextHostLeaves))) net_HostSendControlCode(kControlHostLeaves);
      } else if (AskYesNo(GetResString(kTextClientLeaves))) {
        net_OnPeerLost();
      }
      return;
    case kNetRename: {
      GameSettingsRecord& record = Record();
      std::string name = record.playerName;
      if (!AskNetPlayerName(&name, 25)) return;
      record.playerName = name;
      SetSetting(kSetPlayerName, name.c_str());
      // A client sends its name without testing the link here; the host passes its own on only
      // while somebody is connected.
      if (!host) net_SendPlayerName();
      else if (net_GetLinkState() == kLinkUp) net_BroadcastPlayerName();
      // The page draws the names from g_info, so the changed record has to be copied there before
      // the redraw.
      NetScreen_StorePlayerNames();
      if (g_instance) g_instance->Redraw();
      Present();
      return;
    }
    default: return;
  }
}

// ---------------------------------------------------------------- the record

void NetScreen_FillSessionInfoAsHost() {
  if (!NetSession().isHost && net_GetHostChoice() != 1) return;
  GameSettingsRecord& record = Record();
  // Cleared so that the test below can tell whether restoring the selection has supplied a game.
  record.gamePath = kNoGamePath;
  CommandScreen::RestoreSelection();
  if (record.gamePath == kNoGamePath && GetCommandScreen() == nullptr) {
    // The set-up screen was never opened: its first choice, the first
    // single battle, is the game. (Also when an earlier attempt to host
    // chose it already: the path was just cleared, and a Start without it
    // would try to load the placeholder.)
    const GameSetupSelection& s = GetGameSetupSelection();
    const GameFileList* list = GameFileListOfType(s.upperType);
    if (const char* name = list ? list->GetEntryName(s.upperRow) : nullptr) {
      record.gameMode = list->GetEntryKind(s.upperRow);
      record.savedGameChosen = record.userBattleChosen = 0;
      record.fileName = name;
      record.ReloadFromSettings();
      record.BuildFilePaths();
    }
  }
  NetSessionInfo info;
  // At most one byte less than the field is copied, and longer names are cut. The copy adds no
  // zero byte itself.
  std::string_view(record.fileName).substr(0, kSessionGameNameBytes - 1).copy(info.gameName.data(),
                                                                                kSessionGameNameBytes - 1);
  // Any side other than 1 counts as side 0, and the client gets the opposite one, so the two can
  // never be equal.
  const int own = record.playerSide == 1 ? 1 : 0;
  info.hostSide = uint8_t(own);
  info.clientSide = uint8_t(1 - own);
  for (int side = 0; side < 2; ++side) {
    info.strength[size_t(side)] = record.strength[size_t(side)];
    info.handicap[size_t(side)] = record.HandicapPercent(side);
    info.ready[size_t(side)] = 0;
  }
  record.playerName.substr(0, kSessionPlayerNameBytes - 1).copy(info.playerName[size_t(own)].data(),
                                                                kSessionPlayerNameBytes - 1);
  info.gameKind = net_SessionGameKind();
  // Sudden death outranks the timer: 1 without warning, 2 with it, 3 for the timer alone, 0 for
  // neither. The time limit is filled in separately, so sudden death with a timer of 18000 gives
  // rule 1 and still shows the limit's image 1.
  if (record.end[kEndSuddenDeath]) info.endRule = record.end[kEndSuddenDeathWarn] ? 2 : 1;
  else if (record.end[kEndTimer]) info.endRule = 3;
  else info.endRule = 0;
  info.timeLimit = record.end[kEndTimer] ? record.timerValue : 0;
  info.forceBalance = GetChosenEntryForceBalance();
  info.endOnBattleMorale = record.end[kEndBattleMorale];
  // Stored in one step, so nothing of an earlier game is left in the shared record.
  g_info = info;
  g_state.hasSessionInfo = 1;
}

void NetScreen_FillSessionInfoAsClient() {
  if (NetSession().isHost) return;
  GameSettingsRecord& record = Record();
  NetSessionInfo info;
  const int own = record.playerSide == 1 ? 1 : 0;
  info.hostSide = uint8_t(1 - own);
  info.clientSide = uint8_t(own);
  // -1 marks what only the host knows. DrawGamePage leaves out such strengths and handicaps, and
  // shows the end rule of -1 with the same image as rules 0 and 3.
  info.strength = {-1, -1};
  info.reserved = {255, 255};
  info.handicap = {-1, -1};
  info.ready = {0, 0};
  record.playerName.substr(0, kSessionPlayerNameBytes - 1).copy(info.playerName[size_t(own)].data(),
                                                                kSessionPlayerNameBytes - 1);
  record.opponentName.substr(0, kSessionPlayerNameBytes - 1).copy(info.playerName[size_t(1 - own)].data(),
                                                                  kSessionPlayerNameBytes - 1);
  info.gameKind = -1;
  info.endRule = -1;
  info.timeLimit = 0;
  info.forceBalance = 0;
  info.endOnBattleMorale = 1;
  g_info = info;
  g_state.hasSessionInfo = 1;
}

void NetScreen_SanitiseSessionInfo(NetSessionInfo& info) {
  // Brings a record from the other machine into the form the drawing code relies on: texts that
  // end, sides usable as an index, and numbers within the images there are. A strength of 9
  // becomes 4, a balance of -3 becomes 0, a side of 3 becomes 1.
  info.gameName.back() = '\0';
  for (auto& name : info.playerName) name.back() = '\0';
  info.hostSide &= 1;
  info.clientSide &= 1;
  for (int32_t& strength : info.strength) strength = std::clamp(strength, -1, 4);
  info.forceBalance = std::clamp(info.forceBalance, 0, 20);
}

NetSessionInfo& NetScreen_GetSessionInfo() { return g_info; }
const NetSessionInfo& NetScreen_GetSessionInfoConst() { return g_info; }
bool NetScreen_HasSessionInfo() { return g_state.hasSessionInfo != 0; }
void NetScreen_SetHasSessionInfo(bool flag) { g_state.hasSessionInfo = flag ? 1 : 0; }

void NetScreen_SetSessionInfo(const NetSessionInfo& info) {
  g_info = info;
  // Done on the stored copy before anything reads it, as the trace and the redraw below use the
  // names and numbers at once.
  NetScreen_SanitiseSessionInfo(g_info);
  g_state.hasSessionInfo = 1;
  // On another screen the record is only stored; the next Open draws it.
  if (GetCurrentMode() != kModeNetSetUp) return;
  TraceScreen("game arrived");
  PlaySoundEffect(kReadySound, 0);
  if (IsChatOverlayOpen()) RedrawNetScreenWithChat();
  else if (g_instance) g_instance->Redraw();
}

void NetScreen_ClearReadyFlags() {
  g_info.ready = {0, 0};
  // Marking the record missing makes the next SetPage(2) fill it afresh from the settings.
  g_state.hasSessionInfo = 0;
}

void NetScreen_StorePlayerNames() {
  const GameSettingsRecord* record = GetGameSettingsRecord();
  if (record == nullptr) return;
  const bool host = NetSession().isHost != 0;
  const size_t own = size_t(host ? g_info.hostSide : g_info.clientSide) & 1;
  // Both fields are emptied first because the copy adds no zero byte: "Bob" written over "Robert"
  // would otherwise read "Bobert".
  g_info.playerName[own] = {};
  g_info.playerName[1 - own] = {};
  record->playerName.substr(0, kSessionPlayerNameBytes - 1).copy(g_info.playerName[own].data(),
                                                                 kSessionPlayerNameBytes - 1);
  record->opponentName.substr(0, kSessionPlayerNameBytes - 1).copy(g_info.playerName[1 - own].data(),
                                                                   kSessionPlayerNameBytes - 1);
}

void NetScreen_ResetPages() {
  // Leaves g_info and the received options alone; SetPage(0) deals with the ready flags and the
  // options.
  g_state.page = 0;
  g_state.chosenConnection = -1;
  g_state.chosenSession = -1;
  g_state.firstVisibleSession = 0;
}

// Takes effect at the next Open, which passes the page to SetPage.
void NetScreen_SetLobbyPage() { g_state.page = 3; }
void NetScreen_SetOptionsReceived(bool flag) { g_state.optionsReceived = flag ? 1 : 0; }
void NetScreen_ClearOptionsReceived() { g_state.optionsReceived = 0; }

void NetScreen_OnSessionOptionsReceived() {
  // Elsewhere the arrival is ignored by this routine; NetScreen_SetOptionsReceived sets the flag
  // whatever the mode, but without a redraw.
  if (GetCurrentMode() != kModeNetSetUp) return;
  g_state.optionsReceived = 1;
  NetScreen_UpdateGadgets();
  if (g_instance) g_instance->Redraw();
  Present();
}

void NetScreen_Update() {
  TraceScreen("update");
  // The gadget states follow the records in any mode, while painting is limited to the network
  // screen. With the chat overlay open the redraw goes through the overlay's own routine.
  NetScreen_UpdateGadgets();
  if (GetCurrentMode() == kModeNetSetUp && g_instance != nullptr) {
    if (IsChatOverlayOpen()) RedrawNetScreenWithChat();
    else g_instance->Redraw();
    Present();
  }
}

void NetScreen_ShowPeerLeft() {
  TraceStep("net peer left");
  g_info.ready = {0, 0};
  // Keeps the present record in use, so entering page 2 again does not build a new one. The ready
  // flags are dropped because the agreement was with the player who left.
  g_state.hasSessionInfo = 1;
  NetScreen_Update();
}

void NetScreen_ResetForTest() {
  // Resets the two records only; gadgets, surfaces and the instance stay as they are.
  g_state = NetScreenState{};
  g_info = NetSessionInfo{};
}

}  // namespace hf4
