// Shared set-up of the network tests: the resource library, a settings
// record in a network game, recording handlers in both tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/net/messages.h"
#include "wargame/net/session_state.h"

namespace hf4::nettest {

struct Seen {
  bool host = false;
  int type = 0;
  std::vector<uint8_t> bytes;
};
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
  std::vector<uint8_t> m(length, fill);
  plat::ByteWriter w;
  w.i32(type);
  std::copy(w.bytes().begin(), w.bytes().end(), m.begin());
  return m;
}
inline void PutI32(std::vector<uint8_t>& m, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) m.at(at + size_t(i)) = uint8_t(uint32_t(v) >> (8 * i));
}
// NewOrder / ActiveOrder with `n` waypoints.
inline std::vector<uint8_t> Order(int type, int32_t n) {
  auto m = Msg(type, size_t(100 + 8 * std::max(n, 0)));
  PutI32(m, 88, n);
  return m;
}

class NetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetResourceInstance()) LoadResourceLibraryFrom(HFKS_BINARY_DIR "/wargame/resources/HFResourceDLL");
    if (!GetGameSettingsRecord()) CreateGameSettingsRecord();
    GetGameSettingsRecord()->networkGame = 1;
    NetSession() = NetSessionState{};
    savedClient_ = ClientBoundTable;
    savedHost_ = HostBoundTable;
    for (int t = 1; t <= kClientBoundTypes; ++t)
      if (t != kBundleType) ClientBoundTable[size_t(t)].handler = &RecordClient;
    for (int t = 1; t <= kHostBoundTypes; ++t) HostBoundTable[size_t(t)].handler = &RecordHost;
    g_seen.clear();
  }
  void TearDown() override {
    ClientBoundTable = savedClient_;
    HostBoundTable = savedHost_;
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
