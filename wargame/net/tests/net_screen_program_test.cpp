// Two whole HF4 programs on the headless back end in real time, each with
// its own settings and runtime folders, over real sockets on 127.0.0.1:
// one hosts from the network set-up screen and goes inactive, the other
// finds the session, joins it with a double click, and both declare ready.
// Killing the client leaves the host on its game page with the session
// kept, and a new client joins it again. Other runs start the demo battle:
// the working file reaches the client, both open the battle group screen,
// both press Fight and load the battle, the host sending its whole state;
// killing either program in the battle takes the other back to the first
// page of the network set-up screen with the session closed. In the battle
// both begin, the client's move order walks its team on the host and the
// client sees the men go; a cease-fire both agree to ends the battle on
// both, with the results exchanged, and both show the debrief. Another run
// plays the first phase of the demo operation, the two turn blocks
// exchanged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/core/process.h"
#include "platform/core/settings_store.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/demo_hf4.h"
#include "tools/lib/hf4_map_visibility.h"
#include "wargame/net/tests/peer_helpers.h"
#include "wargame/shell/settings.h"

namespace net_screen_program_checks {

namespace fs = std::filesystem;

using hf4::testing::FreePort;
using hf4::testing::ReadAll;

std::string Click(int at, int x, int y) {
  const std::string where = std::to_string(x) + " " + std::to_string(y) + "\n";
  return std::to_string(at) + " mouse-move " + where + std::to_string(at) + " mouse-down left " + where +
         std::to_string(at + 40) + " mouse-up left " + where;
}

// Places on the 800 x 600 screen: the main menu's Multiplayer, the TCP/IP
// connection, Host, Refresh, the first session row, Ready.
constexpr int kMultiplayer[2] = {150, 342};
constexpr int kTcp[2] = {96, 73};
constexpr int kHost[2] = {76, 277};
constexpr int kRefresh[2] = {296, 277};
constexpr int kFirstRow[2] = {200, 354};
constexpr int kReady[2] = {640, 485};
// The host's Start on the network set-up screen.
constexpr int kStart[2] = {745, 561};
// Between two steps: past the screen's own work on a loaded machine.
constexpr int kStep = 3000;

class NetScreenSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    const fs::path configA = root_ / "configA";
    plat::SetConfigFolderForTests(configA.string());
    ASSERT_NO_FATAL_FAILURE(Install(root_ / "hf4", &home_));
    std::error_code ec;
    port_ = FreePort();
    ASSERT_NE(port_, 0);
    ASSERT_NO_FATAL_FAILURE(Configure("Hostess"));
    for (const char* other : {"configB", "configC"}) {
      fs::copy(configA, root_ / other, fs::copy_options::recursive, ec);
      ASSERT_FALSE(ec) << ec.message();
    }
    plat::SetConfigFolderForTests(root_ / "configB");
    ASSERT_NO_FATAL_FAILURE(Configure("Joiner"));
    plat::SetConfigFolderForTests(root_ / "configC");
    ASSERT_NO_FATAL_FAILURE(Configure("Second"));
    plat::SetConfigFolderForTests("");
  }
  void TearDown() override {
    for (plat::ChildProcess* child : {&host_, &client_})
      if (!child->Poll()) {
        child->Kill();
        child->Wait();
      }
    plat::SetConfigFolderForTests("");
  }

  // The demo data set with this build's program in its program folder.
  void Install(const fs::path& root, fs::path* home) {
    ASSERT_TRUE(demo::WriteHf4DataSet(root));
    *home = root / "Program";
    std::error_code ec;
    fs::copy_file(fs::path(HFKS_BINARY_DIR) / "wargame/HF4", *home / "HF4", ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::copy_file(fs::path(HFKS_BINARY_DIR) / "wargame/resources/HFResourceDLL", *home / "HFResourceDLL", ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::copy_file(fs::path(HFKS_BINARY_DIR) / "wargame/resources/HF4.rsrc", *home / "HF4.rsrc",
                  fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
  }

  // Settings of one player: the name, the session port, queries to this
  // machine only, no videos.
  void Configure(const std::string& name) {
    plat::SettingsStore store(hf4::kSettingsApp, hf4::kSettingsKeyPath);
    ASSERT_TRUE(store.Open());
    ASSERT_TRUE(store.SetText("PlayerName", name));
    // The program reads its numbers as 4-byte binary values, as it writes
    // them (a "dword:" line would read as missing: the default port, which
    // another program on this machine may hold).
    const auto number = [](uint32_t v) {
      return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    ASSERT_TRUE(store.SetBinary("NetSessionPort", number(port_)));
    ASSERT_TRUE(store.SetBinary("NetBroadcastAddress", number(0x7F000001)));
    ASSERT_TRUE(store.SetBinary("NetKeepAliveMs", number(5000)));
    ASSERT_TRUE(store.SetBinary("PlayVideos", std::vector<uint8_t>{0, 0, 0, 0}));
    // The battle's normal layout: the team bars show below the view.
    ASSERT_TRUE(store.SetBinary("Expanded", std::vector<uint8_t>{0, 0, 0, 0}));
  }

  bool Start(plat::ChildProcess& child, const std::string& who, const std::string& config, const std::string& script,
             const fs::path& installed = {}) {
    const fs::path home = installed.empty() ? home_ : installed;
    const fs::path dir = root_ / who;
    fs::create_directories(dir);
    std::ofstream(dir / "script.txt") << script << "frames " << (dir / "last.png").string() << "\n";
    ::setenv("HFKS_CONFIG_DIR", (root_ / config).c_str(), 1);
    ::setenv("HFKS_RUNTIME_DIR", dir.c_str(), 1);
    ::setenv("HFKS_BACKEND", "headless", 1);
    ::setenv("HFKS_SCRIPT", (dir / "script.txt").c_str(), 1);
    ::setenv("HFKS_SCRIPT_FOLLOW", (dir / "more.txt").c_str(), 1);
    ::setenv("HF4_TRACE", (dir / "trace.txt").c_str(), 1);
    const fs::path before = fs::current_path();
    fs::current_path(home);
    const bool started = child.Start((home / "HF4").string(), {}, (dir / "out.txt").string());
    fs::current_path(before);
    for (const char* name :
         {"HFKS_SCRIPT", "HFKS_SCRIPT_FOLLOW", "HF4_TRACE", "HFKS_RUNTIME_DIR", "HFKS_CONFIG_DIR"})
      ::unsetenv(name);
    return started;
  }
  std::string Trace(const std::string& who) { return ReadAll(fs::path(root_ / who) / "trace.txt"); }
  // Input given once the test saw the program reach its place: timed from
  // when the program reads it.
  void Give(const std::string& who, const std::string& steps) {
    std::ofstream(fs::path(root_ / who) / "more.txt", std::ios::app) << steps;
  }
  // The trace and the program's own output, for a failure's message.
  std::string Report(const std::string& who) {
    return Trace(who) + "--- output:\n" + ReadAll(fs::path(root_ / who) / "out.txt");
  }
  // Waits (bounded) until the trace holds `text` after `from`; false when the
  // program ended first or the time ran out.
  bool WaitFor(const std::string& who, plat::ChildProcess& child, const std::string& text, size_t from = 0,
               int seconds = 120) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      const std::string trace = Trace(who);
      if (trace.size() > from && trace.find(text, from) != std::string::npos) return true;
      if (child.Poll()) return Trace(who).find(text, from) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Clicks at one place until the trace shows `text` (a click that came
  // while the screen was still settling on a loaded machine is followed by
  // another); false when it never showed.
  bool PressUntil(const std::string& who, plat::ChildProcess& child, const int (&where)[2], const std::string& text) {
    return GiveUntil(who, Click(0, where[0], where[1]), who, child, text);
  }
  // Gives the steps again until `watched`'s trace shows `text` (the other
  // program's, where the effect shows there); false when it never showed.
  bool GiveUntil(const std::string& who, const std::string& steps, const std::string& watched,
                 plat::ChildProcess& watchedChild, const std::string& text) {
    const size_t mark = Trace(watched).size();
    for (int attempt = 0; attempt < 12; ++attempt) {
      Give(who, steps);
      if (WaitFor(watched, watchedChild, text, mark, 15)) return true;
    }
    return false;
  }
  // Starts a player's program and takes it, a click at a time once the
  // trace shows the screen, to the network set-up screen's session page.
  bool OpenSessionPage(plat::ChildProcess& child, const std::string& who, const std::string& config,
                       const fs::path& installed = {}) {
    if (!Start(child, who, config, "real-time\n", installed)) return false;
    // Escape skips the intro, as often as it takes.
    bool menu = false;
    for (int attempt = 0; attempt < 12 && !menu; ++attempt) {
      Give(who, "0 char 27\n");
      menu = WaitFor(who, child, "\nmode 5\n", 0, 15);
    }
    return menu && PressUntil(who, child, kMultiplayer, "net show page 0") && PressUntil(who, child, kTcp, "net show page 1");
  }
  // The host's run: it hosts and is ready.
  void HostAndBeReady() {
    ASSERT_TRUE(OpenSessionPage(host_, "host", "configA")) << Report("host");
    ASSERT_TRUE(PressUntil("host", host_, kHost, "net show page 2")) << Report("host");
    ASSERT_TRUE(PressUntil("host", host_, kReady, "net ready pressed page 2 ready 1 0 names Hostess|")) << Report("host");
  }
  // A client's run: it finds the host's session, joins it with a double
  // click on its row and, once the host's game arrived, declares ready.
  void JoinAndBeReady(plat::ChildProcess& child, const std::string& who, const std::string& config,
                      const fs::path& installed = {}) {
    ASSERT_TRUE(OpenSessionPage(child, who, config, installed)) << Report(who);
    ASSERT_TRUE(PressUntil(who, child, kRefresh, "net sessions 1")) << Report(who);
    const std::string doubleClick = Click(0, kFirstRow[0], kFirstRow[1]) + Click(120, kFirstRow[0], kFirstRow[1]);
    ASSERT_TRUE(GiveUntil(who, doubleClick, who, child, "net show page 2")) << Report(who);
    ASSERT_TRUE(WaitFor(who, child, "net game arrived page 2")) << Report(who);
    ASSERT_TRUE(PressUntil(who, child, kReady, "net ready pressed page 2")) << Report(who);
  }

  void BothReady(bool operation);
  void IntoTheBattle();
  void BothBegin();
  void ExpectBackOnTheFirstPage(const std::string& who, plat::ChildProcess& child, size_t mark);

  plat::testing::TempFolder root_;
  fs::path home_;
  uint16_t port_ = 0;
  plat::ChildProcess host_, client_;
};

TEST_F(NetScreenSession, TheHostHostsTheClientJoinsBothAreReadyAndAKilledClientLeavesTheSessionOpen) {
  // The host hosts, is ready at once, and then its window goes behind
  // another: it still answers the search, the join and the ready mark.
  ASSERT_NO_FATAL_FAILURE(HostAndBeReady());
  Give("host", "0 deactivate\n");
  ASSERT_TRUE(WaitFor("host", host_, "program inactive")) << Report("host");

  // The client finds the session, joins, has the host's game and name.
  ASSERT_NO_FATAL_FAILURE(JoinAndBeReady(client_, "client", "configB"));
  ASSERT_TRUE(WaitFor("client", client_, "net game arrived page 2 ready 1 0 names Hostess|Joiner")) << Report("client");
  ASSERT_TRUE(WaitFor("client", client_, "net ready pressed page 2 ready 1 1 names Hostess|Joiner"))
      << Report("client");
  // The host sees both names and both ready marks.
  ASSERT_TRUE(WaitFor("host", host_, "ready 1 1 names Hostess|Joiner")) << Report("host");

  // The client goes: the host keeps its game page and its session.
  const size_t mark = Trace("host").size();
  client_.Kill();
  client_.Wait();
  ASSERT_TRUE(WaitFor("host", host_, "net peer left", mark)) << Trace("host").substr(mark);
  ASSERT_TRUE(WaitFor("host", host_, "page 2 ready 0 0", mark)) << Trace("host").substr(mark);
  EXPECT_EQ(Trace("host").find("mode 5", mark), std::string::npos) << Trace("host").substr(mark);

  // Another client joins the same session.
  ASSERT_NO_FATAL_FAILURE(JoinAndBeReady(client_, "again", "configC"));
  ASSERT_TRUE(WaitFor("again", client_, "net game arrived page 2")) << Report("again");
  ASSERT_TRUE(WaitFor("host", host_, "names Hostess|Second", mark)) << Trace("host").substr(mark);

  // A close request ends both.
  for (plat::ChildProcess* child : {&client_, &host_}) {
    child->Terminate();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!child->Poll() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The battle group screen's Fight.
constexpr int kFight[2] = {745, 561};
// The network set-up screen's Set up; on the game set-up screen the
// Operations list, its first row and Start.
constexpr int kSetUp[2] = {530, 485};
constexpr int kOperations[2] = {235, 59};
constexpr int kFirstListRow[2] = {200, 86};
constexpr int kSetUpStart[2] = {750, 560};

// Both programs from the demo data set, the client from an installation of
// its own (the working file passes through each installation's own
// temporary and saved games folders), with the battle map's visibility
// file as the demo data set has it. The host offers the first single
// battle of the demo, or with `operation` goes to the game set-up screen
// first and offers the demo operation under the name the save box
// proposes; then the client joins and both are ready.
void NetScreenSession::BothReady(bool operation) {
  fs::path clientHome;
  plat::SetConfigFolderForTests(root_ / "configScratch");  // whatever the data set records stays here
  Install(root_ / "hf4b", &clientHome);
  plat::SetConfigFolderForTests("");
  ASSERT_FALSE(HasFatalFailure());
  for (const fs::path& home : {home_, clientHome}) {
    std::string why;
    ASSERT_TRUE(demo::WriteMapVisibility(home.string(), "Hamlet", [](const char*) {}, why)) << why;
  }
  if (!operation) {
    ASSERT_NO_FATAL_FAILURE(HostAndBeReady());
  } else {
    ASSERT_TRUE(OpenSessionPage(host_, "host", "configA")) << Report("host");
    ASSERT_TRUE(PressUntil("host", host_, kHost, "net show page 2")) << Report("host");
    ASSERT_TRUE(PressUntil("host", host_, kSetUp, "mode 8")) << Report("host");
    const size_t mark = Trace("host").size();
    Give("host", Click(kStep, kOperations[0], kOperations[1]) + Click(2 * kStep, kFirstListRow[0], kFirstListRow[1]) +
                     Click(3 * kStep, kSetUpStart[0], kSetUpStart[1]));
    // Enter takes the name the box proposes.
    ASSERT_TRUE(WaitFor("host", host_, "dialog [", mark)) << Report("host");
    Give("host", "500 key-down 13\n540 key-up 13\n");
    ASSERT_TRUE(WaitFor("host", host_, "mode 6", mark)) << Report("host").substr(mark);
    ASSERT_TRUE(PressUntil("host", host_, kReady, "net ready pressed page 2 ready 1 0 names Hostess|")) << Report("host");
  }
  ASSERT_NO_FATAL_FAILURE(JoinAndBeReady(client_, "client", "configB", clientHome));
  ASSERT_TRUE(WaitFor("client", client_, "net ready pressed page 2 ready 1 1 names Hostess|Joiner"))
      << Report("client");
  ASSERT_TRUE(WaitFor("host", host_, "ready 1 1 names Hostess|Joiner")) << Report("host");
}

// Once both are ready the host starts, sends the working file, and both
// open the battle group screen; both press Fight, the client sends its team
// names, the host sends its whole battle state, and both play the battle.
void NetScreenSession::IntoTheBattle() {
  ASSERT_NO_FATAL_FAILURE(BothReady(false));
  ASSERT_TRUE(PressUntil("host", host_, kStart, "mode 18")) << Report("host") << Report("client");
  ASSERT_TRUE(WaitFor("client", client_, "net working file arrived")) << Report("host") << Report("client");
  ASSERT_TRUE(WaitFor("client", client_, "mode 18")) << Report("host") << Report("client");

  // The host presses Fight first and waits; the client's Fight starts the
  // battle on both.
  ASSERT_TRUE(PressUntil("host", host_, kFight, "battle group: fight, the other player not ready")) << Report("host");
  ASSERT_TRUE(PressUntil("client", client_, kFight, "battle group: fight, the other player"))
      << Report("host") << Report("client");
  ASSERT_TRUE(WaitFor("host", host_, "battle group: the other player's team names arrived"))
      << Report("host") << Report("client");
  ASSERT_TRUE(WaitFor("host", host_, "mode 13")) << Report("host");
  ASSERT_TRUE(WaitFor("client", client_, "mode 13")) << Report("client");
  ASSERT_TRUE(WaitFor("host", host_, "net battle state sent")) << Report("host");
  ASSERT_TRUE(WaitFor("client", client_, "net battle loaded sent")) << Report("client");
  ASSERT_TRUE(WaitFor("client", client_, "net battle state received ")) << Report("host") << Report("client");
  EXPECT_EQ(Trace("client").find("net battle state received 0 records"), std::string::npos) << Report("client");
  ASSERT_TRUE(WaitFor("host", host_, "mode 10")) << Report("host");
  ASSERT_TRUE(WaitFor("client", client_, "mode 10")) << Report("client");
}

// Places on the 800 x 600 battle screen in its normal layout: the control
// panel's begin button (the cease-fire offer once begun), the first team
// bar, the middle of the view and a point two tiles to its right.
constexpr int kBattleButton[2] = {590, 579};
constexpr int kFirstTeamBar[2] = {62, 479};
constexpr int kViewMiddle[2] = {400, 231};
constexpr int kBesideTheMiddle[2] = {480, 231};

// Both close the start popup with a click on the view and press begin; the
// battle clock starts once both are ready.
void NetScreenSession::BothBegin() {
  for (const char* who : {"host", "client"}) {
    plat::ChildProcess& child = std::string(who) == "host" ? host_ : client_;
    Give(who, Click(0, kViewMiddle[0], kViewMiddle[1]));
    ASSERT_TRUE(PressUntil(who, child, kBattleButton, "net ready, ")) << Report(who);
  }
  ASSERT_TRUE(WaitFor("host", host_, "the battle begins")) << Report("host") << Report("client");
  ASSERT_TRUE(WaitFor("client", client_, "the battle begins")) << Report("host") << Report("client");
}

// The survivor of a peer lost in battle: the warning, then the network
// set-up screen's first page with no session.
void NetScreenSession::ExpectBackOnTheFirstPage(const std::string& who, plat::ChildProcess& child, size_t mark) {
  ASSERT_TRUE(WaitFor(who, child, "The other player has left the game.", mark)) << Report(who).substr(mark);
  ASSERT_TRUE(WaitFor(who, child, "mode 6", mark)) << Report(who).substr(mark);
  ASSERT_TRUE(WaitFor(who, child, "net show page 0", mark)) << Report(who).substr(mark);
  EXPECT_FALSE(child.Poll()) << Report(who).substr(mark);
}

TEST_F(NetScreenSession, BothFightTheHostSendsItsStateAndAClientLostInTheBattleTakesTheHostToTheFirstPage) {
  ASSERT_NO_FATAL_FAILURE(IntoTheBattle());
  const size_t mark = Trace("host").size();
  client_.Kill();
  client_.Wait();
  ASSERT_NO_FATAL_FAILURE(ExpectBackOnTheFirstPage("host", host_, mark));
}

TEST_F(NetScreenSession, AHostLostInTheBattleTakesTheClientToTheFirstPage) {
  ASSERT_NO_FATAL_FAILURE(IntoTheBattle());
  const size_t mark = Trace("client").size();
  host_.Kill();
  host_.Wait();
  ASSERT_NO_FATAL_FAILURE(ExpectBackOnTheFirstPage("client", client_, mark));
}

// The first team bar selects the client's first team and a second click on
// it centres the view there; M starts a move order whose target is picked
// two tiles beside the middle of the view. The order goes to the host,
// which hands it to that team: its men step on the host, and the client's
// copies of them follow.
TEST_F(NetScreenSession, AClientsMoveOrderWalksItsTeamOnTheHostAndTheClientSeesItsMenGo) {
  ASSERT_NO_FATAL_FAILURE(IntoTheBattle());
  ASSERT_NO_FATAL_FAILURE(BothBegin());
  const size_t hostMark = Trace("host").size(), clientMark = Trace("client").size();
  const std::string order = Click(0, kFirstTeamBar[0], kFirstTeamBar[1]) +
                            Click(300, kFirstTeamBar[0], kFirstTeamBar[1]) + "600 char 109\n" +
                            Click(900, kBesideTheMiddle[0], kBesideTheMiddle[1]);
  const std::string arrived = "net order from the other player: kind 0 team ";
  ASSERT_TRUE(GiveUntil("client", order, "host", host_, arrived)) << Report("host") << Report("client");
  const std::string hostTrace = Trace("host");
  const size_t at = hostTrace.find(arrived, hostMark) + arrived.size();
  const std::string team = hostTrace.substr(at, hostTrace.find('\n', at) - at);
  EXPECT_TRUE(WaitFor("host", host_, " of team " + team + " steps to tile ", at)) << Report("host").substr(hostMark);
  EXPECT_TRUE(WaitFor("client", client_, " of team " + team + " at tile ", clientMark))
      << Report("client").substr(clientMark);
}

// The host offers a cease-fire first, then the client: with both agreed the
// battle ends by agreement on both, the client learns the end and fetches
// the results, and both show the debrief.
TEST_F(NetScreenSession, ACeaseFireBothAgreeToEndsTheBattleOnBothWithTheResultsAndTheDebrief) {
  ASSERT_NO_FATAL_FAILURE(IntoTheBattle());
  ASSERT_NO_FATAL_FAILURE(BothBegin());
  const size_t hostMark = Trace("host").size(), clientMark = Trace("client").size();
  ASSERT_TRUE(PressUntil("host", host_, kBattleButton, "battle: cease-fire offered")) << Report("host");
  ASSERT_TRUE(WaitFor("host", host_, "agrees, the other not yet", hostMark)) << Report("host").substr(hostMark);
  ASSERT_TRUE(PressUntil("client", client_, kBattleButton, "battle: cease-fire offered")) << Report("client");
  ASSERT_TRUE(WaitFor("host", host_, "cease-fire: both sides agree", hostMark)) << Report("host").substr(hostMark);
  ASSERT_TRUE(WaitFor("host", host_, "net battle end code 6", hostMark)) << Report("host").substr(hostMark);
  ASSERT_TRUE(WaitFor("client", client_, "net battle end code 6", clientMark)) << Report("client").substr(clientMark);
  ASSERT_TRUE(WaitFor("host", host_, "net battle results sent", hostMark)) << Report("host").substr(hostMark);
  ASSERT_TRUE(WaitFor("client", client_, "net battle results received", clientMark))
      << Report("client").substr(clientMark);
  EXPECT_TRUE(WaitFor("host", host_, "mode 11", hostMark)) << Report("host").substr(hostMark);
  EXPECT_TRUE(WaitFor("client", client_, "mode 11", clientMark)) << Report("client").substr(clientMark);
  for (const auto& [who, mark] : {std::pair{"host", hostMark}, std::pair{"client", clientMark}})
    EXPECT_EQ(Trace(who).find("\nmode 6\n", mark), std::string::npos) << Report(who).substr(mark);
}

// The strategic map's Resolve, and in its place afterwards Continue.
constexpr int kStrategicButton[2] = {751, 560};

// The demo operation started: both open the strategic map of its first
// phase. Each resolves the phase: its turn block goes to the other, the
// other's arrives and its orders are applied. Both continue: with no area
// contested the phase ends, the host hands its state file over, and both
// show the same next phase.
TEST_F(NetScreenSession, TheOperationsFirstPhaseExchangesBothTurnBlocksAndBothGoOnToTheSamePhase) {
  ASSERT_NO_FATAL_FAILURE(BothReady(true));
  ASSERT_TRUE(PressUntil("host", host_, kStart, "mode 17")) << Report("host") << Report("client");
  ASSERT_TRUE(WaitFor("client", client_, "net working file arrived")) << Report("host") << Report("client");
  ASSERT_TRUE(WaitFor("client", client_, "mode 17")) << Report("host") << Report("client");
  const size_t hostMark = Trace("host").size(), clientMark = Trace("client").size();
  ASSERT_TRUE(PressUntil("host", host_, kStrategicButton, "net turn block sent")) << Report("host");
  ASSERT_TRUE(PressUntil("client", client_, kStrategicButton, "net turn block sent")) << Report("client");
  for (const auto& [who, child, mark] :
       {std::tuple{"host", &host_, hostMark}, std::tuple{"client", &client_, clientMark}}) {
    ASSERT_TRUE(WaitFor(who, *child, "net turn block arrived", mark)) << Report(who).substr(mark);
    ASSERT_TRUE(WaitFor(who, *child, "net turn block taken", mark)) << Report(who).substr(mark);
    ASSERT_TRUE(WaitFor(who, *child, "turn manager: the other side's orders applied", mark))
        << Report(who).substr(mark);
  }
  // The host goes on first: the client waits for the state file it hands over.
  ASSERT_TRUE(PressUntil("host", host_, kStrategicButton, "strategic map: turn ")) << Report("host").substr(hostMark);
  ASSERT_TRUE(PressUntil("client", client_, kStrategicButton, "net awaiting the working file"))
      << Report("client").substr(clientMark);
  ASSERT_TRUE(WaitFor("client", client_, "strategic map: turn ", clientMark)) << Report("client").substr(clientMark);
  const auto phase = [this](const std::string& who, size_t mark) {
    const std::string trace = Trace(who);
    const size_t at = trace.find("strategic map: turn ", mark);
    return trace.substr(at, trace.find('\n', at) - at);
  };
  EXPECT_EQ(phase("host", hostMark), phase("client", clientMark));
  // Neither left the strategic map.
  for (const auto& [who, mark] : {std::pair{"host", hostMark}, std::pair{"client", clientMark}})
    EXPECT_EQ(Trace(who).find("\nmode ", mark), std::string::npos) << Report(who).substr(mark);
}

}  // namespace net_screen_program_checks
