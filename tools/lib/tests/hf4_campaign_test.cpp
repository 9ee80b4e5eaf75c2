#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/hf4_campaign_writer.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/campaign/tests/campaign_fixture.h"
#include "wargame/shell/tests/shell_fixture.h"

namespace {

using plat::testing::RunCommand;

TEST(Hf4CampaignTest, DemoDefinitionsAreValidOverTheirBattleGroupRows) {
  hf4::testing::UseBattleGroupRows();
  for (demo::DemoDefinition& d : demo::DemoDefinitions()) {
    EXPECT_TRUE(hf4::ValidateOpDefinition(d.definition)) << d.path;
    EXPECT_EQ(hf4::FirstDefinitionMap(d.definition), 0) << d.path;
  }
  hf4::BattleGroupDefs.clear();
}

TEST(Hf4CampaignTest, TheCampaignIsNamedByItsLibraryText) {
  hf4::LoadResourceLibraryFrom(hf4::testing::BuiltResource("HFResourceDLL"));
  EXPECT_STREQ(hf4::GetResString(19461), demo::kCampaignName);
  hf4::FreeStringCache();
  EXPECT_EQ(demo::DemoDefinitions()[2].definition.name, demo::kCampaignName);
  EXPECT_EQ(demo::DemoDefinitions()[2].definition.kind, 3);
}

// The definition file read with Python's struct, printed as hf4camp prints it.
constexpr const char* kReader = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
pos = 0
def take(fmt):
    global pos
    values = struct.unpack_from('<' + fmt, data, pos)
    pos += struct.calcsize('<' + fmt)
    return values
def text(n):
    raw = take('%ds' % n)[0]
    return raw.split(b'\0')[0].decode('latin-1').replace('\\', '\\\\').replace('\r', '\\r').replace('\n', '\\n')
def line(name, value): print('%s = %s' % (name, value))
line('name', text(260)); line('description', text(52))
kind, version = take('ii'); line('kind', kind); line('version', version)
line('turnCount', take('b')[0]); line('option', take('i')[0]); line('mapCount', take('b')[0])
briefings = [text(4096), text(4096)]
for side in range(2): line('briefing[%d]' % side, briefings[side])
size = 12 if version == 19990323 else 16
for side in range(2):
    support, count = take('ii')
    line('supportLevel[%d]' % side, support); line('placementCount[%d]' % side, count)
    for k in range(count):
        if size == 16: definition, m, arrival, later = take('ib3xib3x')
        else: (definition, m, arrival), later = take('ib3xi'), -1
        at = 'placement[%d][%d].' % (side, k)
        line(at + 'definition', definition); line(at + 'map', m)
        line(at + 'arrivalTurn', arrival); line(at + 'laterMap', later)
while True:
    index = take('B')[0]
    if index == 0xFF: break
    state, owner = take('bb')
    line('map[%d].state' % index, state); line('map[%d].startOwner' % index, owner)
line('startTurn', take('i')[0])
for side in range(2): line('resupplyLevel[%d]' % side, take('i')[0])
)";

TEST(Hf4CampaignTest, TheDumpToolPrintsWhatPythonReads) {
  if (!RunCommand("command -v python3 >/dev/null 2>&1")) GTEST_SKIP() << "python3 not installed";
  plat::testing::TempFolder dir;
  ASSERT_TRUE(demo::WriteHf4Definitions(dir.path()));
  const std::string script = dir / "reader.py";
  std::ofstream(script) << kReader;
  const std::string tool = std::string(HFKS_BINARY_DIR) + "/tools/hf4camp";
  for (const demo::DemoDefinition& d : demo::DemoDefinitions()) {
    const std::string file = dir / d.path;
    const auto dumped = RunCommand(tool + " dump " + file);
    const auto read = RunCommand("python3 " + script + " " + file);
    ASSERT_TRUE(dumped && read) << d.path;
    EXPECT_EQ(*dumped, *read) << d.path;
    EXPECT_NE(dumped->find("placement[1][0].definition = 0\n"), std::string::npos);
  }
  EXPECT_FALSE(RunCommand(tool + " dump " + (dir / "missing.op") + " 2>/dev/null"));
  EXPECT_FALSE(RunCommand(tool + " dump " + script + " 2>/dev/null"));
}

}  // namespace
