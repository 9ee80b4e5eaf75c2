// Radio dialogue: loading with every count and offset checked, the play
// list's timing against drawn frames, the game's hooks (dialogue volume and
// the chat list), subtitles by key, shared voices, and lines from the network.
#include "shooter/system/dialogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/paths.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/render/chat.h"
#include "shooter/render/render_modules.h"
#include "shooter/system/mem.h"
#include "shooter/system/sndtrig.h"
#include "shooter/system/sound.h"
#include "shooter/system/texttool.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/tests/sound_user_fixture.h"
#include "tools/lib/dlg_writer.h"
#include "tools/lib/pwf_writer.h"
#include "tools/lib/text_writers.h"

namespace ks2::testing {
namespace {

// What the hooks saw, with the tick of the update.
int g_tick = 0, g_plays = 0;
// Pairs of tick and text in the order of the calls. Tests that do not advance g_tick see 0 as the
// tick.
std::vector<std::pair<int, std::string>> g_subtitles;
// Accepts whatever line it is asked about and fills in fixed values, so a test using it does not
// depend on the game's options. The count also shows when a line was dropped before the hook was
// reached.
int RecordingPlayHook(DlgPlayRequest* request) {
  ++g_plays;
  request->direction = 0;
  request->volume = 255;
  request->pitch = 0x10000;
  return 1;
}
void RecordingSubtitleHook(const char* text) { g_subtitles.emplace_back(g_tick, text); }

class DialogueTest : public SoundUserTest {
 protected:
  // The string table and the sound bank are written under the base name M, where loading M.dbf
  // finds them. They have to exist before Load, which writes the dialogue file alone. The state is
  // reset after sound is open, so play lists and hooks of an earlier test do not carry over.
  void SetUp() override {
    SoundUserTest::SetUp();
    snd_Open(0);
    ASSERT_EQ(snd_IsActive(), 1);
    dlg_ResetState();
    g_tick = 0;
    g_plays = 0;
    g_subtitles.clear();
    hud_ClearMessageLists();
    game_Options.ambientLevel = 255;
    // Subtitles RADIO_0.. are entries 0..14.
    demo::StringSection radio{"Radio", {}};
    for (int i = 0; i < 15; ++i) radio.keys.emplace_back("RADIO_" + std::to_string(i), "line " + std::to_string(i));
    ASSERT_TRUE(plat::WriteFileAtomic("M.bin", demo::BuildStringTable({&radio, 1})));
    demo::PwfBank bank;
    bank.sounds = {{"hq", StoredSample(30000, 150)}, {"squad", StoredSample(500, 150)}};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(demo::BuildPwf(bank, &bytes, &error)) << error;
    ASSERT_TRUE(plat::WriteFileAtomic("M.pwf", bytes));
  }
  // Dialogue data is freed while the sound system of the base fixture is still up, and the option
  // that a test may have changed is put back.
  void TearDown() override {
    dlg_Free();
    game_Options.ambientLevel = 255;
    SoundUserTest::TearDown();
  }
  // A line is voice, subtitle key and pause. The third dialogue holds the odd cases: a key without
  // an underscore, a key without a number, and a voice that is not in the bank. The three id
  // definitions move the dialogues away from the end of the header.
  static demo::DlgFile Demo() {
    demo::DlgFile f;
    f.idDefCount = 3;
    f.dialogues = {{"dlg001", {{"hq", "RADIO_0", 10}, {"squad", "RADIO_1", 25}, {"hq", "RADIO_2", 5}}},
                   {"dlg002", {{"hq", "RADIO_12", 10}}},
                   {"dlg007", {{"squad", "RADIO", 0}, {"none", "RADIO_", 0}, {"none", "RADIO_3", 0}}}};
    return f;
  }
  // Returns a value, so it cannot use ASSERT, which needs a void function; a failed build is
  // reported and the bytes are returned as they are.
  static std::vector<uint8_t> Bytes(const demo::DlgFile& f) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(demo::BuildDlg(f, &bytes, &error)) << error;
    return bytes;
  }
  // An ASSERT failing here leaves this function but not the test that called it. The rate is set
  // after loading; at 62, a pause of 10 lasts 62 ticks and one of 25 lasts 155.
  static void Load(const demo::DlgFile& f = Demo()) {
    ASSERT_TRUE(plat::WriteFileAtomic("M.dbf", Bytes(f)));
    ASSERT_EQ(dlg_LoadFile("M.dbf"), 1);
    dlg_SetRate(62);
  }
  // Counts starts that are queued in the mixer and not yet mixed, so it must be read before
  // snd_Mix takes them.
  static int Waiting() {
    int n = 0;
    for (int c = 0; c < kMixChannels; ++c) n += snd_Mixer().PendingStart(c).active;
    return n;
  }
};

// A three-line dialogue with pauses 10, 25 and 5 at rate 62: line 0 at
// once, each pause counted from the first tick after a drawn frame, the
// last pause not waited.
TEST_F(DialogueTest, LinesFollowTheirPausesCountedFromADrawnFrame) {
  Load();
  dlg_SetPlayHook(RecordingPlayHook);
  dlg_SetSubtitleHook(RecordingSubtitleHook);
  const struct {
    int every;  // a frame is drawn before each tick divisible by this
    int line1, line2;
  } cases[] = {{1, 2 + 62 + 1, 66 + 155 + 1}, {3, 3 + 62 + 1, 69 + 155 + 1}, {4, 4 + 62 + 1, 68 + 155 + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.every);
    g_subtitles.clear();
    ASSERT_EQ(dlg_Start("dlg001"), 1);
    int left = 0;
    for (g_tick = 1; g_tick <= 400; ++g_tick) {
      dlg_Update(g_tick % c.every == 0);
      // Keeps the first tick at which the list is empty; later ticks must not overwrite it.
      if (dlg_PlayListCount() == 0 && !left) left = g_tick;
    }
    EXPECT_EQ(g_subtitles, (std::vector<std::pair<int, std::string>>{
                               {1, "line 0"}, {c.line1, "line 1"}, {c.line2, "line 2"}}));
    EXPECT_EQ(left, c.line2);  // the entry leaves with its last line
  }
}

TEST_F(DialogueTest, DialoguesStartByNumberAndSixteenRunAtOnce) {
  Load();
  dlg_SetPlayHook(RecordingPlayHook);
  // 0 names no dialogue and leaves the list empty, while 7 is turned into the padded name
  // "dlg007".
  dlg_PlayNumber(0);
  EXPECT_EQ(dlg_PlayListCount(), 0);
  dlg_PlayNumber(7);
  ASSERT_EQ(dlg_PlayListCount(), 1);
  // The name lies 4 bytes into the dialogue's block.
  EXPECT_STREQ(reinterpret_cast<const char*>(dlg_PlayList()[0].block + 4), "dlg007");
  dlg_PlayNumber(3);  // not in the file
  EXPECT_EQ(dlg_PlayListCount(), 1);
  EXPECT_EQ(dlg_Start("DLG001"), 0);  // the exact name
  // One dialogue may be listed many times: 15 entries of dlg002 beside dlg007 fill the 16 places.
  for (int i = 1; i < kDlgPlayListSize; ++i) EXPECT_EQ(dlg_Start("dlg002"), 1);
  EXPECT_EQ(dlg_Start("dlg001"), 0);  // the 17th
  EXPECT_EQ(dlg_Stop("dlg002"), 1);
  // Stopping by name takes out a single entry, not the other fourteen of that name, and the order
  // in front of it is kept.
  EXPECT_EQ(dlg_PlayListCount(), 15);
  EXPECT_STREQ(reinterpret_cast<const char*>(dlg_PlayList()[0].block + 4), "dlg007");
  EXPECT_EQ(dlg_Stop("dlg001"), 0);
}

TEST_F(DialogueTest, TheGameHooksFollowTheDialogueVolumeAndFeedTheChatList) {
  Load();
  dlg_SetPlayHook(dlg_GamePlayHook);
  dlg_SetSubtitleHook(dlg_GameSubtitleHook);
  // At level 0 the line is dropped as a whole: no sound is queued and the chat list gets no text
  // either.
  game_Options.ambientLevel = 0;
  dlg_PlayLine("dlg001", 0);
  EXPECT_EQ(Waiting(), 0);
  EXPECT_EQ(hud_ChatList.historyCount, 0);
  game_Options.ambientLevel = 200;
  dlg_PlayLine("dlg001", 0);
  ASSERT_EQ(Waiting(), 1);
  const MixChannel c = snd_Mixer().PendingStart(0);
  EXPECT_EQ(c.volume, 200 * 255 / 256);
  EXPECT_EQ(c.direction, 0);
  EXPECT_EQ(c.length, 30000u);
  ASSERT_EQ(hud_ChatList.historyCount, 1);
  EXPECT_STREQ(hud_ChatList.history[0].text, "line 0");
}

TEST_F(DialogueTest, SubtitlesComeFromTheNumberAfterTheKeysLastUnderscore) {
  Load();
  dlg_SetPlayHook(RecordingPlayHook);
  dlg_SetSubtitleHook(RecordingSubtitleHook);
  dlg_PlayLine("dlg002", 0);  // RADIO_12
  for (int line = 0; line < 3; ++line) dlg_PlayLine("dlg007", line);  // "RADIO", "RADIO_", RADIO_3 of "none"
  // "RADIO" and "RADIO_" give no number and so no subtitle. The two queued sounds are "hq" from
  // dlg002 and "squad" from the first line of dlg007, which plays although its key is of no use.
  EXPECT_EQ(g_subtitles, (std::vector<std::pair<int, std::string>>{{0, "line 12"}, {0, "line 3"}}));
  // "none" is not in the bank: the line shows its subtitle without sound.
  EXPECT_EQ(Waiting(), 2);
}

TEST_F(DialogueTest, ASharedVoiceKeepsItsSampleUntilBothHaveFinished) {
  Load();
  dlg_SetPlayHook(RecordingPlayHook);
  uint32_t blocks = 0;
  // The baseline is taken after Load, so the file, bank and table are already in it and a
  // difference comes from playing.
  mem_GetStats(&blocks, nullptr, nullptr);
  dlg_Start("dlg001");
  dlg_Start("dlg002");
  dlg_Update(0);  // both play "hq"
  ASSERT_EQ(dlg_VoiceCount(), 2);
  SndTrigSound* hq = sndtrig_FindSound("hq", dlg_Bank());
  ASSERT_TRUE(hq && hq->loaded && hq->sample);
  uint32_t loaded = 0;
  mem_GetStats(&loaded, nullptr, nullptr);
  EXPECT_EQ(loaded, blocks + 1);  // one sample for both
  // Both start; the first is stopped and its silence plays out.
  std::vector<int16_t> out(2 * 1200);
  // The first short mix turns the queued starts into running voices. Stopping one does not end it
  // at once: the 1200 frames that follow let it run out, and until then pruning would still find
  // it in use. The buffer holds two samples a frame.
  snd_Mix(out.data(), 100);
  snd_StopVoice(dlg_Voices()[0].playId);
  snd_Mix(out.data(), 1200);
  dlg_PruneVoices();
  EXPECT_EQ(dlg_VoiceCount(), 1);
  EXPECT_TRUE(hq->loaded && hq->sample);
  // The list closes up after pruning, so the survivor is now at index 0.
  snd_StopVoice(dlg_Voices()[0].playId);
  snd_Mix(out.data(), 1200);
  dlg_PruneVoices();
  EXPECT_EQ(dlg_VoiceCount(), 0);
  // With the last user gone the sample is unloaded, but the bank's entry stays, which is why hq
  // can still be read here.
  EXPECT_FALSE(hq->loaded);
  EXPECT_EQ(hq->sample, nullptr);
  mem_GetStats(&loaded, nullptr, nullptr);
  EXPECT_EQ(loaded, blocks);
}

TEST_F(DialogueTest, LinesFromTheNetworkNeedAKnownNameAndLine) {
  Load();
  dlg_SetPlayHook(RecordingPlayHook);
  dlg_SetSubtitleHook(RecordingSubtitleHook);
  // Eight characters with no terminator that begin like a known name. A lookup that ran on in
  // search of the end would read past the array.
  const char unterminated[8] = {'d', 'l', 'g', '0', '0', '1', 'x', 'y'};
  const struct {
    const char* name;
    int32_t line;
  } ignored[] = {{"dlg009", 0}, {unterminated, 0}, {"dlg001", -1}, {"dlg001", 3}, {"dlg001", 32767},
                 {"dlg001", -32768}, {nullptr, 0}, {"", 0}};
  for (const auto& c : ignored) dlg_PlayLine(c.name, c.line);
  EXPECT_EQ(g_plays, 0);
  EXPECT_TRUE(g_subtitles.empty());
  EXPECT_EQ(Waiting(), 0);
  // The last valid line still plays, so the refusals above are not due to a set-up that refuses
  // everything.
  dlg_PlayLine("dlg001", 2);
  EXPECT_EQ(g_subtitles, (std::vector<std::pair<int, std::string>>{{0, "line 2"}}));
}

TEST_F(DialogueTest, LoadingKeepsTheFileAndItsBankAndTableAndFreesThemAll) {
  uint32_t blocks = 0, bytes = 0;
  // Both blocks and bytes are compared, so a leak is seen even if the number of blocks happens to
  // match.
  mem_GetStats(&blocks, &bytes, nullptr);
  Load();
  int n = 0;
  for (const DlgNode* d = dlg_Dialogues(); d; d = d->next) ++n;
  EXPECT_EQ(n, 3);
  EXPECT_EQ(dlg_Bank()->soundCount, 2u);
  ASSERT_NE(dlg_Subtitles(), nullptr);
  EXPECT_EQ(dlg_Subtitles()->entryCount, 15u);
  dlg_Free();
  uint32_t after = 0, bytesAfter = 0;
  mem_GetStats(&after, &bytesAfter, nullptr);
  EXPECT_EQ(after, blocks);
  EXPECT_EQ(bytesAfter, bytes);
  EXPECT_EQ(dlg_LoadFile("absent.dbf"), 0);
  EXPECT_EQ(dlg_LoadFile(nullptr), 0);
  // Without bank and table the file still loads.
  ASSERT_TRUE(plat::WriteFileAtomic("Q.dbf", Bytes(Demo())));
  // No Q.bin or Q.pwf exists, and the subtitle table of the earlier file must not linger.
  EXPECT_EQ(dlg_LoadFile("Q.dbf"), 1);
  EXPECT_EQ(dlg_Subtitles(), nullptr);
}

// Damaged files are refused whole and leave nothing loaded; texts that fill
// their field end inside it.
TEST_F(DialogueTest, DamagedFilesAreRefusedWithoutReadingOutside) {
  const std::vector<uint8_t> good = Bytes(Demo());
  const size_t first = 28 + 3 * 32;  // the first dialogue
  const size_t second = first + 52 + 3 * 68, third = second + 52 + 68;
  // A case overwrites one 32-bit word and may shorten the file. The two cut cases write the
  // regular magic back, leaving the length as the sole damage. The huge count is chosen for its
  // product: 0x40000000 * 68 is a multiple of 2^32, so a size worked out in 32 bits would come to
  // 0 and seem to fit.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
    size_t cut;  // 0: keep the length
  } cases[] = {{"magic", 0, 0x314c4744, 0},
               {"negative id count", 12, 0xffffffff, 0},
               {"id definitions past the end", 12, 1000, 0},
               {"id offset past the end", 16, 0x7ffffff0, 0},
               {"negative id offset", 16, 0x80000000, 0},
               {"dialogue count past the end", 20, 100, 0},
               {"negative dialogue count", 20, 0xfffffff0, 0},
               {"dialogue offset past the end", 24, uint32_t(good.size()), 0},
               {"negative line count", first + 28, 0xffffffff, 0},
               {"line count past the end", third + 28, 4, 0},
               {"huge line count", second + 28, 0x40000000, 0},
               {"cut in the last line", 0, 0x304c4744, good.size() - 1},
               {"cut in the header", 0, 0x304c4744, 20}};
  uint32_t blocks = 0, bytes = 0;
  mem_GetStats(&blocks, &bytes, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    PutU32(bad, c.at, c.value);
    if (c.cut) bad.resize(c.cut);
    ASSERT_TRUE(plat::WriteFileAtomic("M.dbf", bad));
    EXPECT_EQ(dlg_LoadFile("M.dbf"), 0);
    EXPECT_EQ(dlg_Dialogues(), nullptr);
    EXPECT_EQ(dlg_Start("dlg001"), 0);
    uint32_t after = 0, bytesAfter = 0;
    // A refusal halfway through must give back what was allocated up to then.
    mem_GetStats(&after, &bytesAfter, nullptr);
    EXPECT_EQ(after, blocks);
    EXPECT_EQ(bytesAfter, bytes);
  }
  // Names, voices and keys filling their 24 bytes.
  std::vector<uint8_t> full = good;
  // The three fields are filled to their last byte, leaving no terminator in the file. Loading has
  // to put one in the 24th byte, so 23 characters remain.
  std::memset(full.data() + first + 4, 'N', 24);
  std::memset(full.data() + first + 52 + 4, 'V', 24);
  std::memset(full.data() + first + 52 + 28, '7', 24);
  ASSERT_TRUE(plat::WriteFileAtomic("M.dbf", full));
  ASSERT_EQ(dlg_LoadFile("M.dbf"), 1);
  const uint8_t* block = dlg_Dialogues()->block;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 4)), std::string(23, 'N'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 52 + 4)), std::string(23, 'V'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 52 + 28)), std::string(23, '7'));
  dlg_SetSubtitleHook(RecordingSubtitleHook);
  // The shortened name is the one that counts from now on, also for starting the dialogue.
  EXPECT_EQ(dlg_Start(std::string(23, 'N').c_str()), 1);
  dlg_Update(0);  // no "_": no subtitle, no sound of that voice
  EXPECT_TRUE(g_subtitles.empty());
}

}  // namespace
}  // namespace ks2::testing
