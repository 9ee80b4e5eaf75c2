// The senders of the messages the session itself sends (host_bound.cpp and
// client_bound.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace hf4 {

// Client to host.
bool net_SendControlCode(int code);              // 3: uint16 big-endian code
bool net_SendSharedFlags(int value);             // 5: int32 value
bool net_SendVersionCheck(std::string_view text, const std::array<int32_t, 6>& values);  // 11
bool net_SendPlayerName();                       // 20: this player's name

// Host to client.
bool net_HostSendControlCode(int code);          // 41: int16 code, only while the link is up
bool net_BroadcastSharedFlags(int value);        // 22: uint8 value
bool net_BroadcastVersionCheck(std::string_view text, const std::array<int32_t, 6>& values);  // 36
bool net_BroadcastBattleSpeed(int code);         // 46: int32 speed code
bool net_BroadcastPeerReady();                   // 28: no body
bool net_BroadcastSessionSettings();             // 17: the game's set-up record
bool net_BroadcastPlayerName();                  // 54: this player's name

}  // namespace hf4
