// The shooter's archive and string-table writers checked against Python's
// struct module, the pff, strtable and defscramble tools, and the demo
// data set read back through the program's own file layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "tools/lib/tests/ks2_file_layer_test.h"
#include "shooter/system/texttool.h"
#include "platform/core/tests/run_command.h"
#include "tools/lib/demo_ks2.h"
#include "tools/lib/demo_ks2_files.h"
#include "tools/lib/demo_ks2_missions.h"
#include "tools/lib/pff_writer.h"
#include "tools/lib/text_writers.h"

// The file's own namespace: its script and helpers share names with its
// neighbours' in the unity build.
namespace ks2_files_checks {
namespace {

using plat::testing::RunCommand;


// Copies the characters without a closing zero, so file contents compare exactly.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Reads an archive by the documented layout, unscrambling flagged entries
// with the documented stream, and prints "NAME FLAGS DATA".
constexpr const char* kPffScript = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
start, rotation = int(sys.argv[2], 16), int(sys.argv[3])
hsize, version, count, esize, directory = struct.unpack_from('<5I', data, 0)
assert hsize == 20 and esize == 32
for i in range(count):
    _, flags, _, offset, size, _, name = struct.unpack_from('<HBBIII16s', data, directory + 32 * i)
    body = bytearray(data[offset:offset + size])
    if flags & 1:
        state = start
        for j in range(len(body)):
            state = ((state << rotation) | (state >> (32 - rotation))) & 0xFFFFFFFF
            body[j] ^= state & 0xFF
    print(name.rstrip(b'\0').decode(), flags, body.decode())
)";

// Reads a string table by the documented layout and prints "section/key=text".
constexpr const char* kTableScript = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
def cstr(at):
    end = data.index(b'\0', at)
    return data[at:end].decode(), end + 1
_, index, _, count = struct.unpack_from('<4I', data, 0)
texts = [cstr(16 + 16 * count + struct.unpack_from('<I', data, 16 + 16 * i)[0])[0] for i in range(count)]
sections = struct.unpack_from('<I', data, index)[0]
at = index + 4 + 8 * sections
entry = 0
for s in range(sections):
    offset, keys = struct.unpack_from('<2I', data, index + 4 + 8 * s)
    name, at = cstr(at)
    k_at = index + 4 + offset
    for k in range(keys):
        key, k_at = cstr(k_at)
        print('%s/%s=%s' % (name, key, texts[entry]))
        entry += 1
)";

class Ks2FilesToolsTest : public Ks2FileLayerTest {
 protected:
  // Writes a script into the test's own folder and returns its path for the command line. It uses
  // EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
  // that returns a string.
  std::string Script(const char* name, const char* text) {
    const std::string path = tmp_ / name;
    EXPECT_TRUE(plat::WriteFileAtomic(path, Bytes(text)));
    return path;
  }
};

TEST_F(Ks2FilesToolsTest, ArchiveLayoutAsPythonReadsIt) {
  if (!RunCommand("command -v python3 >/dev/null 2>&1")) GTEST_SKIP() << "python3 not installed";
  // The three entries take the edges of the format: a name of 15 characters, which with its zero
  // fills the 16-byte field, a scrambled body beside a plain one, and an entry with no data.
  const std::vector<demo::PffFile> files = {{"hud.def", Bytes("plain text"), false},
                                            {"fifteen-chars.x", Bytes("scrambled text, two rounds of it"), true},
                                            {"empty", {}, false}};
  ASSERT_TRUE(demo::WritePff(tmp_ / "t.pff", files, nullptr));
  char args[64];
  // The script parses its second argument as hexadecimal and its third as decimal, hence %X and
  // %d. Both values come from the program's own constants, so writer, reader and script work from
  // the same stream.
  std::snprintf(args, sizeof args, " %X %d", ks2::kPffScrambleStart, ks2::kPffScrambleRotation);
  auto out = RunCommand("python3 " + Script("pff.py", kPffScript) + " " + (tmp_ / "t.pff") + args);
  ASSERT_TRUE(out);
  // The empty entry's line ends in a space, since print puts one before the empty body.
  EXPECT_EQ(*out, "hud.def 0 plain text\nfifteen-chars.x 1 scrambled text, two rounds of it\nempty 0 \n");
}

TEST_F(Ks2FilesToolsTest, StringTableLayoutAsPythonReadsIt) {
  if (!RunCommand("command -v python3 >/dev/null 2>&1")) GTEST_SKIP() << "python3 not installed";
  // Texts are numbered straight through the sections, so Rifle is entry 2, after Menu's two. B has
  // an empty text that must still take a number, or Rifle would shift; Item Names has a space in
  // its name, and Empty has no keys at all.
  std::vector<demo::StringSection> sections = {{"Menu", {{"A", "first"}, {"B", ""}}},
                                               {"Item Names", {{"STR_ITM0001", "Rifle"}}},
                                               {"Empty", {}}};
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "t.bin", demo::BuildStringTable(sections)));
  auto out = RunCommand("python3 " + Script("table.py", kTableScript) + " " + (tmp_ / "t.bin"));
  ASSERT_TRUE(out);
  // Empty prints nothing, as the script writes one line per key.
  EXPECT_EQ(*out, "Menu/A=first\nMenu/B=\nItem Names/STR_ITM0001=Rifle\n");
}

TEST_F(Ks2FilesToolsTest, WriterRefusesNamesTheProgramCannotFind) {
  std::vector<uint8_t> out;
  std::string error;
  // The names differ only in case, which counts as a duplicate. The error has to give the second
  // one as it was spelled.
  const std::vector<demo::PffFile> same = {{"hud.def", Bytes("a"), false}, {"HUD.Def", Bytes("b"), false}};
  EXPECT_FALSE(demo::BuildPff(same, &out, &error));
  EXPECT_NE(error.find("HUD.Def"), std::string::npos) << error;
  // A name ends with a zero inside its 16-byte field.
  const std::vector<demo::PffFile> tooLong = {{"sixteen-chars.xy", Bytes("a"), false}};
  // This name is exactly 16 characters, one too many once the closing zero is counted.
  EXPECT_FALSE(demo::BuildPff(tooLong, &out, &error));
  // One name being the start of another is no clash, and 15 characters is the longest that fits.
  const std::vector<demo::PffFile> fine = {{"hud.def", Bytes("a"), false},
                                           {"hud.de", Bytes("b"), false},
                                           {"fifteen-chars.x", Bytes("c"), false}};
  EXPECT_TRUE(demo::BuildPff(fine, &out, &error)) << error;
}

TEST_F(Ks2FilesToolsTest, PffStrtableAndDefscrambleTools) {
  const std::string bin = std::string(HFKS_BINARY_DIR) + "/tools/";
  // The tools are chained: strtable's output and defscramble's output become the two files packed
  // below, so a failure here stops the test before the archive is made.
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "items.src", Bytes("[Item Names]\nSTR_ITM0001 = Field radio\n")));
  ASSERT_TRUE(RunCommand(bin + "strtable " + (tmp_ / "items.src") + " " + (tmp_ / "items.bin")));
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "loop.txt", Bytes("wind 1\r\n")));
  ASSERT_TRUE(RunCommand(bin + "defscramble " + (tmp_ / "loop.txt") + " " + (tmp_ / "loop.def")));
  // The round trip must give back each byte, the carriage return included.
  ASSERT_TRUE(RunCommand(bin + "defscramble --unscramble " + (tmp_ / "loop.def") + " " + (tmp_ / "loop.back")));
  EXPECT_EQ(plat::ReadWholeFile(tmp_ / "loop.back"), Bytes("wind 1\r\n"));
  // Key 0 means a plain file to the program; a key must fit 32 bits.
  for (const char* key : {"0", "''", "1FFFFFFFF", "12G"})
    EXPECT_FALSE(RunCommand(bin + "defscramble --key " + key + " " + (tmp_ / "loop.txt") + " " +
                            (tmp_ / "bad.def") + " 2>/dev/null"))
        << key;

  ASSERT_TRUE(RunCommand(bin + "pff pack " + (tmp_ / "t.pff") + " --scramble " + (tmp_ / "items.bin") + " " +
                  (tmp_ / "loop.def")));
  auto listing = RunCommand(bin + "pff list " + (tmp_ / "t.pff"));
  ASSERT_TRUE(listing);
  const auto items = plat::FileSize(tmp_ / "items.bin");
  ASSERT_TRUE(items);
  // The listing shows the name in capitals, padded to 16 columns: ITEMS.BIN has 9 letters, so 7
  // spaces follow, and then one more before the next column.
  EXPECT_NE(listing->find("ITEMS.BIN " + std::string(16 - 9, ' ')), std::string::npos) << *listing;
  // The line ends with the size and the flags, where 1 marks the scrambled entry.
  EXPECT_NE(listing->find(std::to_string(*items) + " 1\n"), std::string::npos) << *listing;
  // The name is given in another case than the listing's, so the lookup must ignore case. The
  // extracted bytes equal the file packed, which shows that extraction also unscrambles.
  ASSERT_TRUE(RunCommand(bin + "pff extract " + (tmp_ / "t.pff") + " Items.Bin " + (tmp_ / "out.bin")));
  EXPECT_EQ(plat::ReadWholeFile(tmp_ / "out.bin"), plat::ReadWholeFile(tmp_ / "items.bin"));
  EXPECT_FALSE(RunCommand(bin + "pff extract " + (tmp_ / "t.pff") + " none.bin " + (tmp_ / "x.bin") + " 2>/dev/null"));
  // A string table is a real file but no archive, and list must refuse it.
  EXPECT_FALSE(RunCommand(bin + "pff list " + (tmp_ / "items.bin") + " 2>/dev/null"));
}

TEST_F(Ks2FilesToolsTest, DemoArchivesHoldTheStartUpStringTables) {
  ASSERT_TRUE(demo::WriteKs2DataSet(tmp_.path()));
  const std::string program = tmp_ / "Program";
  // The fixture has already set up the pools and the file layer, which this call needs, and its
  // TearDown closes the archives again.
  ASSERT_EQ(ks2::file_OpenArchives((program + "/ks2.pff").c_str(), (program + "/terrains.pff").c_str(), ""), 0);
  for (const char* name : {"ks2error.bin", "ks2game.bin", "ks2wpn.bin"}) {
    ks2::TexttoolTable* table = ks2::texttool_Load(name);
    ASSERT_NE(table, nullptr) << name;
    EXPECT_GT(table->entryCount, 0u) << name;
  }
  // GetGameString takes no table argument and looks in this global, so it must be set before the
  // first lookup.
  ks2::texttool_GameTable = ks2::texttool_Load("ks2game.bin");
  EXPECT_STREQ(ks2::texttool_GetGameString("Misc", "STRMISC03"), "Heading");
  // The HUD names the weapon in hand by the weapon's short name (a
  // placeholder "Gun 8" stood there once).
  EXPECT_STREQ(ks2::texttool_GetGameString("HudGuns", "HG000"), "Unarmed");
  int named = 0;
  // Number 0 is the unarmed case checked above, so the loop starts at 1. The two keys pad
  // differently: 7 gives HG007 and STR_SPWNAME07.
  for (int i = 1; i < 64; ++i) {
    char hud[8], gear[16];
    std::snprintf(hud, sizeof hud, "HG%03i", i);
    std::snprintf(gear, sizeof gear, "STR_SPWNAME%02i", i);
    EXPECT_STREQ(ks2::texttool_GetGameString("HudGuns", hud), ks2::texttool_GetGameString("Player Weapons", gear)) << i;
    // Two empty texts also compare equal, so the texts that say something are counted, and the
    // check after the loop fails if the tables are mostly blank.
    named += ks2::texttool_GetGameString("HudGuns", hud)[0] != 0;
  }
  EXPECT_GT(named, 40);
  // The global outlives the test while the fixture releases the memory pools, so it is cleared
  // here and the next test does not start with this table.
  ks2::texttool_GameTable = nullptr;
}

// Every quick mission of the demo (and the loose one) has the preview the
// Quick Mission screen shows beside its list, a picture ImageMagick reads.
TEST_F(Ks2FilesToolsTest, DemoQuickMissionsHaveTheirPreviews) {
  if (!RunCommand("command -v identify >/dev/null 2>&1")) GTEST_SKIP() << "ImageMagick's identify is not installed";
  const std::vector<demo::PffFile> files = demo::Ks2Missions();
  int checked = 0;
  for (const demo::PffFile& mission : files) {
    // The comparison is case sensitive and takes the mission files alone; the previews share the
    // D06M prefix but end in .TGA.
    if (!(mission.name.starts_with("D06M") || mission.name == "D02M01.BMS") || !mission.name.ends_with(".BMS")) continue;
    // Swaps the four characters of the extension: D02M01.BMS becomes D02M01.TGA.
    const std::string preview = mission.name.substr(0, mission.name.size() - 4) + ".TGA";
    const auto found = std::find_if(files.begin(), files.end(), [&](const demo::PffFile& f) { return f.name == preview; });
    // An ASSERT, because found is dereferenced below and must not be the end of the list.
    ASSERT_NE(found, files.end()) << preview;
    const std::string path = tmp_ / preview;
    // The picture exists only in memory, and identify needs a file on disk.
    ASSERT_TRUE(plat::WriteFileAtomic(path, found->data));
    EXPECT_EQ(RunCommand("identify -format '%w %h' '" + path + "'"), "256 256") << preview;
    ++checked;
  }
  // Without the count the test would pass with no mission matched, for instance after a change of
  // naming. Adding or dropping a quick mission means changing this number.
  EXPECT_EQ(checked, 10);
}

}  // namespace
}  // namespace ks2_files_checks
