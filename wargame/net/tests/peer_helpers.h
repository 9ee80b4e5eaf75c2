// Shared by the tests that start peer programs over real sockets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/socket.h"

namespace hf4::testing {

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A port free for both a stream and a datagram socket right now.
inline uint16_t FreePort() {
  for (int k = 0; k < 50; ++k) {
    plat::TcpListener l;
    if (!l.Open({0, 0})) continue;
    const uint16_t port = l.LocalAddress().port;
    plat::UdpSocket u;
    if (u.Open({0, port})) return port;
  }
  return 0;
}

}  // namespace hf4::testing
