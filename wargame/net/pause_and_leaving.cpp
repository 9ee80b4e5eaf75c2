// The three small agreements of a network game: the shared pause flags (the
// battle clock runs only while neither machine has a reason to hold it), the
// version handshake's comparison, and leaving a game screen.
#include <cstdio>
#include <cstring>
#include <string>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/net/message_senders.h"
#include "wargame/net/session_state.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_net.h"

namespace hf4 {

namespace {

constexpr int kVersionMismatchText = 19565;
constexpr int kLeaveQuestionText = 19487;
constexpr int kPeerLeftText = 19574;
constexpr int kMainScreenName = 19567;
constexpr int kNetScreenName = 19568;
constexpr int kPeerInactiveText = 19529;
constexpr int kPeerOptionsText = 2016;
constexpr const char* kFleeingText = "Fleeing... Please Wait...";

// A text with "%s" arguments when it takes exactly those; else the text
// with its arguments after it.
std::string FormatText(int id, const char* first, const char* second = nullptr) {
  const char* format = GetResString(uint32_t(id));
  if (!format) format = "";
  char buffer[1024];
  if (second && ConversionsAre(format, "ss")) {
    std::snprintf(buffer, sizeof buffer, format, first, second);
    return buffer;
  }
  if (!second && ConversionsAre(format, "s")) {
    std::snprintf(buffer, sizeof buffer, format, first);
    return buffer;
  }
  std::string text = std::string(format) + " " + first;
  if (second) text += std::string(" ") + second;
  return text;
}

bool IsGameScreen(int mode) {
  switch (mode) {
    case 11: case 12: case 14: case 15: case 16: case 17: case 18: case 21: case 22: return true;
    default: return false;
  }
}

const char* ScreenName(int mode) { return GetResString(mode == 5 ? kMainScreenName : kNetScreenName); }

std::string g_versionText = kNetVersionText;

}  // namespace

const char* net_VersionText() { return g_versionText.c_str(); }
void net_SetVersionTextForTest(std::string_view text) {
  g_versionText = text.empty() ? std::string(kNetVersionText) : std::string(text.substr(0, kVersionFieldSize - 1));
}

void net_SetSharedStateFlags(int value, int showFleeText) {
  if (!net_IsNetworkGame() || net_GetLinkState() != kLinkUp || value < 0 || value > 255) return;
  // A link lost in a battle or its loading keeps its session until the
  // battle ends, so it still reads as up; the loss's own mark (255 in the
  // local reasons) must stay, or every send that finds the peer gone would
  // report the loss again. There is nobody to tell anyway.
  if (IsNetworkLinkLost()) return;
  NetSessionState& s = NetSession();
  const uint8_t v = uint8_t(value);
  if (v == 0 || v == 255) {
    s.localFlags = v;
  } else if (v <= 8) {
    s.localFlags |= v;
    if (v == kPausePauseBox) s.sharedFlags |= kPausePauseBox;
  } else {
    s.localFlags &= v;
    if (v == 254) s.sharedFlags &= uint8_t(~kPausePauseBox);
  }
  if (showFleeText && v == 247 && !s.isHost) net_Neighbours().showStatus(kFleeingText);
  if (s.isHost) net_BroadcastSharedFlags(v);
  else net_SendSharedFlags(v);
}

void net_ApplyPeerFlags(int value) {
  NetSessionState& s = NetSession();
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  if (!net_IsNetworkGame() || !settings->battleStarted || net_GetLinkState() != kLinkUp || !s.localReady ||
      !s.peerReady)
    return;
  const NetNeighbours& n = net_Neighbours();
  switch (value) {
    case 1:
      if (!(s.localFlags & kPausePauseBox)) n.showPauseBox();
      s.localFlags |= kPausePauseBox;
      s.sharedFlags |= kPausePauseBox;
      break;
    case 254:
      s.localFlags &= uint8_t(~kPausePauseBox);
      s.sharedFlags &= uint8_t(~kPausePauseBox);
      if (s.localFlags == 0 && s.sharedFlags == 0) n.resumeClock();
      n.closePopupBox();
      break;
    case 2: case 4: case 8:
      n.stopClock();
      n.finishInterfaceAction();
      n.showStatus(GetResString(value == 4 ? kPeerOptionsText : kPeerInactiveText));
      s.sharedFlags |= uint8_t(value);
      break;
    case 253: case 251: case 247:
      s.sharedFlags &= uint8_t(value);
      if (s.sharedFlags == 0) {
        n.hideStatus();
        n.resumeClock();
      } else if (s.sharedFlags == 1) {
        n.hideStatus();
      }
      break;
    case 0: s.sharedFlags = 0; break;
    default: break;
  }
}

void net_SendVersion() {
  if (NetSession().isHost) net_BroadcastVersionCheck(net_VersionText(), net_DataFileValues());
  else net_SendVersionCheck(net_VersionText(), net_DataFileValues());
}

bool net_CheckVersion() {
  const NetSessionState& s = NetSession();
  const char* peer = s.peerVersion.data();  // always terminated
  const char* own = net_VersionText();
  if (std::strcmp(peer, own) == 0) return true;
  const char* host = s.isHost ? own : peer;
  const char* client = s.isHost ? peer : own;
  net_Neighbours().warn(FormatText(kVersionMismatchText, host, client).c_str());
  return false;
}

bool net_ConfirmLeaveGame(int newMode) {
  NetSessionState& s = NetSession();
  if (s.askBeforeLeaving == 0) {
    s.askBeforeLeaving = 1;
    return true;
  }
  const NetNeighbours& n = net_Neighbours();
  if ((newMode == 5 || newMode == 6) && IsGameScreen(n.mode()))
    return n.askYesNo(FormatText(kLeaveQuestionText, ScreenName(newMode)).c_str());
  return true;
}

void net_PeerLeftGame(int peerMode) {
  const NetNeighbours& n = net_Neighbours();
  n.warn(FormatText(kPeerLeftText, ScreenName(peerMode == 5 ? 5 : 6)).c_str());
  NetSession().askBeforeLeaving = 0;
  if (n.mode() == 11) n.freeBattleData();
  n.goToMode(peerMode);
}

}  // namespace hf4
