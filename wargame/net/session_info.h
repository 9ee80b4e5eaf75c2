// The record of the agreed network game that the set-up screen shows and
// the host sends whole inside the game set-up message: the game's name,
// both sides with their strengths, handicaps, ready marks and players, and
// how the battle ends. 624 bytes on the wire, little-endian, in this order.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace hf4 {

inline constexpr size_t kSessionInfoBytes = 624;
inline constexpr size_t kSessionGameNameBytes = 520;
inline constexpr size_t kSessionPlayerNameBytes = 26;

struct NetSessionInfo {
  std::array<char, kSessionGameNameBytes> gameName{};  // zero-terminated
  uint8_t hostSide = 0;
  uint8_t clientSide = 1;
  std::array<int32_t, 2> strength{};
  std::array<uint8_t, 2> reserved{};
  std::array<int32_t, 2> handicap{};
  std::array<int32_t, 2> ready{};
  std::array<std::array<char, kSessionPlayerNameBytes>, 2> playerName{};  // zero-terminated
  int32_t gameKind = 0;
  int32_t endRule = 0;  // 1 sudden death, 2 with warning, 3 time limit, 0 none
  int32_t timeLimit = 0;
  int32_t forceBalance = 0;
  int32_t endOnBattleMorale = 0;
};

std::array<uint8_t, kSessionInfoBytes> EncodeSessionInfo(const NetSessionInfo& info);
// False (and `info` untouched) when fewer than 624 bytes are given. Each
// text ends inside its field, whatever the bytes held.
bool DecodeSessionInfo(std::span<const uint8_t> bytes, NetSessionInfo& info);

}  // namespace hf4
