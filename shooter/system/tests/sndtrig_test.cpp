// Sound trigger banks: loading with every table checked against the file,
// member selection, pitch and volume of a play, the distance curve, freeing
// back to the pools' starting state, and the menu sound records.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/video/backend.h"
#include "shooter/system/mem.h"
#include "shooter/system/sndtrig.h"
#include "shooter/system/sound.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/tests/sound_user_fixture.h"
#include "shooter/system/timer.h"
#include "shooter/system/window.h"
#include "tools/lib/pwf_writer.h"
#include "tools/lib/wave_writer.h"

namespace ks2::testing {
namespace {

// The generator's sequence, as the bank's own code must follow it.
struct Generator {
  // Running state, seeded with the same value the fixture gives the bank code. Each call must
  // match one draw there, or every later expectation shifts.
  uint32_t x;
  // Steps the state, then scales its low eight bits to n. A positive n gives 0 to n - 1: with n =
  // 3 and low bits 200, 600 >> 8 is 2. An n of 0 gives 0 but still moves the state on, so such
  // draws have to be counted too.
  int32_t operator()(int32_t n) {
    x = std::rotl(x, 11) + x;
    x = std::rotl(x, 3);
    return int32_t((int64_t{n} * (x & 255)) >> 8);
  }
};

// Opens the output and fixes the random state before each test, so a Generator started from the
// same constant can predict picks and pitches. Results are read from the starts waiting in the
// mixer, with no need to mix any audio.
class SndTrigTest : public SoundUserTest {
 protected:
  void SetUp() override {
    SoundUserTest::SetUp();
    snd_Open(0);
    ASSERT_EQ(snd_IsActive(), 1);
    sndtrig_SetRandomState(kSndTrigRandomStart);
  }
  void TearDown() override {
    // The bank goes back while the base fixture is still up, including after a test that stopped
    // early at a failed assertion.
    sndtrig_FreeBank(&bank_);
    SoundUserTest::TearDown();
  }
  // Sounds 0..3: stored samples of 10, 11, 12 and 13 bytes.
  static demo::PwfBank Bank() {
    demo::PwfBank b;
    // Each length is the sound's index plus 10, so the length of a waiting sample tells which
    // member was picked.
    for (int i = 0; i < 4; ++i) b.sounds.push_back({"s" + std::to_string(i), StoredSample(10 + i, uint8_t(100 + i))});
    b.triggerCount = 2;
    return b;
  }
  // Builds the bank, writes it to the current folder and keeps the bytes for tests that damage a
  // copy. The optional layout receives the offsets of the tables within those bytes.
  void Write(const demo::PwfBank& b, const char* name = "test.pwf", demo::PwfLayout* layout = nullptr) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(demo::BuildPwf(b, &bytes, &error, layout)) << error;
    ASSERT_TRUE(plat::WriteFileAtomic(name, bytes));
    bytes_ = bytes;
  }
  // The length of the sample waiting to start on a channel (0: none).
  static uint32_t Pending(int channel) {
    const MixChannel c = snd_Mixer().PendingStart(channel);
    return c.active ? c.length : 0;
  }
  // A request with pitch and distance left at zero. Channel -1 leaves the choice of channel to the
  // player; any other value here fixes it.
  static SoundPlayRequest OnChannel(int channel) {
    SoundPlayRequest r{};
    r.volume = 200;
    r.direction = 64;
    r.channel = channel;
    return r;
  }

  SndTrigBank bank_{};
  std::vector<uint8_t> bytes_;
};

TEST_F(SndTrigTest, PlaysPickMembersInOrderAtRandomAndInRandomCycles) {
  demo::PwfBank b = Bank();
  demo::PwfLayer three;
  three.members = {{0}, {1}, {2}};
  demo::PwfLayer inOrder = three;
  // Of these flags, 6 holds the class bits a layer needs to be heard at all, and 16 plays the
  // members in order from the stored position.
  inOrder.flags = 6 | 16;
  inOrder.position = 0;
  demo::PwfLayer cycles = three;
  cycles.members.push_back({3});
  cycles.flags = 6 | 128;
  // Starts the stored position away from 0, so that the members after the random first one show
  // whether the position was used.
  cycles.position = 2;
  demo::PwfLayer noClass = three;
  noClass.flags = 16 | 1;
  demo::PwfLayer classBit = inOrder;
  classBit.flags |= 32;
  b.sets = {{"ORDER", 0x10000, 0, 0, 0, {inOrder}},
            {"CYCLE", 0x10000, 0, 0, 0, {cycles}},
            {"RANDOM", 0x10000, 0, 0, 0, {three}},
            {"NOCLASS", 0x10000, 0, 0, 0, {noClass, noClass}},
            {"CLASSBIT", 0x10000, 0, 0, 1, {classBit}}};
  Write(b);
  ASSERT_EQ(sndtrig_LoadBankNoOwner("test.pwf", &bank_), 1);

  auto play = [&](const char* set) {
    // Clears the last play's waiting start. Otherwise channel 0 would still be taken and the old
    // member would be read again.
    snd_StopAll();
    const SoundPlayRequest r = OnChannel(0);
    EXPECT_EQ(sndtrig_PlaySet(sndtrig_FindSet(set, &bank_), &r, &bank_), 1) << set;
    // With nothing waiting, 0 - 10 wraps to a huge unsigned number that matches no sound index.
    return Pending(0) - 10;  // the member's sound index
  };
  // Every play draws two numbers for the pitch after its pick.
  Generator g{kSndTrigRandomStart};
  auto pitchDraws = [&] { g(0), g(0); };
  // In-order plays draw nothing for the pick, only the two pitch numbers. Three members from
  // position 0 wrap after the third play.
  for (uint32_t expected : {0u, 1u, 2u, 0u, 1u}) {
    EXPECT_EQ(play("ORDER"), expected);
    pitchDraws();
  }
  for (int i = 0; i < 3; ++i) {
    const int pick = g(3);
    pitchDraws();
    EXPECT_EQ(play("RANDOM"), uint32_t(pick));
  }

  // A cycle: a random pick stored as its start, then the members from the
  // stored position on until the position comes back to the start.
  const int start = g(4);
  pitchDraws();
  // A start equal to the stored position 2 would leave the loop below without a single pass, and
  // the rest of the cycle untested.
  ASSERT_NE(start, 2);
  EXPECT_EQ(play("CYCLE"), uint32_t(start));
  // These plays draw no pick. Had the start been 1, the cycle would be 1, then 2, 3 and 0, and the
  // next play would pick afresh.
  for (int p = 2; p != start; p = (p + 1) % 4) {
    EXPECT_EQ(play("CYCLE"), uint32_t(p));
    pitchDraws();
  }
  const int next = g(4);
  EXPECT_EQ(play("CYCLE"), uint32_t(next));  // a new cycle

  // Layers without the classes play nothing; a set honouring the class bit
  // skips layers that have it.
  const SoundPlayRequest r = OnChannel(-1);
  EXPECT_EQ(sndtrig_PlaySet(sndtrig_FindSet("NOCLASS", &bank_), &r, &bank_), 0);
  EXPECT_EQ(sndtrig_PlaySet(sndtrig_FindSet("CLASSBIT", &bank_), &r, &bank_), 0);
  EXPECT_EQ(sndtrig_FindSet("order", &bank_), nullptr);  // names match exactly
}

TEST_F(SndTrigTest, PlayComposesPitchVolumeAndDirectionAndAFixedChannelTakesOnlyTheFirstLayer) {
  demo::PwfBank b = Bank();
  demo::PwfLayer directional;
  directional.flags = 6 | 16 | 1;
  // After the sound index come the member's pitch, its random spread, its volume and its cap.
  // Pitches are 16.16 fixed point, so 0x20000 is twice the normal rate.
  directional.members = {{1, 0x20000, 0x4000, 255, 255}};
  demo::PwfLayer distant;
  distant.flags = 6 | 16;
  // The range is in whole units while a request's distance is 16.16, so a distance of 5 << 16 lies
  // halfway along it.
  distant.distanceRange = 10;
  distant.members = {{2, 0x10000, 0, 128, 90}};
  b.sets = {{"TWO", 0x18000, 0x8000, 0, 0, {directional, distant}}};
  Write(b);
  ASSERT_EQ(sndtrig_LoadBankNoOwner("test.pwf", &bank_), 1);

  SoundPlayRequest r = OnChannel(-1);
  r.pitch = 0x8000;
  r.distance = 5 << 16;  // half the range: entry 128 of the curve
  Generator g{kSndTrigRandomStart};
  // Set pitch, member pitch and request pitch multiply, each of the first two with its own spread
  // added. Without the spreads this is 1.5 x 2 x 0.5 = 1.5. The set's spread is drawn anew for
  // each layer, and p1 must be worked out before p2 because both use one generator.
  const int64_t p1 = ((((0x18000 + g(0x8000)) * int64_t(0x20000 + g(0x4000))) >> 16) * 0x8000) >> 16;
  const int64_t p2 = ((((0x18000 + g(0x8000)) * int64_t(0x10000 + g(0))) >> 16) * 0x8000) >> 16;
  EXPECT_EQ(sndtrig_PlaySet(&bank_.sets[0], &r, &bank_), 2);

  // The same samples played straight with the expected values.
  MixSample* s1 = sndtrig_GetSample("s1", &bank_);
  MixSample* s2 = sndtrig_GetSample("s2", &bank_);
  // Entry 128 is 17, so this gives 128 x 17 >> 8 = 8, below the cap of 90. The request's volume of
  // 200 plays no part in the layer with a distance range.
  const int32_t v2 = std::min((128 * sndtrig_AttenuationTable()[128]) >> 8, 90);
  ASSERT_EQ(snd_PlaySampleOnChannel(5, s1, 64, 200, uint32_t(p1)) != 0, true);
  ASSERT_EQ(snd_PlaySampleOnChannel(6, s2, 0, v2, uint32_t(p2)) != 0, true);
  // The two layers took channels 0 and 1. Comparing them with channels 5 and 6 checks the end and
  // step without repeating the mixer's own conversion here.
  const MixChannel a = snd_Mixer().PendingStart(0), a2 = snd_Mixer().PendingStart(5);
  const MixChannel c = snd_Mixer().PendingStart(1), c2 = snd_Mixer().PendingStart(6);
  EXPECT_EQ(a.end, a2.end);
  EXPECT_EQ(a.step, a2.step);
  // The layer with flag 1 carries the request's direction; the one without it is expected at 0.
  EXPECT_EQ(a.direction, 64);
  EXPECT_EQ(a.volume, 200);
  EXPECT_EQ(c.end, c2.end);
  EXPECT_EQ(c.step, c2.step);
  EXPECT_EQ(c.direction, 0);
  EXPECT_EQ(c.volume, v2);

  // On a fixed channel the second layer finds the channel's start taken.
  snd_StopAll();
  r = OnChannel(3);
  // Still 2, though only one sample waits: the result counts the layers that were due to play, not
  // the starts that succeeded.
  EXPECT_EQ(sndtrig_PlaySet(&bank_.sets[0], &r, &bank_), 2);
  EXPECT_EQ(Pending(3), 11u);
  for (int ch : {0, 1, 2, 4}) EXPECT_EQ(Pending(ch), 0u);
}

TEST_F(SndTrigTest, DistanceVolumeFollowsTheCurveAndNeverDividesByNoRange) {
  const auto& t = sndtrig_AttenuationTable();
  const std::pair<int, int> given[] = {{0, 255},  {1, 238},  {2, 223}, {8, 164},  {15, 127},  {31, 83},
                                       {63, 45},  {127, 17}, {191, 6}, {236, 2},  {254, 1},   {255, 0}};
  for (const auto& [i, v] : given) EXPECT_EQ(t[size_t(i)], v) << i;
  // A sound must not get louder as it moves away.
  for (size_t i = 1; i < 256; ++i) EXPECT_LE(t[i], t[i - 1]) << i;
  // Entries between the given points lie on straight lines: 5 is three steps into the six from 2
  // to 8, and 100 is 37 steps into the 64 from 63 to 127. The division drops its fraction, so 29.5
  // counts as 29.
  EXPECT_EQ(t[5], 194);   // 223 - 59 x 3 / 6
  EXPECT_EQ(t[100], 29);  // 45 - 28 x 37 / 64

  struct Case {
    int32_t d, r, scale, cap, expected;
  };
  // The table index is the distance as a 16.16 fraction of the range, shifted down by 8: 999 of
  // 1000 gives 65470, entry 255. A scale of 256 returns the entry itself, and a cap of 300 lies
  // above the whole table, so it never shows.
  const Case cases[] = {
      {0, 1000, 255, 300, 254},                // 255 x 255 >> 8
      {500, 1000, 256, 300, 17},              // f = 32768: entry 128
      {1000, 256000, 256, 300, 238},          // entry 1
      {999, 1000, 256, 300, 0},               // entry 255
      {1000, 1000, 256, 300, 0},              // at the range
      {1001, 1000, 256, 300, 0},              // beyond it
      {-5, 1000, 256, 300, 0},                // negative
      {0, 1000, 256, 100, 100},               // capped
      {0, 0, 256, 300, 255},                  // range 0: only distance 0 is heard
      {1, 0, 256, 300, 0},
      {-1, 0, 256, 300, 0},
      {0, -7, 256, 300, 255},
      {-9, -7, 256, 300, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sndtrig_DistanceVolume(c.d, c.r, c.scale, c.cap), c.expected) << c.d << " of " << c.r;
}

TEST_F(SndTrigTest, LoadingChecksEveryTableAndRefusesABankThatDoesNotHoldTogether) {
  demo::PwfBank b = Bank();
  b.sounds[1].data.clear();  // "s0" again, empty: never found
  b.sounds[1].name = "s0";
  b.sounds[2].name = "s0";   // "s0" a third time, with data
  demo::PwfLayer layer;
  layer.flags = 6 | 16;
  layer.members = {{3}, {0}};
  b.sets = {{"SET", 0x10000, 0, 0, 0, {layer}}};
  demo::PwfLayout at;
  Write(b, "test.pwf", &at);
  ASSERT_EQ(sndtrig_LoadBankNoOwner("test.pwf", &bank_), 1);
  // Three sounds share this name, and the first one in the table wins.
  EXPECT_EQ(sndtrig_FindSound("s0", &bank_), &bank_.sounds[0]);
  EXPECT_EQ(sndtrig_FindSound("s9", &bank_), nullptr);
  EXPECT_EQ(bank_.triggerCount, 2u);
  // The bank must be empty before the next loads, since loading into a loaded bank reports success
  // without reading the file.
  sndtrig_FreeBank(&bank_);

  const uint32_t setAt = at.setTable, layerAt = at.layers[0], memberAt = at.members[0];
  // Each entry overwrites one field of a valid file, so a refusal can be put down to that field.
  // Values near the top of 32 bits also catch sums that wrap: 0xfffffff0 plus a set record of at
  // least 44 bytes would come out as a small offset inside the file. The position 2 and the sound
  // index 4 are the first values past two members and four sounds.
  const Spoil spoils[] = {
      {"header size below 20", [](auto& f) { PutU32(f, 0, 16); }},
      {"sound count beyond the file", [](auto& f) { PutU32(f, 8, 0x10000000); }},
      {"trigger count beyond the file", [](auto& f) { PutU32(f, 12, 0x40000000); }},
      {"set block beyond the file", [](auto& f) { PutU32(f, 16, uint32_t(f.size()) - 4); }},
      {"set count beyond the file", [&](auto& f) { PutU32(f, at.setBlock + 4, 1000); }},
      {"set table beyond the file", [&](auto& f) { PutU32(f, at.setBlock + 8, 0xfffffff0); }},
      {"sound data beyond the file", [&](auto& f) { PutU32(f, at.soundTable + 28, 100000); }},
      {"sound offset beyond the file", [&](auto& f) { PutU32(f, at.soundTable + 24, 0xffffff00); }},
      {"negative layer count", [&](auto& f) { PutU32(f, setAt + 36, 0xffffffff); }},
      {"layer offset beyond the file", [&](auto& f) { PutU32(f, setAt + 40, uint32_t(f.size()) - 20); }},
      {"member offset beyond the file", [&](auto& f) { PutU32(f, layerAt + 16, uint32_t(f.size())); }},
      {"member sound index at the sound count", [&](auto& f) { PutU32(f, memberAt, 4); }},
      {"member sound index far beyond", [&](auto& f) { PutU32(f, memberAt, 0x80000000); }},
      {"position beyond the members", [&](auto& f) { f[layerAt + 2] = 2; }},
  };
  for (const Spoil& s : spoils) {
    // A fresh copy each time, so damage does not add up from one entry to the next.
    std::vector<uint8_t> bad = bytes_;
    s.apply(bad);
    ASSERT_TRUE(plat::WriteFileAtomic("bad.pwf", bad));
    EXPECT_EQ(sndtrig_LoadBankNoOwner("bad.pwf", &bank_), 0) << s.what;
    // A refused load must leave the bank empty, which also lets the same bank serve for the next
    // entry without a free.
    EXPECT_EQ(bank_.loaded, 0) << s.what;
    EXPECT_EQ(bank_.sounds, nullptr) << s.what;
  }
  EXPECT_EQ(sndtrig_LoadBankNoOwner("missing.pwf", &bank_), 0);

  // Names without a terminator end inside their field; more than eight
  // layers or members are cut to eight.
  std::vector<uint8_t> unterminated = bytes_;
  // Fills the whole 24-byte name field. The loaded name keeps 23 characters, leaving the last byte
  // for the terminator.
  std::memset(unterminated.data() + at.soundTable, 'x', 24);
  std::memset(unterminated.data() + setAt + 4, 'y', 24);
  ASSERT_TRUE(plat::WriteFileAtomic("names.pwf", unterminated));
  ASSERT_EQ(sndtrig_LoadBankNoOwner("names.pwf", &bank_), 1);
  EXPECT_EQ(std::string(bank_.sounds[0].name), std::string(23, 'x'));
  EXPECT_NE(sndtrig_FindSet(std::string(23, 'y').c_str(), &bank_), nullptr);
}

TEST_F(SndTrigTest, FreeingGivesThePoolsBackAndEveryBlockCarriesTheOwner) {
  demo::PwfBank b = Bank();
  const auto tone = [](int n) {
    std::vector<int16_t> s;
    for (int i = 0; i < n; ++i) s.push_back(int16_t((i * 397) % 2000 - 1000));
    return s;
  };
  b.sounds.push_back({"pcm", demo::WaveFile16(1, 22050, tone(300))});
  b.sounds.push_back({"adpcm", demo::WaveFileMsAdpcm(1, 11025, 64, tone(300))});
  demo::PwfLayer preload;
  // Flag 64 asks for the layer's samples to be read along with the bank; the layer without it
  // leaves its samples until they are wanted.
  preload.flags = 6 | 16 | 64;
  preload.members = {{4}, {5}};
  demo::PwfLayer later;
  later.flags = 6 | 16;
  later.members = {{0}, {1}};
  b.sets = {{"A", 0x10000, 0, 0, 0, {preload, later}}, {"B", 0x10000, 0, 0, 0, {later}}};
  Write(b);

  const MemStats before = mem_MainPool().Stats();
  constexpr int32_t kOwner = 77;
  ASSERT_EQ(sndtrig_LoadBank("test.pwf", &bank_, kOwner), 1);
  EXPECT_EQ(bank_.sounds[4].loaded, 1);  // preloaded
  EXPECT_EQ(bank_.sounds[5].loaded, 1);
  EXPECT_EQ(bank_.sounds[0].loaded, 0);
  // A mono MS ADPCM block of 64 bytes has a 7-byte header holding two samples, then two samples in
  // each of 57 bytes: 116. The 300 samples need three blocks, and the padding of the last one is
  // kept.
  EXPECT_EQ(bank_.sounds[5].sample->count, 3u * 116);  // whole blocks

  // Loading again changes nothing.
  const SndTrigBank copy = bank_;
  const MemStats loaded = mem_MainPool().Stats();
  EXPECT_EQ(sndtrig_LoadBank("test.pwf", &bank_, 5), 1);
  // Comparing the raw bytes covers the pointers too, so no table was allocated again. The
  // different owner passed here has no effect.
  EXPECT_EQ(std::memcmp(&copy, &bank_, sizeof bank_), 0);
  EXPECT_EQ(mem_MainPool().Stats().count, loaded.count);

  const SoundPlayRequest r = OnChannel(-1);
  EXPECT_EQ(sndtrig_PlaySet(sndtrig_FindSet("A", &bank_), &r, &bank_), 2);
  EXPECT_NE(sndtrig_GetSample("s1", &bank_), nullptr);

  int owned = 0;
  for (const MemBlockHeader* h = mem_MainPool().first(); h; h = h->next) {
    // Blocks may have no tag, and a string cannot be built from a null pointer.
    if (!h->tag) continue;
    const std::string tag = h->tag;
    if (tag.starts_with("SNDTRIG") || tag == "SET LAYERS" || tag == "LAYER MEMBERS" || tag == "AUDIO ADPCM BUFFER") {
      EXPECT_EQ(h->serial, uint32_t(kOwner)) << tag;
      ++owned;
    }
  }
  int samples = 0;
  // Counts what is actually in memory, because plays and lookups load samples on demand. The two
  // preloaded ones and "s1" make at least three.
  for (uint32_t i = 0; i < bank_.soundCount; ++i) samples += bank_.sounds[i].sample != nullptr;
  EXPECT_GE(samples, 3);
  // Sounds, triggers, sets, 2 layer blocks, 3 member blocks, the samples.
  EXPECT_EQ(owned, 3 + 2 + 3 + samples);

  // The play above left starts waiting on samples that the free is about to give back.
  snd_StopAll();
  sndtrig_FreeBank(&bank_);
  const MemStats after = mem_MainPool().Stats();
  EXPECT_EQ(after.count, before.count);
  EXPECT_EQ(after.bytesUsed, before.bytesUsed);
  EXPECT_EQ(bank_.loaded, 0);
}

TEST_F(SndTrigTest, MenuSoundRecordsKeepAFileNameAndFreeTheirSample) {
  VSound record{};
  VSND_LOADSOUND(&record, std::string(100, 'n').c_str());
  // The name is cut to 63 characters plus the terminator.
  EXPECT_EQ(std::string(record.fileName), std::string(63, 'n'));
  // A marker that shows whether the next load clears the whole record or just replaces the name.
  record.unused[0] = 9;
  // A record holding a sample: loading again frees it and clears the record first.
  ASSERT_EQ(VMM_GETMEM(&record.sample, 32, "test sample"), 1);
  const uint32_t used = mem_MainPool().Stats().bytesUsed;
  VSND_LOADSOUND(&record, "click.wav");
  // Loading stores the name only, so the sample stays null afterwards.
  EXPECT_EQ(record.sample, nullptr);
  EXPECT_EQ(record.unused[0], 0);
  EXPECT_EQ(std::string(record.fileName), "click.wav");
  EXPECT_LT(mem_MainPool().Stats().bytesUsed, used);
  // Without a sample the record stays as it is.
  VSND_NUKESOUND(&record);
  EXPECT_EQ(std::string(record.fileName), "click.wav");
  // A null record or a null name must be accepted by these calls, and playing a null record
  // returns 0.
  VSND_NUKESOUND(nullptr);
  VSND_LOADSOUND(nullptr, "x");
  VSND_LOADSOUND(&record, nullptr);
  EXPECT_EQ(VSND_PLAYSOUND(nullptr, 100), 0u);
}

}  // namespace
}  // namespace ks2::testing
