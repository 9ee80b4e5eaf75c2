// The host's dispatch with the program's own host handlers over a small
// battle: whatever a client sends, the host neither crashes nor touches its
// own side's teams, groups or air strike.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <span>
#include <string>

#include "platform/core/paths.h"
#include "platform/video/backend.h"
#include "fuzz/hf4_fuzz_texts.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/harness/small_battle.h"
#include "wargame/net/host_bound.h"
#include "wargame/net/messages.h"
#include "wargame/net/session_state.h"

namespace {

// Starts from the default table and swaps the sound, chat, status and mode callbacks for ones that
// do nothing, while the two queries give fixed answers: a battle is active and the mode is 10.
hf4::NetNeighbours Quiet() {
  hf4::NetNeighbours n = hf4::DefaultNetNeighbours();
  n.playSound = [](int) {};
  n.postSound = [](int) {};
  n.warn = [](const char*) {};
  n.chatLine = [](const char*, int) {};
  n.showStatus = [](const char*) {};
  n.hideStatus = [] {};
  n.goToMode = [](int) {};
  n.closePopupBox = [] {};
  n.startClock = [] {};
  n.isBattleActive = [] { return true; };
  n.mode = [] { return 10; };
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static initialiser runs once per process, so the backend, texts and callbacks carry over
  // between inputs, whereas the battle is set up again for each.
  static const bool once = [] {
    plat::UseBackend(plat::BackendKind::Headless);
    hf4fuzz::LoadTexts("hf4_fuzz_net_host", {19494u, 19508u, 19523u, 19524u, 2049u, 19556u, 19557u, 19560u, 19562u, 19563u,
                                               19567u, 19568u, 19569u, 19572u});
    hf4::SetNetNeighbours(Quiet());
    return true;
  }();
  (void)once;
  hf4::harness::MakeSmallBattle();
  // A copy, since a reference would follow the live team and the comparison below could never
  // differ.
  const hf4::Team before = hf4::Sides[0].teams[0];
  // The input is a run of messages, each after a 16-bit little-endian length.
  for (size_t at = 0; at + 2 <= size;) {
    // Low byte first: bytes 05 01 give 5 | 256 = 261.
    const size_t length = size_t(data[at] | data[at + 1] << 8);
    at += 2;
    // Cut to what remains, so 261 with 10 bytes left gives a 10-byte message; a zero length passes
    // an empty span, and the loop still advances by two.
    const size_t n = length < size - at ? length : size - at;
    hf4::net_HostDispatch(&hf4::net_PeerSlot(0), std::span<const uint8_t>(data + at, n));
    at += n;
  }
  const hf4::Team& after = hf4::Sides[0].teams[0];
  // The air strike and group name are compared with literals, not a snapshot, so they rely on the
  // values MakeSmallBattle sets.
  if (after.position.tile != before.position.tile || after.facing != before.facing ||
      std::memcmp(after.forceData.name.data(), before.forceData.name.data(), before.forceData.name.size()) != 0 ||
      hf4::CurrentOperation()->airStrikeReady[0] != 1 ||
      std::strcmp(hf4::CurrentOperation()->battleGroups.groups[0].force.teams[0].record.name.data(), "Vanguard") != 0)
    std::abort();
  hf4::ClearOrderQueues();
  return 0;
}
