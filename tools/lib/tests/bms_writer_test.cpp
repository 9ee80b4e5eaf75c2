// The mission writer's layout, read back with Python's struct module rather
// than with the program's reader.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/bms_writer.h"
#include "tools/lib/demo_ks2_missions.h"

// The file's own namespace: its script and helpers share names with its
// neighbours' in the unity build.
namespace bms_writer_checks {
namespace {

using plat::testing::RunCommand;

// Walks the file with one running offset, `at`, so a wrong size anywhere shifts all that follows.
// The four object counts sit at 152 and the 96-byte records start at 520. The tables of 128 paths,
// 64 groups and 32 names have fixed sizes, so empty entries are stepped over as well and just not
// printed. Objects are printed only with a spawn, path, node or waypoint value or as item 6038;
// positions are 16.16 fixed point, cut to whole units by the shift. The script line ends with the
// bytes left over after all records.
constexpr const char* kScript = R"(import struct, sys
b = open(sys.argv[1], 'rb').read()
assert b[:3] == b'BMS'
counts = struct.unpack_from('<4i', b, 152)
print('header', b[3], b[4:68].split(b'\0')[0].decode(), b[84:100].split(b'\0')[0].decode(), counts)
at = 520
for t, n in enumerate(counts):
    for k in range(n):
        r = b[at:at + 96]
        item, name = struct.unpack_from('<2i', r, 0)
        x, y = struct.unpack_from('<2i', r, 16)
        team, group, path, node, spawn = struct.unpack_from('<b', r, 67)[0], r[72], r[73], r[74], r[76]
        wp = struct.unpack_from('<i', r, 88)[0]
        if spawn or path or node or wp or item == 6038:
            print(t, k, item, name, x >> 16, y >> 16, team, group, path, node, spawn, wp)
        at += 96
for p in range(128):
    flags, n = struct.unpack_from('<Ii', b, at)
    nodes = struct.unpack_from('<32i', b, at + 8)[:n]
    if n:
        print('path', p, flags, list(nodes))
    at += 136
for g in range(64):
    rec = b[at:at + 32]
    if any(rec):
        print('group', g, rec.rstrip(b'\0').decode())
    at += 32
for i in range(32):
    num = struct.unpack_from('<i', b, at)[0]
    if num:
        print('name', num, b[at + 4:at + 20].split(b'\0')[0].decode())
    at += 20
events, triggers, actions = struct.unpack_from('<3i', b, at)
at += 12
print('script', events, triggers, actions, len(b) - at - events * 24 - (triggers + actions) * 32)
for e in range(events):
    print('event', struct.unpack_from('<I2i4hBbbB', b, at))
    at += 24
for t in range(triggers):
    print('trigger', struct.unpack_from('<I5i2i', b, at))
    at += 32
for a in range(actions):
    print('action', struct.unpack_from('<8i', b, at))
    at += 32
)";

// Pins the demo mission's layout without the program's reader, so a mistake made alike in writer
// and reader would still show. The whole output is compared, so a change to the demo mission that
// the script prints needs a matching change in the text below.
TEST(BmsWriterTest, DemoMissionAsPythonReadsIt) {
  // Without Python there is nothing to compare with, so the test is skipped rather than failed.
  if (!RunCommand("command -v python3 >/dev/null 2>&1")) GTEST_SKIP() << "python3 not installed";
  plat::testing::TempFolder dir;
  ASSERT_TRUE(plat::WriteFileAtomic(dir / "D01M01.BMS", demo::BuildBms(demo::Ks2CampaignMission())));
  const std::string script = dir / "bms.py";
  // The unnamed stream closes with this statement, so Python finds the complete script.
  std::ofstream(script) << kScript;
  const auto out = RunCommand("python3 " + script + " " + (dir / "D01M01.BMS"));
  ASSERT_TRUE(out);
  // In an event's tuple the second and third numbers are its first trigger and action, the ninth
  // and tenth how many it has. The second event takes triggers 0 and 1 and actions 1 and 2, so the
  // third starts at trigger 2 and action 3. The counts add up to the 4 triggers and 7 actions of
  // the script line, whose last 0 says that no bytes are left over.
  EXPECT_EQ(*out,
            "header 15 Bridgehead D01M01 (12, 5, 13, 5)\n"
            "2 0 6005 0 100 120 0 0 0 0 0 1\n"
            "2 1 6005 0 140 160 0 0 0 0 0 2\n"
            "2 2 6005 0 60 160 0 0 0 0 0 3\n"
            "2 4 6038 0 -180 -300 0 0 0 0 0 0\n"
            "2 5 6094 0 -192 -300 1 0 0 0 1 0\n"
            "2 6 6094 0 -184 -300 1 0 0 0 2 0\n"
            "2 7 6094 0 -176 -300 1 0 0 0 3 0\n"
            "2 8 6094 0 -168 -300 1 0 0 0 4 0\n"
            "2 9 6013 0 80 110 0 0 0 1 0 0\n"
            "2 10 6013 0 120 140 0 0 0 1 0 0\n"
            "3 0 5000 1 100 120 2 2 1 0 0 0\n"
            "3 1 5000 2 140 160 2 2 1 1 0 0\n"
            "3 2 5000 4 160 40 2 3 2 0 0 0\n"
            "path 1 0 [0, 1, 2]\n"
            "path 2 0 [3]\n"
            "group 1 Squad\n"
            "group 2 Bridge patrol\n"
            "group 3 Mast guard\n"
            "name 1 Patrol\n"
            "name 2 Guard\n"
            "name 3 Bridge\n"
            "script 4 4 7 0\n"
            "event (2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0)\n"
            "event (0, 0, 1, 0, 0, 0, 0, 0, 2, 2, 0)\n"
            "event (0, 2, 3, 0, 0, 0, 256, 0, 1, 2, 0)\n"
            "event (0, 3, 5, 0, 0, 0, 0, 0, 1, 2, 0)\n"
            "trigger (0, 1, 4, 2, 0, 0, 0, 0)\n"
            "trigger (0, 1, 4, 3, 0, 0, 0, 0)\n"
            "trigger (0, 1, 10, 1, 1, 0, 0, 0)\n"
            "trigger (0, 1, 4, 1, 0, 0, 0, 0)\n"
            "action (0, 6, 0, 1, 0, 0, 0, 0)\n"
            "action (0, 14, 0, 1, 0, 0, 0, 0)\n"
            "action (0, 8, 0, 0, 0, 0, 0, 0)\n"
            "action (0, 3, 5, 2, 0, 0, 0, 0)\n"
            "action (0, 7, 0, 1, 0, 0, 0, 0)\n"
            "action (0, 15, 0, 1, 0, 0, 0, 0)\n"
            "action (0, 9, 0, 0, 0, 0, 0, 0)\n");
}

}  // namespace
}  // namespace bms_writer_checks
