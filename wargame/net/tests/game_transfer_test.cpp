// The transfer file and the start and end of a network game: packing checked
// against Python's zlib, the host's announce and chunks as a scripted peer
// receives them on the in-process loopback, the client's handlers against
// bad sizes and sequences, the host's start that cannot build its game, the
// state file's clean-up and every wait of the client given up by Escape.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/settings_store.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/demo_hf4_install.h"
#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_campaign_db_writer.h"
#include "tools/lib/hf4_campaign_writer.h"
#include "tools/lib/hf4_map_writer.h"
#include "tools/lib/hf4_roster_writer.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/operation_files.h"
#include "wargame/net/client_bound.h"
#include "wargame/net/host_bound.h"
#include "wargame/net/game_start.h"
#include "wargame/net/session_state.h"
#include "wargame/net/tests/loopback_fixture.h"
#include "wargame/net/transfer.h"
#include "wargame/net/transport_services.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/settings.h"

namespace hf4 {
namespace game_transfer_checks {
namespace {

using namespace nettest;

// The fakes append to this log and the tests compare it, so both the texts and their order matter.
// It is shared by the whole process; MakeFolders empties it before each test and some tests empty
// it again half way.
std::vector<std::string> g_notes;
int g_pumps = 0;
int g_escapeAfter = 1 << 30;  // Escape reads as held once this many pumps ran
// Lets a test change the game's state from inside a wait, where the test body itself has no
// control. An empty function is allowed and skipped.
std::function<void()> g_pumped;
void Note(const std::string& what) { g_notes.push_back(what); }
bool Noted(const std::string& what) { return std::find(g_notes.begin(), g_notes.end(), what) != g_notes.end(); }

// The lambdas are matched to the fields of NetNeighbours by position, so a field added or moved
// there needs the same change here. Calls worth checking leave a note with a prefix such as "bar:"
// or "warn:", which the tests search for; the rest do nothing or give a fixed answer.
NetNeighbours SessionFakes() {
  return {[] { return false; },
          [] {},
          [] {},
          [] {},
          [] {},
          [] {},
          [] { Note("finish"); },
          [](const char* t) { Note(std::string("status:") + t); },
          [] { Note("hide"); },
          [](int p) { Note("bar:" + std::to_string(p)); },
          [] {
            // The count goes up before the callback runs, so a callback that tests for g_pumps ==
            // 2 acts during the second pump, not the third.
            ++g_pumps;
            if (g_pumped) g_pumped();
          },
          [] { return g_pumps >= g_escapeAfter; },
          [](int) {},
          [](int) {},
          [](const char*, int) {},
          [](const char* t) { Note(std::string("warn:") + t); },
          [](const char*) { return true; },
          [] { return 6; },
          [](int m) { Note("goto:" + std::to_string(m)); },
          [] {},
          [] {},
          [] {}};
}
// Matched by position like SessionFakes. The text "Deploying" stands for the status that was
// showing before a transfer; the state file test expects it to come back as the last status. A box
// note holds text and percentage, as in "box:<text>:100".
NetGameNeighbours GameFakes() {
  return {[](const char* t, int p) { Note(std::string("box:") + t + ":" + std::to_string(p)); },
          [] {},
          [] { return std::optional<std::string>("Deploying"); },
          [] {},
          [](Operation*) { return true; },
          [] { Note("begin turn"); },
          [] {},
          [] {},
          [] { Note("battle end"); }};
}

// Repeats a nine-character word, so the data pack well. The remainder by 9 stops at the space and
// never reaches the literal's closing zero.
std::vector<uint8_t> Compressible(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t("Hedgerow "[i % 9]);
  return v;
}
// The generator's sequence is fixed by the C++ standard, so a given seed yields the same bytes on
// every run and a failure can be repeated.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = uint8_t(rng());
  return v;
}
// Reads the big-endian numbers of the network messages: bytes 2 and 1 give 2 * 256 + 1 = 513. The
// header of the transfer file is little-endian and is not read with this. at() throws on a message
// that is too short, which fails the test instead of reading past the end.
uint32_t Be(const std::vector<uint8_t>& m, size_t at, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) v = v << 8 | m.at(at + size_t(i));
  return v;
}
bool Put(const std::string& path, const std::vector<uint8_t>& bytes) { return plat::WriteFileAtomic(path, bytes); }

// ---- the file's form ----

TEST(TransferFileForm, PackedFilesUnpackHereAndInPythonsZlib) {
  plat::testing::TempFolder temp;
  const std::vector<std::vector<uint8_t>> sources{Compressible(1000), RandomBytes(65536, 7), RandomBytes(1, 3)};
  // Python reads the layout independently of the game's own unpacker: byte 0 is the kind, bytes 1
  // to 4 the unpacked size, bytes 5 to 8 the packed size, both little-endian, and the zlib stream
  // starts at byte 9. It prints one line of five numbers for each file.
  std::string program = "import sys, zlib\nfor p in sys.argv[1:]:\n  d = open(p, 'rb').read()\n"
                        "  print(d[0], int.from_bytes(d[1:5], 'little'), int.from_bytes(d[5:9], 'little'),"
                        " len(d) - 9, len(zlib.decompress(d[9:])))\n";
  std::string paths;
  for (size_t k = 0; k < sources.size(); ++k) {
    const auto file = PackTransferBytes(sources[k], kTransferWorkingFile);
    ASSERT_TRUE(file);
    EXPECT_EQ(UnpackTransferBytes(*file), sources[k]);
    const std::string path = temp / ("t" + std::to_string(k));
    ASSERT_TRUE(Put(path, *file));
    paths += " " + path;
  }
  // Random bytes do not shrink: the stream is longer than its source and
  // still whole.
  EXPECT_GT(PackTransferBytes(sources[1], 1)->size(), 9u + 65536u);
  const std::string script = temp / "decode.py";
  ASSERT_TRUE(Put(script, std::vector<uint8_t>(program.begin(), program.end())));
  FILE* p = popen(("python3 " + script + paths).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256];
  // The script prints in the order of its arguments, which is the order of the sources, so line
  // and source pair up without a name.
  for (const auto& source : sources) {
    ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
    int kind = 0, unpacked = 0, packed = 0, rest = 0, decoded = 0;
    ASSERT_EQ(std::sscanf(line, "%d %d %d %d %d", &kind, &unpacked, &packed, &rest, &decoded), 5) << line;
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(unpacked, int(source.size()));
    EXPECT_EQ(packed, rest);
    EXPECT_EQ(decoded, int(source.size()));
  }
  pclose(p);
}

TEST(TransferFileForm, DamagedOrOversizedFilesAreRefusedWithAReason) {
  const auto good = *PackTransferBytes(Compressible(4000), 1);
  // Returns a copy of the good file with four bytes overwritten in little-endian order: offset 1
  // replaces the unpacked size, offset 5 the packed size. The good file itself stays intact for
  // the other cases.
  const auto with = [&](size_t at, uint32_t v) {
    auto f = good;
    for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
    return f;
  };
  auto flipped = good;
  // Exclusive-or with a mask that is not zero is certain to change the byte, whatever it held.
  flipped[flipped.size() / 2] ^= 0x5A;
  auto cut = good;
  cut.resize(good.size() - 3);
  // Each case breaks one thing. The source has 4000 bytes, so 3999 and 4001 miss the true size by
  // one on either side. A packed size equal to the whole file's length is nine too many, because
  // the header's nine bytes are not part of the stream.
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"header only in part", {1, 2, 3}},
      {"negative unpacked size", with(1, 0xFFFFFFF0u)},
      {"unpacked size above the cap", with(1, uint32_t(kTransferSizeCap + 1))},
      {"packed size beyond the file", with(5, uint32_t(good.size()))},
      {"file cut short", cut},
      {"stream damaged", flipped},
      {"stated size smaller than the stream", with(1, 3999)},
      {"stated size larger than the stream", with(1, 4001)},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that a reason left by an earlier case cannot pass for this
    // one's.
    std::string why;
    EXPECT_FALSE(UnpackTransferBytes(c.file, &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
  EXPECT_TRUE(DescribeTransferBytes(good).unpacks);
  EXPECT_FALSE(DescribeTransferBytes(flipped).unpacks);
}

// ---- the demo installation's folders ----

class Folders {
 protected:
  // The steps depend on each other: the demo installation must exist before Program can become the
  // current folder, and the folder table is filled before the data folders are set up. Folder()
  // gives usable paths after that, so tests write their files once this has run.
  void MakeFolders() {
    plat::UseBackend(plat::BackendKind::Headless);
    if (!GetResourceInstance()) LoadResourceLibraryFrom(HFKS_BINARY_DIR "/wargame/resources/HFResourceDLL");
    plat::SetConfigFolderForTests(temp_ / "config");
    root_ = temp_ / "demo";
    ASSERT_TRUE(demo::WriteHf4Installation(root_));
    ASSERT_TRUE(demo::SealHf4Media(root_));
    ASSERT_TRUE(plat::SetCurrentFolder(root_ + "/Program"));
    OpenSettingsKey();
    // The settings loader makes the game's record afresh: the network game's
    // is kept.
    const GameSettingsRecord kept = *GetGameSettingsRecord();
    LoadSettings(false);
    *GetGameSettingsRecord() = kept;
    InitFolderTable();
    ASSERT_EQ(SetUpDataFolders(), 0);
    // These variables outlive a test, so a count or an Escape limit left by the one before would
    // end this test's waits at the wrong pump.
    g_notes.clear();
    g_pumps = 0;
    g_escapeAfter = 1 << 30;
    g_pumped = nullptr;
  }
  // Undoes MakeFolders and the fakes. The callback goes first because it may refer to a test that
  // is over, and the default neighbours come back so that later suites in the same process do not
  // write notes. The current folder moves out of temp_ before that member is destroyed.
  void DropFolders() {
    g_pumped = nullptr;
    SetNetNeighbours(DefaultNetNeighbours());
    SetNetGameNeighbours(DefaultNetGameNeighbours());
    net_ResetTransferReceiver();
    FreeFolders();
    plat::SetCurrentFolder(HFKS_BINARY_DIR);
    CloseSettingsKey();
    plat::SetConfigFolderForTests("");
  }
  // The campaign's data and definitions of the demo set under the program.
  void MakeCampaign() {
    const std::string program = root_ + "/Program";
    // The databases, name lists, maps and definitions have to be on disk before LoadCampaignData
    // below reads them. Note the differing conventions: that call reports success as 1,
    // SetUpDataFolders as 0.
    ASSERT_TRUE(demo::WriteHf4Databases(program + "/Data/Base") && demo::WriteHf4NameLists(program + "/Data/Base") &&
                demo::WriteHf4Maps(program + "/Maps") && demo::WriteHf4BattleFiles(program + "/Maps") &&
                demo::WriteHf4CampaignDatabases(program) && demo::WriteHf4Definitions(program));
    SetCampaignLoadStepsForTest({});
    ASSERT_EQ(LoadCampaignData(), 1);
    CreateOperationTurnManager();
  }
  // The path ends in its separator; callers append a bare file name to it.
  static std::string Folder(ProgramFolder which) { return GetFolderPath(GetProgramFolder(which)->index); }
  // The order of a directory listing is unspecified. The tests compare the result with an empty
  // list or a single name; a comparison with several names would need sorting first.
  static std::vector<std::string> SavedGames() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(plat::NativePath(Folder(ProgramFolder::SavedGames))))
      names.push_back(e.path().filename().string());
    return names;
  }
  plat::testing::TempFolder temp_;
  std::string root_;
};

// ---- the host sends ----

class HostTransferTest : public HostTransportTest, public Folders {
 protected:
  // The transport's fixture sets up the link first; the fakes and the link state are laid over it
  // afterwards, so nothing in the base set-up replaces them.
  void SetUp() override {
    HostTransportTest::SetUp();
    MakeFolders();
    SetNetNeighbours(SessionFakes());
    SetNetGameNeighbours(GameFakes());
    SetNetworkLinkLost(false);
    // Nothing is sent behind the test's back.
    hub_->SetIdle({});
    // Control codes arrive as message type 3. With this entry in place a PeerSend followed by
    // NetPoll runs the real handler, just as a client's request would.
    HostBoundTable[3].handler = &shandlers_ControlCode;
    // The version handshake is the session's; here the link is up already.
    NetSession().linkState = kLinkUp;
    NetSession().versionReceived = 1;
  }
  // The transport is taken down while the fakes and folders are still in place; DropFolders
  // removes them afterwards.
  void TearDown() override {
    HostTransportTest::TearDown();
    DropFolders();
  }
  // Runs the sender until it closes its file: the chunks the peer got and
  // the number of passes that sent one.
  std::vector<std::vector<uint8_t>> SendAll(int& passes) {
    std::vector<std::vector<uint8_t>> chunks;
    passes = 0;
    // The sender closing its file is the normal end. The limit on passes turns a sender that never
    // closes into a failed check instead of a test that hangs.
    while (net_PeerSlot(0).transferFile && passes < 100000) {
      net_SendNextFileChunk();
      for (auto& m : PeerReceived()) chunks.push_back(std::move(m));
      ++passes;
    }
    return chunks;
  }
};

TEST_F(HostTransferTest, AFileGoesOutAsAnnounceThenChunksOfAtMost512OnePerPass) {
  // The two sources cover both scales. Random bytes do not shrink, so the second file is longer
  // than 65536 bytes, which is 128 chunks of 512, and needs at least one more chunk for the
  // remainder.
  for (const auto& source : {Compressible(1000), RandomBytes(65536, 11)}) {
    const std::string path = Folder(ProgramFolder::SavedGames) + "Game";
    ASSERT_TRUE(Put(path, source));
    ASSERT_TRUE(net_PackTransferFile(path, 1));
    const auto file = plat::ReadWholeFile(TransferFilePath());
    ASSERT_TRUE(file);
    const auto announce = PeerReceived();
    ASSERT_EQ(announce.size(), 1u);
    // The message has a fixed size: the kind is at byte 4, the file's length at bytes 8 to 11, and
    // the path starts at byte 12 as zero-terminated text, with 256 bytes left for it.
    ASSERT_EQ(announce[0].size(), 268u);
    EXPECT_EQ(net_MessageType(announce[0]), 20);
    EXPECT_EQ(announce[0][4], 1);
    EXPECT_EQ(Be(announce[0], 8, 4), file->size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&announce[0][12])), TransferFilePath());
    int passes = 0;
    const auto chunks = SendAll(passes);
    // A file of 1300 bytes, for example, gives two whole chunks and a rest of 276, so three
    // chunks. Without a rest there is no extra empty chunk.
    const size_t whole = file->size() / 512, rest = file->size() % 512;
    ASSERT_EQ(chunks.size(), whole + (rest ? 1 : 0));
    // The pass after the last chunk reads nothing and closes the file.
    EXPECT_EQ(passes, int(chunks.size()) + 1);
    std::vector<uint8_t> joined;
    for (size_t k = 0; k < chunks.size(); ++k) {
      // A chunk message is always 8 + 512 bytes, even when it carries less. The length at byte 6
      // says how much of it counts, so the joining below must use that length and not the
      // message's size, or padding would end up in the file.
      ASSERT_EQ(chunks[k].size(), 520u);
      EXPECT_EQ(net_MessageType(chunks[k]), 21);
      EXPECT_EQ(Be(chunks[k], 4, 2), k);
      const size_t length = Be(chunks[k], 6, 2);
      EXPECT_EQ(length, k < whole ? 512u : rest);
      joined.insert(joined.end(), chunks[k].begin() + 8, chunks[k].begin() + 8 + ptrdiff_t(length));
    }
    EXPECT_EQ(joined, *file);
    EXPECT_EQ(UnpackTransferBytes(joined), source);
  }
}

// Packing opens the transfer file for the sender and leaves it open. A second packing would
// overwrite the file while chunks are still being read from it, so it must fail and leave the
// bytes and the peer alone.
TEST_F(HostTransferTest, ASecondPackingWaitsForTheRunningTransferAndSequencesWrap) {
  const std::string first = Folder(ProgramFolder::SavedGames) + "First", second = Folder(ProgramFolder::SavedGames) + "Second";
  ASSERT_TRUE(Put(first, RandomBytes(2000, 1)));
  ASSERT_TRUE(Put(second, RandomBytes(3000, 2)));
  ASSERT_TRUE(net_PackTransferFile(first, 1));
  const auto before = plat::ReadWholeFile(TransferFilePath());
  // Throws away the first transfer's announce, so that the emptiness check further down sees the
  // second packing alone.
  PeerReceived();
  EXPECT_FALSE(net_PackTransferFile(second, 1));
  EXPECT_EQ(plat::ReadWholeFile(TransferFilePath()), before);
  EXPECT_TRUE(PeerReceived().empty());
  // Moves the counter to the last 16-bit value instead of sending 65535 chunks. The first source
  // does not shrink below its 2000 bytes, so both passes still have data: one goes out as 65535,
  // the next as 0.
  net_PeerSlot(0).chunkSequence = 65535;
  net_SendNextFileChunk();
  net_SendNextFileChunk();
  const auto chunks = PeerReceived();
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(Be(chunks[0], 4, 2), 65535u);
  EXPECT_EQ(Be(chunks[1], 4, 2), 0u);
  // A source that cannot be read starts nothing and says so.
  int passes = 0;
  // Finishes the first transfer. Were it still open, the refusal below could come from that and
  // would prove nothing about the missing source.
  SendAll(passes);
  g_notes.clear();
  EXPECT_FALSE(net_PackTransferFile(Folder(ProgramFolder::SavedGames) + "Missing", 1));
  EXPECT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(net_PeerSlot(0).transferFile, nullptr);
  EXPECT_TRUE(PeerReceived().empty());
}

// Builds a message of type 3 with the code big-endian in bytes 4 and 5, so code 6 becomes 0 and 6.
std::vector<uint8_t> ControlCode(int code) {
  auto m = Msg(3, 8);
  m[4] = uint8_t(code >> 8);
  m[5] = uint8_t(code);
  return m;
}

TEST_F(HostTransferTest, TheStateFileOfASingleBattleIsSentAndBothHostFilesAreDeletedAfter) {
  // The two modes differ in one respect: in mode 1 the saved copy is deleted after sending, in
  // mode 2 it stays. The transfer file is deleted in both.
  for (const int mode : {1, 2}) {
    GameSettingsRecord& game = *GetGameSettingsRecord();
    game.gameMode = mode;
    game.fileName = "Crossroads";
    const std::string copy = Folder(ProgramFolder::SavedGames) + "Crossroads";
    ASSERT_TRUE(Put(copy, Compressible(3000)));
    g_notes.clear();
    PeerSend(ControlCode(6));
    // A single poll handles the request and carries the transfer to its end: the checks that
    // follow find it closed, cleaned up and delivered.
    NetPoll();
    EXPECT_EQ(NetSession().hostTransfer, 0);
    EXPECT_FALSE(plat::Exists(TransferFilePath()));
    EXPECT_EQ(plat::Exists(copy), mode != 1) << mode;
    // The status text while sending, then the text that was up before.
    EXPECT_EQ(g_notes, (std::vector<std::string>{std::string("status:") + GetResString(kTextSendingStateFile),
                                                 "status:Deploying"}));
    const auto got = PeerReceived();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(net_MessageType(got[0]), 20);
    EXPECT_EQ(net_MessageType(got.back()), 21);
  }
}

TEST_F(HostTransferTest, EscapeWhileTheStateFileIsSentDropsTheClient) {
  GameSettingsRecord& game = *GetGameSettingsRecord();
  game.gameMode = 2;
  game.fileName = "Two Villages";
  // These bytes do not shrink, and 39 chunks hold just 19968 of them, so at least 40 are needed.
  // That keeps the transfer running when Escape is seen at the third pump.
  ASSERT_TRUE(Put(Folder(ProgramFolder::SavedGames) + game.fileName, RandomBytes(20000, 5)));
  g_escapeAfter = 3;
  PeerSend(ControlCode(6));
  NetPoll();
  EXPECT_EQ(g_pumps, 3);
  EXPECT_FALSE(net_HostLinkUp());
  EXPECT_TRUE(IsNetworkLinkLost());
  // The dropped client's transfer ends; the next poll tidies up.
  EXPECT_EQ(net_PeerSlot(0).transferFile, nullptr);
  SetNetworkLinkLost(false);
  g_escapeAfter = 1 << 30;
  NetPoll();
  EXPECT_EQ(NetSession().hostTransfer, 0);
  EXPECT_FALSE(plat::Exists(TransferFilePath()));
}

// ---- the host's start that cannot build its game ----

class HostStartTest : public HostTransferTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    HostTransferTest::SetUp();
    // A fatal failure in MakeCampaign returns from that function alone. Passed on here it marks
    // SetUp as failed, and gtest then does not run the test body.
    ASSERT_NO_FATAL_FAILURE(MakeCampaign());
  }
  void TearDown() override {
    FreeCampaignData();
    HostTransferTest::TearDown();
  }
};

// The parameter picks the failure: 0 names a definition that does not exist, 1 a definition of 300
// random bytes, and 2 offers those same bytes as a saved game. All three must end alike, with one
// warning, no file and no message to the peer.
TEST_P(HostStartTest, AGameThatCannotBeBuiltOrLoadedIsNeitherSavedNorSentAndTheHostLeaves) {
  GameSettingsRecord& game = *GetGameSettingsRecord();
  game.fileName = "Netgame";
  game.gameMode = 2;
  const std::string program = root_ + "/Program";
  const std::string broken = program + "/Data/Ops/Broken.op";
  ASSERT_TRUE(Put(broken, RandomBytes(300, 9)));
  // The recorder may already hold boxes from earlier, so the count before the start is subtracted
  // later.
  const size_t boxes = plat::headless::Recorded().messageBoxes.size();
  switch (GetParam()) {
    case 0: game.definitionPath = program + "/Data/Ops/Missing.op"; break;
    case 1: game.definitionPath = broken; break;
    default:
      game.savedGameChosen = 1;
      game.gamePath = broken;
      break;
  }
  StartNetworkGame();
  const auto& shown = plat::headless::Recorded().messageBoxes;
  // A warning may come as a message box or through the fake's "warn:" note. Adding both requires
  // exactly one in total, whichever way it was shown, so the player is neither left without a
  // reason nor told twice.
  const size_t warned = shown.size() - boxes + size_t(std::count_if(g_notes.begin(), g_notes.end(), [](const auto& n) {
                          return n.starts_with("warn:");
                        }));
  EXPECT_EQ(warned, 1u);
  EXPECT_TRUE(SavedGames().empty());
  EXPECT_FALSE(net_IsNetworkGame());
  EXPECT_TRUE(IsNetworkLinkLost());
  EXPECT_FALSE(Noted("goto:17"));
  bool lost = false;
  // The flag reports what the peer saw: the link has to end on its side too, not just in the
  // host's own state.
  const auto got = PeerReceived(&lost);
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(lost);
}

INSTANTIATE_TEST_SUITE_P(Failures, HostStartTest, ::testing::Values(0, 1, 2));

// ---- the client receives ----

class ClientTransferTest : public ClientTransportTest, public Folders {
 protected:
  // Messages reach the receiver in two ways. HostSend goes over the link and needs the handlers in
  // ClientBoundTable, while Announce and Chunk call the handlers directly. The receiver's state is
  // static to the program and is therefore reset before the first message.
  void SetUp() override {
    ClientTransportTest::SetUp();
    MakeFolders();
    SetNetNeighbours(SessionFakes());
    SetNetGameNeighbours(GameFakes());
    Connect(kConnectionDirectTcp);
    SetNetworkLinkLost(false);
    net_ResetTransferReceiver();
    net_InstallTransferHandlers(ClientBoundTable);
    NetSession().linkState = kLinkUp;
    NetSession().versionReceived = 1;
    CreateOperation();
    GetGameSettingsRecord()->fileName = "Crossroads";
    GetGameSettingsRecord()->playerSide = 1;
  }
  void TearDown() override {
    ClientTransportTest::TearDown();
    DropFolders();
  }
  // The path in the message is the host's own. The client does not write there: the data arrive at
  // its own TransferFilePath().
  static void Announce(uint32_t size) { chandlers_FileAnnounce(FileAnnounceMessage(1, size, "C:\\HF4\\Temp\\nettrans.adb")); }
  static void Chunk(const std::vector<uint8_t>& data, uint16_t sequence) {
    chandlers_FileChunk(FileChunkMessage(data, sequence));
  }
  // A transfer file sent by the scripted host as the real one sends it.
  void HostSendsFile(const std::vector<uint8_t>& file) {
    HostSend(FileAnnounceMessage(1, uint32_t(file.size()), "nettrans.adb"));
    // Cuts the file as the host does, numbering from 0: 1300 bytes go out from offsets 0, 512 and
    // 1024 with lengths 512, 512 and 276. The sequence is narrowed to 16 bits, as in the message.
    for (size_t at = 0, k = 0; at < file.size(); at += 512, ++k)
      HostSend(FileChunkMessage({file.data() + at, std::min<size_t>(512, file.size() - at)}, uint16_t(k)));
  }
};

TEST_F(ClientTransferTest, ChunksInSequenceFillTheFileAndTheLastOneClosesIt) {
  const auto file = RandomBytes(1300, 4);
  Announce(1300);
  EXPECT_TRUE(net_ClientTransferProgress().open);
  EXPECT_EQ(NetSession().transferBegun, 0);
  for (size_t at = 0, k = 0; at < 1300; at += 512, ++k) {
    // Checked before each chunk, so a file closed too early is caught at the chunk where it
    // happened. The receiver closes it when the announced 1300 bytes are in, not on a short chunk.
    EXPECT_TRUE(net_ClientTransferProgress().open) << k;
    Chunk({file.begin() + ptrdiff_t(at), file.begin() + ptrdiff_t(std::min<size_t>(1300, at + 512))}, uint16_t(k));
    EXPECT_EQ(NetSession().transferBegun, 1);
  }
  const auto p = net_ClientTransferProgress();
  EXPECT_FALSE(p.open);
  EXPECT_EQ(p.received, 1300);
  EXPECT_EQ(plat::ReadWholeFile(TransferFilePath()), file);
}

// After chunk 0 the receiver expects 1. Chunk 2 is dropped and the expectation stays at 1, so 3 is
// dropped as well, and the total remains 512 with the file open.
TEST_F(ClientTransferTest, AChunkOutOfSequenceIsDroppedWithEveryOneAfterItButBeginsTheTransfer) {
  Announce(2000);
  Chunk(RandomBytes(512, 1), 0);
  // Chunk 0 has already set the flag. Clearing it shows that the dropped chunk sets it again by
  // itself.
  net_SetTransferBegun(false);
  Chunk(RandomBytes(512, 2), 2);
  EXPECT_EQ(NetSession().transferBegun, 1);
  Chunk(RandomBytes(512, 3), 3);
  EXPECT_EQ(net_ClientTransferProgress().received, 512);
  EXPECT_TRUE(net_ClientTransferProgress().open);
}

TEST_F(ClientTransferTest, AnnouncesAndChunksOutsideTheirBoundsAreRefused) {
  for (const uint32_t size : {0u, uint32_t(kTransferSizeCap + 10)}) {
    // Forgets the previous announce, so that the opened flag can only come from the size under
    // test.
    net_ResetTransferReceiver();
    Announce(size);
    EXPECT_FALSE(net_ClientTransferProgress().opened) << size;
  }
  Announce(5000);
  auto empty = FileChunkMessage(RandomBytes(10, 1), 0);
  empty[6] = empty[7] = 0;
  auto long513 = FileChunkMessage(RandomBytes(10, 1), 0);
  // The length is big-endian: 2 * 256 + 1 = 513, one more than a chunk may carry.
  long513[6] = 2;
  long513[7] = 1;
  auto beyond = FileChunkMessage(RandomBytes(300, 1), 0);
  // The header still states 300 bytes while 100 follow it; copying by the stated length would read
  // past the message.
  beyond.resize(8 + 100);
  // All three carry sequence 0, the number the receiver expects, so they are refused for their
  // lengths and not for their order.
  for (const auto& m : {empty, long513, beyond}) chandlers_FileChunk(m);
  EXPECT_EQ(net_ClientTransferProgress().received, 0);
  EXPECT_TRUE(FileChunkMessage({}, 0).empty());
  EXPECT_TRUE(FileChunkMessage(RandomBytes(513, 1), 0).empty());
}

// One byte a chunk makes the numbers wrap inside a small file. Chunks 0 to 65535 use up the 16-bit
// range and the last is numbered 0 again. A receiver that expected 65536 would drop it and stay
// open one byte short.
TEST_F(ClientTransferTest, SequenceNumbersWrapAt65536) {
  Announce(65537);
  for (uint32_t k = 0; k < 65537; ++k) Chunk({uint8_t(k)}, uint16_t(k));
  EXPECT_FALSE(net_ClientTransferProgress().open);
  EXPECT_EQ(net_ClientTransferProgress().received, 65537);
}

TEST_F(ClientTransferTest, UnpackingWritesTheWorkingFileUnderTheGamesNameOrNothing) {
  GameSettingsRecord& game = *GetGameSettingsRecord();
  const auto source = RandomBytes(5000, 8);
  auto file = *PackTransferBytes(source, 1);
  // A marker value: a successful unpacking replaces the path, a failed one must leave it as it
  // was.
  game.gamePath = "before";
  ASSERT_TRUE(Put(TransferFilePath(), file));
  EXPECT_TRUE(net_UnpackTransferFile());
  EXPECT_EQ(game.gamePath, Folder(ProgramFolder::SavedGames) + "Crossroads");
  EXPECT_EQ(plat::ReadWholeFile(game.gamePath), source);
  EXPECT_FALSE(plat::Exists(TransferFilePath()));
  EXPECT_EQ(net_LastUnpackResult(), true);
  // Damage, or a name that leaves the folder, writes nothing.
  file[20] ^= 0xFF;
  for (const char* name : {"Hedgerows", "..\\Hedgerows"}) {
    game.gamePath = "before";
    game.fileName = name;
    // Each name gets one fault: the ordinary name comes with the damaged file, the name that
    // climbs out of the folder with a good one. The second refusal can therefore come from the
    // name alone.
    ASSERT_TRUE(Put(TransferFilePath(), name[0] == '.' ? *PackTransferBytes(source, 1) : file));
    EXPECT_FALSE(net_UnpackTransferFile()) << name;
    EXPECT_EQ(game.gamePath, "before");
    EXPECT_EQ(net_LastUnpackResult(), false);
  }
  EXPECT_EQ(SavedGames(), std::vector<std::string>{"Crossroads"});
}

TEST_F(ClientTransferTest, AWorkingFileThatDoesNotUnpackEndsTheWaitWithAWarningAndLeaves) {
  auto file = *PackTransferBytes(RandomBytes(3000, 6), 1);
  file[30] ^= 0xFF;
  // The announce and chunks are sent before the client asks and wait on the link until the
  // request's own loop picks them up.
  HostSendsFile(file);
  EXPECT_FALSE(net_RequestStateFile());
  // The bar reached 100, so the whole file had arrived and the failure lies in the unpacking, not
  // in the transfer.
  EXPECT_TRUE(Noted(std::string("box:") + GetResString(kTextAwaitingStateFile) + ":100"));
  EXPECT_EQ(std::count_if(g_notes.begin(), g_notes.end(), [](const auto& n) { return n.starts_with("warn:"); }), 1);
  EXPECT_FALSE(net_IsNetworkGame());
  EXPECT_TRUE(SavedGames().empty());
}

// Each wait of the client against a host that keeps the link and never
// answers: Escape, seen once window messages are handled, ends it.
TEST_F(ClientTransferTest, EveryWaitEndsOnEscapeAgainstAHostThatNeverAnswers) {
  const std::vector<std::pair<const char*, std::function<void()>>> waits{
      {"state file", [] { EXPECT_FALSE(net_RequestStateFile()); }},
      {"unit data", [] { net_ReceiveUnitData(); }},
      {"end state", [] { EXPECT_EQ(net_FetchEndState(), 0); }},
      {"results", [] { net_ReceiveResults(); }},
  };
  for (const auto& [name, wait] : waits) {
    // Each wait starts from the same state. The end state and results flags are cleared because a
    // wait whose answer is already known could finish without pumping at all.
    g_notes.clear();
    g_pumps = 0;
    g_escapeAfter = 4;
    SetNetworkLinkLost(false);
    NetSession().endStateKnown = 0;
    NetSession().resultsReceived = 0;
    wait();
    // Escape reads as held from the fourth pump on, so exactly four means the wait noticed it at
    // once.
    EXPECT_EQ(g_pumps, 4) << name;
    EXPECT_TRUE(IsNetworkLinkLost()) << name;
    EXPECT_FALSE(Noted("battle end")) << name;
  }
  EXPECT_EQ(NetSession().unitWaitAbandoned, 1);
  // A network game that ends during the unit wait abandons it with the
  // battle's end raised.
  SetNetworkLinkLost(false);
  // Escape is put out of reach, which leaves the end of the network game as the cause that stops
  // this wait.
  g_escapeAfter = 1 << 30;
  g_notes.clear();
  g_pumps = 0;
  g_pumped = [] {
    if (g_pumps == 2) GetGameSettingsRecord()->networkGame = 0;
  };
  net_ReceiveUnitData();
  g_pumped = nullptr;
  EXPECT_TRUE(Noted("battle end"));
  EXPECT_EQ(g_notes.back(), "bar:100");
  GetGameSettingsRecord()->networkGame = 1;
}

TEST_F(ClientTransferTest, TheResultsBarNeverPassesAHundredHoweverManyRecordsCome) {
  Operation* op = CreateOperation();
  op->battle.locations[0].value = 100;  // expected: 1 + one location
  // Thirty records come where about two are expected; a bar computed as received over expected
  // without a limit would show about 1500.
  for (int k = 0; k < 30; ++k) HostSend(LocationOwnerMessage(0, 1));
  HostSend(EmptyClientBoundMessage(34));
  // The handlers may be set after the sending because the messages stay queued until
  // net_ReceiveResults fetches them, but they must be in place before that call.
  ClientBoundTable[16].handler = &chandlers_LocationOwner;
  ClientBoundTable[34].handler = &chandlers_ResultsComplete;
  op->battle.map = 0;
  net_ReceiveResults();
  EXPECT_EQ(NetSession().resultsReceived, 1);
  int bars = 0;
  for (const auto& n : g_notes)
    if (n.starts_with("bar:")) {
      ++bars;
      EXPECT_LE(std::stoi(n.substr(4)), 100) << n;
    }
  // Without this the loop above would also pass if no bar had been drawn at all.
  EXPECT_GT(bars, 0);
  EXPECT_EQ(g_notes.back(), "bar:100");
}

}  // namespace
}  // namespace game_transfer_checks
}  // namespace hf4
