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

namespace {

using plat::testing::RunCommand;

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
        if spawn or path or wp or item == 6038:
            print(t, k, item, name, x >> 16, y >> 16, team, group, path, node, spawn, wp)
        at += 96
for p in range(128):
    flags, n = struct.unpack_from('<Ii', b, at)
    nodes = struct.unpack_from('<32i', b, at + 8)[:n]
    if n:
        print('path', p, flags, list(nodes))
    at += 136
at += 64 * 32
for i in range(32):
    num = struct.unpack_from('<i', b, at)[0]
    if num:
        print('name', num, b[at + 4:at + 20].split(b'\0')[0].decode())
    at += 20
print('script', struct.unpack_from('<3i', b, at), len(b) - at - 12)
)";

TEST(BmsWriterTest, DemoMissionAsPythonReadsIt) {
  if (!RunCommand("command -v python3 >/dev/null 2>&1")) GTEST_SKIP() << "python3 not installed";
  plat::testing::TempFolder dir;
  ASSERT_TRUE(plat::WriteFileAtomic(dir / "D01M01.BMS", demo::BuildBms(demo::Ks2CampaignMission())));
  const std::string script = dir / "bms.py";
  std::ofstream(script) << kScript;
  const auto out = RunCommand("python3 " + script + " " + (dir / "D01M01.BMS"));
  ASSERT_TRUE(out);
  EXPECT_EQ(*out,
            "header 15 Bridgehead D01M01 (7, 1, 5, 0)\n"
            "0 0 5300 0 -192 -300 1 0 0 0 1 0\n"
            "0 1 5300 0 -184 -300 1 0 0 0 2 0\n"
            "0 2 5300 0 -176 -300 1 0 0 0 3 0\n"
            "0 3 5300 0 -168 -300 1 0 0 0 4 0\n"
            "0 4 5000 1 100 120 2 1 1 0 0 0\n"
            "0 5 5000 4 160 40 2 2 2 0 0 0\n"
            "2 0 6005 0 100 120 0 0 0 0 0 1\n"
            "2 1 6005 0 140 160 0 0 0 0 0 2\n"
            "2 2 6005 0 60 160 0 0 0 0 0 3\n"
            "2 4 6038 0 -180 -300 0 0 0 0 0 0\n"
            "path 1 0 [0, 1, 2]\n"
            "path 2 0 [3]\n"
            "name 1 Patrol\n"
            "name 2 Guard\n"
            "script (0, 0, 0) 0\n");
}

}  // namespace
