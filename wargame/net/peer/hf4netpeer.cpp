// A two-process check of the wargame's transport over real sockets on
// 127.0.0.1: one copy hosts, one joins; they exchange messages of both
// tables in order, the host bundles a battle step, and each sees the other
// go. Started by the network tests (two copies at once); prints one line per
// step and ends with 0 when everything it saw was right.
//
//   hf4netpeer RESOURCES host PORT SCENARIO
//   hf4netpeer RESOURCES join PORT SCENARIO
// SCENARIO, what ends the game after the exchange:
//   close     the client closes its session; the host sees it go
//   kill      the client waits to be killed; the host sees it go
//   silent    the client goes quiet; the host's keep-alive time runs out
//   hostclose the host closes its session; the client sees it go
//   serve     (host only) serves one client after another until ended,
//             running the per-frame poll (with the version handshake),
//             printing each arrival, each message type and each departure
// and the session's own, each through the per-frame poll:
//   handshake both pass the version handshake (the host sends the session
//             settings); the client waits to be killed, the host sees it go
//   mismatch  the client plays a release whose version text differs in its
//             last character: both warn, the host sends control code 14 and
//             the client closes on it
//   pause     both are ready, then each side in turn sets and clears a reason
//             to hold the battle and the other follows
//   client-acts over a small battle both build alike, the client sends one
//             message of each host-bound type as its player's acts; the
//             host's own handlers take them and it prints what each did
//   endure    (join only) the client takes whatever its host sends with its
//             own handlers for a few seconds over the small battle, then
//             closes (a hostile host: tools/hf4peer.py host NAME --mutate)
//   host-acts over the same battle the host sends one message of each
//             client-bound type of the events, set-up and results layer,
//             the results sequence among them; the client's own handlers
//             take them and it prints what each did
// and the state replication's:
//   replicate (a harness scenario file after SCENARIO) the host runs that
//             demo battle step by step with the peer's unit entries bound
//             to the broadcasts, sends the full state, then each step's
//             changes; the client applies what arrives. After the dump and
//             after every step each prints "step N digest D" (D over the
//             fields the record messages carry) and the host the step's
//             bundle size; the client ends after the last step.
// and the start and end of a network game:
//   start     (a folder after SCENARIO, empty, this copy's own) each copy
//             writes the demo installation with its campaign data and saved
//             games there; the host starts the demo single battle, the demo
//             operation new and the demo saved operation, each from its own
//             choice (its set-up sent, then StartGame), and the client starts
//             each from the working file it receives. After each start both
//             print "game G digest D" (D over the operation's record with
//             the side byte left out). Then a scripted end of an operation
//             battle: the host changes and saves its operation, both run
//             the end-state and results exchange and the client takes the
//             state file again; both print "after battle digest D".
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/paths.h"
#include "platform/core/bytes.h"
#include "platform/video/backend.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/battle_rosters.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/operation_files.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/harness/battle_harness.h"
#include "wargame/harness/small_battle.h"
#include "wargame/net/client_bound.h"
#include "wargame/net/game_start.h"
#include "wargame/net/transfer.h"
#include "wargame/net/host_bound.h"
#include "wargame/net/messages.h"
#include "wargame/net/replication.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transport.h"
#include "wargame/net/transport_services.h"
#include "wargame/shell/chat_overlay.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "tools/lib/demo_hf4_install.h"
#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_campaign_db_writer.h"
#include "tools/lib/hf4_campaign_writer.h"
#include "tools/lib/hf4_demo_saves.h"
#include "tools/lib/hf4_map_writer.h"
#include "tools/lib/hf4_roster_writer.h"

namespace {

using namespace hf4;

constexpr int kSteps = 20000;  // each at least a millisecond of real time
constexpr int kKeepAliveMs = 5000;

std::vector<int> g_types;  // every handled message, carried ones included

int Record(Message m) {
  g_types.push_back(net_MessageType(m));
  return 0;
}
// The program's own host handlers, which the serve loop and the session's
// scenarios keep behind the recording.
std::array<MessageTableRow<HostBoundHandler>, 21> g_realHost;
std::array<MessageTableRow<ClientBoundHandler>, 56> g_realClient;
int RecordHost(PeerSlot*, Message m) {
  g_types.push_back(net_MessageType(m));
  return 0;
}

std::vector<uint8_t> Msg(int type, size_t length, uint8_t fill = 0) {
  plat::ByteWriter w;
  w.i32(type);
  std::vector<uint8_t> m(length, fill);
  std::copy(w.bytes().begin(), w.bytes().end(), m.begin());
  return m;
}

void Say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

int Fail(const char* text) {
  std::printf("FAILED: %s\n", text);
  std::fflush(stdout);
  return 1;
}

void Nap() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

template <typename Pred>
bool WaitFor(Pred pred, void (*poll)()) {
  for (int k = 0; k < kSteps; ++k) {
    poll();
    if (pred()) return true;
    Nap();
  }
  return false;
}

void PollHost() { net_HostService(); }
void PollClient() { net_ClientReceive(); }

bool Expect(const std::vector<int>& want) { return g_types == want; }

// Whether the serve loop has told of the client now on the link. A client
// can also come while the loop polls the session (NetPoll), whose link-up
// then waits in the version handshake and hands the client's messages to the
// recorder; the recorder tells of the join first in that case.
bool g_clientShown = false;

void ShowClientJoined() {
  if (g_clientShown || !net_HostLinkUp()) return;
  Say(("host: client " + GetGameSettingsRecord()->opponentName + " joined").c_str());
  g_clientShown = true;
}

int Serve() {
  size_t shown = 0;
  for (;;) {
    net_HostService();
    ShowClientJoined();
    for (; shown < g_types.size(); ++shown) Say(("host: message " + std::to_string(g_types[shown])).c_str());
    if (g_clientShown && !net_HostLinkUp()) {
      Say("host: client gone");
      g_clientShown = false;
    }
    // With no client on the link, a lost-link mark left by the last one (a
    // client dropped for bad data during its handshake wait is never seen
    // up here) is cleared, as a new game on the network screen would, so
    // that it does not end the next client's handshake at once.
    if (!net_HostLinkUp()) SetNetworkLinkLost(false);
    NetPoll();
    Nap();
  }
}

// ---- the session's scenarios ----

const char* g_role = "";
bool g_settingsArrived = false;
bool g_code14 = false;

void Print(const std::string& text) { Say((std::string(g_role) + ": " + text).c_str()); }

NetNeighbours PrintingNeighbours() {
  return {[] { return false; },
          [] { Print("clock started"); },
          [] { Print("clock stopped"); },
          [] { Print("clock resumed"); },
          [] { Print("pause box"); },
          [] { Print("popup closed"); },
          [] {},
          [](const char* t) { Print(std::string("status: ") + t); },
          [] { Print("status hidden"); },
          [](int) {},
          [] {},
          [] { return false; },
          [](int sound) { Print("sound " + std::to_string(sound)); },
          [](int request) { Print("sound request " + std::to_string(request)); },
          [](const char* t, int) { Print(std::string("chat: ") + t); },
          [](const char* t) { Print(std::string("warning: ") + t); },
          [](const char*) { return true; },
          &GetCurrentMode,
          [](int) {},
          [] {},
          [] {},
          &Nap};
}

// The handlers of the session's other messages.
int g_settingsCount = 0;
int TakeSettings(Message m) {
  Print("session settings arrived, " + std::to_string(m.size()) + " bytes");
  g_settingsArrived = true;
  ++g_settingsCount;
  return 0;
}
int TakePeerReady(Message) {
  net_PeerReady();
  return 0;
}
int TakeClientCode(Message m) {
  const int code = m[4] | m[5] << 8;
  Print("control code " + std::to_string(code));
  if (code == 14) {
    g_code14 = true;
    net_OnPeerLost();
  }
  return 0;
}

// The serve loop shows every other message it is sent.
int RecordAndHandleHost(PeerSlot* slot, Message m) {
  ShowClientJoined();
  RecordHost(slot, m);
  const HostBoundHandler real = g_realHost[size_t(net_MessageType(m))].handler;
  return real != nullptr ? real(slot, m) : 0;
}

void InstallSessionHandlers(bool serve) {
  SetNetNeighbours(PrintingNeighbours());
  if (serve) {
    for (int t = 1; t <= kHostBoundTypes; ++t) HostBoundTable[size_t(t)].handler = &RecordAndHandleHost;
    return;
  }
  for (const int t : {3, 5, 11}) HostBoundTable[size_t(t)] = g_realHost[size_t(t)];
  ClientBoundTable[36].handler = &chandlers_VersionCheck;
  ClientBoundTable[22].handler = &chandlers_SharedFlags;
  ClientBoundTable[17].handler = &TakeSettings;
  ClientBoundTable[28].handler = &TakePeerReady;
  ClientBoundTable[41].handler = &TakeClientCode;
}

void Poll() { NetPoll(); }

bool WaitForFlags(uint8_t value) {
  return WaitFor([value] { return net_GetSharedFlags() == value; }, Poll);
}

// Both players ready, the battle begun; then the two sides hold and release
// the battle in turn: the host's options sheet (4), then the client's
// window going inactive (2).
int PauseScenario(bool host) {
  GetGameSettingsRecord()->battleStarted = 1;
  // The host's pause flags reach a registered client in a battle.
  NetNeighbours n = net_Neighbours();
  n.isBattleActive = [] { return true; };
  SetNetNeighbours(n);
  if (host) net_SetPeerRegistered(nullptr);
  net_PlayerReady();
  if (!WaitFor([] { return net_IsPeerReady(); }, Poll)) return Fail("the other player never got ready");
  Print("both ready");
  if (host) {
    net_SetSharedStateFlags(4, 0);
    Print("options open (4)");
    if (!WaitForFlags(2)) return Fail("host: the client never held the battle");
    Print("the client holds the battle (2)");
    net_SetSharedStateFlags(251, 0);
    Print("options closed (251)");
    if (!WaitForFlags(0)) return Fail("host: the client never released the battle");
    Print("the client released the battle");
    if (!WaitFor([] { return !net_HostLinkUp(); }, Poll)) return Fail("host: never saw the client go");
    Print("saw the client go");
    return 0;
  }
  if (!WaitForFlags(4)) return Fail("client: the host never held the battle");
  Print("the host holds the battle (4)");
  net_SetSharedStateFlags(2, 0);
  Print("window inactive (2)");
  if (!WaitForFlags(0)) return Fail("client: the host never released the battle");
  Print("the host released the battle");
  net_SetSharedStateFlags(253, 0);
  Print("window active (253)");
  for (int k = 0; k < 50; ++k) Poll();
  net_CloseDirectPlaySession();
  Print("closed");
  return 0;
}

// ---- state replication ----

constexpr int kReplicateSteps = 150;
// The control code that closes a step on the client (no code of the game's).
constexpr int kStepMarkCode = 0x5354;
std::string g_scenarioPath;
int g_lastStepMark = -1;

// FNV-1a over the fields the record messages carry: markers as 0, the team
// byte the deployment sends as 0 left out the same way, vehicles by their
// moving state (their mount tables follow only with a full record).
uint64_t ReplicaDigest() {
  uint64_t h = 14695981039346656037ull;
  const auto add = [&h](const auto& bytes) {
    for (uint8_t b : bytes) {
      h ^= b;
      h *= 1099511628211ull;
    }
  };
  for (const BattleSide& side : Sides) {
    for (int i = 0; i < side.soldierCount && size_t(i) < side.soldiers.size(); ++i)
      add(EncodeSoldierRecord(side.soldiers[size_t(i)], kNoAnimationSlot, false));
    for (int i = 0; i < side.teamCount && size_t(i) < side.teams.size(); ++i)
      add(EncodeTeamRecord(side.teams[size_t(i)], false, true));
    for (int i = 0; i < side.vehicleCount && size_t(i) < side.vehicles.size(); ++i)
      add(EncodeVehicleState(side.vehicles[size_t(i)]));
  }
  // A free instance counts by its type alone: the host's free slots keep
  // whatever vehicle byte they had, which the client need not store.
  for (int i = 0; i < WeaponPoolCount && size_t(i) < WeaponPool.size(); ++i) {
    const WeaponInstance& w = WeaponPool[size_t(i)];
    if (w.weaponType == -1)
      add(std::array<uint8_t, 1>{0xFF});
    else
      add(EncodeWeaponRecord(w));
  }
  return h;
}

void PrintDigest(int step) {
  char line[64];
  std::snprintf(line, sizeof line, "step %d digest %016llx", step, static_cast<unsigned long long>(ReplicaDigest()));
  Print(line);
}

// Both sides play a network battle that has begun, both players ready.
void BeInNetworkBattle(bool host) {
  GameSettingsRecord& game = *GetGameSettingsRecord();
  game.networkGame = 1;
  game.battleStarted = 1;
  NetSession().isHost = host ? 1 : 0;
  NetSession().localReady = NetSession().peerReady = 1;
  NetNeighbours n = DefaultNetNeighbours();
  n.isBattleActive = [] { return true; };
  SetNetNeighbours(n);
}

harness::HarnessOptions ReplicateOptions() {
  harness::HarnessOptions options;
  options.steps = kReplicateSteps;
  options.adjustServices = [](BattleServices& s) { net_BindUnitBroadcasts(s.peer); };
  return options;
}

// The step's close: a control code carrying the step number, sent at once
// after the step's bundle on the same ordered link.
bool SendStepMark(int step) {
  std::vector<uint8_t> m = Msg(41, ClientBoundTable[41].length & 0xFFFF);
  m[4] = kStepMarkCode & 0xFF;
  m[5] = kStepMarkCode >> 8;
  m[6] = uint8_t(step);
  m[7] = uint8_t(step >> 8);
  return net_HostSend(&net_PeerSlot(0), m, -1, true);
}

int TakeStepMark(Message m) {
  if ((m[4] | m[5] << 8) != kStepMarkCode) return 0;
  g_lastStepMark = m[6] | m[7] << 8;
  PrintDigest(g_lastStepMark);
  return 0;
}

// Every unit goes through the broadcasts, which send what changed.
void ChangePass() {
  for (const BattleSide& side : Sides) {
    for (int i = 0; i < side.soldierCount && size_t(i) < side.soldiers.size(); ++i)
      net_BroadcastSoldier(&side.soldiers[size_t(i)]);
    for (int i = 0; i < side.teamCount && size_t(i) < side.teams.size(); ++i) net_BroadcastTeam(&side.teams[size_t(i)]);
    for (int i = 0; i < side.vehicleCount && size_t(i) < side.vehicles.size(); ++i)
      net_BroadcastVehicle(&side.vehicles[size_t(i)]);
  }
  for (int i = 0; i < WeaponPoolCount && size_t(i) < WeaponPool.size(); ++i) net_BroadcastWeapon(&WeaponPool[size_t(i)]);
}

int ReplicateHost() {
  harness::BattleSession battle;
  std::string out, err;
  if (battle.Open(g_scenarioPath, ReplicateOptions(), out, err) != harness::kExitRan)
    return Fail(("host: the battle did not open: " + err).c_str());
  BeInNetworkBattle(true);
  PeerSlot& slot = net_PeerSlot(0);
  net_SetPeerRegistered(&slot);
  net_AllocPeerBundle(slot);
  net_HostSendFullState();
  net_FlushPeerBundles();
  if (!SendStepMark(0)) return Fail("host: send failed");
  PrintDigest(0);
  int step = 1;
  for (; step <= kReplicateSteps && battle.Step(); ++step) {
    ChangePass();
    Print("step " + std::to_string(step) + " bundle " + std::to_string(slot.bundleFill) + " bytes");
    net_FlushPeerBundles();
    if (!SendStepMark(step)) return Fail("host: send failed");
    PrintDigest(step);
    net_HostService();
  }
  Print("battle ran " + std::to_string(step - 1) + " steps");
  battle.Finish(out, err);
  if (!WaitFor([] { return !net_HostLinkUp(); }, PollHost)) return Fail("host: never saw the client go");
  Print("saw the client go");
  return 0;
}

int ReplicateClient() {
  // The same battle prepared as the host's (its tables and map); the host's
  // roster sizes and full state then replace the units.
  harness::BattleSession battle;
  std::string out, err;
  if (battle.Open(g_scenarioPath, harness::HarnessOptions{}, out, err) != harness::kExitRan)
    return Fail(("client: the battle did not open: " + err).c_str());
  BeInNetworkBattle(false);
  ClientBoundTable[41].handler = &TakeStepMark;
  // The host's last line tells how many steps ran; the client follows the
  // marks until the link goes quiet at the end of the battle.
  int last = -1, idle = 0;
  while (idle < 3000) {
    net_ClientReceive();
    if (IsNetworkLinkLost()) return Fail("client: link lost");
    if (g_lastStepMark != last) {
      last = g_lastStepMark;
      idle = 0;
    } else if (last >= 0) {
      ++idle;
    }
    if (last == kReplicateSteps) break;
    Nap();
  }
  battle.Finish(out, err);
  net_CloseDirectPlaySession();
  Print("closed after step " + std::to_string(last));
  return last >= 0 ? 0 : Fail("client: no step arrived");
}

// ---- the client's acts ----

std::string TeamText(int side, int index) { return std::to_string(side) + "/" + std::to_string(index); }

// The host's own handler, then what it did.
int ActAndPrint(PeerSlot* slot, Message m) {
  const int type = net_MessageType(m);
  g_realHost[size_t(type)].handler(slot, m);
  const Operation* op = CurrentOperation();
  const Team& moved = Sides[1].teams[0];
  std::string did;
  switch (type) {
    case 1: did = std::string("chat line \"") + GetChatLine(kChatHistoryLines - 1) + "\""; break;
    case 2: {
      const PlayerOrder* o = FirstPendingOrder();
      did = o == nullptr ? "no order queued"
                         : "order kind " + std::to_string(o->kind) + " queued for team " + TeamText(o->side, o->teamIndex) +
                               " with " + std::to_string(o->waypointCount) + " waypoints";
      break;
    }
    case 3:
      did = "control code " + std::to_string(m[4] << 8 | m[5]) + ", client side ready mark " +
            std::to_string(NetScreen_GetSessionInfo().ready[1]);
      break;
    case 4: did = "team 1/0 at tile " + std::to_string(moved.position.tile); break;
    case 5: did = "last shared flags " + std::to_string(slot->lastSharedFlags); break;
    case 6: did = "selected team " + TeamText(slot->selectedSide, slot->selectedTeam); break;
    case 7: did = "clock syncs pending " + std::to_string(slot->pendingSyncs); break;
    case 8: did = "the other player may go on"; break;
    case 9: did = "flight query outside a battle: no answer"; break;
    case 10: did = "hover team " + TeamText(slot->hoverSide, slot->hoverTeam); break;
    case 11: did = std::string("peer version ") + NetSession().peerVersion.data(); break;
    case 12: did = "peer mode " + std::to_string(net_GetPeerMode()); break;
    case 13: did = "team 1/2 faces " + std::to_string(Sides[1].teams[2].facing); break;
    case 14:
      did = "display options " + std::to_string(slot->barType) + " " + std::to_string(slot->outlineType) + " " +
            std::to_string(slot->expandedOff);
      break;
    case 15: did = "battle loaded " + std::to_string(slot->battleLoaded); break;
    case 16:
      did = "air strike of side 1 at tile " + std::to_string(op->airStrikeTarget[1]) + " heading " +
            std::to_string(op->airStrikeHeading[1]) + ", ready " + std::to_string(op->airStrikeReady[1]);
      break;
    case 17: did = "barrage of side 1 at tile " + std::to_string(op->artilleryTarget[1]); break;
    case 18:
      did = std::string("group 1 teams ") + op->battleGroups.groups[1].force.teams[0].record.name.data() + ", " +
            op->battleGroups.groups[1].force.teams[1].record.name.data();
      break;
    case 19: did = "turn block from the client, first byte " + std::to_string(net_ReceivedTurnBlock()[0]); break;
    case 20: did = "opponent name " + GetGameSettingsRecord()->opponentName; break;
    default: break;
  }
  Print("message " + std::to_string(type) + ": " + did);
  return 0;
}

int ClientActs() {
  harness::MakeSmallBattle();
  Team* own = &Sides[1].teams[1];
  PlayerOrder order;
  order.kind = 0;
  order.team = own;
  order.teamIndex = own->index;
  order.side = 1;
  order.waypointCount = 2;
  order.waypoints[0] = {420, 420};
  order.waypoints[1] = {460, 500};
  Sides[1].teams[2].facing = 5;
  Operation* op = CurrentOperation();
  std::snprintf(op->battleGroups.groups[1].force.teams[0].record.name.data(), 26, "%s", "Rear Guard");
  std::array<uint8_t, kTurnBlockBytes> block{};
  block[0] = 42;
  const bool sent = net_SendChatLine("Hold the ridge", 6) && net_SendOrder(&order) && net_SendControlCode(5) &&
                    net_SendTeamMove(&Sides[1].teams[0], 95, 3) && net_SendSharedFlags(0) &&
                    net_SendSelectedTeam(1, 2) && net_SendClockEcho() && net_SendPeerContinue() &&
                    net_SendFleeQuery() && net_SendHoverTeam(0, 1) &&
                    net_SendVersionCheck(net_VersionText(), net_DataFileValues()) && net_SendModeReport(6) &&
                    net_SendNewScanDirection(&Sides[1].teams[2]) && net_SendDisplayOptions() &&
                    net_SendBattleLoaded() && net_SendAirStrikeTarget(410, 90, 64) && net_SendBarrageTarget(600, 200) &&
                    net_SendBattleGroupTeamNames(1) && net_SendTurnBlock(block.data()) && net_SendPlayerName();
  if (!sent) return Fail("client: a send failed");
  Print("sent one message of each type");
  // The settings come back behind everything sent before the request (the
  // first copy is the one the host sends when the link comes up).
  net_SendControlCode(13);
  if (!WaitFor([] { return g_settingsCount >= 2; }, Poll)) return Fail("client: no settings came back");
  net_CloseDirectPlaySession();
  Print("closed");
  return 0;
}

// ---- the host's acts ----

// The battle both build alike, its current map one of the operation's.
void BuildActsWorld() {
  harness::MakeSmallBattle();
  Operation* op = CurrentOperation();
  op->battle.map = 2;
  op->definition.mapState[2] = 0;
}

// The client's own handler, then what it did.
bool g_lastHostAct = false;
int TakeAndPrint(Message m) {
  const int type = net_MessageType(m);
  // HF4NETPEER_RECORD names a file that collects what arrived, back to
  // back (the client fuzz target's seeds).
  if (const char* record = std::getenv("HF4NETPEER_RECORD")) {
    if (FILE* f = std::fopen(record, "ab")) {
      std::fwrite(m.data(), 1, m.size(), f);
      std::fclose(f);
    }
  }
  g_realClient[size_t(type)].handler(m);
  const Operation* op = CurrentOperation();
  const GameSettingsRecord& game = *GetGameSettingsRecord();
  std::string did;
  switch (type) {
    case 5: did = "battle clock " + std::to_string(BattleTime) + ", cohesion " + std::to_string(SideCohesion[1]); break;
    case 7: did = "soldier 0/2 health " + std::to_string(Sides[0].soldiers[2].healthState); break;
    case 10: did = "ground marks " + std::to_string(TerrainChangeCount); break;
    case 12: did = "vehicle 0/0 damage " + std::to_string(Sides[0].vehicles.empty() ? -1 : Sides[0].vehicles[0].damage); break;
    case 13: did = "active orders " + std::to_string(GetActiveOrderQueue()->count); break;
    case 14: did = "active orders " + std::to_string(GetActiveOrderQueue()->count); break;
    case 15: did = "end code " + std::to_string(op->endCode) + ", known " + std::to_string(NetSession().endStateKnown); break;
    case 16: did = "location 3 owner " + std::to_string(op->owners[size_t(op->battle.map)][3]); break;
    case 17: {
      did = "side " + std::to_string(game.playerSide) + ", file " + game.fileName;
      // The new game's operation comes with the working file; the check
      // goes on over the battle both built, on the side the host gave.
      const int8_t side = game.playerSide;
      BuildActsWorld();
      GetGameSettingsRecord()->playerSide = side;
      break;
    }
    case 19: did = std::string("chat line \"") + GetChatLine(kChatHistoryLines - 1) + "\""; break;
    case 31: did = "battle state " + std::to_string(op->battleState) + ", result " + std::to_string(op->result); break;
    case 33: did = "scenario soldier 1/7 leadership " + std::to_string(SideSoldierTable[1][7].data.leadership); break;
    case 34: did = "results received " + std::to_string(NetSession().resultsReceived); break;
    case 35: did = "team 1/1 abandoned " + std::to_string(Sides[1].teams[1].abandoned); break;
    case 37: did = "peer mode " + std::to_string(net_GetPeerMode()); break;
    case 39: did = "end time " + std::to_string(EndTime); break;
    case 41: did = "host side ready mark " + std::to_string(NetScreen_GetSessionInfo().ready[0]); break;
    case 46: did = "time scale " + std::to_string(int(net_GetTimeScale())); break;
    case 47: {
      const ForceBlock& f = op->battleGroups.groups[size_t(op->battleGroups.current[1])].force;
      did = "group soldier 0 experience " + std::to_string(f.soldiers[0].data.experience);
      break;
    }
    case 49: {
      const ForceBlock& f = op->battleGroups.groups[size_t(op->battleGroups.current[1])].force;
      did = std::string("group team 0 ") + f.teams[0].record.name.data();
      break;
    }
    case 50: did = "air strike ready " + std::to_string(op->airStrikeReady[1]); break;
    case 51: did = "host strike heading " + std::to_string(op->airStrikeHeading[0]); break;
    case 52: did = "entry locations " + std::to_string(net_GetEntryLocation(0)) + " " + std::to_string(net_GetEntryLocation(1)); break;
    case 53: did = "turn block first byte " + std::to_string(net_ReceivedTurnBlock()[0]); break;
    case 54:
      did = "opponent name " + game.opponentName;
      g_lastHostAct = true;
      break;
    default: did = "handled"; break;
  }
  Print("message " + std::to_string(type) + ": " + did);
  return 0;
}

int HostActs() {
  PeerSlot* slot = &net_PeerSlot(0);
  net_SetPeerRegistered(slot);
  Operation* op = CurrentOperation();
  GameSettingsRecord& game = *GetGameSettingsRecord();
  game.playerSide = 0;
  game.gameMode = 1;
  game.difficulty = 3;
  game.fileName = "Hill 112.gam";
  TerrainChange mark;
  mark.tile = 95;
  mark.subCell = 3;
  MapEffectPool.assign(size_t(kMapEffectSlots), MapEffect{});
  MapEffectPool[0].tile = 95;
  PlayerOrder order;
  order.kind = 0;
  order.team = &Sides[1].teams[1];
  order.teamIndex = 1;
  order.side = 1;
  BattleTime = 1234;
  SideCohesion = {60, 70};
  EndTime = 36000;
  op->endCode = 3;
  op->battleState = 2;
  op->result = 1;
  SideSoldierTable[1][7].data.leadership = 321;
  ForceBlock group = op->battleGroups.groups[size_t(op->battleGroups.current[1])].force;
  group.soldiers[0].data.experience = 77;
  std::snprintf(group.teams[0].record.name.data(), 26, "%s", "Vanguard");
  Sides[1].teams[1].abandoned = 1;
  std::array<uint8_t, kTurnBlockBytes> block{};
  block[0] = 42;
  const bool sent =
      net_PeerSendSessionSettings(slot) && net_PeerSendTeamLogMessage(slot, &Sides[1].teams[0], "Abe", "Halt", 0, 1) && net_PeerSendClockSync(slot) &&
      net_PeerSendSoldierHit(slot, &Sides[0].soldiers[2], 1, 5, 2) && net_PeerSendTerrainDamage(slot, mark) &&
      net_PeerSendAreaEffect(slot, 0) &&
      (Sides[0].vehicles.empty() || net_PeerSendVehicleHit(slot, &Sides[0].vehicles[0], 0, 1, 4)) &&
      net_PeerSendActiveOrder(slot, &order) && net_PeerSendOrderProgress(slot, 1, 1, 0) &&
      net_PeerSendEndState(slot, 60, 70) && net_PeerSendLocationOwner(slot, 3, 1) &&
      net_PeerSendTeamMoved(slot, &Sides[1].teams[0]) &&
      net_PeerSendChatRelay(slot, "Anna", "Push on", 6) && net_PeerSendSharedFlags(slot, 0) &&
      net_PeerSendSoundAt(slot, 3, 0, 100, 100) && net_PeerSendFlameStream(slot, 100, 100, 1.25f, 80) &&
      net_PeerSendPeerReady(slot) && net_PeerSendCeaseFire(slot, 0, 1) &&
      net_PeerSendOrderResult(slot, 1, 1, 2, 1, 1, 0) && net_PeerSendResultsBegin(slot) &&
      net_PeerSendCampaignState(slot) && net_PeerSendLocationOwner(slot, 4, 0) &&
      net_PeerSendScenarioSoldier(slot, &SideSoldierTable[1][7], 1, 7) &&
      net_PeerSendBattleGroupSoldier(slot, group, 0) && net_PeerSendBattleGroupVehicle(slot, group, 0) &&
      net_PeerSendBattleGroupTeam(slot, group, 0) && net_PeerSendResultsComplete(slot) &&
      net_PeerSendTeamAbandoned(slot, &Sides[1].teams[1]) &&
      net_PeerSendVersionCheck(slot, net_VersionText(), net_DataFileValues()) &&
      net_PeerSendFrontEndMode(slot, 6) && net_PeerSendBattleEndTime(slot) && net_PeerSendControlCode(slot, 5) &&
      net_PeerSendBattleSpeed(slot, 1) && net_PeerSendSupportReady(slot, 1, 0) &&
      net_PeerSendAirStrike(slot, 410, 90, 64) && net_PeerSendEntryLocations(slot, 2, 255) &&
      net_PeerSendTurnBlock(slot, block.data()) && net_PeerSendPlayerName(slot);
  if (!sent) return Fail("host: a send failed");
  Print("sent one message of each type");
  if (!WaitFor([] { return !net_HostLinkUp(); }, Poll)) return Fail("host: never saw the client go");
  Print("saw the client go");
  return 0;
}

void TakeHostActs() {
  BuildActsWorld();
  GetGameSettingsRecord()->playerSide = 1;
  for (int t = 1; t <= kClientBoundTypes; ++t)
    if (t != kBundleType && g_realClient[size_t(t)].handler != nullptr) ClientBoundTable[size_t(t)].handler = &TakeAndPrint;
}

// A host's messages, whatever they hold, through the client's own handlers.
int g_enduredPumps = 0;

int ClientEndures() {
  ClientBoundTable = g_realClient;
  // A host that starts a game and then never sends its working file keeps
  // the client in a wait: its player gives up with Escape after a while.
  NetNeighbours n = net_Neighbours();
  n.pumpMessages = [] { ++g_enduredPumps; };
  n.escapeHeld = [] { return g_enduredPumps > 500; };
  SetNetNeighbours(n);
  for (int k = 0; k < 100 && !IsNetworkLinkLost(); ++k) {
    Poll();
    Nap();
  }
  Print("endured the host");
  net_CloseDirectPlaySession();
  return 0;
}

int ClientTakesHostActs() {
  if (!WaitFor([] { return g_lastHostAct; }, Poll)) return Fail("client: the host's acts never all arrived");
  net_CloseDirectPlaySession();
  Print("closed");
  return 0;
}

// The start and end of a network game (below).
int StartHost();
int StartClient();

int HostSession(const std::string& scenario) {
  if (scenario == "client-acts") {
    for (int t = 1; t <= kHostBoundTypes; ++t) HostBoundTable[size_t(t)].handler = &ActAndPrint;
    harness::MakeSmallBattle();
  }
  if (scenario == "host-acts") BuildActsWorld();
  if (!net_OpenLink()) return Fail("host: no player");
  if (!WaitFor([] { return NetSession().linkState == kLinkUp; }, Poll)) return Fail("host: no client came");
  Print("link up, client " + GetGameSettingsRecord()->opponentName);
  if (scenario == "pause") return PauseScenario(true);
  if (scenario == "host-acts") return HostActs();
  if (scenario == "start") return StartHost();
  if (!WaitFor([] { return !net_HostLinkUp(); }, Poll)) return Fail("host: never saw the client go");
  Print("saw the client go");
  return 0;
}

int ClientSession(const std::string& scenario) {
  if (scenario == "mismatch") {
    std::string other = kNetVersionText;
    other.back() = other.back() == '1' ? '2' : '1';
    net_SetVersionTextForTest(other);
  }
  if (scenario == "host-acts") TakeHostActs();
  if (scenario == "endure") BuildActsWorld();
  if (!net_OpenLink()) return Fail("client: no player");
  if (scenario == "endure") return ClientEndures();
  Print("joined " + GetGameSettingsRecord()->opponentName);
  if (scenario == "mismatch") {
    // Code 14 may come in the same pass as the host's version.
    if (!WaitFor([] { return g_code14; }, Poll)) return Fail("client: no code 14");
    Print("closed on code 14");
    return 0;
  }
  if (!WaitFor([] { return NetSession().linkState == kLinkUp; }, Poll)) return Fail("client: link never up");
  if (scenario == "client-acts") return ClientActs();
  if (scenario == "host-acts") return ClientTakesHostActs();
  if (scenario == "start") return StartClient();
  if (!WaitFor([] { return g_settingsArrived; }, Poll)) return Fail("client: no session settings");
  if (scenario == "pause") return PauseScenario(false);
  Print("waiting to be ended");
  for (;;) {
    Poll();
    Nap();
  }
}

// ---- the start and end of a network game ----

std::string g_startRoot;
std::string g_library;

// This copy's own demo installation: folders, campaign data, saved games.
bool MakeStartWorld() {
  const std::string program = g_startRoot + "/Program";
  if (!demo::WriteHf4Installation(g_startRoot) || !demo::SealHf4Media(g_startRoot) || !demo::WriteHf4Databases(program + "/Data/Base") ||
      !demo::WriteHf4NameLists(program + "/Data/Base") || !demo::WriteHf4Maps(program + "/Maps") ||
      !demo::WriteHf4BattleFiles(program + "/Maps") || !demo::WriteHf4CampaignDatabases(program) ||
      !demo::WriteHf4Definitions(program) || !demo::WriteHf4DemoSaves(g_startRoot, g_library))
    return false;
  LoadResourceLibraryFrom(g_library);
  if (!plat::SetCurrentFolder(program)) return false;
  // The settings loader makes the game's record afresh: this copy's is kept.
  const GameSettingsRecord kept = *GetGameSettingsRecord();
  LoadSettings(false);
  *GetGameSettingsRecord() = kept;
  InitFolderTable();
  if (SetUpDataFolders() != 0) return false;
  CreateOperationTurnManager();
  return LoadCampaignData() == 1;
}

std::string FolderOf(ProgramFolder which) { return GetFolderPath(GetProgramFolder(which)->index); }

// FNV-1a over the operation's record as a saved game holds it, the side
// byte of its settings block left out.
std::string OperationDigest(const Operation* op = CurrentOperation()) {
  if (!op) return "none";
  Operation copy = *op;
  copy.settings.playerSide = 0;
  plat::ByteWriter w;
  copy.Save(w);
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : w.bytes()) {
    h ^= b;
    h *= 1099511628211ull;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

NetGameNeighbours PrintingGameNeighbours() {
  return {[](const char* t, int) { Print(std::string("box: ") + t); },
          [] {},
          [] { return std::optional<std::string>(); },
          [] {},
          [](Operation* op) {
            OperationTurnManager* m = GetOperationTurnManager();
            return m && m->Reset(op);
          },
          [] {},
          [] {},
          [] {},
          [] { Print("battle end raised"); }};
}

struct StartGame {
  const char* name;
  int gameMode;
  bool saved;
  const char* fileName;
  int mode;  // where the start leads
};
constexpr StartGame kStartGames[] = {
    {"single battle", 1, false, "Crossroads.op", kModeBattleGroups},
    {"new operation", 2, false, "Net Villages", kModeStrategic},
    {"saved operation", 2, true, "Two Villages", kModeStrategic},
};

int g_startedMode = 0;
int g_starts = 0;

void StartNeighbours() {
  NetNeighbours n = PrintingNeighbours();
  n.goToMode = [](int mode) {
    g_startedMode = mode;
    ++g_starts;
    Print("mode " + std::to_string(mode));
  };
  n.warn = [](const char* t) { Print(std::string("warning: ") + t); };
  SetNetNeighbours(n);
  SetNetGameNeighbours(PrintingGameNeighbours());
}

int StartHost() {
  GameSettingsRecord& game = *GetGameSettingsRecord();
  PeerSlot* slot = &net_PeerSlot(0);
  net_SetPeerRegistered(slot);
  game.playerSide = 0;
  for (const StartGame& g : kStartGames) {
    game.gameMode = g.gameMode;
    game.savedGameChosen = g.saved ? 1 : 0;
    game.fileName = g.fileName;
    game.gamePath = g.gameMode == 1 ? FolderOf(ProgramFolder::BattleData) + g.fileName
                                    : FolderOf(ProgramFolder::SavedGames) + g.fileName;
    game.definitionPath = FolderOf(ProgramFolder::Operations) + "TwoVillages.op";
    net_SetPeerMode(6);
    if (!net_BroadcastSessionSettings() || !net_PeerSendStartGame(slot)) return Fail("host: send failed");
    g_startedMode = 0;
    StartNetworkGame();
    if (g_startedMode != g.mode) return Fail("host: the game did not start");
    Print(std::string("game ") + g.name + " digest " + OperationDigest());
    // The client has its copy once it reports the screen it went to.
    if (!WaitFor([&g] { return net_GetPeerMode() == g.mode; }, Poll)) return Fail("host: the client never started");
    const bool saveLeft = plat::Exists(FolderOf(ProgramFolder::SavedGames) + g.fileName);
    Print(std::string("saved copy ") + (saveLeft ? "kept" : "deleted") + ", transfer file " +
          (plat::Exists(TransferFilePath()) ? "left" : "deleted"));
  }
  // A scripted end of the operation's battle: its results applied and saved
  // as the battle's teardown does, then the exchange.
  Operation* op = CurrentOperation();
  op->endCode = 3;
  op->battleState = 2;
  op->result = 1;
  op->operationScores[0].locationScore += 200;
  op->battleScores[1].resultLevel = -2;
  if (SaveOperation(op, game.gamePath) != 1) return Fail("host: not saved");
  game.battleStarted = 0;
  net_SetStateFileReceived(0);
  net_SetPeerMode(6);
  net_EndOfBattleExchange();
  Print("exchange done");
  if (!WaitFor([] { return net_GetPeerMode() == kModeDebrief; }, Poll)) return Fail("host: the client never took the state");
  // The state file the client took.
  Operation state;
  if (LoadOperation(&state, game.gamePath, 0) != 1) return Fail("host: the state file does not load");
  Print("after battle digest " + OperationDigest(&state));
  if (!WaitFor([] { return !net_HostLinkUp(); }, Poll)) return Fail("host: never saw the client go");
  Print("saw the client go");
  return 0;
}

int StartClient() {
  GameSettingsRecord& game = *GetGameSettingsRecord();
  int started = 0;
  for (const StartGame& g : kStartGames) {
    // The host's StartGame arrives behind its set-up and starts the game
    // from inside the poll (the first may come during the version
    // handshake's wait).
    ++started;
    if (!WaitFor([started] { return g_starts >= started; }, Poll)) return Fail("client: the game never started");
    if (g_startedMode != g.mode) return Fail("client: the game started elsewhere");
    Print(std::string("game ") + g.name + " digest " + OperationDigest() + ", side " +
          std::to_string(CurrentOperation()->settings.playerSide));
    Print(std::string("working file ") + (plat::Exists(game.gamePath) ? "kept" : "deleted"));
    net_SendModeReport(g.mode);
  }
  net_SetResultsReceived(0);
  NetSession().endStateKnown = 0;
  net_EndOfBattleExchange();
  Print("exchange done, end code " + std::to_string(CurrentOperation()->endCode));
  // As the battle's teardown goes on for an operation that is not over.
  net_RequestStateFile();
  StampPlayerSideInOperationFile(game.gamePath.c_str(), game.playerSide);
  if (LoadOperation(CreateOperation(), game.gamePath, 0) != 1) return Fail("client: the state file does not load");
  Print("after battle digest " + OperationDigest() + ", side " + std::to_string(CurrentOperation()->settings.playerSide));
  net_SendModeReport(kModeDebrief);
  for (int k = 0; k < 50; ++k) {
    Poll();
    Nap();
  }
  net_CloseDirectPlaySession();
  Print("closed");
  return 0;
}

bool IsSessionScenario(const std::string& s) {
  return s == "handshake" || s == "mismatch" || s == "pause" || s == "client-acts" || s == "host-acts" ||
         s == "endure" || s == "start";
}

int RunHost(const std::string& scenario) {
  NetSession().isHost = 1;
  if (!net_InitializeConnection(kConnectionTcp) || !net_CreateSession()) return Fail("host: session not created");
  if (IsSessionScenario(scenario)) {
    Say("host: session open");
    return HostSession(scenario);
  }
  if (!net_CreatePlayer("Anna")) return Fail("host: session not created");
  Say("host: session open");
  if (scenario == "serve") return Serve();
  if (!WaitFor([] { return net_HostLinkUp(); }, PollHost)) return Fail("host: no client came");
  Say(("host: client " + GetGameSettingsRecord()->opponentName + " joined").c_str());
  if (scenario == "replicate") return ReplicateHost();

  // Host-bound messages of every type arrive in order.
  std::vector<int> want;
  for (int t = 1; t <= kHostBoundTypes; ++t) want.push_back(t);
  if (!WaitFor([&] { return g_types.size() >= want.size(); }, PollHost) || !Expect(want))
    return Fail("host: host-bound messages not as sent");
  Say("host: host-bound messages in order");

  // Client-bound messages of every type but the Bundle, then a battle step.
  for (int t = 1; t <= kClientBoundTypes; ++t)
    if (t != kBundleType) {
      auto m = Msg(t, ClientBoundTable[size_t(t)].length & 0xFFFF, uint8_t(t));
      if (t == 13) std::fill(m.begin() + 88, m.begin() + 92, 0);  // ActiveOrder without waypoints
      if (t == 1) m[16] = m[17] = 0;                // TeamLogMessage without texts
      if (t == 43 || t == 44) std::fill(m.begin() + 16, m.begin() + 24, 0);
      if (!net_HostSend(&net_PeerSlot(0), m, -1, true)) return Fail("host: send failed");
    }
  NetSession().unitCountsSent = 1;
  net_AllocPeerBundle(net_PeerSlot(0));
  for (int k = 0; k < 300; ++k) net_QueueToPeer(nullptr, Msg(k % 2 ? 9 : 7, 20, uint8_t(k)), -1);
  net_FlushPeerBundles();
  Say("host: client-bound messages and a bundle sent");

  if (scenario == "hostclose") {
    // Wait for the client's word that it has everything, then leave.
    g_types.clear();
    if (!WaitFor([] { return !g_types.empty(); }, PollHost)) return Fail("host: no word from the client");
    net_CloseDirectPlaySession();
    Say("host: closed");
    return 0;
  }
  if (scenario == "silent") {
    g_types.clear();
    if (!WaitFor([] { return !g_types.empty(); }, PollHost)) return Fail("host: no word from the client");
    // The client is quiet from now on: once the keep-alive time has passed
    // on this machine's clock it counts as gone.
    plat::headless::Advance(kKeepAliveMs - 1);
    net_HostService();
    if (!net_HostLinkUp()) return Fail("host: client lost too early");
    plat::headless::Advance(1);
  }
  if (!WaitFor([] { return !net_HostLinkUp(); }, PollHost)) return Fail("host: never saw the client go");
  // On the network screen the host keeps its session for a new client.
  if (IsNetworkLinkLost() || !net_IsPlayerCreated()) return Fail("host: session not kept");
  Say("host: saw the client go and keeps its session");
  return 0;
}

int RunClient(const std::string& scenario) {
  NetSession().isHost = 0;
  NetSession().hostAddressText = "127.0.0.1";
  if (!net_InitializeConnection(kConnectionTcp)) return Fail("client: no connection");
  bool joined = false;
  for (int k = 0; k < kSteps && !(joined = net_ConnectFromLobbyOrJoinFirst()); ++k) {
    plat::headless::Advance(5);  // the enumeration window is on this clock
    Nap();
  }
  if (!joined) return Fail("client: could not join");
  if (IsSessionScenario(scenario)) return ClientSession(scenario);
  if (!net_CreateLocalPlayer()) return Fail("client: could not join");
  Say(("client: joined " + GetGameSettingsRecord()->opponentName).c_str());
  if (scenario == "replicate") return ReplicateClient();

  for (int t = 1; t <= kHostBoundTypes; ++t) {
    auto m = Msg(t, HostBoundTable[size_t(t)].length & 0xFFFF, uint8_t(t));
    if (t == 2) std::fill(m.begin() + 88, m.begin() + 92, 0);  // NewOrder without waypoints
    if (!net_ClientSend(m, -1, true)) return Fail("client: send failed");
  }
  std::vector<int> want;
  for (int t = 1; t <= kClientBoundTypes; ++t)
    if (t != kBundleType) want.push_back(t);
  for (int k = 0; k < 300; ++k) want.push_back(k % 2 ? 9 : 7);
  if (!WaitFor([&] { return g_types.size() >= want.size(); }, PollClient) || !Expect(want))
    return Fail("client: client-bound messages not as sent");
  Say("client: client-bound messages and the bundle in order");
  if (IsNetworkLinkLost()) return Fail("client: link lost");

  if (scenario == "close") {
    net_CloseDirectPlaySession();
    Say("client: closed");
    return 0;
  }
  if (scenario == "hostclose") {
    net_ClientSend(Msg(3, 8), -1, true);
    if (!WaitFor([] { return IsNetworkLinkLost(); }, PollClient)) return Fail("client: never saw the host go");
    Say("client: saw the host go");
    return 0;
  }
  if (scenario == "silent") net_ClientSend(Msg(3, 8), -1, true);
  Say("client: waiting to be ended");
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace

int main(int argc, char** argv) {
  const bool replicate = argc >= 5 && std::string(argv[4]) == "replicate";
  const bool start = argc >= 5 && std::string(argv[4]) == "start";
  if (argc != (replicate || start ? 6 : 5)) {
    std::fprintf(stderr, "usage: hf4netpeer RESOURCES host|join PORT SCENARIO [HARNESS-SCENARIO]\n");
    return 2;
  }
  if (replicate) g_scenarioPath = argv[5];
  if (start) {
    g_startRoot = argv[5];
    g_library = argv[1];
  }
  plat::UseBackend(plat::BackendKind::Headless);
  const std::string role = argv[2], scenario = argv[4];
  g_role = role == "host" ? "host" : "client";
  LoadResourceLibraryFrom(argv[1]);
  OpenSettingsKey();
  WriteRegistryDword("NetSessionPort", std::atoi(argv[3]));
  WriteRegistryDword("NetKeepAliveMs", kKeepAliveMs);
  WriteRegistryDword("NetBroadcastAddress", 0x7F000001);
  CreateGameSettingsRecord();
  GetGameSettingsRecord()->networkGame = 1;
  GetGameSettingsRecord()->playerName = role == "host" ? "Anna" : "Bert";
  GetGameSettingsRecord()->fileName = "Hill 112";
  GoToMode(6);
  ApplyPendingMode();
  // The exchange scenarios see every message; replication keeps the
  // program's own handlers.
  g_realHost = HostBoundTable;
  g_realClient = ClientBoundTable;
  if (start && !MakeStartWorld()) return Fail("the demo installation could not be made");
  if (!replicate && !start) {
    for (int t = 1; t <= kClientBoundTypes; ++t)
      if (t != kBundleType) ClientBoundTable[size_t(t)].handler = &Record;
    for (int t = 1; t <= kHostBoundTypes; ++t) HostBoundTable[size_t(t)].handler = &RecordHost;
  }
  if ((IsSessionScenario(scenario) && !start) || scenario == "serve") InstallSessionHandlers(scenario == "serve");
  if (start) StartNeighbours();

  InitNetworkDefaults();
  NetSession().connectionType = kConnectionTcp;
  net_EnumProviders();
  const int result = role == "host" ? RunHost(scenario) : RunClient(scenario);
  ClearOrderQueues();
  net_Shutdown();
  return result;
}
