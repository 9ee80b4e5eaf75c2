// Shared set-up of the network tests: the resource library, a settings
// record in a network game, recording handlers in both tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/net/messages.h"
#include "wargame/net/session_state.h"

namespace hf4::nettest {

// One handled message. The bytes are a copy, so a test can read them after the dispatched buffer
// is gone.
struct Seen {
  bool host = false;
  int type = 0;
  std::vector<uint8_t> bytes;
};
// Global because the table handlers are plain functions with no fixture to write to;
// NetFixture::SetUp empties it for each test.
inline std::vector<Seen> g_seen;

inline int RecordClient(Message m) {
  g_seen.push_back({false, net_MessageType(m), {m.begin(), m.end()}});
  return 0;
}
inline int RecordHost(PeerSlot*, Message m) {
  g_seen.push_back({true, net_MessageType(m), {m.begin(), m.end()}});
  return 0;
}

// A message of `type` padded with `fill` to `length` bytes.
inline std::vector<uint8_t> Msg(int type, size_t length, uint8_t fill = 0) {
  // `length` must be at least 4, since the type is copied over the first four bytes without a
  // check.
  std::vector<uint8_t> m(length, fill);
  plat::ByteWriter w;
  w.i32(type);
  std::copy(w.bytes().begin(), w.bytes().end(), m.begin());
  return m;
}
inline void PutI32(std::vector<uint8_t>& m, size_t at, int32_t v) {
  // Lowest byte first, so 10 becomes 0A 00 00 00. The unsigned cast makes negative values shift as
  // their bit pattern (-1 is four FF bytes), and at() throws if the field lies outside the
  // message.
  for (int i = 0; i < 4; ++i) m.at(at + size_t(i)) = uint8_t(uint32_t(v) >> (8 * i));
}
// NewOrder / ActiveOrder with `n` waypoints.
inline std::vector<uint8_t> Order(int type, int32_t n) {
  // A negative count still gets the 100 fixed bytes, and the field below keeps the count as given,
  // so tests can build orders that break the rule.
  auto m = Msg(type, size_t(100 + 8 * std::max(n, 0)));
  PutI32(m, 88, n);
  return m;
}

inline std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char b[3];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    out += b;
  }
  return out;
}

// Runs a Python program (saved as `name` in the test's temporary folder)
// and returns what it printed, one entry a line.
inline std::vector<std::string> Python(const std::string& program, const std::string& name = "layouts.py") {
  const std::string path = ::testing::TempDir() + name;
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return {};
  std::fputs(program.c_str(), f);
  std::fclose(f);
  FILE* p = popen(("python3 " + path).c_str(), "r");
  if (p == nullptr) return {};
  std::vector<std::string> lines;
  char line[8192];
  std::string s;
  while (std::fgets(line, sizeof line, p) != nullptr) {
    // A line longer than the buffer arrives in pieces; they are joined in `s` until the newline
    // comes.
    s += line;
    if (s.empty() || s.back() != '\n') continue;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    lines.push_back(s);
    s.clear();
  }
  pclose(p);
  return lines;
}

// Swaps the real handlers for recorders during each test and puts both tables back afterwards, so
// a test may change entries freely. A derived fixture must call this SetUp before setting session
// fields, because it resets them.
class NetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The resource library and the settings record are created once and kept for later tests in
    // the same process.
    if (!GetResourceInstance()) LoadResourceLibraryFrom(HFKS_BINARY_DIR "/wargame/resources/HFResourceDLL");
    if (!GetGameSettingsRecord()) CreateGameSettingsRecord();
    GetGameSettingsRecord()->networkGame = 1;
    NetSession() = NetSessionState{};
    savedClient_ = ClientBoundTable;
    savedHost_ = HostBoundTable;
    // The bundle type keeps its real handler, so dispatching a bundle still walks it and the
    // messages it carries reach RecordClient. The loop starts at 1, leaving entry 0 alone.
    for (int t = 1; t <= kClientBoundTypes; ++t)
      if (t != kBundleType) ClientBoundTable[size_t(t)].handler = &RecordClient;
    for (int t = 1; t <= kHostBoundTypes; ++t) HostBoundTable[size_t(t)].handler = &RecordHost;
    g_seen.clear();
  }
  void TearDown() override {
    ClientBoundTable = savedClient_;
    HostBoundTable = savedHost_;
    // Frees a bundle buffer the test may have left in slot 0.
    net_ReleasePeerSlot(0);
    GetGameSettingsRecord()->networkGame = 0;
    NetSession() = NetSessionState{};
  }
  std::vector<int> SeenTypes() const {
    std::vector<int> types;
    for (const auto& s : g_seen) types.push_back(s.type);
    return types;
  }

 private:
  decltype(ClientBoundTable) savedClient_;
  decltype(HostBoundTable) savedHost_;
};

}  // namespace hf4::nettest
