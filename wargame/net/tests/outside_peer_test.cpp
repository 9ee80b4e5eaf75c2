// tools/hf4peer.py, written from the protocol document alone, against a
// hosting hf4netpeer and against another copy of itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/process.h"
#include "platform/core/socket.h"
#include "platform/core/tests/run_command.h"
#include "wargame/net/tests/peer_helpers.h"

namespace {

namespace fs = std::filesystem;

using hf4::testing::FreePort;
using hf4::testing::ReadAll;

class OutsidePeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hf4peer-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    port_ = FreePort();
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    if (host_.pid() > 0 && !host_.Poll()) {
      host_.Kill();
      host_.Wait();
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Runs hf4peer.py to its end; its exit code, its output in `text`.
  int Python(std::vector<std::string> args, std::string& text, const std::string& name) {
    args.insert(args.begin(), HFKS_SOURCE_DIR "/tools/hf4peer.py");
    args.push_back("--port");
    args.push_back(std::to_string(port_));
    args.push_back("--broadcast");
    args.push_back("127.0.0.1");
    plat::ChildProcess p;
    if (!p.Start("python3", args, (dir_ / name).string())) return -1;
    const auto code = Wait(p);
    text = ReadAll(dir_ / name);
    return code.value_or(-1);
  }
  // A copy of hf4peer.py hosting "Dune" (in host_), once it can be listed.
  void HostDune(const std::vector<std::string>& options) {
    std::vector<std::string> args{HFKS_SOURCE_DIR "/tools/hf4peer.py", "host", "Dune", "--port",
                                  std::to_string(port_), "--seconds", "120"};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_TRUE(host_.Start("python3", args, (dir_ / "pyhost.txt").string()));
    std::string text;
    for (int k = 0; k < 100 && text.find("'Dune'") == std::string::npos; ++k)
      ASSERT_EQ(Python({"list", "127.0.0.1"}, text, "list.txt"), 0) << text;
  }
  static std::optional<int> Wait(plat::ChildProcess& p) {
    for (int k = 0; k < 120000; ++k) {
      if (auto code = p.Poll()) return code;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    p.Kill();
    return p.Wait();
  }
  fs::path dir_;
  uint16_t port_ = 0;
  plat::ChildProcess host_;  // ended by TearDown whatever happened
};

TEST_F(OutsidePeerTest, ListsAndJoinsTheProgramWhichSurvivesHostileClients) {
  ::setenv("HFKS_CONFIG_DIR", dir_.c_str(), 1);
  plat::ChildProcess& host = host_;
  ASSERT_TRUE(host.Start(HFKS_BINARY_DIR "/wargame/hf4netpeer",
                         std::vector<std::string>{HFKS_BINARY_DIR "/wargame/resources/HFResourceDLL", "host",
                                                  std::to_string(port_), "serve"},
                         (dir_ / "host.txt").string()));
  std::string text;
  for (int k = 0; k < 100 && text.find("Hill 112 (Anna hosting)") == std::string::npos; ++k)
    ASSERT_EQ(Python({"list", "127.0.0.1"}, text, "list.txt"), 0) << text;
  EXPECT_NE(text.find("Hill 112 (Anna hosting)"), std::string::npos) << text;
  EXPECT_NE(text.find("players 1/2 flags 0x1040"), std::string::npos) << text;

  ASSERT_EQ(Python({"join", "127.0.0.1", "--mutate", "1"}, text, "hostile.txt"), 0) << text;
  for (const char* what : {"garbage", "oversized length", "length 65537", "zero length", "unknown kind",
                           "short player frame", "name with a zero byte", "data cut short"})
    EXPECT_NE(text.find(std::string(what) + ": connection closed"), std::string::npos) << what << "\n" << text;
  ASSERT_FALSE(host.Poll()) << ReadAll(dir_ / "host.txt");
  // The host tells a client's coming and going by polling its link: wait
  // until it has seen the last hostile client go, or a proper client coming
  // at once would look to it like the same one still there.
  const auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  for (int k = 0; k < 200; ++k) {
    const std::string seen = ReadAll(dir_ / "host.txt");
    if (count(seen, " joined\n") == count(seen, "host: client gone\n")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // The host still serves a proper client, whose messages arrive. It stays
  // three seconds: a host held off the processor for a while (a loaded
  // machine) could otherwise meet the whole visit in one poll and never see
  // its link up.
  ASSERT_EQ(Python({"join", "127.0.0.1", "--seconds", "3", "--name", "Outsider"}, text, "join.txt"), 0) << text;
  EXPECT_NE(text.find("joined 'Hill 112 (Anna hosting)'"), std::string::npos) << text;
  ASSERT_FALSE(host.Poll());
  host.Terminate();
  host.Wait();
  const std::string hostText = ReadAll(dir_ / "host.txt");
  EXPECT_NE(hostText.find("host: client Outsider joined\nhost: message 1\nhost: message 2\nhost: message 3"),
            std::string::npos)
      << hostText;
}

TEST_F(OutsidePeerTest, TwoCopiesTalkToEachOther) {
  plat::ChildProcess& host = host_;
  ASSERT_NO_FATAL_FAILURE(HostDune({}));
  std::string text;
  ASSERT_EQ(Python({"join", "127.0.0.1", "--seconds", "1"}, text, "join.txt"), 0) << text;
  EXPECT_NE(text.find("join: type 54 length 32"), std::string::npos) << text;
  host.Terminate();
  host.Wait();
  const std::string hostText = ReadAll(dir_ / "pyhost.txt");
  EXPECT_NE(hostText.find("host: type 1 length 140"), std::string::npos) << hostText;
}

// Each copy sends the other its broken frames and mutated messages: each
// closes the connection a broken frame came on, and both keep running.
TEST_F(OutsidePeerTest, TwoCopiesSurviveEachOthersHostileFrames) {
  plat::ChildProcess& host = host_;
  ASSERT_NO_FATAL_FAILURE(HostDune({"--mutate", "3"}));
  std::string text;
  ASSERT_EQ(Python({"join", "127.0.0.1", "--mutate", "3"}, text, "hostile.txt"), 0) << text;
  EXPECT_NE(text.find("join: bad frame (broken player record)"), std::string::npos) << text;
  EXPECT_NE(text.find("join: bad frame (data frame of 3 bytes)"), std::string::npos) << text;
  ASSERT_FALSE(host.Poll()) << ReadAll(dir_ / "pyhost.txt");
  host.Terminate();
  host.Wait();
  const std::string hostText = ReadAll(dir_ / "pyhost.txt");
  EXPECT_NE(hostText.find("host: bad frame (broken player record)"), std::string::npos) << hostText;
  EXPECT_NE(hostText.find("host: bad frame (kind 7 with 1 bytes)"), std::string::npos) << hostText;
}

// A hostile host's messages of every client-bound type, then its broken
// frames and mutated messages one a visit, reach a joining program's own
// handlers: each visit ends on the program's own terms.
TEST_F(OutsidePeerTest, TheProgramJoiningAHostileHostSurvivesItsMessages) {
  ASSERT_NO_FATAL_FAILURE(HostDune({"--mutate", "5"}));
  ::setenv("HFKS_CONFIG_DIR", dir_.c_str(), 1);
  for (int visit = 0; visit < 15 && ReadAll(dir_ / "pyhost.txt").find("mutated message 5") == std::string::npos;
       ++visit) {
    plat::ChildProcess client;
    ASSERT_TRUE(client.Start(HFKS_BINARY_DIR "/wargame/hf4netpeer",
                             std::vector<std::string>{HFKS_BINARY_DIR "/wargame/resources/HFResourceDLL", "join",
                                                      std::to_string(port_), "endure"},
                             (dir_ / "join.txt").string()));
    const auto code = Wait(client);
    const std::string text = ReadAll(dir_ / "join.txt");
    ASSERT_EQ(code, 0) << visit << "\n" << text << ReadAll(dir_ / "pyhost.txt");
    EXPECT_NE(text.find("client: endured the host"), std::string::npos) << text;
  }
  EXPECT_NE(ReadAll(dir_ / "pyhost.txt").find("host: sending mutated message 5"), std::string::npos)
      << ReadAll(dir_ / "pyhost.txt");
}

// A port that is taken or out of range, and a session whose port refuses
// the connection: one line each and exit code 1, never a traceback.
TEST_F(OutsidePeerTest, ABusyPortAPortOutOfRangeAndARefusedConnectionGiveOneLine) {
  const std::string peer = "python3 " HFKS_SOURCE_DIR "/tools/hf4peer.py ";
  const std::string port = std::to_string(port_);
  auto check = [&](const std::string& args, const std::string& line) {
    const plat::testing::ToolRun run = plat::testing::RunTool(peer + args, dir_.string());
    EXPECT_EQ(run.code, 1) << args;
    EXPECT_EQ(run.err, "") << args;
    EXPECT_EQ(run.out.rfind(line, 0), 0u) << args << "\n" << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << args << "\n" << run.out;
  };
  {
    plat::TcpListener busy;
    ASSERT_TRUE(busy.Open({0, port_}));
    check("host Dune --port " + port, "host: cannot use port " + port + ": ");
  }
  check("host Dune --port 70000", "hf4peer: port 70000 is outside 0..65535\n");
  check("join 127.0.0.1 --port 65536", "hf4peer: port 65536 is outside 0..65535\n");
  // A session answers discovery but names a port nobody listens on.
  const uint16_t closed = FreePort();
  ASSERT_NE(closed, 0);
  const std::string answer =
      "import socket, sys\n"
      "sys.dont_write_bytecode = True\n"
      "sys.path.insert(0, sys.argv[1])\n"
      "import hf4peer\n"
      "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
      "s.bind(('127.0.0.1', int(sys.argv[2])))\n"
      "print('ready', flush=True)\n"
      "while True:\n"
      "    data, source = s.recvfrom(2048)\n"
      "    s.sendto(hf4peer.advert(bytes(16), 0x1040, 1, 0, 0, int(sys.argv[3]), 'Ghost'), source)\n";
  ASSERT_TRUE(host_.Start("python3",
                          std::vector<std::string>{"-c", answer, HFKS_SOURCE_DIR "/tools", port, std::to_string(closed)},
                          (dir_ / "ghost.txt").string()));
  // Python may write the word and its line end apart: wait for the whole line.
  for (int k = 0; k < 10000 && ReadAll(dir_ / "ghost.txt").find('\n') == std::string::npos; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(ReadAll(dir_ / "ghost.txt"), "ready\n");
  check("join 127.0.0.1 --broadcast 127.0.0.1 --port " + port,
        "join: cannot connect to 127.0.0.1:" + std::to_string(closed) + ": ");
}

}  // namespace
