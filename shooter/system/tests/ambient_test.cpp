// The world's sound: the sound definition table, "loop.def", mission start
// and end against the two banks, plays by id with the travel time, and the
// choice of the six loudest ambient emitters.
#include "shooter/system/ambient.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "shooter/system/diag.h"
#include "shooter/system/dialogue.h"
#include "shooter/system/mem.h"
#include "shooter/system/sndtrig.h"
#include "shooter/system/sound.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/tests/sound_user_fixture.h"
#include "shooter/world/mission.h"
#include "shooter/world/world.h"
#include "tools/lib/dlg_writer.h"
#include "tools/lib/pwf_writer.h"
#include "tools/lib/text_writers.h"

namespace ks2::testing {
namespace {

// One world unit in 16.16 fixed point: a range written as 400 in a bank comes back from
// sound_GetRange as 400 * kUnit.
constexpr int32_t kUnit = 0x10000;

// Builds a set of one layer with one member. The sound argument is an index into the bank's sounds
// list, so it must match the order in which the bank lists them.
demo::PwfSet Set(const std::string& name, int32_t range, uint32_t sound) {
  demo::PwfSet set;
  set.name = name;
  set.range = range;
  demo::PwfLayer layer;
  layer.flags = 6 | 1;
  layer.members = {{sound}};
  set.layers = {layer};
  return set;
}

// Runs on an open output with no mission started; a test writes its banks and loop.def first and
// then calls sound_InitMission itself.
class AmbientTest : public SoundUserTest {
 protected:
  // The output has to be active before anything else is checked: its entry points do nothing while
  // it is inactive, and the tests that expect silence would then pass without proving anything.
  void SetUp() override {
    SoundUserTest::SetUp();
    snd_Open(0);
    ASSERT_EQ(snd_IsActive(), 1);
    sound_ResetAll();
    dlg_ResetState();
    // mission_Data outlives a test, so a name set by an earlier one has to be cleared, or the next
    // mission start would look for that mission's dialogue.
    mission_Data.fileName[0] = '\0';
    // Must equal the key WriteLoopDef scrambles with, or loop.def would not read back as text.
    app_DefinitionKey = kDefinitionFileKey;
  }
  // The mission's sound is ended while the base fixture is still up; the base is taken down last.
  void TearDown() override {
    sound_ShutdownMission();
    sound_ResetAll();
    dlg_ResetState();
    SoundUserTest::TearDown();
  }
  // A failed ASSERT here leaves this helper and not the calling test, which goes on and fails at
  // its own checks.
  static void WriteLoopDef(const std::vector<std::string>& lines) {
    ASSERT_TRUE(plat::WriteFileAtomic("loop.def", demo::ScrambleDef(demo::DefText(lines), kDefinitionFileKey)));
  }
  static void WriteBank(const char* name, const demo::PwfBank& bank) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(demo::BuildPwf(bank, &bytes, &error)) << error;
    ASSERT_TRUE(plat::WriteFileAtomic(name, bytes));
  }
  // Common: GS_UDPISTOL (range 400), BULLET_DIRT; mission: GS_UDPISTOL.
  static void WriteBanks() {
    // GS_UDPISTOL is put in both banks so that a look-up shows which bank wins, while BULLET_DIRT
    // is in the common bank alone and shows the fallback.
    demo::PwfBank common;
    common.sounds = {{"a", StoredSample(100, 130)}, {"b", StoredSample(120, 131)}};
    common.sets = {Set("GS_UDPISTOL", 400, 0), Set("BULLET_DIRT", 100, 1)};
    WriteBank("common.pwf", common);
    demo::PwfBank mission;
    mission.sounds = {{"m", StoredSample(140, 132)}};
    mission.sets = {Set("GS_UDPISTOL", 400, 0)};
    WriteBank("mission.pwf", mission);
  }
  // The channels with a play waiting to start.
  static int Waiting() {
    // Counts requests the mixer has not taken yet. It needs no snd_Mix call; once a mix has run,
    // look at the live channels instead, as EmitterTest::Playing does.
    int n = 0;
    for (int c = 0; c < kMixChannels; ++c) n += snd_Mixer().PendingStart(c).active;
    return n;
  }
  // A non-zero itemIndex marks the object as existing; setting it to 0 later is how a test makes
  // the object vanish.
  static DCB Object(int32_t x, int32_t y, int32_t z = 0) {
    DCB o{};
    o.itemIndex = 1;
    o.x = x;
    o.y = y;
    o.z = z;
    return o;
  }
  // One call in eight does the work, so eight calls in a row contain exactly one working pass.
  static void Update8() {
    for (int i = 0; i < 8; ++i) ambient_Update();
  }
};

TEST_F(AmbientTest, TheTableHoldsItsRowsAtTheirIds) {
  const SoundDef* table = sound_Table();
  int rows = 0;
  for (int i = 0; i < kSoundDefRows; ++i) {
    // Ids with an empty name are gaps in the table; the row count below is what notices a row that
    // went missing.
    if (!table[i].name[0]) continue;
    ++rows;
    EXPECT_EQ(table[i].id, i);
    // The spaces around the number keep a short id from matching inside a longer one: 60 becomes "
    // 60 ", which is not in the list, whereas a bare "60" would be found in "605".
    const bool ambient = (i >= 500 && i <= 506) || (i >= 806 && i <= 808) ||
                         std::string(" 605 606 615 616 625 626 635 636 645 646 650 651 666 667 ")
                                 .find(" " + std::to_string(i) + " ") != std::string::npos;
    EXPECT_EQ(table[i].flags, ambient ? kSoundDefAmbient : kSoundDefSet) << i;
  }
  EXPECT_EQ(rows, 469);
  const struct {
    int id;
    const char* name;
  } named[] = {{1, "ENV_BRIDGE"},          {52, "EXPLO_FRAGGRENADE"},    {128, "GS_20MM"},
               {140, "FS_GRASS_L"},        {150, "AIVPU1_ATTACK"},        {160, "AIVPU1_DEATH_BLOWN"},
               {281, "AIVAR3_DEATH_BLOWN"}, {401, "AIVTM1_DEATH"},        {425, "AIVEND_DEATH_BLOWN"},
               {455, "AMAC8"},             {499, "FANFARE"},              {667, "waterloop2"},
               {700, "AIVYO1_ATTACK"},     {772, "AIVFR3_DEATH_BLOWN"},   {810, "GS_UDPISTOL"}};
  for (const auto& n : named) EXPECT_STREQ(table[n.id].name, n.name);
  // Look-ups: any case, the lowest id of a name that occurs twice, none.
  EXPECT_EQ(ambient_FindSound("FIRE1"), 501);
  EXPECT_EQ(ambient_FindSound("fire1"), 501);
  EXPECT_EQ(ambient_FindSound("BULLET_GRASS"), 64);
  EXPECT_EQ(ambient_FindSound("Annoy"), 806);
  EXPECT_EQ(ambient_FindSound(""), 0);
  EXPECT_EQ(ambient_FindSound(nullptr), 0);
  EXPECT_EQ(ambient_FindSound("NOTHING"), 0);
  // Loading the definitions (even none) moves no row.
  ambient_LoadDefinitions("none.def");
  for (int i = 0; i < kSoundDefRows; ++i)
    if (sound_Table()[i].name[0]) {
      EXPECT_EQ(sound_Table()[i].id, i);
    }
}

TEST_F(AmbientTest, LoopDefReadsItsLinesWithTheVersionFlagsAndCutNames) {
  // The comment and the VERSION line yield no definition, so six lines give four. After the name
  // and the file come volume scale, cap, range, two extra bytes and the flag words.
  WriteLoopDef({"/ a comment", "VERSION 3", "FIRE1 fire 200 255 60 7 9", "gazelle rotor 255 240 300 1 0 UseRPM usedoppler",
                "averyverylongname averyverylongfile 300 -1 2 258 0 USERPM junk", "short"});
  ASSERT_EQ(ambient_LoadDefinitions("loop.def"), 1);
  int32_t count = 0;
  const AmbientDef* defs = ambient_Definitions(&count);
  ASSERT_EQ(count, 4);
  // The third line shows the limits: names are cut to 11 characters, 300 keeps its low byte 44, -1
  // becomes 255 and 258 becomes 2. Flag words match in any case, and the unknown word "junk" adds
  // nothing. A line that ends early leaves its remaining fields at zero.
  const struct {
    const char* name;
    const char* file;
    int scale, cap;
    int32_t range;
    int extra0, extra1;
    int32_t flags;
  } expected[] = {{"FIRE1", "fire", 200, 255, 60 * kUnit, 7, 9, 0},
                  {"gazelle", "rotor", 255, 240, 300 * kUnit, 1, 0, kAmbientUseRpm | kAmbientUseDoppler},
                  {"averyverylo", "averyverylo", 300 & 255, 255, 2 * kUnit, 2, 0, kAmbientUseRpm},
                  {"short", "", 0, 0, 0, 0, 0, 0}};
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(defs[i].name, expected[i].name);
    EXPECT_STREQ(defs[i].sampleFile, expected[i].file);
    EXPECT_EQ(defs[i].volumeScale, expected[i].scale);
    EXPECT_EQ(defs[i].volumeCap, expected[i].cap);
    EXPECT_EQ(defs[i].range, expected[i].range);
    EXPECT_EQ(defs[i].extra[0], expected[i].extra0);
    EXPECT_EQ(defs[i].extra[1], expected[i].extra1);
    EXPECT_EQ(defs[i].flags, expected[i].flags);
  }
}

TEST_F(AmbientTest, DefinitionsThatCannotBeHadAreLoggedAndLeaveNone) {
  // 200 short lines: the file's buffer fits where their definitions do not.
  WriteLoopDef(std::vector<std::string>(200, "a b"));
  // Uses up the pool in 4096-byte blocks and then gives the last one back. The hole is large
  // enough for the small file but not for 200 definitions, so the second allocation is the one
  // that fails.
  void* last = nullptr;
  while (void* block = mem_GetMemEx(4096, 16, 0, "filler")) last = block;
  mem_FreeMem(last);
  log_Enable(1);
  EXPECT_EQ(ambient_LoadDefinitions("loop.def"), 0);
  // Starts at -1 so that the 0 below proves the call writes the count even when it returns null.
  int32_t count = -1;
  EXPECT_EQ(ambient_Definitions(&count), nullptr);
  EXPECT_EQ(count, 0);
  const auto log = plat::ReadWholeFile("errorlog.txt");
  ASSERT_TRUE(log);
  // Searching backwards from position 0 can match at the very start alone, so this is a prefix
  // test; the text after the prefix is left open.
  EXPECT_EQ(std::string(log->begin(), log->end()).rfind("Sound Defs - Out of Memory! - ", 0), 0u);
  log_Enable(0);
  EXPECT_EQ(sound_Table()[501].ambient, nullptr);
}

TEST_F(AmbientTest, MissionStartResolvesRowsAgainstBothBanksAndTheEndGivesEverythingBack) {
  uint32_t blocks = 0, bytes = 0;
  WriteBanks();
  WriteLoopDef({"FIRE1 fire 200 255 60 0 0"});
  ASSERT_EQ(ambient_LoadDefinitions("loop.def"), 1);
  // Taken after the definitions are loaded, because they stay in memory across missions; the
  // balance then covers just what mission start takes and mission end returns.
  mem_GetStats(&blocks, &bytes, nullptr);
  sound_InitMission("common.pwf", "mission.pwf");
  const SoundDef* t = sound_Table();
  ASSERT_NE(t[810].set, nullptr);
  EXPECT_EQ(t[810].flags, kSoundDefSet | kSoundDefMission);  // the mission bank wins
  EXPECT_EQ(t[810].set, sndtrig_FindSet("GS_UDPISTOL", sound_MissionBank()));
  EXPECT_EQ(t[60].flags, kSoundDefSet);
  EXPECT_EQ(t[60].set, sndtrig_FindSet("BULLET_DIRT", sound_CommonBank()));
  EXPECT_EQ(t[50].set, nullptr);  // in neither bank
  EXPECT_EQ(sound_GetRange(810), 400 * kUnit);
  EXPECT_EQ(sound_GetRange(50), 0);
  // One line of loop.def serves all three rows, not just 501, the lowest id that ambient_FindSound
  // gives for the name.
  for (int id : {501, 504, 505}) EXPECT_STREQ(t[id].ambient->name, "FIRE1");
  EXPECT_EQ(t[502].ambient, nullptr);
  // Channels from 10 up are reserved for the ambient voices while a mission runs, and mission end
  // must release them again.
  for (int c = 0; c < kMixChannels; ++c) EXPECT_EQ(snd_Mixer().Live(c).reserved, c >= 10) << c;
  sound_ShutdownMission();
  for (int c = 0; c < kMixChannels; ++c) EXPECT_EQ(snd_Mixer().Live(c).reserved, 0) << c;
  uint32_t blocksAfter = 0, bytesAfter = 0;
  mem_GetStats(&blocksAfter, &bytesAfter, nullptr);
  EXPECT_EQ(blocksAfter, blocks);
  EXPECT_EQ(bytesAfter, bytes);
  EXPECT_EQ(sound_Table()[810].set, nullptr);
  // With the mission over the row has no set, so a valid id must be as silent as an unknown one.
  sound_Play(810);
  EXPECT_EQ(Waiting(), 0);

  // Without the mission bank only the common bank is used.
  sound_InitMission("common.pwf", "absent.pwf");
  EXPECT_EQ(sound_MissionBank(), nullptr);
  EXPECT_EQ(sound_Table()[810].flags, kSoundDefSet);
  EXPECT_EQ(sound_Table()[810].set, sndtrig_FindSet("GS_UDPISTOL", sound_CommonBank()));
}

TEST_F(AmbientTest, IdsOutsideTheTablePlayNothing) {
  WriteBanks();
  WriteLoopDef({"FIRE1 fire 200 255 60 0 0"});
  // The sample file exists, so a null from ambient_Attach below comes from the id and not from a
  // sample that could not be loaded.
  ASSERT_TRUE(plat::WriteFileAtomic("fire.wav", StoredSample(200, 140)));
  ambient_LoadDefinitions("loop.def");
  sound_InitMission("common.pwf", nullptr);
  DCB object = Object(0, 0);
  // The values include both ends of a signed 16-bit id, and 65535, which would turn into -1 if it
  // were cut to 16 bits.
  for (int32_t id : {0, 1024, -1, 32767, -32768, 65535}) {
    SCOPED_TRACE(id);
    sound_Play(id);
    sound_PlayFrom(id, kUnit, 0);
    sound3d_PlayNow(id, kUnit, 0, 0);
    sound3d_PlayAt(id, 100 * kUnit, 0, 0);
    EXPECT_EQ(sound_GetRange(id), 0);
    EXPECT_EQ(ambient_Attach(id, &object, 0, 0), nullptr);
    EXPECT_EQ(Waiting(), 0);
    // A sound 100 units away would wait in the queue instead of starting, so an idle mixer alone
    // would not show that it was refused.
    for (int i = 0; i < kDelayedSounds; ++i) EXPECT_EQ(sound3d_Queue()[i].inUse, 0);
  }
  // A set row is no emitter, an ambient row is.
  EXPECT_EQ(ambient_Attach(810, &object, 0, 0), nullptr);
  EXPECT_NE(ambient_Attach(501, &object, 0, 0), nullptr);
  // A valid id at the end proves that the output could have played all along.
  sound_Play(810);
  EXPECT_EQ(Waiting(), 1);
}

// When a sound put at a distance ahead of the listener starts: at once (0),
// after that many ticks, or never (-1).
TEST_F(AmbientTest, TravelTimeAsOneTable) {
  WriteBanks();
  sound_InitMission("common.pwf", nullptr);
  // The listener stands off the origin, so a distance wrongly measured from the origin would give
  // other ticks.
  sound_SetListener(10 * kUnit, 20 * kUnit, 0, 0, 0);
  // Sounds nearer than 30 units start at once. The set's range is 400, which is still heard, after
  // 70 ticks, while 401 is dropped.
  const struct {
    int32_t distance;
    int ticks;
  } cases[] = {{20, 0}, {29, 0}, {30, 5}, {35, 6}, {350, 62}, {400, 70}, {401, -1}, {20000, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    // Clears the start left waiting by the previous case; otherwise Waiting would report it as
    // this one's.
    snd_StopAll();
    sound3d_PlayAt(810, (10 + c.distance) * kUnit, 20 * kUnit, 0);
    int heardAt = Waiting() ? 0 : -1;
    // Stops at the first tick that starts the sound. 100 ticks are more than the longest wait in
    // the table, so reaching the end means never.
    for (int tick = 1; tick <= 100 && heardAt < 0; ++tick) {
      sound3d_TickQueue();
      if (Waiting()) heardAt = tick;
    }
    EXPECT_EQ(heardAt, c.ticks);
    if (heardAt >= 0) {
      EXPECT_EQ(snd_Mixer().PendingStart(0).direction, 255);  // dead ahead
    }
  }
}

// Points so far apart that their difference does not fit 32 bits are out
// of every range, not wrapped round to near ones.
TEST_F(AmbientTest, FarPointsAreOutOfRange) {
  WriteBanks();
  sound_InitMission("common.pwf", nullptr);
  // One unit short of a whole turn of 32 bits apart.
  sound_SetListener(INT32_MIN, 0, 0, 0, 0);
  // INT32_MAX - INT32_MIN is 4294967295, which wraps to -1 in 32 bits: computed that way, the
  // sound would seem to be right beside the listener.
  sound3d_PlayNow(810, INT32_MAX, 0, 0);
  sound3d_PlayAt(810, INT32_MAX, 0, 0);
  sound_SetListener(0, INT32_MIN, INT32_MIN, 0, 0);
  sound3d_PlayNow(810, 0, INT32_MAX, INT32_MAX);
  EXPECT_EQ(Waiting(), 0);
  for (int i = 0; i < kDelayedSounds; ++i) EXPECT_EQ(sound3d_Queue()[i].inUse, 0);
  // The coordinates are large but the points are just 100 units apart, well inside the range of
  // 400. Differences decide, not the size of the coordinates.
  const int32_t far = 20000 * kUnit;
  sound_SetListener(far, far, far, 0, 0);
  sound3d_PlayNow(810, far - 100 * kUnit, far, far);
  EXPECT_EQ(Waiting(), 1);
}

TEST_F(AmbientTest, A129thDelayedSoundIsNeverHeard) {
  WriteBanks();
  sound_InitMission("common.pwf", nullptr);
  // The y coordinate tags each entry with its index. The extra sound has a negative y, so it would
  // show up below if it had taken over a slot.
  for (int i = 0; i < kDelayedSounds; ++i) sound3d_PlayAt(810, 350 * kUnit, i * kUnit, 0);
  sound3d_PlayAt(810, 350 * kUnit, -5 * kUnit, 0);
  for (int i = 0; i < kDelayedSounds; ++i) {
    EXPECT_EQ(sound3d_Queue()[i].inUse, 1);
    EXPECT_EQ(sound3d_Queue()[i].y, i * kUnit);
  }
  // 70 ticks is the wait at the full range of 400, so by then even the farthest entry has left the
  // queue.
  for (int tick = 0; tick < 70; ++tick) sound3d_TickQueue();
  for (int i = 0; i < kDelayedSounds; ++i) EXPECT_EQ(sound3d_Queue()[i].inUse, 0);
}

TEST_F(AmbientTest, DirectionIsTheByteAroundTheListener) {
  // The expected values are 255 minus the top byte of heading minus bearing, where a full turn is
  // 2^32. For heading 0 and a point on +y the bearing is 0x40, the difference wraps to 0xC0, and
  // the direction is 255 - 0xC0 = 63.
  const struct {
    uint32_t heading;
    int32_t x, y;
    int32_t direction;
  } cases[] = {{0, 100, 0, 255},           {0x40000000u, 0, 100, 255}, {0, 0, 100, 255 - 0xC0},
               {0, -100, 0, 255 - 0x80},   {0, 0, -100, 255 - 0x40},  {0x40000000u, 100, 0, 255 - 0x40}};
  for (const auto& c : cases) {
    sound_SetListener(0, 0, 0, c.heading, 0);
    EXPECT_EQ(sound_Direction(c.x * kUnit, c.y * kUnit), c.direction) << c.heading << " " << c.x << " " << c.y;
  }
}

// Starts each test inside a running mission with seven ambient definitions, one more than there
// are voices, so that one emitter has to lose.
class EmitterTest : public AmbientTest {
 protected:
  // Seven definitions of range 100 whose volume at the listener is their cap.
  void SetUp() override {
    AmbientTest::SetUp();
    WriteLoopDef({"gazelle l0 255 10 100 0 0", "blackhawk l1 255 50 100 0 0", "DIESEL l2 255 50 100 0 0",
                  "antloop1 l3 255 40 100 0 0", "antloop2 l4 255 30 100 0 0", "zaireloop1 l5 255 20 100 0 0",
                  "zaireloop2 l6 255 60 100 0 0"});
    for (int i = 0; i < 7; ++i)
      ASSERT_TRUE(plat::WriteFileAtomic("l" + std::to_string(i) + ".wav", StoredSample(300 + 10 * size_t(i), 128)));
    // Definitions come before mission start, since that is where table rows are resolved to them.
    ASSERT_EQ(ambient_LoadDefinitions("loop.def"), 1);
    WriteBanks();
    sound_InitMission("common.pwf", nullptr);
  }
  // Table rows of the seven definitions in the order of their loop.def lines: kIds[0] has the cap
  // 10, kIds[6] the cap 60.
  static constexpr int kIds[7] = {502, 503, 506, 605, 606, 615, 616};
  // What the six voices play after the mixer took the requests: their
  // channels' volumes.
  static std::vector<int32_t> Playing() {
    // Four stereo frames fill the eight values. The mix matters for its side effect: requested
    // starts and changes reach the live channels there.
    int16_t out[8];
    snd_Mix(out, 4);
    std::vector<int32_t> volumes;
    for (int k = 0; k < kAmbientVoices; ++k) {
      const AmbientVoice& v = ambient_Voices()[k];
      // Idle voices are skipped, so the length of the result also tells how many voices are
      // playing.
      if (!v.playId) continue;
      const MixChannel live = snd_Mixer().Live(kAmbientFirstChannel + k);
      EXPECT_EQ(live.playId, v.playId);
      volumes.push_back(live.volume);
    }
    return volumes;
  }
};

TEST_F(EmitterTest, TheSixLoudestPlayOnChannels10To15) {
  DCB objects[7];
  for (int i = 0; i < 7; ++i) {
    objects[i] = Object(0, 0);
    ASSERT_NE(ambient_Attach(kIds[i], &objects[i], 0, 0), nullptr);
  }
  // Seven calls fall short of a working pass, so no voice may have started yet.
  for (int i = 0; i < 7; ++i) ambient_Update();
  EXPECT_EQ(ambient_Voices()[0].playId, 0u);  // only every eighth call works
  ambient_Update();
  // The caps 10, 50, 50, 40, 30, 20, 60 come out sorted, loudest first, and the 10 is left out.
  EXPECT_EQ(Playing(), (std::vector<int32_t>{60, 50, 50, 40, 30, 20}));
  // Emitter 0 is the one with the cap 10; its serial must not turn up in a voice.
  for (int k = 0; k < kAmbientVoices; ++k) EXPECT_NE(ambient_Voices()[k].serial, ambient_Emitters()[0].serial);
}

TEST_F(EmitterTest, AStayingEmitterIsUpdatedAndAVanishedOneStopped) {
  DCB near = Object(0, 0), far = Object(0, 0);
  const AmbientEmitter* a = ambient_Attach(616, &near, 3, 0);
  const AmbientEmitter* b = ambient_Attach(502, &far, 4, 0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(near.ambient, a);
  // Attaching again hands back the existing emitter and leaves its key at 3, which is why the
  // detach with key 3 at the end still finds it.
  EXPECT_EQ(ambient_Attach(616, &near, 9, 9), a);  // the object's slot of that definition
  EXPECT_EQ(b->serial, a->serial + 1);
  Update8();
  EXPECT_EQ(Playing(), (std::vector<int32_t>{60, 10}));
  const uint32_t nearVoice = ambient_Voices()[0].playId;
  // Moving away and a new engine rate change the voice in place.
  near.x = 50 * kUnit;
  near.engineRate = 0x18000;
  far.itemIndex = 0;  // the object is gone
  // The vanished object is noticed in a working pass only, so its emitter is still linked after
  // seven calls and cleared by the eighth.
  for (int i = 0; i < 7; ++i) ambient_Update();
  EXPECT_EQ(ambient_Emitters()[1].object, &far);
  ambient_Update();
  EXPECT_EQ(ambient_Emitters()[1].object, nullptr);
  // An unchanged play id means the running play was adjusted and not started afresh, which would
  // begin the loop again.
  EXPECT_EQ(ambient_Voices()[0].playId, nearVoice);
  EXPECT_EQ(ambient_Voices()[1].playId, 0u);
  int16_t out[8];
  snd_Mix(out, 4);
  EXPECT_EQ(snd_Mixer().Live(kAmbientFirstChannel).volume,
            sndtrig_DistanceVolume(50 * kUnit, 100 * kUnit, 255, 60));
  // Guards the comparison above: at half the range the volume must really have dropped below the
  // cap.
  EXPECT_LT(snd_Mixer().Live(kAmbientFirstChannel).volume, 60);
  // Beyond the range on one axis: no longer a candidate.
  near.x = 101 * kUnit;
  Update8();
  EXPECT_EQ(ambient_Voices()[0].playId, 0u);
  // Detaching by key clears the slot and the link.
  ambient_Detach(&near, 3);
  EXPECT_EQ(near.ambient, nullptr);
  EXPECT_EQ(ambient_Emitters()[0].object, nullptr);
}

TEST_F(EmitterTest, TwoDefinitionsOfOneSampleFileShareItAndItIsFreedOnce) {
  // The file names differ in case alone and must still count as the same sample.
  WriteLoopDef({"gazelle rotor 255 10 100 0 0", "blackhawk ROTOR 255 50 100 0 0"});
  ASSERT_TRUE(plat::WriteFileAtomic("rotor.wav", StoredSample(500, 128)));
  ASSERT_EQ(ambient_LoadDefinitions("loop.def"), 1);
  // The mission from SetUp resolved its rows against the earlier definitions, so it is restarted
  // for the new ones.
  sound_ShutdownMission();
  sound_InitMission("common.pwf", nullptr);
  uint32_t blocks = 0, bytes = 0;
  mem_GetStats(&blocks, &bytes, nullptr);
  DCB one = Object(0, 0), two = Object(kUnit, 0);
  ASSERT_NE(ambient_Attach(502, &one, 0, 0), nullptr);
  ASSERT_NE(ambient_Attach(503, &two, 0, 0), nullptr);
  int32_t count = 0;
  const AmbientDef* defs = ambient_Definitions(&count);
  // Both definitions point at one block and the first alone carries the owner flag, so freeing
  // through the flag releases the sample once.
  EXPECT_EQ(defs[0].sample, defs[1].sample);
  EXPECT_EQ(defs[0].flags & kAmbientOwnsSample, kAmbientOwnsSample);
  EXPECT_EQ(defs[1].flags & kAmbientOwnsSample, 0);
  uint32_t loaded = 0;
  mem_GetStats(&loaded, nullptr, nullptr);
  EXPECT_EQ(loaded, blocks + 1);
  ambient_StopAll();
  uint32_t after = 0, bytesAfter = 0;
  mem_GetStats(&after, &bytesAfter, nullptr);
  EXPECT_EQ(after, blocks);
  EXPECT_EQ(bytesAfter, bytes);
  EXPECT_EQ(defs[0].sample, nullptr);
  // The definition that does not own the sample must be cleared too, or it would keep a pointer to
  // freed memory.
  EXPECT_EQ(defs[1].sample, nullptr);
  for (int i = 0; i < kAmbientEmitters; ++i) EXPECT_EQ(ambient_Emitters()[i].object, nullptr);
}

TEST_F(EmitterTest, MissionStartLoadsTheDialogueBesideTheMission) {
  // SetUp started its mission without a file name; the name has to be set before a new start,
  // which then swaps the extension, turning M01.BMS into M01.dbf.
  sound_ShutdownMission();
  std::snprintf(mission_Data.fileName, sizeof mission_Data.fileName, "%s", "M01.BMS");
  demo::DlgFile file;
  file.dialogues = {{"dlg001", {{"v", "RADIO_0", 10}}}};
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(demo::BuildDlg(file, &bytes, &error));
  ASSERT_TRUE(plat::WriteFileAtomic("M01.dbf", bytes));
  sound_InitMission("common.pwf", nullptr);
  ASSERT_NE(dlg_Dialogues(), nullptr);
  EXPECT_EQ(dlg_Start("dlg001"), 1);
  sound_ShutdownMission();
  EXPECT_EQ(dlg_Dialogues(), nullptr);
  // The dialogue started above is still in the play list, so mission end has to empty the list
  // along with freeing the dialogues.
  EXPECT_EQ(dlg_PlayListCount(), 0);
}

}  // namespace
}  // namespace ks2::testing
