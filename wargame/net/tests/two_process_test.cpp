// Two copies of hf4netpeer, one hosting and one joining over real sockets on
// 127.0.0.1, for each way a game can end.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/core/process.h"
#include "platform/core/socket.h"
#include "tools/lib/demo_hf4.h"
#include "tools/lib/hf4_map_visibility.h"
#include "wargame/net/session_state.h"
#include "wargame/net/tests/peer_helpers.h"

namespace {

namespace fs = std::filesystem;

using hf4::testing::FreePort;
using hf4::testing::ReadAll;

// The test parameter names the scenario and goes to each copy as its last argument. One folder per
// test holds the settings folders host and join and, beside them, the captured output host.txt and
// join.txt, in which the tests look for the lines the copies print.
class TwoProcessTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // The random number keeps two runs at the same time out of one folder, where they would read
    // and delete each other's output.
    dir_ = fs::temp_directory_path() / ("hf4net-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_ / "host");
    fs::create_directories(dir_ / "join");
  }
  void TearDown() override {
    std::error_code ec;
    // With an error code as argument, a failed removal is reported in ec instead of thrown, so
    // leftovers on disk do not fail a test.
    fs::remove_all(dir_, ec);
  }
  // Sets the variable in this process and then starts the child. The next call overwrites it, so
  // the two steps must stay together and in this order, or both copies would share one settings
  // folder.
  bool Start(plat::ChildProcess& child, const std::string& role, uint16_t port) {
    // Each copy keeps its settings in a folder of its own.
    ::setenv("HFKS_CONFIG_DIR", (dir_ / role).c_str(), 1);
    const std::vector<std::string> args{HFKS_BINARY_DIR "/wargame/resources/HFResourceDLL", role,
                                        std::to_string(port), GetParam()};
    return child.Start(HFKS_BINARY_DIR "/wargame/hf4netpeer", args, (dir_ / (role + ".txt")).string());
  }
  // Both copies on a free port; with `kill` the client is killed once it has
  // everything, and the host sees its connection close.
  void StartBoth(plat::ChildProcess& host, plat::ChildProcess& client, bool kill) {
    // Both copies get the same port: the host listens on it and the client connects to it. Port 0
    // is treated as no port found. The ASSERT lines leave just this helper, so a caller has to
    // check for a fatal failure itself.
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(Start(host, "host", port));
    ASSERT_TRUE(Start(client, "join", port));
    if (!kill) return;
    // Looks into the client's output about once a millisecond, for up to 120000 passes, which is
    // at least two minutes. The loop also ends when the client has exited by itself, so a crashed
    // client does not use up the whole wait.
    for (int k = 0; k < 120000 && ReadAll(dir_ / "join.txt").find("waiting to be ended") == std::string::npos &&
                    !client.Poll();
         ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    client.Kill();
  }
  fs::path dir_;
};

// Waits for the child to end and gives its exit code. After 120000 passes of at least 1 ms the
// child is killed and the code of that death is returned, so a copy that hangs shows up as a wrong
// exit code with its output, and not as a test that never ends.
std::optional<int> WaitExit(plat::ChildProcess& child) {
  for (int k = 0; k < 120000; ++k) {
    if (auto code = child.Poll()) return code;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  child.Kill();
  return child.Wait();
}

TEST_P(TwoProcessTest, HostAndClientExchangeMessagesAndSeeEachOtherGo) {
  const std::string scenario = GetParam();
  plat::ChildProcess host, client;
  // StartBoth uses ASSERT lines, which return from StartBoth alone. This wrapper stops the test as
  // well, so it does not wait for copies that were never started.
  ASSERT_NO_FATAL_FAILURE(StartBoth(host, client, scenario == "kill"));
  // The host is waited for first. In "silent" the client is killed after that, so the host has to
  // end by itself while its client is still there but quiet; killing the client earlier would turn
  // this case into "kill".
  const auto hostCode = WaitExit(host);
  if (scenario == "silent") client.Kill();
  const auto clientCode = WaitExit(client);
  const std::string hostText = ReadAll(dir_ / "host.txt"), clientText = ReadAll(dir_ / "join.txt");
  EXPECT_EQ(hostCode, 0) << hostText;
  EXPECT_NE(hostText.find("host-bound messages in order"), std::string::npos) << hostText;
  // In these two endings the client leaves by itself and must report success. In "kill" and
  // "silent" the test kills it, and a death by signal 9 is reported as 128 + 9 = 137.
  if (scenario == "hostclose" || scenario == "close") {
    EXPECT_EQ(clientCode, 0) << clientText;
  } else {
    EXPECT_EQ(clientCode, 128 + 9) << clientText;  // SIGKILL
  }
  EXPECT_NE(clientText.find("the bundle in order"), std::string::npos) << clientText;
  // The side that stays has to notice the other one going: the client when the host closes, the
  // host in the other three endings.
  if (scenario == "hostclose") EXPECT_NE(clientText.find("saw the host go"), std::string::npos) << clientText;
  else EXPECT_NE(hostText.find("saw the client go"), std::string::npos) << hostText;
}

// The parameter doubles as the test's name. GoogleTest takes letters, digits and underscores
// there, which these four words keep to.
INSTANTIATE_TEST_SUITE_P(Endings, TwoProcessTest, ::testing::Values("close", "kill", "silent", "hostclose"),
                         [](const auto& info) { return std::string(info.param); });

// The session over the transport: the version handshake through the
// per-frame poll, a release mismatch, the shared pause flags.
class SessionTwoProcessTest : public TwoProcessTest {};

// Gives a version text that differs from this program's in its last character: one ending in 1
// ends in 2 instead, and one with another ending gets a 1, so the result can never equal the
// original. The text must not be empty, because back() needs a character.
std::string Mismatch() {
  std::string v = hf4::kNetVersionText;
  v.back() = v.back() == '1' ? '2' : '1';
  return v;
}

TEST_P(SessionTwoProcessTest, BothSidesFollowTheSession) {
  const std::string scenario = GetParam();
  plat::ChildProcess host, client;
  // Of the five scenarios just "handshake" has its client killed by the test, hence the expected
  // code 137 for it further down; in the other four both copies must end by themselves with 0.
  ASSERT_NO_FATAL_FAILURE(StartBoth(host, client, scenario == "handshake"));
  const auto hostCode = WaitExit(host);
  const auto clientCode = WaitExit(client);
  const std::string hostText = ReadAll(dir_ / "host.txt"), clientText = ReadAll(dir_ / "join.txt");
  // Both outputs go into each failure message, because a line missing on one side is often
  // explained by what the other side printed.
  const std::string both = hostText + clientText;
  EXPECT_EQ(hostCode, 0) << both;
  EXPECT_EQ(clientCode, scenario == "handshake" ? 128 + 9 : 0) << both;
  EXPECT_NE(hostText.find("host: saw the client go"), std::string::npos) << both;
  if (scenario == "mismatch") {
    // Both show the same warning, the host's version first.
    const std::string own = hf4::kNetVersionText;
    // The searches start at the warning, so a version printed earlier in the output does not
    // count. The host runs with this program's own version, which therefore has to stand before
    // the altered one on both sides.
    for (const std::string& text : {hostText, clientText}) {
      const size_t at = text.find(": warning: ");
      ASSERT_NE(at, std::string::npos) << both;
      const size_t first = text.find(own, at), second = text.find(Mismatch(), at);
      EXPECT_NE(first, std::string::npos) << both;
      EXPECT_LT(first, second) << both;
      // The other scenarios require this sound on both sides, so its absence shows that the
      // session did not get going after the mismatch.
      EXPECT_EQ(text.find("sound 81"), std::string::npos) << both;
    }
    EXPECT_NE(clientText.find("client: control code 14\n"), std::string::npos) << both;
    EXPECT_NE(clientText.find("client: closed on code 14"), std::string::npos) << both;
    return;
  }
  EXPECT_EQ(both.find("warning"), std::string::npos) << both;
  EXPECT_NE(hostText.find("host: sound 81"), std::string::npos) << both;
  EXPECT_NE(clientText.find("client: sound 81"), std::string::npos) << both;
  // In "host-acts" this line is not asked for; the remaining scenarios must show that the settings
  // arrived whole.
  if (scenario != "host-acts") {
    EXPECT_NE(clientText.find("client: session settings arrived, 932 bytes"), std::string::npos) << both;
  }
  if (scenario == "pause") {
    // Each search runs over both outputs from the beginning, so the order of the list is not
    // checked. Where order matters, two lines are joined by a newline in one pattern: "client:
    // status hidden" must be followed directly by "client: clock resumed".
    for (const char* line :
         {"host: clock started", "client: clock started", "client: the host holds the battle (4)",
          "client: clock stopped", "client: status hidden\nclient: clock resumed", "host: the client holds the battle (2)",
          "host: clock stopped", "host: status hidden\nhost: clock resumed", "host: the client released the battle"})
      EXPECT_NE(both.find(line), std::string::npos) << line << "\n" << both;
  }
  if (scenario == "client-acts") {
    // Each of the client's acts took effect on the host, in the order sent.
    size_t at = 0;
    // The message numbers are not in rising order throughout: message 3 comes a second time at the
    // end, with control code 13, and has to be found after message 20.
    for (const char* line :
         {"message 1: chat line \"Commander: Hold the ridge\"", "message 2: order kind 0 queued for team 1/1 with 2 waypoints",
          "message 3: control code 5, client side ready mark 1", "message 4: team 1/0", "message 5: last shared flags 0",
          "message 6: selected team 1/2", "message 7: clock syncs pending", "host: chat: The other player is ready to go on.",
          "message 9: flight query outside a battle: no answer", "message 10: hover team 0/1",
          "message 11: peer version 4.0", "message 12: peer mode 6", "message 13: team 1/2 faces 5",
          "message 14: display options", "message 15: battle loaded 1",
          "message 16: air strike of side 1 at tile 70 heading 64, ready 0", "message 17: barrage of side 1 at tile 165",
          "message 18: group 1 teams Rear Guard, Sappers", "message 19: turn block from the client, first byte 42",
          "message 20: opponent name Commander", "message 3: control code 13"}) {
      // The search begins where the previous match began, which enforces the order. A line that is
      // not found leaves the position alone, so the lines after it are still checked and one gap
      // gives one failure.
      const size_t found = hostText.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << "\n" << both;
      if (found != std::string::npos) at = found;
    }
    EXPECT_NE(clientText.find("client: closed"), std::string::npos) << both;
  }
  if (scenario == "host-acts") {
    // Each of the host's acts took effect on the client, in the order sent.
    size_t at = 0;
    // The location line of message 16 is listed twice. Its second search starts at the line of
    // message 31, so a single occurrence near the first place does not satisfy both.
    for (const char* line :
         {"message 17: side 1, file Hill 112.gam", "message 1: handled", "message 5: battle clock 1234, cohesion 70",
          "message 7: soldier 0/2 health", "message 10: ground marks 1", "message 13: active orders 1",
          "message 14: active orders 0", "message 15: end code 3, known 1", "message 16: location 3 owner 1",
          "message 19: chat line \"Anna: Push on\"", "message 42: handled", "message 31: battle state 2, result 1",
          "message 16: location 3 owner 1", "message 33: scenario soldier 1/7 leadership 321",
          "message 47: group soldier 0 experience 77", "message 49: group team 0 Vanguard",
          "message 34: results received 1", "message 35: team 1/1 abandoned 1", "message 37: peer mode 6",
          "message 39: end time 36000", "message 41: host side ready mark 1", "message 46: time scale 2",
          "message 50: air strike ready 1", "message 51: host strike heading", "message 52: entry locations 2 -1",
          "message 53: turn block first byte 42", "message 54: opponent name Commander", "client: closed"}) {
      const size_t found = clientText.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << "\n" << both;
      if (found != std::string::npos) at = found;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Session, SessionTwoProcessTest, ::testing::Values("handshake", "mismatch", "pause", "client-acts", "host-acts"),
                         [](const auto& info) {
                           // GoogleTest does not accept a hyphen in a test name, so "client-acts"
                           // is registered as "client_acts"; the parameter that reaches the copies
                           // keeps its hyphen.
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// State replication across the two processes: the host runs the demo
// firefight of the battle harness and keeps its client's copies current;
// after the full state and after every step both print the same digest of
// the replicated fields, and the battle moves them.
TEST(ReplicateTwoProcessTest, TheClientsCopiesEqualTheHostsAfterEveryStep) {
  const fs::path dir = fs::temp_directory_path() / ("hf4rep-" + std::to_string(std::random_device{}()));
  // An ASSERT that fails returns from the test at once, so the folder is removed by a destructor.
  // The object is declared before the two child processes and is therefore destroyed after them.
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{dir};
  const fs::path data = dir / "hf4";
  std::string error;
  ASSERT_TRUE(demo::WriteHf4DataSet(data.string()));
  ASSERT_TRUE(demo::WriteMapVisibility((data / "Program").string(), "Hamlet", {}, error)) << error;
  fs::copy_file(HFKS_BINARY_DIR "/wargame/resources/HFResourceDLL", data / "Program" / "HFResourceDLL");
  const uint16_t port = FreePort();
  ASSERT_NE(port, 0);
  plat::ChildProcess host, client;
  // Both copies read the same data set and the same scenario file, but each gets its own settings
  // folder. The variable has to be set before the child of the same pass is started.
  for (const auto& [child, role] : {std::pair{&host, "host"}, std::pair{&client, "join"}}) {
    fs::create_directories(dir / role);
    ::setenv("HFKS_CONFIG_DIR", (dir / role).c_str(), 1);
    const std::vector<std::string> args{HFKS_BINARY_DIR "/wargame/resources/HFResourceDLL", role, std::to_string(port),
                                        "replicate", (data / "Scenarios" / "firefight.txt").string()};
    ASSERT_TRUE(child->Start(HFKS_BINARY_DIR "/wargame/hf4netpeer", args, (dir / (std::string(role) + ".txt")).string()));
  }
  const auto hostCode = WaitExit(host);
  const auto clientCode = WaitExit(client);
  const std::string hostText = ReadAll(dir / "host.txt"), clientText = ReadAll(dir / "join.txt");
  ASSERT_EQ(hostCode, 0) << hostText;
  ASSERT_EQ(clientCode, 0) << clientText;
  // "step N digest D" lines of one side, in order.
  const auto digests = [](const std::string& text, const std::string& role) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.starts_with(role + ": step ") && line.find(" digest ") != std::string::npos)
        lines.push_back(line.substr(role.size() + 2));
    return lines;
  };
  const auto hosts = digests(hostText, "host"), clients = digests(clientText, "client");
  // The exact count catches a run that stops early: two lists that are equally short would still
  // be equal to each other.
  ASSERT_EQ(hosts.size(), 151u) << hostText;
  EXPECT_EQ(clients, hosts) << clientText;
  std::set<std::string> distinct;
  // The step number is cut away here. With it each line would differ and the set would prove
  // nothing; without it the set counts the different states, of which at least 101 are wanted.
  for (const std::string& line : hosts) distinct.insert(line.substr(line.find(" digest ")));
  EXPECT_GT(distinct.size(), 100u) << "the battle hardly changed what is replicated";
}

}  // namespace

// The start and end of a network game across the two processes: each has
// its own demo installation; both start the demo single battle and the demo
// operation, new and saved, from the host's choice and print the same
// digest of the operation; after a scripted battle end and the results
// exchange the client's copy equals the host's state file.
TEST(StartTwoProcessTest, BothStartEachDemoGameAndHoldTheSameOperationAfterABattle) {
  const fs::path dir = fs::temp_directory_path() / ("hf4start-" + std::to_string(std::random_device{}()));
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      // A folder without write permission cannot be emptied, so the owner's rights are added
      // throughout the tree before it is removed.
      for (auto& e : fs::recursive_directory_iterator(dir, ec))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
      fs::remove_all(dir, ec);
    }
  } cleanup{dir};
  const uint16_t port = FreePort();
  ASSERT_NE(port, 0);
  plat::ChildProcess host, client;
  // Each copy gets a demo folder of its own here, so the client cannot find the host's files on
  // disk; what it shows of them must have come over the connection.
  for (const auto& [child, role] : {std::pair{&host, "host"}, std::pair{&client, "join"}}) {
    fs::create_directories(dir / role / "config");
    fs::create_directories(dir / role / "demo");
    ::setenv("HFKS_CONFIG_DIR", (dir / role / "config").c_str(), 1);
    const std::vector<std::string> args{HFKS_BINARY_DIR "/wargame/resources/HFResourceDLL", role, std::to_string(port),
                                        "start", (dir / role / "demo").string()};
    ASSERT_TRUE(child->Start(HFKS_BINARY_DIR "/wargame/hf4netpeer", args, (dir / (std::string(role) + ".txt")).string()));
  }
  const auto hostCode = WaitExit(host);
  const auto clientCode = WaitExit(client);
  const std::string hostText = ReadAll(dir / "host.txt"), clientText = ReadAll(dir / "join.txt");
  const std::string both = hostText + clientText;
  ASSERT_EQ(hostCode, 0) << both;
  ASSERT_EQ(clientCode, 0) << both;
  // "<role>: <what> digest D" of one side, in order.
  const auto digests = [](const std::string& text, const std::string& role) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find(" digest ");
      // Keeps the text from behind the role up to the end of the digest and drops what follows.
      // The marker has 8 characters and the digest 16. For "host: x digest D" the marker is at 7,
      // so the length is 7 + 8 + 16 - 4 - 2 = 25: one for x, 8 and 16.
      if (line.starts_with(role + ": ") && at != std::string::npos)
        found.push_back(line.substr(role.size() + 2, at + 8 + 16 - role.size() - 2));
    }
    return found;
  };
  const auto hosts = digests(hostText, "host"), clients = digests(clientText, "client");
  ASSERT_EQ(hosts.size(), 4u) << both;
  // Comparing whole lists also checks the order: the client must reach the same four points, with
  // the same descriptions, one after the other.
  EXPECT_EQ(clients, hosts) << both;
  // The client plays the other side; a single battle's files go once used.
  for (const char* line : {"client: game single battle digest", "client: working file deleted",
                           "host: saved copy deleted, transfer file deleted", "client: working file kept",
                           "host: saved copy kept, transfer file deleted", "client: exchange done, end code 3",
                           "client: box: Receiving Battle Results", "side 1\n"})
    EXPECT_NE(both.find(line), std::string::npos) << line << "\n" << both;
  EXPECT_EQ(both.find("warning"), std::string::npos) << both;
}
