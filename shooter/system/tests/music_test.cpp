// Streamed music and its script machine: the instruction set through the
// assembler, slices, scripts that must stop rather than read outside their
// file or areas, and the player streaming segments into the mixer's queue.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/video/backend.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "shooter/system/music.h"
#include "shooter/system/musvm.h"
#include "shooter/system/sound.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/tests/sound_user_fixture.h"
#include "shooter/system/timer.h"
#include "shooter/system/window.h"
#include "tools/lib/musasm.h"
#include "tools/lib/sbf_writer.h"

namespace ks2::testing {
namespace {

class MusicTest : public SoundUserTest {
 protected:
  void SetUp() override {
    SoundUserTest::SetUp();
    musvm_SetRandomState(kMusRandomStart);
  }
  void TearDown() override {
    music_CloseStream();
    musvm_Free();
    SoundUserTest::TearDown();
  }
  // Assembles one script "T" of `body` and writes it as "T.BIN".
  static std::vector<uint8_t> Assemble(const std::string& body, const std::string& options = "globals=16 locals=16 args=4") {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(demo::AssembleMusic("script T " + options + "\nentry start\nstart:\n" + body + "\nend\n", &out, &error))
        << error << "\n" << body;
    return out;
  }
  // Loads and starts the script and runs one slice.
  static void RunOnce(const std::vector<uint8_t>& file) {
    ASSERT_TRUE(plat::WriteFileAtomic("T.BIN", file));
    ASSERT_NE(musvm_Load("T.BIN"), nullptr);
    musvm_Start("T");
    ASSERT_EQ(musvm_Context().running, 1);
    musvm_RunSlice();
  }
  static int32_t Top() { return musvm_StackValue(musvm_StackDepth() - 1); }
  static int32_t Global(uint32_t i) {
    int32_t v = 0;
    musvm_GetGlobal(i, &v);
    return v;
  }
};

TEST_F(MusicTest, InstructionsComputeAsOneTable) {
  struct Case {
    const char* body;
    int32_t top;
  };
  const Case cases[] = {
      {"push 7\npush 2\ndiv", 3},
      {"push -7\npush 2\ndiv", -3},
      {"push -7\npush 2\nmod", -1},
      {"push 0x7fffffff\npush 1\nadd", INT_MIN},
      {"push 3\npush 5\nsub", -2},
      {"push 65536\npush 65536\nmul", 0},
      {"pushb 1\npushb 2\nlt", -1},
      {"pushb 1\npushb 2\ngt", 0},
      {"pushb 2\npushb 2\nge", -1},
      {"pushb 2\npushb 2\nle", -1},
      {"pushb 2\npushb 2\neq", -1},
      {"pushb 2\npushb 2\nne", 0},
      {"push 3\npush 0\nland", 0},
      {"push 3\npush 0\nlor", -1},
      {"push 12\npush 10\nand", 8},
      {"push 12\npush 10\nor", 14},
      {"push 12\npush 10\nxor", 6},
      {"push 1\npush 3\nshl", 8},
      {"push 1\npush 33\nshl", 2},
      {"push -16\npush 2\nshr", -4},
      {"push 0\nnot", -1},
      {"push 9\nnot", 0},
      {"push 5\ncpl", -6},
      {"push 5\nneg", -5},
      {"push 0\njz a\npush 1\nyield\na:\npush 2", 2},
      {"push 1\njnz a\npush 1\nyield\na:\npush 3", 3},
      {"jump a\npush 1\nyield\na:\npush 4", 4},
      {"call f\npush 1\nyield\nf:\npush 2\nret", 1},
      {"push 9\nnative 0", 9},
      {"native 5", 5},
      {"push 6\ngstore 8\ngaddr 8\nlcopy 4 4\nlload 4", 6},
      {"caddr 1\ngcopy 0 8\ngload 4", 22},
      {"ginc 12\nginc 12\ngdec 12\ngload 12", 1},
      {"ldec 0\nlload 0", -1},
      {"push 5\npush 6\nclear\npush 7", 7},
  };
  for (const Case& c : cases) {
    RunOnce(Assemble(std::string(c.body) + "\nyield\nconst 11\nconst 21 22"));
    EXPECT_EQ(Top(), c.top) << c.body;
  }
  // The call's return leaves the callee's push on the stack below the caller's.
  RunOnce(Assemble("call f\npush 1\nyield\nf:\npush 2\nret"));
  EXPECT_EQ(musvm_StackDepth(), 2);
  EXPECT_EQ(musvm_StackValue(0), 2);

  // Arguments: the first pushed lands in the area's first slot.
  RunOnce(Assemble("push 10\npush 20\nargs 2\nyield"));
  EXPECT_EQ(musvm_LocalValue(4), 10);
  EXPECT_EQ(musvm_LocalValue(8), 20);
  EXPECT_EQ(musvm_StackDepth(), 0);

  // The generator: lo + (x AND 0xffff) mod (hi - lo + 1).
  uint32_t x = kMusRandomStart;
  RunOnce(Assemble("pushb 3\npushb 8\nnative 1\npushb 3\npushb 8\nnative 1\npush 5\npush 4\nnative 1\nyield"));
  for (int i = 0; i < 2; ++i) {
    x = std::rotl(std::rotl(x, 11) + x, 2);
    EXPECT_EQ(musvm_StackValue(i), int32_t(3 + (x & 0xffff) % 6));
  }
  EXPECT_EQ(musvm_StackValue(2), 5);  // hi - lo + 1 = 0: lo
}

TEST_F(MusicTest, SwitchEntriesAndYieldsMoveThePosition) {
  const std::string sw = "gload 4\nswitch jump a | jump b | - \npush 100\nyield\na:\npush 1\nyield\nb:\npush 2\nyield\n";
  for (const auto& [cue, top] : std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 100}, {3, 100}, {-1, 100}}) {
    ASSERT_TRUE(plat::WriteFileAtomic("T.BIN", Assemble(sw)));
    ASSERT_NE(musvm_Load("T.BIN"), nullptr);
    musvm_Start("T");
    musvm_SetGlobal(1, cue);
    musvm_RunSlice();
    EXPECT_EQ(Top(), top) << cue;
  }

  // An entry's yield is kept: the slice ends after the switch.
  RunOnce(Assemble("push 1\nswitch play 3 | play 4\npush 8\nyield"));
  EXPECT_EQ(musvm_StackDepth(), 0);
  EXPECT_EQ(musvm_Context().position, musvm_Context().script->code + 5 + 5 + 2 * 2);
  musvm_RunSlice();
  EXPECT_EQ(Top(), 8);

  // Entries: goentry moves to an entry and yields; restart goes back to the
  // initial one; a return with an empty return stack ends the script.
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(demo::AssembleMusic("script T globals=8 locals=8\nentry a\nentry b\ninitial 1\n"
                                  "a:\npush 1\nret\nb:\npush 2\ngoentry 0\npush 3\nyield\nend\n",
                                  &out, &error))
      << error;
  RunOnce(out);
  EXPECT_EQ(Top(), 2);
  EXPECT_EQ(musvm_Context().entry, 0u);
  musvm_RunSlice();
  EXPECT_EQ(Top(), 1);
  EXPECT_EQ(musvm_Context().running, 0);
}

TEST_F(MusicTest, SlicesEndAtAnEmptyStackAfterThirtyTwoInstructions) {
  std::string nops;
  for (int i = 0; i < 40; ++i) nops += "nop\n";
  RunOnce(Assemble(nops + "push 1\nyield"));
  const uint32_t code = musvm_Context().script->code;
  EXPECT_EQ(musvm_Context().position, code + 32);
  // 30 instructions, then an expression across the 32nd: the slice runs on
  // until the stack is empty again.
  std::string body;
  for (int i = 0; i < 30; ++i) body += "nop\n";
  body += "push 1\npush 2\npush 3\nadd\nadd\ngstore 0\nnop\nnop\nyield";
  RunOnce(Assemble(body));
  EXPECT_EQ(musvm_Context().position, code + 30 + 5 * 3 + 2 + 2);
  EXPECT_EQ(Global(0), 6);
}

TEST_F(MusicTest, ScriptsThatWouldReachOutsideTheirAreasStop) {
  const char* bodies[] = {
      "push 1\npush 0\ndiv",
      "push 1\npush 0\nmod",
      "push 0x80000000\npush -1\ndiv",
      "a:\npush 1\njump a",            // overflow
      "add",                           // underflow
      "args 1",
      "gload 16",                      // beyond a 16-byte area
      "lstore 252",
      "push 12345\nlcopy 0 4",         // a forged address
      "gaddr 8\nlcopy 0 12",           // beyond the source area
      "gaddr 0\nlcopy 8 12",           // beyond the destination
      "caddr 5",
      "push 1\nnative 10",
      "goentry 3",
      "push 1\na:\npush 1\nadd\njump a",  // never an empty stack
      "jump 100000",
      "call -4000",
      "push 0\nswitch switch nop | switch nop",  // a switch inside a switch
  };
  for (const char* body : bodies) {
    RunOnce(Assemble(std::string(body) + "\nyield\nconst 1"));
    EXPECT_EQ(musvm_Context().running, 0) << body;
    musvm_RunSlice();  // a stopped script runs nothing
  }
  // An operand cut by the file's end: the entry is a push at the last byte.
  auto cut = Assemble("yield");
  cut.push_back(0x02);
  PutU32(cut, 20 + GetU32(cut, 20 + 36), uint32_t(cut.size() - 1 - 20));
  RunOnce(cut);
  EXPECT_EQ(musvm_Context().running, 0);

  const auto good = Assemble("yield");
  // Damaged files are refused whole.
  const Spoil spoils[] = {
      {"257 scripts", [](auto& f) { PutU32(f, 8, 257); }},
      {"script table beyond the file", [](auto& f) { PutU32(f, 12, 0xfffffff0); }},
      {"script beyond the file", [](auto& f) { PutU32(f, 16, uint32_t(f.size()) - 8); }},
      {"code beyond the file", [](auto& f) { PutU32(f, 20 + 32, 0x100000); }},
      {"entry table beyond", [](auto& f) { PutU32(f, 20 + 36, 0x100000); }},
      {"entry count beyond", [](auto& f) { PutU32(f, 20 + 40, 0x40000000); }},
      {"initial entry beyond", [](auto& f) { PutU32(f, 20 + 44, 1); }},
      {"constant count beyond", [](auto& f) { PutU32(f, 20 + 52, 0x40000000); }},
      {"global area too large", [](auto& f) { PutU32(f, 20 + 24, 0x7fffffff); }},
      {"argument area outside the locals", [](auto& f) { PutU32(f, 20 + 60, 17); }},
  };
  ExpectAllRefused(good, spoils, "T.BIN", [](const char* name) { return musvm_Load(name) != nullptr; });
  ASSERT_TRUE(plat::WriteFileAtomic("T.BIN", std::vector<uint8_t>{'S', 'C', 'R', '1', 0, 0, 0, 0}));
  ASSERT_NE(musvm_Load("T.BIN"), nullptr);  // no tag: no scripts
  musvm_Start("T");
  EXPECT_EQ(musvm_Context().running, 0);
  EXPECT_EQ(musvm_Load("NONE.BIN"), nullptr);
}

// A stream of four segments: 0 and 1 of two 1000-byte chunks, 2 shorter
// than its chunk, 3 empty.
std::vector<uint8_t> Stream() {
  std::vector<demo::SbfSegment> s(4);
  s[0].audio.assign(2 * 992, 140);
  s[0].chunkSize = 1000;
  s[1].audio.assign(4 * 992, 150);
  s[1].chunkSize = 1000;
  s[2].audio.assign(100, 160);
  s[2].chunkSize = 1000;
  s[3].chunkSize = 65536;
  return demo::BuildSbf(s);
}

class MusicStreamTest : public MusicTest {
 protected:
  void Open(const std::string& body, std::vector<uint8_t> stream = Stream()) {
    snd_Open(0);
    ASSERT_TRUE(plat::WriteFileAtomic("T.BIN", Assemble(body)));
    ASSERT_TRUE(plat::WriteFileAtomic("T.SBF", stream));
    ASSERT_EQ(music_OpenStream("t.sbf", "T.BIN", "T"), 1);
  }
};

TEST_F(MusicStreamTest, SegmentsStreamAChunkATickWithTheLevelGliding) {
  EXPECT_EQ(music_OpenStream("T.SBF", "T.BIN", "T"), 0);  // the output is not active
  Open("pushb 100\nrun 8\npushb 200\nrun 9\nplay 1\nplay 7\nplay 2\nplay 3\nplay 0\nyield");
  const MusicStream& m = music_Stream();
  EXPECT_EQ(m.level, 0xff0000);
  EXPECT_EQ(music_Tick(), 1);  // the script plays segment 1
  EXPECT_EQ(m.current, 1);
  EXPECT_EQ(m.level, 100 << 16);
  EXPECT_EQ(m.levelStep, (200 - 100) * 65536 / 4);
  EXPECT_EQ(m.remaining, 4 * 1000);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(music_Tick(), 1);
    EXPECT_EQ(snd_StreamQueueCount(), i);
  }
  EXPECT_EQ(m.level, 200 << 16);
  EXPECT_EQ(m.slot, 4);
  snd_StreamReset();

  music_Tick();  // segment 7 is beyond the count: segment 0
  EXPECT_EQ(m.current, 0);
  EXPECT_EQ(m.remaining, 2000);
  music_Tick();
  music_Tick();
  music_Tick();  // segment 2: shorter than its chunk, reaches the target at once
  EXPECT_EQ(m.current, 2);
  music_SetTargetLevel(50);
  music_PlaySegment(2);
  EXPECT_EQ(m.remaining, 108);
  music_Tick();
  EXPECT_EQ(m.level, 50 << 16);
  EXPECT_EQ(snd_StreamQueueCount(), 3);

  // The empty segment plays nothing: the next tick runs the script again.
  music_PlaySegment(3);
  EXPECT_EQ(m.remaining, 0);
}

TEST_F(MusicStreamTest, AFullQueueWaitsAndVolumeFadesAndClamps) {
  Open("play 1\nyield");
  music_Tick();
  uint8_t pairs[64] = {};
  for (int i = 0; i < 13; ++i) snd_QueueStreamBuffer(pairs, sizeof pairs, 0, 0);
  const int32_t before = music_Stream().remaining;
  EXPECT_EQ(music_Tick(), 1);
  EXPECT_EQ(music_Stream().remaining, before);  // more than 12 waiting: no read
  snd_StreamReset();

  EXPECT_EQ(music_SetVolume(300), 0xff0000);
  EXPECT_EQ(music_SetVolume(-5), 0);
  EXPECT_TRUE(music_IsSilent());
  music_SetVolume(255);
  EXPECT_FALSE(music_IsSilent());
  music_SetFadeOut(300);
  music_Tick();
  EXPECT_TRUE(music_IsSilent());  // silent after the next chunk
  music_SetVolume(255);
  music_SetFadeOut(0x8000);
  music_Tick();
  EXPECT_FALSE(music_IsSilent());
}

TEST_F(MusicStreamTest, BadChunksAndSegmentsAreRefusedAndBadFilesNotOpened) {
  std::vector<uint8_t> s = Stream();
  constexpr uint32_t kTable = 24;
  PutU32(s, kTable + 0 * 32 + 24, 0);       // segment 0: chunk size 0
  PutU32(s, kTable + 1 * 32 + 24, 16385);   // segment 1: beyond a ring slot
  const uint32_t chunk2 = GetU32(s, kTable + 2 * 32 + 16);
  PutU32(s, chunk2, 993);                   // segment 2's chunk: more than it holds
  s.resize(s.size() + 40000);               // room for a chunk of 16385 bytes
  Open("play 0\nplay 1\nplay 2\nyield", s);
  const MusicStream& m = music_Stream();
  music_Tick();
  EXPECT_EQ(m.remaining, 0);  // segment 0 plays as empty
  music_Tick();
  EXPECT_EQ(m.remaining, 0);  // and so does segment 1
  music_Tick();
  EXPECT_EQ(m.remaining, 108);
  EXPECT_EQ(music_Tick(), 1);
  EXPECT_EQ(snd_StreamQueueCount(), 0);  // the chunk was not queued
  EXPECT_EQ(m.remaining, 108 - 1000);

  const Spoil spoils[] = {
      {"501 segments", [](auto& f) { PutU32(f, 20, 501), f.resize(f.size() + 501 * 32); }},
      {"segment table beyond the file", [](auto& f) { PutU32(f, 16, uint32_t(f.size()) - 40); }},
      {"no header", [](auto& f) { f.resize(20); }},
  };
  ExpectAllRefused(Stream(), spoils, "T.SBF",
                   [](const char* name) { return music_OpenStream(name, "T.BIN", "T") == 1; });
}

TEST_F(MusicStreamTest, OpeningAgainClosesFirstAndClosingGivesEverythingBack) {
  snd_Open(0);
  ASSERT_TRUE(plat::WriteFileAtomic("T.BIN", Assemble("play 1\nyield")));
  ASSERT_TRUE(plat::WriteFileAtomic("T.SBF", Stream()));
  const MemStats before = mem_MainPool().Stats();
  ASSERT_EQ(music_OpenStream("T.SBF", "T.BIN", "T"), 1);
  music_Tick();
  music_Tick();
  ASSERT_EQ(music_OpenStream("T.SBF", "T.BIN", "T"), 1);
  EXPECT_EQ(music_Stream().remaining, 0);
  EXPECT_EQ(snd_StreamQueueCount(), 0);
  music_Tick();
  music_Tick();
  EXPECT_EQ(music_CloseStream(), 1);
  EXPECT_EQ(music_CloseStream(), 0);
  EXPECT_EQ(music_Stream().slot, -1);
  EXPECT_EQ(snd_StreamQueueCount(), 0);
  EXPECT_EQ(musvm_Context().running, 0);
  const MemStats after = mem_MainPool().Stats();
  EXPECT_EQ(after.count, before.count);
  EXPECT_EQ(after.bytesUsed, before.bytesUsed);
  EXPECT_EQ(music_Tick(), 0);
}

}  // namespace
}  // namespace ks2::testing
