// The whole program over real sockets on 127.0.0.1: tools/ks2net runs a
// dedicated server and players in processes of their own, in real time.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <list>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/process.h"
#include "platform/core/socket.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/net/datagram_port.h"
#include "platform/net/session_core.h"
#include "platform/net/wire.h"
#include "shooter/net/transport.h"
#include "shooter/world/weapons.h"
#include "tools/lib/demo_ks2.h"
#include "tools/lib/demo_ks2_missions.h"
#include "tools/lib/ks2_terrain_writer.h"
#include "tools/lib/pff_writer.h"

namespace {

const std::string kTool = std::string(HFKS_BINARY_DIR) + "/tools/ks2net";

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits (bounded, as a guard against a hung process) until `path` holds
// something that `match` finds.
template <class Match>
bool WaitUntil(const std::string& path, plat::ChildProcess& writer, Match match) {
  for (int i = 0; i < 240000; ++i) {
    if (match(Read(path))) return true;
    if (writer.Poll()) return match(Read(path));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}
bool WaitFor(const std::string& path, plat::ChildProcess& writer, const std::string& text) {
  return WaitUntil(path, writer, [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

// Every first group of `pattern` in `text`.
std::vector<std::string> All(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1]);
  return found;
}
std::string First(const std::string& text, const std::string& pattern) {
  const auto all = All(text, pattern);
  return all.empty() ? "" : all[0];
}

uint16_t FreePort() {
  plat::UdpSocket s;
  EXPECT_TRUE(s.Open({plat::kLoopbackIp, 0}));
  return s.LocalAddress().port;
}

class Ks2NetSession : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(demo::CopyKs2DataSet(tmp_.path())); }
  // The demo campaign mission with its script, in cooperative play: the
  // script first judges it a minute in, when the players are there.
  static constexpr const char* kMission = "D01M01.BMS";
  std::string Out(const std::string& role) { return tmp_ / (role + ".txt"); }
  // A started process of the tool, ended at the end of the test if a failed
  // check left it running.
  plat::ChildProcess& Start(const std::string& role, std::vector<std::string> args, std::string home = "") {
    args.insert(args.end(), {"--home", home.empty() ? tmp_ / "Program" : home});
    plat::ChildProcess& p = processes_.emplace_back();
    EXPECT_TRUE(p.Start(kTool, args, Out(role))) << role;
    return p;
  }
  void TearDown() override {
    for (plat::ChildProcess& p : processes_)
      if (p.pid() > 0 && !p.Poll()) p.Kill(), p.Wait();
  }
  // The host, up with the demo mission; its port.
  plat::ChildProcess& StartHost(std::string* port, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"host", "--mission", kMission, "--mp_gameport", std::to_string(FreePort())};
    args.insert(args.end(), more.begin(), more.end());
    plat::ChildProcess& host = Start("host", args);
    EXPECT_TRUE(WaitFor(Out("host"), host, std::string("mission ") + kMission + " started")) << Read(Out("host"));
    *port = First(Read(Out("host")), "port (\\d+)");
    return host;
  }

  plat::testing::TempFolder tmp_;
  std::list<plat::ChildProcess> processes_;
};

// Two players on a dedicated server: each joins with verdict 1 and the
// host's world, sees the other walk, his rounds and his chat line; one
// killed outright is removed after the transport's silence; the host ended
// with SIGTERM shuts down cleanly and the other player sees the server go.
TEST_F(Ks2NetSession, TwoPlayersOnADedicatedServer) {
  std::string port;
  // A silence time-out shorter than the real 10 seconds, so that Ann's
  // removal comes soon; still four times the keep-alive interval.
  plat::ChildProcess& host = StartHost(&port, {"--silence", "4000"});
  ASSERT_FALSE(port.empty()) << Read(Out("host"));
  plat::ChildProcess& ann = Start("ann", {"join", "127.0.0.1", "--mp_gameport", port, "--name", "Ann", "--walk", "3",
                                          "--fire", "1", "--chat", "hello from Ann"});
  // Bob fires weapon 6, whose bursts of three start with a tracer.
  plat::ChildProcess& bob = Start("bob", {"join", "127.0.0.1", "--mp_gameport", port, "--name", "Bob", "--walk", "4",
                                          "--fire", "1", "--weapon", "6", "--chat", "hello from Bob"});
  struct Player {
    plat::ChildProcess& process;
    std::string out, name, other;
  } players[] = {{ann, Out("ann"), "Ann", "Bob"}, {bob, Out("bob"), "Bob", "Ann"}};
  for (const Player& p : players) {
    ASSERT_TRUE(WaitFor(p.out, p.process, std::string("mission ") + kMission + " started")) << Read(p.out);
    const std::string text = Read(p.out);
    EXPECT_NE(text.find("verdict 1\n"), std::string::npos) << text;
    // The world as the host had it when it sent it.
    const std::string digest = First(text, "world digest ([0-9a-f]{8})");
    ASSERT_FALSE(digest.empty()) << text;
    EXPECT_NE(Read(Out("host")).find("world digest " + digest + " sent to " + p.name), std::string::npos)
        << Read(Out("host"));
  }
  for (const Player& p : players) {
    // The other walks (two different places), fires and speaks.
    EXPECT_TRUE(WaitUntil(p.out, p.process, [&](const std::string& s) {
      const std::vector<std::string> places = All(s, p.other + " at ([-0-9. ]+)\n");
      return std::set<std::string>(places.begin(), places.end()).size() >= 2;
    })) << Read(p.out);
    const std::vector<std::string> pattern =
        p.other == "Bob" ? std::vector<std::string>{"8", "9", "9", "8"} : std::vector<std::string>{"1", "1"};
    EXPECT_TRUE(WaitUntil(p.out, p.process, [&](const std::string& s) {
      const std::vector<std::string> types = All(s, "round from " + p.other + ", type (\\d+)\n");
      // Rounds fired before this player had the world are not heard: the
      // pattern may start anywhere.
      return std::search(types.begin(), types.end(), pattern.begin(), pattern.end()) != types.end();
    })) << Read(p.out);
    EXPECT_TRUE(WaitFor(p.out, p.process, "chat: " + p.other + ": hello from " + p.other)) << Read(p.out);
    // The dedicated host gets the line too.
    EXPECT_TRUE(WaitFor(Out("host"), host, "chat: " + p.name + ": hello from " + p.name)) << Read(Out("host"));
  }

  // Ann's process dies without a word: the host removes her after the
  // transport's silence, and Bob hears that she left.
  const std::string annId = First(Read(Out("ann")), "joined as player (\\d+)");
  ASSERT_TRUE(ann.Kill());
  EXPECT_EQ(ann.Wait(), 128 + SIGKILL);
  EXPECT_TRUE(WaitFor(Out("host"), host, "leave " + annId + " slot")) << Read(Out("host"));
  EXPECT_TRUE(WaitFor(Out("bob"), bob, "Ann left")) << Read(Out("bob"));

  // The host is asked to end: its own shutdown, exit code 0; Bob sees the
  // server go and ends too.
  ASSERT_TRUE(host.Terminate());
  EXPECT_EQ(host.Wait(), 0) << Read(Out("host"));
  EXPECT_NE(Read(Out("host")).find("shut down"), std::string::npos);
  EXPECT_TRUE(WaitFor(Out("bob"), bob, "server gone")) << Read(Out("bob"));
  EXPECT_EQ(bob.Wait(), 0) << Read(Out("bob"));
}

// A host that cannot be reached where it was asked to listen shows the
// host screens' error and ends with 1.
TEST_F(Ks2NetSession, AHostThatCannotHostSaysWhyAndEndsWithOne) {
  // 192.0.2.1 is an address for documentation, on no machine.
  plat::ChildProcess& host = Start("host", {"host", "--mission", kMission, "--address", "192.0.2.1"});
  EXPECT_EQ(host.Wait(), 1);
  EXPECT_TRUE(std::regex_search(Read(Out("host")), std::regex("cannot host: error [123], STRE_"))) << Read(Out("host"));
}

// A run that cannot go on says why, in its own words, and ends with 1: a
// mission the host cannot load, a search that finds nobody, a session whose
// host never gives the verdict, a folder that is no installation.
TEST_F(Ks2NetSession, ARunThatCannotGoOnSaysWhyAndEndsWithOne) {
  // A session host with no game behind it: it admits a joiner and never
  // answers his request for the verdict.
  plat::net::SessionCore silent;
  silent.UsePort(plat::net::UdpPorts()({plat::kLoopbackIp, 0}, false));
  ASSERT_NE(silent.port(), nullptr);
  plat::net::SessionInfo info;
  info.application = ks2::kKs2ApplicationId;
  info.name = "Silent";
  info.maxPlayers = 8;
  ASSERT_TRUE(silent.Host(info, ""));
  silent.CreatePlayer("Host", {}, true);
  std::atomic<bool> stop{false};
  std::thread host([&] {
    for (plat::net::CoreEvent e; !stop; std::this_thread::sleep_for(std::chrono::milliseconds(1)))
      for (silent.Poll(); silent.NextEvent(e);) {
      }
  });
  const std::string silentPort = std::to_string(silent.port()->LocalAddress().port);
  plat::testing::TempFolder notInstalled;
  const std::string home = tmp_ / "Program";
  const struct {
    const char* role;
    std::vector<std::string> args;
    std::string says;
    std::vector<std::string> never;
  } cases[] = {
      {"nope", {"host", "--home", home, "--mission", "NOPE.BMS", "--mp_gameport", std::to_string(FreePort())},
       "mission NOPE.BMS not started: ", {"NOPE.BMS started", "world digest"}},
      {"nobody", {"join", "127.0.0.1", "--home", home, "--mp_gameport", std::to_string(FreePort()), "--seconds", "2"},
       "no session found at 127.0.0.1\n", {"joined as"}},
      // Its own give-up, counted from the request rather than the start.
      {"silent", {"join", "127.0.0.1", "--home", home, "--mp_gameport", silentPort, "--give_up", "2000"},
       "no verdict from 127.0.0.1\n", {"\nverdict"}},
      {"elsewhere", {"join", "127.0.0.1", "--home", notInstalled.path()},
       notInstalled.path() + " is not the program folder of an installation: no earlyerr.txt, ks2.pff\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    // Through the shell, for the lines on standard error too.
    std::string command = "exec " + kTool;
    for (const std::string& a : c.args) command += " '" + a + "'";
    plat::ChildProcess& run = processes_.emplace_back();
    ASSERT_TRUE(run.Start("/bin/sh", std::vector<std::string>{"-c", command + " 2>&1"}, Out(c.role)));
    EXPECT_EQ(run.Wait(), 1) << Read(Out(c.role));
    const std::string text = Read(Out(c.role));
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    for (const std::string& n : c.never) EXPECT_EQ(text.find(n), std::string::npos) << text;
  }
  stop = true;
  host.join();
}

// Hostile peers: a game with a password, an honest player, a player who
// sends damaged and random game packets and floods, and 100,000 datagrams
// from a socket that never joined. The host stays up and ends with 0, the
// honest player keeps his slot and keeps hearing the server, and the host
// never holds more than the two players.
TEST_F(Ks2NetSession, HostilePeersChangeNothingForTheHonestPlayer) {
  std::string port;
  plat::ChildProcess& host = StartHost(&port, {"--game_password", "Sesame"});
  ASSERT_FALSE(port.empty()) << Read(Out("host"));
  // The honest player says every second how often it heard the server.
  plat::ChildProcess& honest = Start("honest", {"join", "127.0.0.1", "--mp_gameport", port, "--name", "Honest",
                                                "--login_password", "Sesame", "--walk", "2", "--report", "1000"});
  ASSERT_TRUE(WaitFor(Out("honest"), honest, std::string("mission ") + kMission + " started")) << Read(Out("honest"));
  plat::ChildProcess& mutant = Start("mutant", {"join", "127.0.0.1", "--mp_gameport", port, "--name", "Mutant",
                                                "--login_password", "Sesame", "--mutate", "7"});
  // The mutant damages 1000 packets, unless the host punts him first for
  // the values a damaged check answer carries.
  ASSERT_TRUE(WaitUntil(Out("mutant"), mutant, [](const std::string& s) {
    return s.find("mutated 1000 packets") != std::string::npos || s.find("mission over") != std::string::npos;
  })) << Read(Out("mutant"));
  if (Read(Out("mutant")).find("mutated 1000 packets") == std::string::npos) {
    EXPECT_NE(Read(Out("host")).find("punt slot 2 \"Mutant\" for bad"), std::string::npos) << Read(Out("host"));
  }

  // The stranger learns the session's instance from a query, as anyone on
  // the network may, and the members' ids from the host's lines.
  plat::UdpSocket stranger;
  ASSERT_TRUE(stranger.Open({plat::kLoopbackIp, 0}));
  const plat::SocketAddress hostAddress{plat::kLoopbackIp, uint16_t(std::stoi(port))};
  plat::net::Datagram query;
  query.type = plat::net::WireType::Query;
  query.app = ks2::kKs2ApplicationId;
  ASSERT_EQ(stranger.SendTo(hostAddress, plat::net::EncodeDatagram(query)), plat::IoResult::Done);
  std::vector<uint8_t> buffer(plat::net::kDatagramMax);
  plat::net::Datagram answer;
  bool answered = false;
  for (int i = 0; i < 10000 && !answered; ++i) {
    size_t size = 0;
    plat::SocketAddress from;
    if (stranger.ReceiveFrom(buffer, size, from) == plat::IoResult::Done)
      answered = plat::net::ParseDatagram({buffer.data(), size}, answer) && answer.type == plat::net::WireType::Answer;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(answered);
  EXPECT_EQ(answer.flags & plat::net::kAnswerPassword, plat::net::kAnswerPassword);
  const plat::net::Guid instance = answer.instance;
  std::mt19937 random(4242);
  std::vector<uint32_t> ids;
  for (const std::string& id : All(Read(Out("host")), "join (\\d+) slot")) ids.push_back(uint32_t(std::stoul(id)));
  ASSERT_EQ(ids.size(), 2u) << Read(Out("host"));
  std::vector<std::vector<uint8_t>> samples;
  const uint8_t payload[] = {1, 0, 0, 0, 0, 0, 0, 0, 18, 1, 0, 5, 0, 1, 'x', 0};
  for (auto type : {plat::net::WireType::Query, plat::net::WireType::JoinRequest, plat::net::WireType::JoinProof,
                    plat::net::WireType::Data, plat::net::WireType::Reliable, plat::net::WireType::Ack,
                    plat::net::WireType::KeepAlive, plat::net::WireType::Leave}) {
    for (uint32_t id : ids) {
      plat::net::Datagram d;
      d.type = type;
      d.app = ks2::kKs2ApplicationId;
      d.instance = instance;
      d.connection = d.from = id;
      d.to = ids[0];
      d.token = random();
      d.payload = payload;
      samples.push_back(plat::net::EncodeDatagram(d));
    }
  }
  std::vector<uint8_t> datagram;
  for (int i = 0; i < 100000; ++i) {
    if (i % 2) {
      datagram.assign(random() % 120, 0);
      for (auto& b : datagram) b = uint8_t(random());
    } else {
      datagram = samples[random() % samples.size()];
      if (random() % 2)
        for (int flips = 1 + random() % 4; flips > 0; --flips) datagram[random() % datagram.size()] ^= uint8_t(1 + random() % 255);
      if (random() % 8 == 0) datagram.resize(random() % (datagram.size() + 1));
    }
    stranger.SendTo(hostAddress, datagram);
    // A pause now and then, so that the flood is not lost in the socket's buffer.
    if (i % 500 == 499) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  // The honest player still hears the server: more lines of it come.
  const size_t heard = All(Read(Out("honest")), "heard the server ([1-9]\\d*) times").size();
  EXPECT_TRUE(WaitUntil(Out("honest"), honest, [&](const std::string& s) {
    return All(s, "heard the server ([1-9]\\d*) times").size() >= heard + 2;
  })) << Read(Out("honest"));
  if (!mutant.Poll()) mutant.Terminate();
  mutant.Wait();
  ASSERT_TRUE(host.Terminate());
  EXPECT_EQ(host.Wait(), 0) << Read(Out("host"));
  const std::string hostText = Read(Out("host"));
  EXPECT_EQ(All(hostText, "join (\\d+) slot").size(), 2u) << hostText;
  const std::string honestId = First(Read(Out("honest")), "joined as player (\\d+)");
  EXPECT_EQ(hostText.find("leave " + honestId + " slot"), std::string::npos) << hostText;
  EXPECT_TRUE(WaitFor(Out("honest"), honest, "server gone")) << Read(Out("honest"));
  EXPECT_EQ(honest.Wait(), 0);
}

// The first pixel of an 8-bit PCX image stored as a literal byte (not in a
// run) is changed: one pixel differs, the rest of the picture is the same.
bool ChangeOnePcxPixel(std::vector<uint8_t>& pcx) {
  constexpr size_t kHeader = 128, kPalette = 769;
  for (size_t i = kHeader; i + kPalette < pcx.size();) {
    if ((pcx[i] & 0xC0) == 0xC0) {
      i += 2;
      continue;
    }
    pcx[i] ^= 1;  // still below 0xC0: still one literal pixel
    return true;
  }
  return false;
}

// The host's administration seen from outside: a name in the host's ban
// file gets verdict 8; a player whose terrain archive holds a height map
// one pixel apart from the host's is let in, then punted for it.
TEST_F(Ks2NetSession, ABannedNameIsRefusedAndAChangedHeightMapIsPunted) {
  std::ofstream(tmp_ / "Program/banned.txt") << "           1.2.3.4   \"Eve\"\n";
  const std::string other = tmp_ / "Other";
  ASSERT_TRUE(demo::CopyKs2DataSet(other));
  std::vector<demo::PffFile> terrains = demo::Ks2DemoTerrains();
  int changed = 0;
  for (demo::PffFile& f : terrains)
    if (f.name.ends_with("_elev.pcx")) changed += ChangeOnePcxPixel(f.data) ? 1 : 0;
  ASSERT_EQ(changed, 2);
  std::string error;
  ASSERT_TRUE(demo::WritePff(other + "/Program/terrains.pff", terrains, &error)) << error;

  std::string port;
  plat::ChildProcess& host = StartHost(&port);
  ASSERT_FALSE(port.empty()) << Read(Out("host"));
  plat::ChildProcess& eve = Start("eve", {"join", "127.0.0.1", "--mp_gameport", port, "--name", "Eve"});
  EXPECT_EQ(eve.Wait(), 1) << Read(Out("eve"));
  EXPECT_NE(Read(Out("eve")).find("verdict 8\n"), std::string::npos) << Read(Out("eve"));
  EXPECT_NE(Read(Out("host")).find("verdict 8"), std::string::npos) << Read(Out("host"));

  plat::ChildProcess& hal = Start("hal", {"join", "127.0.0.1", "--mp_gameport", port, "--name", "Hal"}, other + "/Program");
  EXPECT_TRUE(WaitFor(Out("host"), host, "\"Hal\" for bad height map CRC")) << Read(Out("host"));
  EXPECT_TRUE(WaitFor(Out("hal"), hal, "mission over")) << Read(Out("hal"));
  EXPECT_NE(Read(Out("hal")).find("verdict 1\n"), std::string::npos) << Read(Out("hal"));
  EXPECT_EQ(Read(Out("host")).find("for bad color map CRC"), std::string::npos) << Read(Out("host"));
  // Without players the cooperative mission may end by itself first.
  if (!host.Poll()) host.Terminate();
  EXPECT_EQ(host.Wait(), 0) << Read(Out("host"));
}

}  // namespace

// Every competitive game type played to its end on the multiplayer map:
// the host raises the kills, flags and objectives the rounds cannot yet
// (each list names both players, so that its clock starts once both are in
// the game), the game ends by its rule, and both players print the same
// final table.
TEST_F(Ks2NetSession, EveryGameTypeEndsByItsRuleAndBothPlayersGetTheSameTable) {
  struct Case {
    int type;
    const char* events;
    std::vector<std::string> more;
    const char* result;
    const char* firstRank;  // the best player's row, as printed (null: not checked)
  } cases[] = {
      {1, "3:kill:1:2,3.5:kill:2:2,4:kill:1:2", {"--max_kills", "2"}, "0", "rank 1 Ann team 6 score 2 kills 2 deaths 0"},
      {2, "3:kill:2:1,3.5:kill:2:1", {"--max_kills", "2"}, "2", "rank 1 Bob team 2 score 2 kills 2 deaths 0"},
      {3, "3:kill:2:1,3.5:end", {}, "0", nullptr},  // both stand in the hill from the start
      {5, "3:take:1,3.5:return:2,4:capture:1", {}, "1", "rank 1 Ann team 1 score 1 kills 0 deaths 0"},
      {6, "3:objective:2", {}, "2", "rank 1 Bob team 2 score 1 kills 0 deaths 0"},
      {7, "3:objective:1,3.5:kill:2:2,4:objective:1", {}, "1", "rank 1 Ann team 1 score 2 kills 0 deaths 0"},
      {8, "3:capture:2,3.5:return:1,4:capture:2", {"--max_kills", "2"}, "2",
       "rank 1 Bob team 2 score 2 kills 0 deaths 0"},
  };
  // The games run side by side, each on a port of its own.
  struct Game {
    plat::ChildProcess *host = nullptr, *ann = nullptr, *bob = nullptr;
    std::string type, port;
  };
  std::vector<Game> games;
  for (const Case& c : cases) {
    Game g;
    g.type = std::to_string(c.type);
    std::vector<std::string> args = {"host", "--mission", "D08M01.BMS", "--mp_gameport", std::to_string(FreePort()),
                                     "--mp_gametype", g.type, "--events", c.events, "--time_limit", "0"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    g.host = &Start("host" + g.type, args);
    games.push_back(g);
  }
  for (Game& g : games) {
    SCOPED_TRACE("game type " + g.type);
    ASSERT_TRUE(WaitFor(Out("host" + g.type), *g.host, "mission D08M01.BMS started")) << Read(Out("host" + g.type));
    g.port = First(Read(Out("host" + g.type)), "port (\\d+)");
    g.ann = &Start("ann" + g.type, {"join", "127.0.0.1", "--mp_gameport", g.port, "--name", "Ann"});
  }
  for (Game& g : games) {
    SCOPED_TRACE("game type " + g.type);
    ASSERT_TRUE(WaitFor(Out("host" + g.type), *g.host, "slot 1 in game")) << Read(Out("host" + g.type));
    g.bob = &Start("bob" + g.type, {"join", "127.0.0.1", "--mp_gameport", g.port, "--name", "Bob"});
  }
  for (size_t i = 0; i < games.size(); ++i) {
    const Case& c = cases[i];
    Game& g = games[i];
    SCOPED_TRACE("game type " + g.type);
    const std::string hostRole = "host" + g.type, annRole = "ann" + g.type, bobRole = "bob" + g.type;
    EXPECT_EQ(g.ann->Wait(), 0) << Read(Out(annRole));
    EXPECT_EQ(g.bob->Wait(), 0) << Read(Out(bobRole));
    const std::string annOut = Read(Out(annRole)), bobOut = Read(Out(bobRole));
    EXPECT_EQ(First(annOut, "final table, result (\\d+)"), c.result) << annOut;
    const auto annRows = All(annOut, "(rank \\d+ [^\\n]*)"), bobRows = All(bobOut, "(rank \\d+ [^\\n]*)");
    ASSERT_EQ(annRows.size(), 2u) << annOut;
    EXPECT_EQ(annRows, bobRows);
    EXPECT_EQ(annOut.find(" Soldier "), std::string::npos) << annOut;  // both know every ranked person
    if (c.firstRank) {
      EXPECT_EQ(annRows[0].rfind(c.firstRank, 0), 0u) << annRows[0];
    }
    if (c.type != 1 && c.type != 3) {
      // The host balances the two joiners into the two teams, each at a
      // start marker of his team's.
      EXPECT_EQ((std::set<std::string>{First(annOut, "own team (\\d+),"), First(bobOut, "own team (\\d+),")}),
                (std::set<std::string>{"1", "2"}));
      const std::string start = "own team \\d+, start ([-0-9. ]+)\n";
      EXPECT_NE(First(annOut, start), "") << annOut;
      EXPECT_NE(First(annOut, start), First(bobOut, start));
    }
    EXPECT_NE(Read(Out(hostRole)).find("game over"), std::string::npos);
    ASSERT_TRUE(g.host->Terminate());
    EXPECT_EQ(g.host->Wait(), 0) << Read(Out(hostRole));
  }
}

namespace {

// The places of the multiplayer map's markers of one id, as ks2net prints
// places.
std::set<std::string> MarkerPlaces(int32_t id) {
  std::set<std::string> places;
  for (const demo::BmsObject& m : demo::Ks2MultiplayerMission().tables[2])
    if (m.itemId == id) {
      char text[64];
      std::snprintf(text, sizeof text, "%.1f %.1f", m.x / 65536.0, m.y / 65536.0);
      places.insert(text);
    }
  return places;
}

// The ammunition counters the weapon tables give the ks2net joiner's kit,
// as the host prints them: the service pistol (type 1), the assault rifle
// (7) with its underbarrel launcher (4), both with the extra magazines of
// his gear choice, the demolition kit's charges (17) and the frag grenades
// (22); the knife, the detonator and the rangefinder use none.
std::string JoinersKit() {
  const auto ammo = ks2::weapon_SourceData().ammo;
  auto full = [&](int t) { return ammo[t].magazines * ammo[t].magazineSize; };
  auto extra = [&](int t) { return ammo[t].extraMagazines * ammo[t].magazineSize; };
  return "kit 1:" + std::to_string(full(1)) + " 4:" + std::to_string(full(4) + extra(4)) +
         " 7:" + std::to_string(full(7) + extra(7)) + " 17:" + std::to_string(full(17)) +
         " 22:" + std::to_string(full(22));
}

}  // namespace

// A team game on the multiplayer map: the host balances the two joiners into
// teams 1 and 2, each starts at a start marker of his team's with the kit
// the weapon tables give his choices; Ann, killed by the host's scripted
// event, comes back at a later marker of her team, now that her team has a
// death.
TEST_F(Ks2NetSession, TeamPlayersStartAtTheirMarkersWithTheirKitAndRespawnAtTheLaterOne) {
  plat::ChildProcess& host =
      Start("host", {"host", "--mission", "D08M01.BMS", "--mp_gameport", std::to_string(FreePort()), "--mp_gametype",
                     "2", "--max_kills", "0", "--time_limit", "0", "--timeout", "3", "--events", "1:kill:0:1"});
  ASSERT_TRUE(WaitFor(Out("host"), host, "mission D08M01.BMS started")) << Read(Out("host"));
  const std::string port = First(Read(Out("host")), "port (\\d+)");
  plat::ChildProcess& ann = Start("ann", {"join", "127.0.0.1", "--mp_gameport", port, "--name", "Ann"});
  ASSERT_TRUE(WaitFor(Out("host"), host, "slot 1 in game")) << Read(Out("host"));
  plat::ChildProcess& bob = Start("bob", {"join", "127.0.0.1", "--mp_gameport", port, "--name", "Bob"});

  const struct {
    plat::ChildProcess& process;
    std::string role, team;
    int32_t start;
  } players[] = {{ann, "ann", "1", 6096}, {bob, "bob", "2", 6097}};
  for (const auto& p : players) {
    SCOPED_TRACE(p.role);
    ASSERT_TRUE(WaitFor(Out(p.role), p.process, "own team")) << Read(Out(p.role));
    const std::string text = Read(Out(p.role));
    EXPECT_EQ(First(text, "own team (\\d+),"), p.team) << text;
    EXPECT_EQ(MarkerPlaces(p.start).count(First(text, "own team \\d+, start ([-0-9. ]+)\n")), 1u) << text;
    const std::string slot = p.role == "ann" ? "1" : "2";
    EXPECT_TRUE(WaitFor(Out("host"), host, "slot " + slot + " team " + p.team + " " + JoinersKit() + "\n"))
        << Read(Out("host"));
  }

  ASSERT_TRUE(WaitFor(Out("ann"), ann, "respawned at")) << Read(Out("ann")) << "\n--- host:\n" << Read(Out("host"));
  const std::string annText = Read(Out("ann"));
  EXPECT_LT(annText.find("own person died"), annText.find("respawned at")) << annText;
  EXPECT_EQ(MarkerPlaces(6003).count(First(annText, "respawned at ([-0-9. ]+)\n")), 1u) << annText;
  EXPECT_EQ(Read(Out("bob")).find("own person died"), std::string::npos) << Read(Out("bob"));

  for (plat::ChildProcess* p : {&ann, &bob, &host}) {
    ASSERT_TRUE(p->Terminate());
    EXPECT_EQ(p->Wait(), 0);
  }
}

// The cooperative demo map over loopback: a joiner starts at the start
// marker his slot picks, hears the mission header's fire missions and one
// fewer once his request is granted, and walking circles down the lake
// shore from his start he goes under water, deep enough to drown in.
TEST_F(Ks2NetSession, TheCooperativeMapHasFireMissionsAndWaterToDrownIn) {
  const demo::BmsMission map = demo::Ks2CooperativeMission();
  std::vector<std::string> starts;
  for (const demo::BmsObject& m : map.tables[2])
    if (m.itemId == 6094) starts.push_back(std::to_string(m.x / 65536) + ".0 " + std::to_string(m.y / 65536) + ".0");
  ASSERT_GE(starts.size(), 2u);
  plat::ChildProcess& host = Start(
      "host", {"host", "--mission", "D08M02.BMS", "--mp_gameport", std::to_string(FreePort()), "--mp_gametype", "0"});
  ASSERT_TRUE(WaitFor(Out("host"), host, "mission D08M02.BMS started")) << Read(Out("host"));
  const std::string port = First(Read(Out("host")), "port (\\d+)");
  plat::ChildProcess& ann = Start(
      "ann", {"join", "127.0.0.1", "--mp_gameport", port, "--name", "Ann", "--walk", "60", "--fire_mission", "2"});
  ASSERT_TRUE(WaitFor(Out("ann"), ann, "own team")) << Read(Out("ann"));
  EXPECT_EQ(First(Read(Out("ann")), "own team 1, start ([-0-9. ]+)\n"), starts[1]) << Read(Out("ann"));
  const std::string left = "fire missions left " + std::to_string(map.fireMissions) + "\n";
  const std::string after = "fire missions left " + std::to_string(map.fireMissions - 1) + "\n";
  ASSERT_TRUE(WaitFor(Out("ann"), ann, after)) << Read(Out("ann"));
  const std::string text = Read(Out("ann"));
  EXPECT_LT(text.find(left), text.find("fire mission requested")) << text;
  EXPECT_LT(text.find("fire mission requested"), text.find(after)) << text;
  EXPECT_TRUE(WaitFor(Out("ann"), ann, "under water\n")) << Read(Out("ann"));
  for (plat::ChildProcess* p : {&ann, &host}) {
    ASSERT_TRUE(p->Terminate());
    EXPECT_EQ(p->Wait(), 0);
  }
}
