// The host's side of the client's messages: the layouts against bytes packed
// by Python's struct module, and the host handlers over a small battle with
// the client joined through the in-process loopback, its replies read where
// the client would read them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/harness/small_battle.h"
#include "wargame/net/host_bound.h"
#include "wargame/net/session_state.h"
#include "wargame/net/tests/loopback_fixture.h"
#include "wargame/net/transport_services.h"
#include "wargame/shell/chat_overlay.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/screens.h"

namespace hf4 {
namespace host_bound_checks {
namespace {

using namespace nettest;

TEST(HostBoundLayouts, EveryLayoutMatchesTheBytesPackedByPython) {
  std::array<uint8_t, kTurnBlockBytes> block{};
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7);
  std::array<std::string_view, kNamedTeams> names{};
  names[0] = "Able";
  names[1] = "A name longer than the 25-byte field";
  const std::vector<std::vector<uint8_t>> ours = {
      ChatLineMessage("Hold the ridge", 0x1234),
      ControlCodeMessage(0x0102),
      TeamMoveMessage(1, 300, -2, 15),
      SharedFlagsMessage(-5),
      SelectedTeamMessage(1, 0x0203),
      ClockEchoMessage(123456789),
      EmptyHostBoundMessage(8),
      FleeQueryMessage(1),
      HoverTeamMessage(255, -1),
      VersionCheckMessage(11, "4.0 Release", {1, -2, 3, 0x7FFFFFFF, -2147483647 - 1, 6}),
      FrontEndModeMessage(18),
      ScanDirectionMessage(1, 0x0405, 7),
      DisplayOptionsMessage(3, 9, 1),
      EmptyHostBoundMessage(15),
      AirStrikeTargetMessage(1199, 40, -1),
      BarrageTargetMessage(-1, 70000),
      TeamNamesMessage(2, names),
      TurnBlockMessage(19, block.data()),
      PlayerNameMessage(20, "Bert"),
  };
  const std::string program = R"(import struct
def out(b): print(b.hex())
out(struct.pack('<i', 1) + struct.pack('>H', 0x1234) + b'Hold the ridge'.ljust(134, b'\0'))
out(struct.pack('<i', 3) + struct.pack('>H', 0x0102) + bytes(2))
out(struct.pack('<ibxhhBx', 4, 1, 300, -2, 15))
out(struct.pack('<ii', 5, -5))
out(struct.pack('<ibx', 6, 1) + struct.pack('>h', 0x0203))
out(struct.pack('<ii', 7, 123456789))
out(struct.pack('<i', 8))
out(struct.pack('<ii', 9, 1))
out(struct.pack('<iBxh', 10, 255, -1))
out(struct.pack('<i', 11) + b'4.0 Release'.ljust(32, b'\0') + struct.pack('<6i', 1, -2, 3, 0x7FFFFFFF, -2**31, 6))
out(struct.pack('<ii', 12, 18))
out(struct.pack('<ihbB', 13, 0x0405, 1, 7))
out(struct.pack('<iiii', 14, 3, 9, 1))
out(struct.pack('<i', 15))
out(struct.pack('<iiihxx', 16, 1199, 40, -1))
out(struct.pack('<iii', 17, -1, 70000))
names = [b'Able', b'A name longer than the 25-byte field'[:24]] + [b''] * 13
out(struct.pack('<ii', 18, 2) + b''.join(n.ljust(25, b'\0') for n in names) + bytes(1))
out(struct.pack('<i', 19) + bytes((i * 7) & 255 for i in range(860)))
out(struct.pack('<i', 20) + b'Bert'.ljust(25, b'\0') + bytes(3))
)";
  const auto theirs = Python(program);
  ASSERT_EQ(theirs.size(), ours.size()) << "python3 must be installed";
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(Hex(ours[i]), theirs[i]) << "message " << i;
    EXPECT_EQ(ours[i].size(), size_t(HostBoundTable[size_t(net_MessageType(ours[i]))].length)) << "message " << i;
  }
}

// ---- the host handlers ----

constexpr int kColumns = harness::kSmallBattleColumns, kTeams = harness::kSmallBattleTeams;

std::vector<std::string> g_did;
int FakeAirStrike(int x, int y, int side) {
  g_did.push_back("airstrike " + std::to_string(x) + "," + std::to_string(y) + " side " + std::to_string(side));
  return 1;
}

// What a test compares of the host's own side before and after the client's
// messages: nothing the client sends may change it.
struct HostSideImage {
  std::vector<std::tuple<int, int, int, int, int, std::string>> teams;
  bool operator==(const HostSideImage&) const = default;
  static HostSideImage Take(int side) {
    HostSideImage image;
    for (const Team& t : Sides[size_t(side)].teams)
      image.teams.emplace_back(t.position.tile, t.position.subCell, t.facing, t.shownTaskKind, t.shownMoveMode,
                               std::string(t.forceData.name.data()));
    return image;
  }
};

class HostHandlersTest : public HostTransportTest {
 protected:
  void SetUp() override {
    HostTransportTest::SetUp();
    net_InstallHostHandlers(HostBoundTable);
    BattleServices services = RealBattleServices();
    services.view.startAirStrike = &FakeAirStrike;
    battle_ = std::make_unique<ScopedBattleServices>(services);
    g_did.clear();
    savedMap_ = Map;
    savedTiles_ = MapTiles;
    harness::MakeSmallBattle();
    ClearOrderQueues();
    hostSide_ = HostSideImage::Take(0);
  }
  void TearDown() override {
    ClearOrderQueues();
    Sides = {};
    Map = savedMap_;
    MapTiles = savedTiles_;
    battle_.reset();
    HostTransportTest::TearDown();
  }
  bool Dispatch(const std::vector<uint8_t>& m) { return net_HostDispatch(&net_PeerSlot(0), m); }
  std::vector<int> PeerTypes() {
    std::vector<int> types;
    for (const auto& m : PeerReceived()) types.push_back(net_MessageType(m));
    return types;
  }
  // A move order of the team with `n` waypoints (and a path team named).
  static std::vector<uint8_t> OrderFor(int side, int index, int kind, int n) {
    PlayerOrder o;
    o.kind = kind;
    o.teamIndex = int16_t(index);
    o.side = uint8_t(side);
    o.team = nullptr;
    o.waypointCount = n;
    for (int i = 0; i < n; ++i) o.waypoints[size_t(i)] = {100 + i, 200 + 2 * i};
    o.pathTeam = &Sides[1].teams[2];
    o.targetX = 440;
    o.targetY = 480;
    return WriteOrderMessage(o, 2, GetGameSettingsRecord()->battleStarted == 0);
  }
  std::unique_ptr<ScopedBattleServices> battle_;
  MapHeader savedMap_;
  std::vector<MapTile> savedTiles_;
  HostSideImage hostSide_;
};

TEST_F(HostHandlersTest, OrdersOfTheClientAreQueuedForItsOwnTeamsOnly) {
  for (const int n : {0, 3, 20}) {
    ClearOrderQueues();
    ASSERT_TRUE(Dispatch(OrderFor(1, 1, kOrderMove, n)));
    PlayerOrder* o = FirstPendingOrder();
    ASSERT_NE(o, nullptr) << n;
    EXPECT_EQ(o->team, &Sides[1].teams[1]);
    EXPECT_EQ(o->waypointCount, n);
    EXPECT_EQ(o->pathTeam, n > 0 ? &Sides[1].teams[2] : nullptr) << "no waypoints travel with no path team";
    if (n > 0) {
      EXPECT_EQ(o->waypoints[size_t(n - 1)].y, 200 + 2 * (n - 1));
    }
  }
  // A flight and a cease-fire request carry no team and count for the
  // client's side, whatever side byte they carry.
  for (const int kind : {kOrderFlee, kOrderCeaseFire}) {
    ClearOrderQueues();
    ASSERT_TRUE(Dispatch(OrderFor(0, -1, kind, 0)));
    PlayerOrder* o = FirstPendingOrder();
    ASSERT_NE(o, nullptr) << kind;
    EXPECT_EQ(o->team, nullptr);
    EXPECT_EQ(o->side, 1);
  }
  // The host's own teams, slots past the roster and unknown path or target
  // teams are refused.
  ClearOrderQueues();
  auto badTarget = OrderFor(1, 0, kOrderFire, 0);
  badTarget[40] = 9;  // target team index 9 of side 0
  badTarget[42] = 0;
  for (const auto& m : {OrderFor(0, 1, kOrderMove, 2), OrderFor(1, kTeams, kOrderMove, 2), OrderFor(1, -1, kOrderMove, 1),
                        badTarget})
    EXPECT_TRUE(Dispatch(m));
  EXPECT_EQ(FirstPendingOrder(), nullptr);
  EXPECT_EQ(HostSideImage::Take(0), hostSide_);
}

TEST_F(HostHandlersTest, ADeploymentOrderShowsItsKindAtOnce) {
  struct Row {
    int kind, task, automatic, moveMode;
  };
  for (const Row& r : std::initializer_list<Row>{{0, 2, 0, 1}, {1, 2, 0, 0}, {2, 2, 0, 2}, {3, 12, 0, 3},
                                                  {4, 13, 0, 3}, {5, 9, 0, 3}, {6, 11, 0, 3}, {9, 0, 1, 3}}) {
    Team& team = Sides[1].teams[0];
    team.shownTaskKind = -7;
    Dispatch(OrderFor(1, 0, r.kind, 1));
    EXPECT_EQ(team.shownTaskKind, r.task) << r.kind;
    EXPECT_EQ(team.shownAutomatic, r.automatic) << r.kind;
    EXPECT_EQ(team.shownMoveMode, r.moveMode) << r.kind;
  }
  // A flight during deployment leaves every shown order as it was.
  Sides[1].teams[0].shownTaskKind = -7;
  Dispatch(OrderFor(1, 0, kOrderFlee, 0));
  EXPECT_EQ(Sides[1].teams[0].shownTaskKind, -7);
  // Once the battle runs, the shown order waits for the task.
  GetGameSettingsRecord()->battleStarted = 1;
  Dispatch(OrderFor(1, 0, kOrderDefend, 1));
  EXPECT_EQ(Sides[1].teams[0].shownTaskKind, -7);
}

TEST_F(HostHandlersTest, TheClientsAirStrikeFliesOnceAndOnlyWhenReady) {
  Operation* op = CurrentOperation();
  op->airStrikeReady[1] = 0;
  Dispatch(AirStrikeTargetMessage(410, 90, 64));
  EXPECT_TRUE(g_did.empty()) << "not ready yet";
  op->airStrikeReady[1] = 1;
  for (const auto& m : {AirStrikeTargetMessage(kColumns * 40, 90, 64), AirStrikeTargetMessage(-1, 90, 64),
                        AirStrikeTargetMessage(410, 90, 128), AirStrikeTargetMessage(410, 90, -2)})
    Dispatch(m);
  EXPECT_TRUE(g_did.empty()) << "off the map or no direction";
  Dispatch(AirStrikeTargetMessage(410, 90, 64));
  EXPECT_EQ(g_did, std::vector<std::string>{"airstrike 410,90 side 1"});
  EXPECT_EQ(op->airStrikeReady[1], 0);
  EXPECT_EQ(op->airStrikeTarget[1], 2 * kColumns + 10);
  EXPECT_EQ(op->airStrikeHeading[1], 64);
  EXPECT_EQ(op->airStrikeReady[0], 1) << "the host's strike is its own";
  Dispatch(AirStrikeTargetMessage(410, 90, 64));
  EXPECT_EQ(g_did.size(), 1u) << "used";
}

TEST_F(HostHandlersTest, ControlCodesActAsTheirTableSays) {
  NetSessionInfo& info = NetScreen_GetSessionInfo();
  info = {};
  // 4 with the mark already clear: nothing to withdraw, nothing redrawn.
  Dispatch(ControlCodeMessage(4));
  EXPECT_EQ(info.ready[1], 0);
  Dispatch(ControlCodeMessage(5));
  EXPECT_EQ(info.ready[1], 1);
  EXPECT_EQ(info.ready[0], 0);
  Dispatch(ControlCodeMessage(4));
  EXPECT_EQ(info.ready[1], 0);

  // The pause flags and the end state go to a registered client in a battle.
  net_SetPeerRegistered(nullptr);
  NetNeighbours n = net_Neighbours();
  n.isBattleActive = [] { return true; };
  SetNetNeighbours(n);
  Dispatch(ControlCodeMessage(10));
  EXPECT_EQ(NetSession().resultsRequested, 1);
  // 12: the client fled during deployment; the host's player is ready.
  GetGameSettingsRecord()->battleStarted = 1;
  Dispatch(ControlCodeMessage(12));
  EXPECT_FALSE(net_IsLocalReady()) << "only before the battle started";
  GetGameSettingsRecord()->battleStarted = 0;
  Dispatch(ControlCodeMessage(12));
  EXPECT_TRUE(net_IsLocalReady());
  // 9 answers the end state, 13 the session settings, 12 the ready report.
  Dispatch(ControlCodeMessage(9));
  Dispatch(ControlCodeMessage(13));
  const auto got = PeerReceived();
  std::vector<int> types;
  for (const auto& m : got) types.push_back(net_MessageType(m));
  EXPECT_EQ(types, (std::vector<int>{28, 22, 15, 17})) << "ready report, pause flags, end state, settings";
  // 2: the client finished deploying.
  Dispatch(ControlCodeMessage(2));
  EXPECT_NE(net_PeerSlot(0).flags & kPeerDeployed, 0);
  EXPECT_TRUE(net_IsPeerReady());
  // 15: the client quits the battle.
  BattleEndRequest = false;
  Dispatch(ControlCodeMessage(15));
  EXPECT_TRUE(BattleEndRequest);
  BattleEndRequest = false;
  // Unknown codes do nothing.
  for (const int code : {1, 7, 8, 11, 14, 16, 0xFFFF}) Dispatch(ControlCodeMessage(code));
  EXPECT_TRUE(PeerReceived().empty());
}

TEST_F(HostHandlersTest, ChatModesAndNamesOfTheClientShowOnTheHost) {
  auto chat = ChatLineMessage("", 6);
  std::memset(chat.data() + 6, 'x', 134);  // no zero byte
  Dispatch(chat);
  Dispatch(ChatLineMessage("Hold the ridge", 6));
  bool shown = false, unterminated = false;
  for (int i = 0; i < kChatHistoryLines; ++i) {
    const std::string line = GetChatLine(i);
    shown |= line.find("Bert") != std::string::npos && line.find("Hold the ridge") != std::string::npos;
    unterminated |= line.find("xxxx") != std::string::npos;
    EXPECT_EQ(line.find(std::string(134, 'x')), std::string::npos);
  }
  EXPECT_TRUE(shown);
  EXPECT_TRUE(unterminated);
  EXPECT_TRUE(PeerReceived().empty()) << "the host does not echo its client's chat";

  EXPECT_EQ(NetErrorLine("Bert", 5), "Bert " + std::string(GetResString(19508)) + " " + GetResString(19567));
  Dispatch(FrontEndModeMessage(18));
  EXPECT_EQ(net_GetPeerMode(), 18);

  auto name = PlayerNameMessage(20, "");
  std::memset(name.data() + 4, 'n', 28);  // no zero byte up to the end
  Dispatch(name);
  EXPECT_EQ(GetGameSettingsRecord()->opponentName, std::string(25, 'n'));
  // A name as long as the set-up screen allows arrives whole.
  const std::string longest = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  Dispatch(PlayerNameMessage(20, longest + "Z"));
  EXPECT_EQ(GetGameSettingsRecord()->opponentName, longest);
}

TEST_F(HostHandlersTest, TeamNamesRenameOnlyTheClientsGroupAndAlwaysEndTheHostsWait) {
  std::array<std::string_view, kNamedTeams> names{};
  names[0] = "Renamed";
  names[1] = "Second";
  Operation* op = CurrentOperation();
  // Refused names (the host's group, no such group) still end the wait:
  // the client has gone on to load the battle.
  for (const int group : {0, 7, -1}) {
    Dispatch(TeamNamesMessage(group, names));
    EXPECT_EQ(NetSession().peerTeamNamesArrived, 1) << group;
    EXPECT_TRUE(net_WaitForPeerTeamNames());
  }
  EXPECT_STREQ(op->battleGroups.groups[0].force.teams[0].record.name.data(), "Vanguard");
  // On the battle group screen the battle's groups are not chosen yet.
  op->battleGroups.current = {-1, -1};
  Dispatch(TeamNamesMessage(1, names));
  EXPECT_STREQ(op->battleGroups.groups[1].force.teams[0].record.name.data(), "Renamed");
  EXPECT_STREQ(op->battleGroups.groups[1].force.teams[1].record.name.data(), "Second");
  EXPECT_STREQ(op->battleGroups.groups[1].force.teams[2].record.name.data(), "") << "past the group's teams";
  EXPECT_TRUE(net_WaitForPeerTeamNames());
  EXPECT_EQ(NetSession().peerTeamNamesArrived, 0) << "the arrival mark is one-shot";
}

TEST_F(HostHandlersTest, SelectionsScanDirectionsAndFlightQueriesAreChecked) {
  PeerSlot& slot = net_PeerSlot(0);
  struct Row {
    int side, index;
    bool taken;
  };
  for (const Row& r : std::initializer_list<Row>{{1, 2, true}, {0, 0, true}, {255, -1, true}, {2, 0, false},
                                                  {1, kTeams, false}, {255, 0, false}, {1, -1, false}}) {
    slot.selectedSide = 9;
    slot.hoverSide = 9;
    Dispatch(SelectedTeamMessage(r.side, r.index));
    Dispatch(HoverTeamMessage(r.side, r.index));
    EXPECT_EQ(slot.selectedSide != 9, r.taken) << r.side << "," << r.index;
    EXPECT_EQ(slot.hoverSide != 9, r.taken) << r.side << "," << r.index;
  }
  // Scan directions 0..7 of the client's own teams only.
  Dispatch(ScanDirectionMessage(1, 1, 6));
  EXPECT_EQ(Sides[1].teams[1].facing, 6);
  Dispatch(ScanDirectionMessage(1, 1, 8));
  EXPECT_EQ(Sides[1].teams[1].facing, 6);
  Dispatch(ScanDirectionMessage(0, 1, 3));
  EXPECT_EQ(HostSideImage::Take(0), hostSide_);
  // A flight query names the client's side, and only in a battle.
  Dispatch(FleeQueryMessage(0));
  EXPECT_TRUE(PeerReceived().empty());
}

TEST_F(HostHandlersTest, DataFileValuesWarnOfEachDifferingGroupInOrder) {
  std::vector<std::string> warnings;
  static std::vector<std::string>* sink;
  sink = &warnings;
  NetNeighbours n = DefaultNetNeighbours();
  n.warn = [](const char* t) { sink->push_back(t); };
  SetNetNeighbours(n);
  std::array<int32_t, 6> values = net_DataFileValues();
  net_CheckDataFiles(values);
  EXPECT_TRUE(warnings.empty());
  values[2] ^= 1;
  values[5] ^= 1;
  Dispatch(VersionCheckMessage(11, kNetVersionText, values));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], std::string(GetResString(2093)) + GetResString(2096) + GetResString(2099) + GetResString(2100));
  EXPECT_EQ(NetSession().versionReceived, 1);
  SetNetNeighbours(DefaultNetNeighbours());
}

TEST_F(HostHandlersTest, TheTurnBlockExchangeGivesUpUnchangedWhenTheGameEnds) {
  std::array<uint8_t, kTurnBlockBytes> own{}, theirs{};
  own.fill(1);
  theirs.fill(2);
  NetSession().linkState = net_GetLinkState();  // the handshake is behind us
  // The game ends while waiting: the block stays.
  static int pumps;
  pumps = 0;
  NetNeighbours n = DefaultNetNeighbours();
  n.pumpMessages = [] {
    if (++pumps == 3) GetGameSettingsRecord()->networkGame = 0;
  };
  n.showStatus = [](const char*) {};
  n.hideStatus = [] {};
  n.nap = [] {};
  SetNetNeighbours(n);
  net_ExchangeTurnBlock(own.data());
  EXPECT_EQ(own[0], 1);
  EXPECT_EQ(net_MessageType(PeerReceived().at(0)), 53);
  // A machine without its link to the other gives up at once.
  NetSession().isHost = 0;
  net_ExchangeTurnBlock(own.data());
  EXPECT_EQ(own[0], 1);
  NetSession().isHost = 1;
  // The peer's block arrived: it replaces the own one and is consumed.
  GetGameSettingsRecord()->networkGame = 1;
  Dispatch(TurnBlockMessage(19, theirs.data()));
  net_ExchangeTurnBlock(own.data());
  EXPECT_EQ(own, theirs);
  EXPECT_EQ(net_ReceivedTurnBlock(), nullptr);
  SetNetNeighbours(DefaultNetNeighbours());
}

// Mutations of valid messages of every type: the host survives them, keeps
// its own side untouched and never drops its client for a well-framed one.
TEST_F(HostHandlersTest, MutatedMessagesOfEveryTypeNeverTouchTheHostsSide) {
  std::array<uint8_t, kTurnBlockBytes> block{};
  std::array<std::string_view, kNamedTeams> names{};
  names[0] = "N";
  const std::vector<std::vector<uint8_t>> seeds = {
      ChatLineMessage("hello", 3), OrderFor(1, 1, kOrderMove, 3), ControlCodeMessage(4), TeamMoveMessage(1, 1, 40, 3),
      SharedFlagsMessage(0), SelectedTeamMessage(1, 1), ClockEchoMessage(5), EmptyHostBoundMessage(8),
      FleeQueryMessage(1), HoverTeamMessage(1, 1), VersionCheckMessage(11, kNetVersionText, {}),
      FrontEndModeMessage(6), ScanDirectionMessage(1, 1, 2), DisplayOptionsMessage(1, 1, 0), EmptyHostBoundMessage(15),
      AirStrikeTargetMessage(40, 40, 3), BarrageTargetMessage(40, 40), TeamNamesMessage(1, names),
      TurnBlockMessage(19, block.data()), PlayerNameMessage(20, "Bert")};
  std::mt19937 random(7);
  NetNeighbours n = DefaultNetNeighbours();
  n.warn = [](const char*) {};
  n.goToMode = [](int) {};
  n.playSound = [](int) {};
  n.startClock = [] {};
  n.closePopupBox = [] {};
  n.isBattleActive = [] { return true; };
  SetNetNeighbours(n);
  for (int round = 0; round < 400; ++round) {
    for (auto m : seeds) {
      const int type = net_MessageType(m);
      switch (m.size() > 8 ? random() % 4 : 3) {
        case 0:  // a field at an extreme
          for (size_t at = 4 + random() % (m.size() - 4), k = 0; k < 4 && at < m.size(); ++k, ++at)
            m[at] = (random() & 1) ? 0xFF : 0x80;
          break;
        case 1:  // random bytes
          for (int k = 0; k < 6; ++k) m[4 + random() % (m.size() - 4)] = uint8_t(random());
          break;
        case 2:  // the other side or a wild index
          if (m.size() > 8) m[4 + random() % 4] ^= 1;
          break;
        default:  // cut short or lengthened
          m.resize((random() & 1) ? m.size() / 2 : m.size() + random() % 16);
          break;
      }
      if (type == 3 && m.size() >= 6 && (m[4] << 8 | m[5]) == 6) continue;  // the state file
      Dispatch(m);
      // A flight or cease-fire from the client is its own business; the
      // host side's orders are never queued.
      for (PlayerOrder* o = FirstPendingOrder(); o != nullptr; o = o->next) ASSERT_NE(o->side, 0);
    }
    ClearOrderQueues();
  }
  SetNetNeighbours(DefaultNetNeighbours());
  EXPECT_EQ(HostSideImage::Take(0), hostSide_);
  for (const BattleGroup& g : CurrentOperation()->battleGroups.groups)
    if (g.side == 0) {
      EXPECT_STREQ(g.force.teams[0].record.name.data(), "Vanguard");
    }
  EXPECT_EQ(CurrentOperation()->airStrikeReady[0], 1);
}

}  // namespace
}  // namespace host_bound_checks
}  // namespace hf4
