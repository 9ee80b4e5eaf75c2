// The demo sound trigger banks read back through the program's file layer
// and bank loader, and the pwf tool's build, list and decode (decode held
// against sox).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "shooter/system/ambient.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "tools/lib/tests/ks2_file_layer_test.h"
#include "shooter/system/musvm.h"
#include "shooter/system/sndtrig.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"
#include "tools/lib/demo_ks2.h"
#include "tools/lib/ks2_profile_writer.h"
#include "tools/lib/musasm.h"
#include "tools/lib/wave_writer.h"

namespace {

using plat::testing::RunCommand;

// Writes the demo data to a temporary folder, opens its archives and loads the trigger banks from
// them, so a sound left out of the data shows up as a failed set lookup. Two of the tests share
// LoadCommonBank, then go from sound numbers through the program's sound table to set names in
// that bank. Others run the built command line tools on short descriptions and compare the results
// with expected text, file sizes or sox's own decoding. The music disassembler's test needs no
// folder or archive: it damages an assembled script in memory.
class Ks2SoundsTest : public Ks2FileLayerTest {
 protected:
  // The demo data set written and its common bank loaded, the sound table
  // built.
  void LoadCommonBank(ks2::SndTrigBank* common) {
    // A failed ASSERT returns from this helper only, not from the test that called it, so callers
    // check HasFatalFailure() before they use the bank.
    ASSERT_TRUE(demo::WriteKs2DataSet(tmp_.path()));
    const std::string program = tmp_ / "Program";
    ASSERT_EQ(ks2::file_OpenArchives((program + "/ks2.pff").c_str(), (program + "/terrains.pff").c_str(), ""), 0);
    ASSERT_EQ(ks2::sndtrig_LoadBank("ks2.pwf", common, 3), 1);
    ks2::ambient_FindSound("");  // builds the sound table
  }
};

TEST_F(Ks2SoundsTest, DemoBanksLoadFromTheArchiveAndEverySoundConverts) {
  ASSERT_TRUE(demo::WriteKs2DataSet(tmp_.path()));
  const std::string program = tmp_ / "Program";
  ASSERT_EQ(ks2::file_OpenArchives((program + "/ks2.pff").c_str(), (program + "/terrains.pff").c_str(), ""), 0);
  // Taken after the archives open and before the first bank loads, so the comparison at the end
  // covers just the banks and the samples fetched for them.
  const ks2::MemStats before = ks2::mem_MainPool().Stats();
  ks2::SndTrigBank common{}, mission{};
  ASSERT_EQ(ks2::sndtrig_LoadBank("ks2.pwf", &common, 3), 1);
  ASSERT_EQ(ks2::sndtrig_LoadBank("new.pwf", &mission, 4), 1);
  for (const char* set : {"GS_UDPISTOL", "BULLET_DIRT", "FS_DIRT_L", "FS_DIRT_R", "EXPLO_FRAGGRENADE", "DEATH_WATER",
                          "PU_AMMO"})
    EXPECT_NE(ks2::sndtrig_FindSet(set, &common), nullptr) << set;
  // Adds one for each mission set whose name the common bank holds too.
  int overridden = 0;
  for (uint32_t i = 0; i < mission.setCount; ++i) overridden += ks2::sndtrig_FindSet(mission.sets[i].name, &common) != nullptr;
  EXPECT_EQ(overridden, 2);
  int preloaded = 0;
  for (ks2::SndTrigBank* bank : {&common, &mission})
    for (uint32_t i = 0; i < bank->soundCount; ++i) {
      // Read before this sound's sample is asked for, so the count shows what loading the bank
      // left ready, not what the loop fetched.
      preloaded += bank->sounds[i].loaded;
      const ks2::MixSample* s = ks2::sndtrig_GetSample(bank->sounds[i].name, bank);
      ASSERT_NE(s, nullptr) << bank->sounds[i].name;
      EXPECT_GT(s->count, 100u) << bank->sounds[i].name;
    }
  EXPECT_GE(preloaded, 3);
  // Both banks must go before the pool is measured: a byte still held for either one breaks the
  // equality.
  ks2::sndtrig_FreeBank(&mission);
  ks2::sndtrig_FreeBank(&common);
  EXPECT_EQ(ks2::mem_MainPool().Stats().bytesUsed, before.bytesUsed);
}

// The demo profile's kit fits the loadout checks, and every firing, cocking,
// reload and empty sound of the rounds that any kit's weapons send (every
// record of a loadout category, as the gear screen and the command map
// offer them) has a set in the common bank.
std::vector<int> g_firedTypes;

// Works in three stages: collect weapon numbers from the kit and the records, fire each weapon to
// learn its round types, then look up every sound those rounds name.
TEST_F(Ks2SoundsTest, EveryKitsWeaponsAreHeard) {
  const demo::Ks2ProfileRecord profile = demo::Ks2DefaultProfile();
  int32_t kit[5] = {};
  for (const demo::Ks2ProfileField& f : demo::Ks2ProfileFields())
    if (std::string(f.name) == "loadout") std::memcpy(kit, profile.data() + f.offset, sizeof kit);
  ks2::weapons_Init();
  std::set<int32_t> weapons;
  for (int choice = 0; choice < 5; ++choice) {
    const ks2::WeaponDetail* record = ks2::weapon_Detail(kit[choice]);
    ASSERT_NE(record, nullptr) << choice;
    const int32_t category = record->category;
    // Kit places 0 to 4 go with categories 2 to 6. Place 3 alone has a choice: category 5 by the
    // rule, or 4.
    EXPECT_TRUE(category == choice + 2 || (choice == 3 && category == 4)) << choice << ": " << category;
    weapons.insert(record->weapons, record->weapons + 3);
  }
  for (const ks2::WeaponDetail& record : ks2::weapon_Details)
    if (record.category >= 2 && record.category <= 6) weapons.insert(record.weapons, record.weapons + 3);
  // The records every kit has.
  for (int record : {0, 2, 19, 21, 35}) weapons.insert(ks2::weapon_Detail(record)->weapons[0]);
  weapons.insert(ks2::weapon_Detail(21)->weapons[1]);
  // Whole lists of three weapon numbers were inserted above, so any zero among them is dropped
  // here before the firing loop.
  weapons.erase(0);

  // The rounds each weapon sends, over a burst.
  ks2::weapon_Services.waterLevel = [] { return 0; };
  ks2::weapon_Services.localPerson = [] { return static_cast<ks2::DCB*>(nullptr); };
  ks2::weapon_Services.random = [] { return 0x8000; };
  // The stub captures nothing and reports through g_firedTypes. It notes the type and creates no
  // round.
  ks2::weapon_Services.fireRound = [](const ks2::Shot&, ks2::DCB*, int type) { g_firedTypes.push_back(type); };
  ks2::weapon_Services.requestBlast = [](int32_t, int32_t, int32_t, uint32_t, uint32_t, ks2::DCB*) {};
  std::set<int32_t> types;
  for (int32_t weapon : weapons) {
    ks2::AiState ai{};
    // A new person and AI state for each weapon, so nothing that firing leaves in them carries
    // over to the next.
    ks2::DCB person{};
    person.ai = &ai;
    person.weapon = weapon;
    g_firedTypes.clear();
    // All three shots come from the same person, because a weapon can change its round type during
    // a burst; types 8 and 9 are both expected below.
    for (int shot = 0; shot < 3; ++shot) ks2::dcb_FireShot(&person, ks2::Shot{});
    types.insert(g_firedTypes.begin(), g_firedTypes.end());
    // The entry's own round type is added as well, in case the three shots did not send it.
    types.insert(ks2::weapon_Entry(weapon)->ammoType);
  }
  // The services are global, so the stubs must not outlive this test. No ASSERT stands between
  // setting them and this line; one that failed there would return early and leave them in place.
  ks2::weapon_Services = ks2::weapon_DefaultServices();
  EXPECT_TRUE(types.count(8) && types.count(9)) << "the carbine's bursts";

  ks2::SndTrigBank common{};
  LoadCommonBank(&common);
  if (HasFatalFailure()) return;
  for (int32_t type : types) {
    const ks2::AmmoEntry& a = *ks2::ammo_Entry(type);
    for (int32_t id : {a.fireSound, a.cockSound, a.reloadSound, a.emptySound}) {
      // Zero marks a round without that sound, so there is no name to look up.
      if (id == 0) continue;
      // The number is an index into the sound table, which LoadCommonBank had built, so this must
      // come after that call.
      const char* name = ks2::sound_Table()[id].name;
      EXPECT_NE(ks2::sndtrig_FindSet(name, &common), nullptr) << "type " << type << ": sound " << id << " " << name;
    }
  }
  ks2::sndtrig_FreeBank(&common);
}

// The host's world rules play these at a point: healing, the fire
// mission's warning, the breath after a dive and the gasps under water.
TEST_F(Ks2SoundsTest, TheWorldRulesSoundsAreHeard) {
  ks2::SndTrigBank common{};
  LoadCommonBank(&common);
  if (HasFatalFailure()) return;
  for (int32_t id : {357, 435, 801, 802}) {
    const char* name = ks2::sound_Table()[id].name;
    EXPECT_NE(ks2::sndtrig_FindSet(name, &common), nullptr) << id << " " << name;
  }
  ks2::sndtrig_FreeBank(&common);
}

TEST_F(Ks2SoundsTest, PwfToolBuildsListsAndDecodesAsSoxDoes) {
  if (!plat::testing::HaveCommand("sox")) GTEST_SKIP() << "sox is not installed";
  const std::string bin = std::string(HFKS_BINARY_DIR) + "/tools/pwf ";
  std::vector<int16_t> tone;
  // A sawtooth: i * 37 wraps at 400, is shifted to -200..199 and scaled to -8000..7960, well
  // inside 16 bits. For i = 11, 407 wraps to 7, giving -193 * 40 = -7720.
  for (int i = 0; i < 3000; ++i) tone.push_back(int16_t(((i * 37) % 400 - 200) * 40));
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "pcm.wav", demo::WaveFile16(1, 22050, tone)));
  ASSERT_TRUE(RunCommand("sox " + (tmp_ / "pcm.wav") + " -r 11025 -c 1 -e ms-adpcm " + (tmp_ / "adpcm.wav")));
  // The second member names its sound by number. Sounds count from zero, so #1 is hiss, and the
  // listing has to show both.
  const std::string desc =
      "# two sounds, one set\n"
      "sound tick pcm.wav\n"
      "sound hiss adpcm.wav\n"
      "triggers 3\n"
      "set CLICK range=50 spread=0x800\n"
      "layer flags=0x56 distance=50\n"
      "member tick scale=200 cap=180\n"
      "member #1 pitch=0x18000\n";
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "bank.txt", std::vector<uint8_t>(desc.begin(), desc.end())));
  ASSERT_TRUE(RunCommand(bin + "build " + (tmp_ / "bank.txt") + " " + (tmp_ / "bank.pwf")));
  const auto listing = RunCommand(bin + "list " + (tmp_ / "bank.pwf"));
  ASSERT_TRUE(listing);
  EXPECT_NE(listing->find("sounds 2, triggers 3, sets 1"), std::string::npos) << *listing;
  EXPECT_NE(listing->find("sound 1 hiss"), std::string::npos) << *listing;
  EXPECT_NE(listing->find("preloaded"), std::string::npos) << *listing;
  EXPECT_NE(listing->find("member hiss #1 pitch 0x18000"), std::string::npos) << *listing;

  ASSERT_TRUE(RunCommand(bin + "decode " + (tmp_ / "adpcm.wav") + " " + (tmp_ / "ours.raw")));
  // Headerless signed 16-bit output is asked of sox so that the two files can be compared byte for
  // byte.
  ASSERT_TRUE(RunCommand("sox " + (tmp_ / "adpcm.wav") + " -t raw -e signed-integer -b 16 " + (tmp_ / "sox.raw")));
  EXPECT_EQ(plat::ReadWholeFile(tmp_ / "ours.raw"), plat::ReadWholeFile(tmp_ / "sox.raw"));
  ASSERT_TRUE(RunCommand(bin + "decode " + (tmp_ / "pcm.wav") + " " + (tmp_ / "pcm.raw")));
  // Two bytes a sample: 3000 samples must give 6000 bytes, with no header left in front.
  EXPECT_EQ(plat::ReadWholeFile(tmp_ / "pcm.raw")->size(), tone.size() * 2);

  // A damaged file is refused with its reason.
  auto bad = *plat::ReadWholeFile(tmp_ / "adpcm.wav");
  // The low byte of the channel count: 12 bytes of RIFF header, 8 of chunk header and 2 of format
  // tag come before it.
  bad[22] = 5;  // five channels
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "bad.wav", bad));
  EXPECT_FALSE(RunCommand(bin + "decode " + (tmp_ / "bad.wav") + " " + (tmp_ / "bad.raw") + " 2>/dev/null"));
  // Run again for its message: stderr joins the output, and the closing "true" makes the command
  // succeed so that RunCommand hands the text back.
  const auto reason = RunCommand(bin + "decode " + (tmp_ / "bad.wav") + " " + (tmp_ / "bad.raw") + " 2>&1; true");
  ASSERT_TRUE(reason);
  EXPECT_NE(reason->find("channel count"), std::string::npos) << *reason;
  EXPECT_FALSE(RunCommand(bin + "list " + (tmp_ / "bad.wav") + " 2>/dev/null"));
}

}  // namespace

namespace {

TEST_F(Ks2SoundsTest, MusicToolsAndTheDemoScore) {
  const std::string bin = std::string(HFKS_BINARY_DIR) + "/tools/";
  const std::string source = "script S globals=8 locals=8\nentry a\na:\n  gload 4\n  switch play 1 | play 2\n  jump a\nend\n";
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "s.txt", std::vector<uint8_t>(source.begin(), source.end())));
  ASSERT_TRUE(RunCommand(bin + "musasm build " + (tmp_ / "s.txt") + " " + (tmp_ / "S.BIN")));
  auto dump = RunCommand(bin + "musasm dump " + (tmp_ / "S.BIN"));
  ASSERT_TRUE(dump);
  EXPECT_NE(dump->find("script S globals=8 locals=8"), std::string::npos) << *dump;
  // The offsets follow from the lengths: gload takes 2 bytes, the switch 9 more, so the jump sits
  // at 11 and leads back to label a at 0.
  EXPECT_NE(dump->find("0: gload 4\n  2: switch cases=2 entry=2 length=9\n  11: jump 0"), std::string::npos) << *dump;
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "bad.txt", std::vector<uint8_t>{'f', 'o', 'o', '\n'}));
  EXPECT_FALSE(RunCommand(bin + "musasm build " + (tmp_ / "bad.txt") + " " + (tmp_ / "B.BIN") + " 2>/dev/null"));

  const std::string desc = "segment chunk=1024 tone=440 ms=100\nsegment empty\n";
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "m.txt", std::vector<uint8_t>(desc.begin(), desc.end())));
  ASSERT_TRUE(RunCommand(bin + "sbf build " + (tmp_ / "m.txt") + " " + (tmp_ / "M.SBF")));
  const auto sbf = plat::ReadWholeFile(tmp_ / "M.SBF");
  ASSERT_TRUE(sbf);
  // Two segments; 4410 bytes of audio in chunks of 1016: five chunks.
  EXPECT_EQ((*sbf)[20], 2);
  // A 24-byte header, a 32-byte entry for each segment, the empty one included, and five chunks at
  // their full 1024 bytes, the last one too: 24 + 64 + 5120 = 5208.
  EXPECT_EQ(sbf->size(), 24u + 2 * 32 + 5 * 1024);

  // The demo score: a loose stream and the scripts in the archive.
  ASSERT_TRUE(demo::WriteKs2DataSet(tmp_.path()));
  const std::string program = tmp_ / "Program";
  EXPECT_TRUE(plat::FileSize(program + "/KS2MUSIC.SBF"));
  ASSERT_EQ(ks2::file_OpenArchives((program + "/ks2.pff").c_str(), (program + "/terrains.pff").c_str(), ""), 0);
  ks2::MusicScriptFile* scripts = ks2::musvm_Load("KS2MUSIC.BIN");
  ASSERT_NE(scripts, nullptr);
  ASSERT_EQ(scripts->scriptCount, 1u);
  EXPECT_STREQ(scripts->scripts[0].name, "KS2MENU");
  ks2::musvm_Free();
}

// A count whose table the file cannot hold is refused before anything is
// listed: a damaged count is never walked entry by entry.
TEST(MusicDisassembler, RefusesCountsTheFileCannotHold) {
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(demo::AssembleMusic("script S\nentry a\nconst 1 2\na:\n  ret\nend\n", &good, &error)) << error;
  std::string listing;
  // The undamaged bytes have to pass first, or the refusals below would prove nothing about the
  // counts.
  ASSERT_TRUE(demo::DisassembleMusic(good, &listing, &error)) << error;
  // One script: its body at 20, the entry count 40 and the constant count
  // 52 bytes into it.
  struct Case {
    // File offset of the four-byte count to overwrite.
    size_t at;
    uint32_t value;
    const char* error;
  };
  // Offsets 60 and 72 are 20 + 40 and 20 + 52. The largest 32-bit value is there because a size
  // computed from it can wrap round to a small one, and as a signed number it would read as -1.
  const Case cases[] = {
      {8, 100000, "script count 100000 does not fit the file"},
      {60, 100000, "script 0: entry count 100000 does not fit the file"},
      {60, 0xFFFFFFFF, "script 0: entry count 4294967295 does not fit the file"},
      {72, 100000, "script 0: constant count 100000 does not fit the file"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    // Stored low byte first: 100000 is 0x000186A0 and becomes A0 86 01 00.
    for (size_t i = 0; i < 4; ++i) bytes[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    error.clear();
    EXPECT_FALSE(demo::DisassembleMusic(bytes, &listing, &error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
