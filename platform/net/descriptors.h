// The session and player descriptors that pass between the shooter and its
// two session libraries: typed records with the sizes of their fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/wire.h"

namespace plat::net {

inline constexpr size_t kSessionNameMax = 127;
inline constexpr size_t kSessionPasswordMax = 63;
inline constexpr size_t kPlayerNameMax = 127;

// The 256-byte session descriptor's fields.
struct SessionDescriptor {
  int32_t flags = 0;  // 7 when hosting; bit 8 (session library) or 0x400 (LAN) found: password required
  int32_t maxPlayers = 0;
  int32_t currentPlayers = 0;
  std::string name;      // at most kSessionNameMax characters
  std::string password;  // at most kSessionPasswordMax characters; empty when none
  Guid instanceId{};
  Guid applicationId{};
  int32_t user[4] = {};
};

// The 152-byte player descriptor's fields.
struct PlayerDescriptor {
  std::string name;  // at most kPlayerNameMax characters
  std::vector<uint8_t> data;
};

}  // namespace plat::net
