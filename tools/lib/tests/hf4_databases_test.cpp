// The wargame's demo databases and maps checked against Python's struct and
// zlib modules reading the documented layouts.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_map_writer.h"

// The file's own namespace: its script and helpers share names with its
// neighbours' in the unity build.
namespace hf4_databases_checks {
namespace {

using plat::testing::RunCommand;


// Prints, per database: its count and unpacked sizes, then a few fields
// taken from their documented offsets.
constexpr const char* kScript = R"(
import struct, sys, zlib
base = sys.argv[1]
def load(name, wide, sizes):
    data = open(base + '/' + name, 'rb').read()
    assert data[37] == 0
    count, pos = (struct.unpack_from('<h', data, 38)[0], 40) if wide else (struct.unpack_from('<b', data, 38)[0], 39)
    tables = []
    for size in sizes:
        packed = struct.unpack_from('<I', data, pos)[0]
        raw = zlib.decompress(data[pos + 4:pos + 4 + packed])
        assert len(raw) == count * size
        tables.append(raw)
        pos += 4 + packed
    assert pos == len(data)
    return count, tables
n, (e,) = load('Elements.adb', True, [156])
wall = e[6 * 156:7 * 156]
print('elements', n, hex(wall[128]), struct.unpack_from('<i', wall, 140)[0], struct.unpack_from('<i', e, 9 * 156 + 100)[0])
n, (w,) = load('Weapons.adb', False, [380])
gun = w[6 * 380:7 * 380]
print('weapons', n, gun[:20].rstrip(b'\0').decode(), struct.unpack_from('<i', gun, 36)[0], struct.unpack_from('<i', w, 8 * 380 + 120 + 4)[0])
n, (s,) = load('Soldiers.adb', False, [108])
print('soldiers', n, s[46], struct.unpack_from('<h', s, 52 + 8)[0])
for name in ('AlsTeams.adb', 'GETeams.adb'):
    n, (t, x) = load(name, True, [260, 255])
    print('teams', n, t[3 * 260 + 254], struct.unpack_from('<i', t, 2 * 260 + 104)[0], t[2 * 260 + 182])
n, (v,) = load('Vehicles.adb', False, [452])
print('vehicles', n, v[408], v[80 + 160], struct.unpack_from('<i', v, 2 * 452 + 32)[0], v[4 * 452 + 36])
)";

TEST(Hf4DatabasesTest, LayoutsAsPythonReadsThem) {
  if (!RunCommand("command -v python3 >/dev/null 2>&1")) GTEST_SKIP() << "python3 not installed";
  plat::testing::TempFolder dir;
  ASSERT_TRUE(demo::WriteHf4Databases(dir.path()));
  const std::string script = dir / "adb.py";
  std::ofstream(script) << kScript;
  const auto out = RunCommand("python3 " + script + " " + dir.path());
  ASSERT_TRUE(out);
  EXPECT_EQ(*out,
            "elements 158 0xc9 1 0\n"          // a building wall; water is impassable
            "weapons 13 Tank gun 2 1\n"         // anti-armour; the mortar fires HE indirectly
            "soldiers 7 3 60\n"                 // the rifleman's rifle and rounds
            "teams 14 1 1 0\n"                  // pioneers clear mines; a tank crew in tank 0; a carrier crew
            "teams 15 1 1 3\n"                  // the Axis also crews the heavy tank
            "vehicles 9 2 6 6 5\n");            // two mounts, the main gun; an aircraft; side 1; two carriers
}

TEST(Hf4DatabasesTest, MapsHoldOneLinePerTile) {
  plat::testing::TempFolder dir;
  ASSERT_TRUE(demo::WriteHf4Maps(dir.path()));
  std::ifstream in(dir / "Valley.txt");
  std::string line;
  int tiles = 0;
  bool inTiles = false;
  while (std::getline(in, line)) {
    if (line == "#") break;
    if (inTiles) ++tiles;
    if (line == "&") inTiles = true;
  }
  EXPECT_EQ(tiles, 74 * 74);
}

}  // namespace
}  // namespace hf4_databases_checks
