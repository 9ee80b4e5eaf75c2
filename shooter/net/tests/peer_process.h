// What the tests of processes talking over 127.0.0.1 share: a process's
// output file read whole, a bounded wait for a text in it, and a free port.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/process.h"
#include "platform/core/socket.h"

namespace ks2::testing {

inline std::string ReadOutput(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits (bounded, as a guard against a hung peer) until `path` holds `text`
// or its writer has ended.
inline bool WaitForOutput(const std::string& path, const std::string& text, plat::ChildProcess& writer) {
  for (int i = 0; i < 60000; ++i) {
    if (ReadOutput(path).find(text) != std::string::npos) return true;
    if (writer.Poll()) return ReadOutput(path).find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

inline uint16_t FreeLoopbackPort() {
  plat::UdpSocket s;
  EXPECT_TRUE(s.Open({plat::kLoopbackIp, 0}));
  return s.LocalAddress().port;
}

}  // namespace ks2::testing
