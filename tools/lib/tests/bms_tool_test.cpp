// The bms tool itself: a mission built from a description, printed back by
// its dump, the dump's statements building the same bytes again, and the
// refusals with their exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"

namespace {

using plat::testing::RunCommand;

const std::string kBms = std::string(HFKS_BINARY_DIR) + "/tools/bms";

// Some values are picked for how they come back: placement=0x50 is dumped as 80, alert=-1 and
// loadout=-56 must keep their sign, path 5 claims 40 nodes but names one, and group 6 holds bytes
// that are not text. The event claims two triggers and one action, which the three lines after it
// supply in that order.
constexpr const char* kDescription = R"(# a mission of every statement
title Ridge Run
terrain hills
dialogue M1
strings M1
skymap sky1
skygradient grad1
briefing Hold the ridge until dawn.
version 15
scheme 2
flags 0x100003
campaign 5
firemissions 3
water -20
fog 40
fogcolour 0x808080
rain 2
windspeed 12
winddir 90
loadout 1 2 3 4
win 1 2 0 0
lose 3 0 0 0
item id=4054 x=65536 y=-131072 team=2
decoration id=3001 x=655360 heading=45 group=4
marker id=6005 waypoint=7 radius=3
marker id=6013 node=9 spawn=2 placement=0x50
organic id=5000 name=2 group=4 path=3 node=1 accuracy=60 alert=-1 blindfire=9 loadout=-56
path 3 0 1
path 5 flags=0x2 count=40 1
group 4 Ridge patrol
group 6 hex=00ff10
name 12 Ridge
event flags=1 trigger=0 triggers=2 action=0 actions=1 repeatdelay=2000 actiondelay=-3 fired=200
trigger flags=0x3 kind=1 subkind=10 p1=4 p2=9 p3=-1
trigger kind=3 p1=31
action kind=12 subkind=7 p1=9 p2=90 p3=1 p4=2 p5=-5
)";

using Result = plat::testing::ToolRun;

// The arguments are pasted into one command string without quotes, so a path in `args` must not
// hold a space.
Result RunBms(const plat::testing::TempFolder& dir, const std::string& args) {
  return plat::testing::RunTool(kBms + " " + args, dir.path());
}

// Splits at line feeds and drops them; a line feed at the very end adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Compares whole lines, so "fog 40" is not satisfied by a longer line that merely starts with it.
// The order of the dump's lines is not checked.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// Goes the full circle: description to mission, mission to dump, dump to a second mission. The
// line checks show that values land in the right fields, and the final byte comparison covers what
// they leave out.
TEST(BmsToolTest, BuildsFromADescriptionAndDumpsEveryField) {
  plat::testing::TempFolder dir;
  // The unnamed stream closes at the end of the statement, so the text is on disk before the tool
  // starts.
  std::ofstream(dir / "m.txt") << kDescription;
  const Result build = RunBms(dir, "build " + (dir / "m.txt") + " " + (dir / "M.BMS"));
  ASSERT_EQ(build.code, 0) << build.err;
  const Result dump = RunBms(dir, "dump " + (dir / "M.BMS"));
  ASSERT_EQ(dump.code, 0) << dump.err;
  const std::vector<std::string> lines = Lines(dump.out);
  for (const char* expected : {
           "version 15", "title Ridge Run", "terrain hills", "dialogue M1", "strings M1", "scheme 2",
           "flags 0x100003", "campaign 5", "firemissions 3", "water -20", "fog 40", "fogcolour 0x808080",
           "loadout 1 2 3 4", "counts 1 1 2 1", "rain 2", "win 1 2 0 0", "lose 3 0 0 0", "skymap sky1",
           "skygradient grad1", "windspeed 12", "winddir 90", "briefing Hold the ridge until dawn.",
           "path 3 flags=0x0 count=2 0 1", "group 4 Ridge patrol",
           "group 6 hex=00ff10", "name 12 Ridge", "script 1 2 1",
           "event flags=1 trigger=0 action=0 repeatwait=0 repeatdelay=2000 actionwait=0 actiondelay=-3 fired=200 "
           "triggers=2 actions=1",
           "trigger flags=3 kind=1 subkind=10 p1=4 p2=9 p3=-1", "trigger flags=0 kind=3 subkind=0 p1=31 p2=0 p3=0",
           "action kind=12 subkind=7 p1=9 p2=90 p3=1 p4=2 p5=-5"})
    EXPECT_TRUE(Has(lines, expected)) << expected << "\n" << dump.out;
  // A node count over 32 shows the 32 nodes the reader takes.
  std::string path5 = "path 5 flags=0x2 count=40 1";
  // The one node given and these 31 zeros make the 32 that are listed, while count=40 is still
  // shown as stored.
  for (int i = 0; i < 31; ++i) path5 += " 0";
  EXPECT_TRUE(Has(lines, path5));
  // The organic record with its signed bytes.
  bool organic = false;
  // The spaces around each field keep " path=3 " from matching a value such as 30, and the test on
  // the start of the line ties all the fields to the same record.
  for (const std::string& l : lines)
    organic = organic || (l.rfind("organic id=5000 name=2 ", 0) == 0 && l.find(" alert=-1 ") != std::string::npos &&
                          l.find(" loadout=-56 ") != std::string::npos && l.find(" group=4 path=3 node=1 ") != std::string::npos &&
                          l.find(" blindfire=9 ") != std::string::npos && l.find(" accuracy=60 ") != std::string::npos);
  EXPECT_TRUE(organic) << dump.out;
  // Spelled out in full because fields the description leaves out must be dumped as 0, and values
  // given in hex come back in decimal.
  EXPECT_TRUE(Has(lines, "marker id=6013 name=0 serial=0 placement=80 x=0 y=0 z=0 radius=0 accuracy=0 aggression=0 "
                         "extra=0 near=0 hold=0 heading=0 pitch=0 cone=0 movetime=0 holdtime=0 pause=0 giveup=0 "
                         "alert=0 team=0 most=0 fewest=0 loadout=0 order=0 group=0 path=0 node=9 detour=0 spawn=2 "
                         "blindfire=0 waypoint=0"))
      << dump.out;

  // The dump's statements, less the lines it prints only for reading, build
  // the same file again.
  std::ofstream again(dir / "again.txt");
  for (const std::string& l : lines) {
    // The key is the text up to the first space, or the whole line if it has none.
    const std::string key = l.substr(0, l.find(' '));
    if (key != "counts" && key != "debugbound" && key != "terrainvalues" && key != "colourtable" && key != "script")
      again << l << "\n";
  }
  // This stream has a name and would stay open to the end of the test; without the close the tool
  // could read a file whose last lines are still in the buffer.
  again.close();
  ASSERT_EQ(RunBms(dir, "build " + (dir / "again.txt") + " " + (dir / "AGAIN.BMS")).code, 0);
  // A non-zero value that the dump lost or changed would make the second file differ here.
  EXPECT_EQ(plat::ReadWholeFile(dir / "AGAIN.BMS"), plat::ReadWholeFile(dir / "M.BMS"));
}

// Bad input must give exit code 1 with a reason on the error output, and wrong use of the tool
// exit code 2.
TEST(BmsToolTest, RefusesBadDescriptionsAndFilesWithTheirReasons) {
  plat::testing::TempFolder dir;
  // The reasons include the line number, counted from 1: "bogus" stands on the second line of its
  // text, hence ":2:". The long group text has 36 characters, over the limit of 32, and "0g" fails
  // on its second digit.
  const struct {
    const char* description;
    const char* reason;
  } bad[] = {
      {"title A\nbogus 1\n", ":2: unknown statement"},
      {"item id=1 colour=3\n", ":1: unknown object field"},
      {"path 128 1 2\n", ":1: path number outside 0..127"},
      {"group 64 x\n", ":1: group number outside 0..63"},
      {"group 1 hex=0g\n", ":1: group record over 32 bytes or bad hex"},
      {"group 1 a text of more than thirty-two bytes\n", ":1: group record over 32 bytes or bad hex"},
      {"event flags=1 when=3\n", ":1: unknown script record field"},
      {"win 1 2 3\n", ":1: needs four numbers 0..255"},
  };
  for (const auto& c : bad) {
    std::ofstream(dir / "bad.txt") << c.description;
    const Result r = RunBms(dir, "build " + (dir / "bad.txt") + " " + (dir / "BAD.BMS"));
    EXPECT_EQ(r.code, 1) << c.description;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.description << r.err;
    // A refused description must leave no output file behind. The cases share one name, so a file
    // left by one would fail those after it too.
    EXPECT_FALSE(plat::ReadWholeFile(dir / "BAD.BMS")) << c.description;
  }

  // Files: not a mission, cut inside its records, cut inside its script.
  std::ofstream(dir / "ok.txt") << "item id=1\nevent flags=1\naction kind=5\n";
  ASSERT_EQ(RunBms(dir, "build " + (dir / "ok.txt") + " " + (dir / "OK.BMS")).code, 0);
  const std::vector<uint8_t> whole = *plat::ReadWholeFile(dir / "OK.BMS");
  // The 520-byte header is followed by the only item, 96 bytes long, so a cut at 600 leaves 80
  // bytes of that record. The action records end the file at 32 bytes each, so taking 10 bytes off
  // the end cuts into the only one.
  const struct {
    size_t keep;
    const char* reason;
  } cuts[] = {{10, "is not a mission file"}, {600, "ends inside the item records"},
              {whole.size() - 10, "ends inside the action records"}};
  for (const auto& c : cuts) {
    ASSERT_TRUE(plat::WriteFileAtomic(dir / "CUT.BMS", std::vector<uint8_t>(whole.begin(), whole.begin() + c.keep)));
    const Result r = RunBms(dir, "dump " + (dir / "CUT.BMS"));
    EXPECT_EQ(r.code, 1) << c.keep;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
  // A file that is absent counts as bad input, not as wrong use, for both commands.
  EXPECT_EQ(RunBms(dir, "dump " + (dir / "NONE.BMS")).code, 1);
  EXPECT_EQ(RunBms(dir, "build " + (dir / "none.txt") + " " + (dir / "X.BMS")).code, 1);
  EXPECT_EQ(RunBms(dir, "frobnicate").code, 2);
}

}  // namespace
