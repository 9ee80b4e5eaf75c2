#include "platform/core/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/core/tests/temp_folder.h"

namespace {

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("HFKS_RUNTIME_DIR", folder_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("HFKS_RUNTIME_DIR"); }
  plat::testing::TempFolder folder_;
};

// A second process (a real one: the lock is per open file) finds the lock
// taken and asks the first to come forward.
TEST_F(SingleInstance, ASecondStartAsksTheFirstToComeForward) {
  auto first = plat::InstanceLock::Claim("TestApp");
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->TakeRaiseRequest());

  const pid_t child = ::fork();
  if (child == 0) {
    const bool refused = plat::InstanceLock::Claim("TestApp") == nullptr;
    const bool asked = plat::AskInstanceToRaise("TestApp");
    ::_exit(refused && asked ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(first->TakeRaiseRequest());
  EXPECT_FALSE(first->TakeRaiseRequest());  // once per request

  // Another name is another program.
  EXPECT_NE(plat::InstanceLock::Claim("OtherApp"), nullptr);
  // Once the first ends, the next start is the first again.
  first.reset();
  EXPECT_NE(plat::InstanceLock::Claim("TestApp"), nullptr);
  EXPECT_FALSE(plat::AskInstanceToRaise("TestApp"));
}

TEST_F(SingleInstance, OnlyTheRaiseRequestCounts) {
  auto first = plat::InstanceLock::Claim("TestApp");
  ASSERT_NE(first, nullptr);
  const std::string path = folder_ / "TestApp.sock";
  for (const char* words : {"hello\n", "", "raisin\n"}) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno) << " " << path;
    if (*words) ::send(fd, words, std::strlen(words), 0);
    EXPECT_FALSE(first->TakeRaiseRequest()) << words;
    ::close(fd);
  }
  EXPECT_FALSE(plat::AskInstanceToRaise("Nobody"));  // no such instance
}

}  // namespace
