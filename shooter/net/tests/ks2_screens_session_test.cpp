// The whole program's network screens over real sockets on 127.0.0.1: KS2
// on the headless back end in real time, driven by scripted clicks, hosts
// through MultiPlayer, HostMultiPlayer and HostOptions or joins through
// JoinMultiPlayer's search, with tools/ks2net or a second KS2 on the other
// side. The settings file names TCP/IP to 127.0.0.1, which needs no
// broadcast.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/process.h"
#include "platform/core/tests/temp_folder.h"
#include "shooter/net/tests/peer_process.h"
#include "tools/lib/demo_ks2.h"

namespace ks2_screens_session_checks {

namespace fs = std::filesystem;

const std::string kTool = std::string(HFKS_BINARY_DIR) + "/tools/ks2net";
const std::string kProgram = std::string(HFKS_BINARY_DIR) + "/shooter/KS2";

std::string Read(const fs::path& path) { return ks2::testing::ReadOutput(path.string()); }
bool WaitFor(const fs::path& path, plat::ChildProcess& writer, const std::string& text) {
  return ks2::testing::WaitForOutput(path.string(), text, writer);
}
uint16_t FreePort() { return ks2::testing::FreeLoopbackPort(); }
// A KS2's output and whether it still runs: a host that left its players
// ended (and how) or went silent.
std::string Ks2Report(const fs::path& output, plat::ChildProcess& ks2) {
  const std::optional<int> code = ks2.Poll();
  return (code ? "(ended with " + std::to_string(*code) + ")\n" : std::string("(still running)\n")) +
         Read(output);
}

std::string Click(int at, int x, int y) {
  const std::string where = std::to_string(x) + " " + std::to_string(y) + "\n";
  return std::to_string(at) + " mouse-move " + where + std::to_string(at) + " mouse-down left " + where +
         std::to_string(at + 50) + " mouse-up left " + where;
}
std::string Key(int at, int vk, int ch) {
  return std::to_string(at) + " key-down " + std::to_string(vk) + "\n" + std::to_string(at) + " char " +
         std::to_string(ch) + "\n" + std::to_string(at + 20) + " key-up " + std::to_string(vk) + "\n";
}

// Screen places of the demo menus.
constexpr int kStep = 2500;  // between two steps: past a screen's entering frames
// A profile named "A" (the first start's profile screen), then the main
// menu's Multiplayer button; the next step is due at `*at`.
std::string ToMultiPlayer(int* at) {
  std::string s = Click(*at, 160, 116) + Key(*at + 300, 'A', 'A') + Key(*at + 600, 13, 13) +
                  Key(*at + 1200, 27, 27) + Click(*at + kStep, 290, 217);
  *at += 2 * kStep;
  return s;
}

class Ks2ScreensSession : public ::testing::Test {
 protected:
  // A demo installation of its own with the settings for TCP/IP on
  // 127.0.0.1 at `port`.
  fs::path Install(const std::string& name, uint16_t port) {
    const fs::path root = Root() / name;
    fs::create_directories(root);
    EXPECT_TRUE(demo::CopyKs2DataSet(root.string()));
    std::ofstream(root / "Program" / "ks2.cfg")
        << "video_type = 0\r\nmp_service = 1\r\ninternet_address = \"127.0.0.1\"\r\nmp_gameport = " << port
        << "\r\ndedicated = 1\r\nmp_gametype = 0\r\n";
    return root / "Program";
  }
  fs::path Root() const { return fs::path(tmp_.path()); }
  fs::path Out(const std::string& role) { return Root() / (role + ".txt"); }
  plat::ChildProcess& StartTool(const std::string& role, std::vector<std::string> args, const fs::path& home) {
    args.insert(args.end(), {"--home", home.string()});
    plat::ChildProcess& p = processes_.emplace_back();
    EXPECT_TRUE(p.Start(kTool, args, Out(role).string())) << role;
    return p;
  }
  // KS2 in `home` on the headless back end in real time with these steps.
  plat::ChildProcess& StartKs2(const std::string& role, const fs::path& home, const std::string& steps) {
    std::ofstream(Root() / (role + "-script.txt")) << "real-time\nframes " << (Root() / (role + ".png")).string()
                                                   << "\n"
                                                   << steps;
    const std::vector<std::string> args = {"-c",
                                           "cd \"$1\" && exec env HFKS_BACKEND=headless HFKS_SCRIPT=\"$2\" \"$3\" 2>&1",
                                           "sh",
                                           home.string(),
                                           (Root() / (role + "-script.txt")).string(),
                                           kProgram};
    plat::ChildProcess& p = processes_.emplace_back();
    EXPECT_TRUE(p.Start("sh", args, Out(role).string())) << role;
    return p;
  }
  void TearDown() override {
    for (plat::ChildProcess& p : processes_)
      if (p.pid() > 0 && !p.Poll()) p.Kill(), p.Wait();
  }

  plat::testing::TempFolder tmp_;
  std::list<plat::ChildProcess> processes_;
};

// KS2's steps from its start: the host screens' way to a served game.
std::string HostSteps() {
  int at = 4000;
  std::string steps = ToMultiPlayer(&at);
  steps += Click(at, 320, 196);          // MultiPlayer: Host
  steps += Click(at + kStep, 120, 116);  // HostMultiPlayer: deathmatch
  steps += Key(at + 2 * kStep, 13, 13);  // Host Options
  steps += Key(at + 3 * kStep, 13, 13);  // Start
  return steps;
}
// The join screens' way into the game of the first session found, the
// first click at `at` ms from the start.
std::string JoinSteps(int at = 4000) {
  std::string steps = ToMultiPlayer(&at);
  steps += Click(at, 320, 246);              // MultiPlayer: Join
  steps += Click(at + kStep, 470, 370);      // JoinMultiPlayer: Search
  steps += Click(at + 3 * kStep, 470, 370);  // Stop: the session found is selected
  steps += Key(at + 4 * kStep, 13, 13);      // Join
  return steps;
}

// KS2 hosts: Multiplayer, Host, the deathmatch maps (the demo's one
// multiplayer map), Host Options and Start, all by the screens' buttons and
// keys; a ks2net player finds the session, is let in and is on that map.
TEST_F(Ks2ScreensSession, TheHostScreensServeAGameThatAPlayerJoins) {
  const uint16_t port = FreePort();
  const fs::path hostHome = Install("host", port), playerHome = Install("player", port);
  plat::ChildProcess& ks2 = StartKs2("ks2", hostHome, HostSteps());
  plat::ChildProcess& player = StartTool("player", {"join", "127.0.0.1", "--name", "Joe", "--give_up", "60000"},
                                         playerHome);
  EXPECT_TRUE(WaitFor(Out("player"), player, "mission D08M01.BMS started"))
      << Read(Out("player")) << "\n--- KS2:\n" << Read(Out("ks2"));
  EXPECT_NE(Read(Out("player")).find("verdict 1"), std::string::npos) << Read(Out("player"));
  ks2.Terminate();
  player.Terminate();
}

// ks2net hosts; KS2 goes Multiplayer, Join, Search, and once the session
// shows, stops the search (which selects it) and joins: the host sees the
// player "A" come in and take the world, in the game.
TEST_F(Ks2ScreensSession, TheJoinScreenFindsAHostedSessionAndJoinsIt) {
  const uint16_t port = FreePort();
  const fs::path hostHome = Install("host", port), playerHome = Install("player", port);
  plat::ChildProcess& host = StartTool("host", {"host", "--mission", "D08M01.BMS", "--address", "127.0.0.1"}, hostHome);
  ASSERT_TRUE(WaitFor(Out("host"), host, "mission D08M01.BMS started")) << Read(Out("host"));
  plat::ChildProcess& ks2 = StartKs2("ks2", playerHome, JoinSteps());
  EXPECT_TRUE(WaitFor(Out("host"), host, "slot 1 in game")) << Read(Out("host")) << "\n--- KS2:\n" << Read(Out("ks2"));
  EXPECT_NE(Read(Out("host")).find("name \"A\""), std::string::npos) << Read(Out("host"));
  ks2.Terminate();
  host.Terminate();
}

// Two KS2 processes, one hosting and one joining through the screens; a
// ks2net player in the game first sees the second KS2's player "A" join.
TEST_F(Ks2ScreensSession, OneKs2HostsAndAnotherJoinsThroughTheScreens) {
  const uint16_t port = FreePort();
  const fs::path hostHome = Install("host", port), joinHome = Install("join", port),
                 watchHome = Install("watch", port);
  plat::ChildProcess& host = StartKs2("host", hostHome, HostSteps());
  plat::ChildProcess& watcher =
      StartTool("watcher", {"join", "127.0.0.1", "--name", "Joe", "--give_up", "60000"}, watchHome);
  ASSERT_TRUE(WaitFor(Out("watcher"), watcher, "mission D08M01.BMS started"))
      << Read(Out("watcher")) << "\n--- host KS2:\n" << Read(Out("host"));
  // The joining KS2's clicks keep to the clock while it starts beside a
  // running host: on a loaded machine a start slower than its script loses
  // them, so a join that does not come is tried again from a fresh start,
  // later clicks first.
  bool joined = false;
  std::string tries;
  for (int attempt = 1; attempt <= 3 && !joined; ++attempt) {
    const std::string role = "join" + std::to_string(attempt);
    plat::ChildProcess& joiner =
        StartKs2(role, attempt == 1 ? joinHome : Install(role, port), JoinSteps(4000 * attempt));
    joined = WaitFor(Out("watcher"), watcher, "A has joined");
    joiner.Terminate();
    joiner.Wait();
    tries += "\n--- joining KS2, try " + std::to_string(attempt) + ":\n" + Read(Out(role));
    ASSERT_EQ(Read(Out("watcher")).find("server gone"), std::string::npos)
        << Read(Out("watcher")) << tries << "\n--- host KS2 " << Ks2Report(Out("host"), host);
  }
  EXPECT_TRUE(joined) << Read(Out("watcher")) << tries << "\n--- host KS2 " << Ks2Report(Out("host"), host);
  watcher.Terminate();
  host.Terminate();
}

}  // namespace ks2_screens_session_checks
