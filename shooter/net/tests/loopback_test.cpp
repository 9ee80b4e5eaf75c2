// Two processes on 127.0.0.1, each a machine of one session over the real
// transport and real sockets (tools/ks2netpeer).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/process.h"
#include "platform/core/socket.h"
#include "shooter/net/tests/peer_process.h"

// The file's own namespace: its helpers share names with its neighbours'
// in the unity build.
namespace loopback_checks {
namespace {

// All roles run this one executable from the build tree, so it has to be built before the tests
// can start a peer.
const std::string kPeer = std::string(HFKS_BINARY_DIR) + "/tools/ks2netpeer";

std::string Read(const std::string& path) { return ks2::testing::ReadOutput(path); }
bool WaitFor(const std::string& path, const std::string& text, plat::ChildProcess& writer) {
  return ks2::testing::WaitForOutput(path, text, writer);
}
uint16_t FreePort() { return ks2::testing::FreeLoopbackPort(); }

// The host's port as it printed it.
std::string HostPort(const std::string& path) {
  // Reads whitespace-separated words and returns the one after the first "port", so "port 4711"
  // gives "4711". A file without that pair gives an empty string, which is why callers first wait
  // for "port " in the output.
  std::istringstream lines(Read(path));
  std::string word, port;
  while (lines >> word)
    if (word == "port" && lines >> port) return port;
  return "";
}

// The test parameter becomes the peer's second argument and part of each output file's name, so
// both processes of a test always run with the same library.
class TwoProcesses : public ::testing::TestWithParam<const char*> {
 protected:
  // Runs once the test body has returned, after a failed ASSERT too, so the child process objects
  // declared in the body are gone before their files are deleted.
  void TearDown() override {
    for (const auto& path : outputs_) std::remove(path.c_str());
  }
  std::string Out(const char* role) {
    // The random suffix keeps parallel or repeated runs from finding an earlier run's text and
    // taking it for this peer's.
    outputs_.push_back(::testing::TempDir() + "ks2netpeer_" + GetParam() + "_" + role + "_" +
                       std::to_string(std::random_device{}()) + ".txt");
    return outputs_.back();
  }
  bool Start(plat::ChildProcess& p, const char* role, const std::string& port, const char* password,
             const std::string& out) {
    // The peer reads its arguments by position: role, library, port, password, count. Each role
    // gets the same count of 10000.
    const std::vector<std::string> args = {role, GetParam(), port, password, "10000"};
    return p.Start(kPeer, args, out);
  }
  std::vector<std::string> outputs_;
};

TEST_P(TwoProcesses, JoinWithAPasswordAndTenThousandPacketsEachWay) {
  const std::string hostOut = Out("host"), joinOut = Out("join");
  plat::ChildProcess host, joiner;
  ASSERT_TRUE(Start(host, "host", std::to_string(FreePort()), "Open Sesame", hostOut));
  ASSERT_TRUE(WaitFor(hostOut, "port ", host)) << Read(hostOut);
  ASSERT_TRUE(Start(joiner, "join", HostPort(hostOut), "Open Sesame", joinOut));
  // Both processes are waited for before either file is read, so the checks below see complete
  // output.
  const auto joinEnd = joiner.Wait();
  const auto hostEnd = host.Wait();
  const std::string hostText = Read(hostOut), joinText = Read(joinOut);
  EXPECT_EQ(joinEnd, 0) << joinText;
  EXPECT_EQ(hostEnd, 0) << hostText;
  EXPECT_NE(joinText.find("found Loopback 1"), std::string::npos) << joinText;
  EXPECT_NE(hostText.find(" 32 data-ok"), std::string::npos) << hostText;  // the 32-byte join record
  EXPECT_NE(hostText.find("left"), std::string::npos) << hostText;
  EXPECT_NE(joinText.find("bad 0"), std::string::npos) << joinText;
  EXPECT_NE(hostText.find("bad 0"), std::string::npos) << hostText;
}

TEST_P(TwoProcesses, AWrongPasswordIsRefused) {
  const std::string hostOut = Out("hold"), joinOut = Out("refused");
  plat::ChildProcess host, joiner;
  ASSERT_TRUE(Start(host, "hold", std::to_string(FreePort()), "Open Sesame", hostOut));
  ASSERT_TRUE(WaitFor(hostOut, "port ", host)) << Read(hostOut);
  // Differs from the host's password only in its capitals, so a comparison that ignored case would
  // let this joiner in and fail the test.
  ASSERT_TRUE(Start(joiner, "join", HostPort(hostOut), "open sesame", joinOut));
  EXPECT_EQ(joiner.Wait(), 1);
  EXPECT_NE(Read(joinOut).find("join -2"), std::string::npos) << Read(joinOut);
  // A host in the "hold" role is ended by force here, and the Wait after it collects the process.
  // Its exit status is of no interest in this test.
  host.Kill();
  host.Wait();
}

TEST_P(TwoProcesses, KillingTheHostIsServerGoneAtTheJoinedMachine) {
  const std::string hostOut = Out("killed"), joinOut = Out("watch");
  plat::ChildProcess host, joiner;
  ASSERT_TRUE(Start(host, "hold", std::to_string(FreePort()), "", hostOut));
  ASSERT_TRUE(WaitFor(hostOut, "port ", host)) << Read(hostOut);
  ASSERT_TRUE(Start(joiner, "watch", HostPort(hostOut), "", joinOut));
  // The kill must come after the join is complete. Earlier, the joiner could fail as one that
  // never got in, which is a different case from losing a host.
  ASSERT_TRUE(WaitFor(joinOut, "joined", joiner)) << Read(joinOut);
  ASSERT_TRUE(host.Kill());
  // 137, the shell's convention for a process ended by signal 9.
  EXPECT_EQ(host.Wait(), 128 + 9);
  // For the "watch" role losing the host is the expected end, so it exits with 0, unlike the
  // refused joiner above with its 1.
  EXPECT_EQ(joiner.Wait(), 0) << Read(joinOut);
  EXPECT_NE(Read(joinOut).find("gone"), std::string::npos);
}

// Each of the three tests runs once for each name, six runs in all.
INSTANTIATE_TEST_SUITE_P(Libraries, TwoProcesses, ::testing::Values("lanwick", "lan"));

}  // namespace
}  // namespace loopback_checks
