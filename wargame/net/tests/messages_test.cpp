/*
 * Checks how raw message bytes are measured, dispatched and bundled, and how a peer slot is reset,
 * all without a session. The tests feed hand-built messages to the dispatchers and read from
 * g_seen which ones reached a handler and with how many bytes. A refused message leaves no record,
 * so the recorded types show exactly where a dispatch or a bundle walk stopped.
 */
#include <gtest/gtest.h>

#include "wargame/net/messages.h"
#include "wargame/net/tests/net_fixture.h"

namespace hf4 {
namespace {

using namespace nettest;
using MessagesTest = NetFixture;

TEST_F(MessagesTest, TablesAndLengthRules) {
  EXPECT_EQ(net_LargestClientBoundLength(), 932);
  EXPECT_EQ(net_LargestHostBoundLength(), 864);
  // The table is indexed by the type itself, so entry 0 is there too and the last index is
  // kClientBoundTypes.
  for (int t = 0; t <= kClientBoundTypes; ++t) EXPECT_EQ(ClientBoundTable[size_t(t)].type, t);
  EXPECT_EQ(ClientBoundTable[55].length, 0);
  // The length comes from the table by type; the four bytes passed here hold nothing but the type.
  EXPECT_EQ(net_ClientBoundLength(Msg(17, 4)), 932);
  EXPECT_EQ(net_HostBoundLength(Msg(18, 4)), 384);
  EXPECT_EQ(net_ClientBoundLength(Msg(55, 4)), 0);
  EXPECT_EQ(net_HostBoundLength(Msg(21, 4)), 0);

  // TeamLogMessage with texts of 5 and 9 bytes: 34.
  auto log = Msg(1, 34);
  // Bytes 16 and 17 hold the two text lengths: 20 fixed bytes + 5 + 9 = 34.
  log[16] = 5;
  log[17] = 9;
  EXPECT_EQ(net_ClientBoundMessageLength(log), 34u);
  // SoldierChanges with n = 10: 34 whatever its other bytes.
  for (uint8_t anim : {0, 255}) {
    auto changes = Msg(43, 34, anim);
    // The count at offset 16 is added to 24 fixed bytes: 24 + 10 = 34.
    PutI32(changes, 16, 10);
    EXPECT_EQ(net_ClientBoundMessageLength(changes), 34u);
  }
  auto team = Msg(44, 30);
  PutI32(team, 20, 2);
  EXPECT_EQ(net_ClientBoundMessageLength(team), 30u);
  // NewOrder with three waypoints: 124.
  EXPECT_EQ(net_HostBoundMessageLength(Order(2, 3)), 124u);
  // Twenty waypoints is the most an order may hold: 100 + 8 * 20 = 260. The next check shows 21
  // refused.
  EXPECT_EQ(net_ClientBoundMessageLength(Order(13, 20)), 260u);
  // Counts that break their rule, and messages shorter than their table.
  EXPECT_FALSE(net_HostBoundMessageLength(Order(2, 21)));
  auto negative = Order(2, 0);
  // A count of -1 would compute to 92, which fits in the 100 bytes present, so a size check alone
  // would let it through.
  PutI32(negative, 88, -1);
  EXPECT_FALSE(net_HostBoundMessageLength(negative));
  auto minus = Msg(43, 24);
  // 24 - 24 gives a length of 0, which must be refused as it would never move a bundle walk
  // forward.
  PutI32(minus, 16, -24);
  EXPECT_FALSE(net_ClientBoundMessageLength(minus));
  // One byte short of the 136 that type 2 needs; the next message is too short even for its
  // four-byte type.
  EXPECT_FALSE(net_ClientBoundMessageLength(Msg(2, 135)));
  EXPECT_FALSE(net_ClientBoundMessageLength(std::vector<uint8_t>{1, 0}));
}

TEST_F(MessagesTest, ClientDispatchRunsOnlyWholeMessagesOfTypesOneToFiftyFour) {
  EXPECT_EQ(net_ClientDispatch(Msg(7, 20)), DispatchResult::Handled);
  EXPECT_EQ(net_ClientDispatch(Msg(54, 40)), DispatchResult::Handled);  // tail ignored
  // The last value is the smallest 32-bit integer, written as a subtraction because 2147483648
  // does not fit an int.
  for (int bad : {0, 55, -1, -2147483647 - 1}) EXPECT_EQ(net_ClientDispatch(Msg(bad, 40)), DispatchResult::EndPass);
  EXPECT_EQ(net_ClientDispatch(std::vector<uint8_t>{}), DispatchResult::EndPass);
  EXPECT_EQ(net_ClientDispatch(Msg(2, 100)), DispatchResult::Dropped);  // short of its 136
  EXPECT_EQ(net_ClientDispatch(Order(13, 21)), DispatchResult::Dropped);
  auto log = Msg(1, 30);
  log[16] = 5;
  log[17] = 9;  // needs 34
  EXPECT_EQ(net_ClientDispatch(log), DispatchResult::Dropped);
  EXPECT_EQ(SeenTypes(), (std::vector<int>{7, 54}));
  // Entry 1 is the type 54 message: 40 bytes came in, and the handler got 32 without the tail.
  EXPECT_EQ(g_seen[1].bytes.size(), 32u);  // handlers see the message's own length
}

TEST_F(MessagesTest, HostDispatchRefusesTypesOutsideOneToTwentyAndBrokenLengths) {
  PeerSlot& slot = net_PeerSlot(0);
  EXPECT_TRUE(net_HostDispatch(&slot, Msg(20, 32)));
  EXPECT_TRUE(net_HostDispatch(&slot, Order(2, 3)));
  for (const auto& bad : {Msg(0, 8), Msg(21, 8), Msg(-3, 8), Msg(18, 383), Order(2, 21), std::vector<uint8_t>{}})
    EXPECT_FALSE(net_HostDispatch(&slot, bad));
  auto cut = Order(2, 3);
  // 116 bytes hold two waypoints (100 + 8 * 2), while the count still says three and needs 124.
  cut.resize(116);
  EXPECT_FALSE(net_HostDispatch(&slot, cut));
  EXPECT_EQ(SeenTypes(), (std::vector<int>{20, 2}));
  EXPECT_EQ(g_seen[1].bytes.size(), 124u);
  // A type without a handler yet is taken and dropped, not a protocol error.
  HostBoundTable[9].handler = nullptr;
  EXPECT_TRUE(net_HostDispatch(&slot, Msg(9, 8)));
}

// Joins the messages, has net_BuildBundle wrap them and keeps only the `length` bytes it reports.
// A `claimed` of 0 or more overwrites the count of carried bytes at offset 4, to forge a bundle
// that lies about its size; -1 keeps the true count.
std::vector<uint8_t> BundleOf(const std::vector<std::vector<uint8_t>>& carried, int32_t claimed = -1) {
  std::vector<uint8_t> bytes;
  for (const auto& m : carried) bytes.insert(bytes.end(), m.begin(), m.end());
  size_t length = 0;
  const auto bundle = net_BuildBundle(bytes, length);
  std::vector<uint8_t> out(bundle.begin(), bundle.begin() + ptrdiff_t(length));
  if (claimed >= 0) PutI32(out, 4, claimed);
  return out;
}

TEST_F(MessagesTest, BundleWalkDispatchesInOrderAndStopsAtAnythingBroken) {
  auto log = Msg(1, 34);
  log[16] = 5;
  log[17] = 9;
  auto changes = Msg(43, 34, 0x7F);
  PutI32(changes, 16, 10);
  const auto b = BundleOf({log, changes, Msg(7, 20), Order(13, 2)});
  // A 12-byte header, then the messages; the order with two waypoints takes 100 + 8 * 2 = 116,
  // which makes 216 in all.
  EXPECT_EQ(b.size(), 12u + 34 + 34 + 20 + 116);
  EXPECT_EQ(net_ClientDispatch(b), DispatchResult::Handled);
  EXPECT_EQ(SeenTypes(), (std::vector<int>{1, 43, 7, 13}));

  struct Case {
    const char* what;
    std::vector<uint8_t> bundle;
    std::vector<int> seen;
  };
  auto negative = Msg(43, 24);
  PutI32(negative, 16, -20);  // would make its length 4, then 0 and less
  auto zero = Msg(13, 100);
  PutI32(zero, 88, -12);  // 100 + 8n = 4
  // Most cases put a good type 7 message before the broken one, so {7} means that what came
  // earlier still ran and nothing after it did. With a claim of 20 + 100, only 100 bytes are left
  // for a message needing 136 or 260, although its bytes are in the buffer. A claim of 400 is
  // refused before the first message, so nothing runs.
  const std::vector<Case> cases{
      {"bad carried type", BundleOf({Msg(7, 20), Msg(55, 8), Msg(7, 20)}), {7}},
      {"type 0", BundleOf({Msg(0, 8), Msg(7, 20)}), {}},
      {"overrunning length", BundleOf({Msg(7, 20), Msg(2, 136)}, 20 + 100), {7}},
      {"an order longer than what is left", BundleOf({Msg(7, 20), Order(13, 20)}, 20 + 100), {7}},
      {"negative count", BundleOf({Msg(7, 20), negative, Msg(7, 20)}), {7}},
      {"zero computed length", BundleOf({zero, Msg(7, 20)}), {}},
      {"nested bundle", BundleOf({Msg(7, 20), BundleOf({Msg(7, 20)}), Msg(7, 20)}), {7}},
      {"a few stray bytes after whole messages", BundleOf({Msg(7, 20), {1, 0}}), {7}},
      {"claimed count beyond what arrived", BundleOf({Msg(7, 20)}, 400), {}},
  };
  for (const auto& c : cases) {
    g_seen.clear();
    net_ClientDispatch(c.bundle);
    EXPECT_EQ(SeenTypes(), c.seen) << c.what;
  }
}

// Queueing works only on the host, and the base set-up resets the session state, so isHost is set
// after it.
class BundlingTest : public NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    NetSession().isHost = 1;
  }
};

TEST_F(BundlingTest, CollectsBelowTheCapacityAndSendsAtOnceOtherwise) {
  PeerSlot& slot = net_PeerSlot(0);
  // No bundle buffer: sent at once (here without a session: 0).
  EXPECT_EQ(net_QueueToPeer(&slot, Msg(7, 20), -1), 0);
  net_AllocPeerBundle(slot);
  // The result is the number of bytes taken, and -1 stands for the whole message.
  EXPECT_EQ(net_QueueToPeer(&slot, Msg(7, 20), -1), 20);
  EXPECT_EQ(slot.bundleFill, 20);
  // Up to 10239 collects; a message that would reach exactly 10240 goes at once.
  slot.bundleFill = 10240 - 21;
  // 10219 + 20 = 10239, one below the capacity, so it is still collected.
  EXPECT_EQ(net_QueueToPeer(&slot, Msg(7, 20), -1), 20);
  EXPECT_EQ(slot.bundleFill, 10239);
  slot.bundleFill = 10240 - 20;
  // 10220 + 20 would reach 10240, so the message bypasses the buffer. Without a session that send
  // gives 0, and the fill stays as it was.
  EXPECT_EQ(net_QueueToPeer(&slot, Msg(7, 20), -1), 0);
  EXPECT_EQ(slot.bundleFill, 10220);
  // Not on a client, not outside a network game, not a length the message lacks.
  slot.bundleFill = 0;
  // Asks for 21 bytes of a 20-byte message.
  EXPECT_EQ(net_QueueToPeer(&slot, Msg(7, 20), 21), 0);
  NetSession().isHost = 0;
  EXPECT_EQ(net_QueueToPeer(&slot, Msg(7, 20), -1), 0);
  EXPECT_EQ(slot.bundleFill, 0);
  // The flush empties the buffer even when nothing may be sent yet.
  NetSession().isHost = 1;
  net_QueueToPeer(&slot, Msg(7, 20), -1);
  net_FlushPeerBundles();
  EXPECT_EQ(slot.bundleFill, 0);
  EXPECT_TRUE(net_IsBundleEligible(43));
  EXPECT_FALSE(net_IsBundleEligible(17));
}

TEST_F(MessagesTest, PeerSlotLifecycle) {
  PeerSlot& slot = net_PeerSlot(0);
  slot.flags = 6;
  slot.selectedTeam = 4;
  slot.barType = 2;
  net_AllocPeerBundle(slot);
  slot.bundleFill = 100;
  // Starting a slot for a new player clears what the last one left, including its bundle buffer
  // and fill; barType is the exception checked here.
  net_InitPeerSlot(0, nullptr, 7);
  EXPECT_EQ(slot.playerId, 7);
  EXPECT_EQ(slot.flags, 0);
  EXPECT_EQ(slot.selectedTeam, -1);
  EXPECT_EQ(slot.barType, 2);  // kept
  EXPECT_FALSE(slot.bundleBuffer);
  EXPECT_EQ(slot.bundleFill, 0);
  // The slot was set up with a null connection, so passing null here marks slot 0. Its flags were
  // 0, so the registered mark stands alone.
  net_SetPeerRegistered(nullptr);
  EXPECT_EQ(slot.flags, kPeerRegistered);
  // Allocated again so that the release has a buffer to free.
  net_AllocPeerBundle(slot);
  net_ReleasePeerSlot(0);
  EXPECT_FALSE(slot.bundleBuffer);
  EXPECT_EQ(slot.connection, nullptr);
}

}  // namespace
}  // namespace hf4
