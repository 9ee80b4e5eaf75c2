// The network session's shared state as the transport and the message layer
// use it. The session itself (the per-frame poll, the version handshake,
// readiness and leaving) is built over this record; until then its few
// accessors below are least bodies (marked in session_standins.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace hf4 {

inline constexpr int kConnectionNone = -1;
inline constexpr int kConnectionTcp = 0;
inline constexpr int kConnectionSerial = 1;
inline constexpr int kConnectionModem = 2;
inline constexpr int kConnectionDirectTcp = 6;
inline constexpr int kLinkDown = 1;
inline constexpr int kLinkUp = 3;
inline constexpr size_t kAddressTextSize = 40;

struct NetSessionState {
  uint8_t isHost = 0;
  int32_t connectionType = kConnectionNone;
  int32_t hostChoice = 0;
  std::string hostAddressText;  // at most kAddressTextSize - 1 characters
  std::string localAddressText[2];
  int32_t linkState = kLinkDown;
  int32_t clientTransfer = 0;
  int32_t hostTransfer = 0;
  uint8_t localReady = 0, peerReady = 0;
  int32_t peerMode = 6;
  uint8_t localFlags = 255, sharedFlags = 255;
  uint8_t unitCountsSent = 0;
};

NetSessionState& NetSession();

// A network game: the settings record exists and its network flag is 1.
bool net_IsNetworkGame();
void net_SetLinkState(int state);
bool net_IsPeerReady();
bool net_UnitCountsSent();

}  // namespace hf4
