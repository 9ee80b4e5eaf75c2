/*
 * Loads real libraries and starts real programs to hold DynamicLibrary and ChildProcess to their
 * promises. The library test finds a function, copies its library and loads the copy under another
 * spelling. The process tests follow a child from Start through Poll, signals and Wait to its exit
 * code, and read its redirected output back from a temporary folder.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/dynlib.h"
#include "platform/core/paths.h"
#include "platform/core/process.h"
#include "platform/core/tests/temp_folder.h"

namespace {

using plat::testing::TempFolder;

// A missing file reads as "<missing>", so a comparison fails with a clear text instead of using an
// empty optional.
std::string Slurp(const std::string& name) {
  auto bytes = plat::ReadWholeFile(name);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
}

TEST(DynamicLibrary, LoadsByNameAndFindsEntries) {
  plat::DynamicLibrary system;
  ASSERT_TRUE(system.Open("libm.so.6")) << system.errorText();
  auto cosine = system.FindFunction<double(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(system.Find("no_such_entry_anywhere"), nullptr);
  EXPECT_FALSE(system.errorText().empty());

  // The same library under a program name spelt in another case.
  Dl_info info{};
  // dladdr tells which file holds cos, so the copy works wherever the system keeps its maths
  // library.
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(cosine), &info), 0);
  TempFolder tmp;
  ASSERT_TRUE(plat::CopyFile(info.dli_fname, tmp / "LibMath.so", false));
  plat::DynamicLibrary copy;
  ASSERT_TRUE(copy.Open(tmp.path() + "\\libmath.SO")) << copy.errorText();
  plat::DynamicLibrary moved = std::move(copy);
  EXPECT_FALSE(copy.IsOpen());
  EXPECT_EQ(moved.FindFunction<double(double)>("cos")(0.0), 1.0);

  plat::DynamicLibrary missing;
  EXPECT_FALSE(missing.Open("libhfks-not-here.so"));
  EXPECT_NE(missing.errorText().find("libhfks-not-here.so"), std::string::npos);
  EXPECT_EQ(missing.Find("cos"), nullptr);
}

TEST(ChildProcess, ArgumentsReachTheProgramAsTheyStand) {
  TempFolder tmp;
  const std::string out = tmp / "$$TMPEXE.$$";
  // printf repeats its format for each further argument, so a bar marks where one ends. A shell in
  // between would split or expand these texts and change the output.
  std::vector<std::string> args = {"%s|", "a b", "; touch pwned", "$(touch pwned)", "*", "`id`"};
  plat::ChildProcess child;
  ASSERT_TRUE(child.Start("printf", args, out)) << child.errorText();
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(Slurp(out), "a b|; touch pwned|$(touch pwned)|*|`id`|");

  ASSERT_TRUE(child.Start("/bin/sh", std::vector<std::string>{"-c", "exit 7"}));
  EXPECT_EQ(child.Wait(), 7);
  // The exit code stays readable after Wait has collected the child.
  EXPECT_EQ(child.Poll(), 7);
}

TEST(ChildProcess, PollsARunningChildAndReportsItsEnd) {
  plat::ChildProcess child;
  EXPECT_FALSE(child.Poll());
  ASSERT_TRUE(child.Start("sleep", std::vector<std::string>{"1000"}));
  EXPECT_FALSE(child.Poll());  // still running
  EXPECT_FALSE(child.Start("sleep", std::vector<std::string>{"1"}));  // one child at a time
  ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
  // An end by signal is reported as 128 plus its number; SIGKILL is 9, so 137.
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  EXPECT_EQ(child.Poll(), 128 + SIGKILL);
}

TEST(ChildProcess, EndsAChildWithTerminateOrKill) {
  for (bool kill : {false, true}) {
    plat::ChildProcess child;
    EXPECT_FALSE(child.Terminate());  // nothing started
    ASSERT_TRUE(child.Start("sleep", std::vector<std::string>{"1000"}));
    ASSERT_TRUE(kill ? child.Kill() : child.Terminate());
    EXPECT_EQ(child.Wait(), 128 + (kill ? SIGKILL : SIGTERM));
    // Once collected, the process id may belong to another process, so a signal must not be sent
    // to it.
    EXPECT_FALSE(child.Kill());  // ended and collected: no signal goes out
  }
}

TEST(ChildProcess, FindsABareNameInTheCurrentFolderWithoutRegardToCase) {
  TempFolder tmp;
  std::ofstream(tmp / "Update.sh") << "#!/bin/sh\necho \"$1\"\n";
  ASSERT_EQ(::chmod((tmp / "Update.sh").c_str(), 0755), 0);
  std::string old = plat::CurrentFolder();
  ASSERT_TRUE(plat::SetCurrentFolder(tmp.path()));
  plat::ChildProcess child;
  bool started = child.Start("UPDATE.SH", std::vector<std::string>{"x y"}, "OUT.TXT");
  auto code = started ? child.Wait() : std::nullopt;
  // The current folder belongs to the whole process, so it is put back before an ASSERT can leave
  // the test.
  plat::SetCurrentFolder(old);
  ASSERT_TRUE(started) << child.errorText();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Slurp(tmp / "OUT.TXT"), "x y\n");

  EXPECT_FALSE(child.Start("hfks-no-such-program", {}));
  EXPECT_EQ(child.errorText(), std::strerror(ENOENT));
  EXPECT_FALSE(child.Start("sleep", {}, tmp / "no/such/folder/out"));
  // The failed starts leave no result behind: the code 0 of the earlier run is gone too.
  EXPECT_FALSE(child.Poll());
}

}  // namespace
