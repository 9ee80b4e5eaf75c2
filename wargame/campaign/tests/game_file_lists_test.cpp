// The game file lists over folders of a demo installation: the order of the
// entries, what each list keeps and skips, the saves list's progress and its
// deletion of single battles' working files, rows and clicks, deleting and
// copying entry files with scripted dialogs.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "tools/lib/demo_hf4_install.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/command_screen.h"
#include "wargame/campaign/game_file_lists.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/net_screen.h"
#include "wargame/campaign/operation_files.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transport_services.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/tests/fake_dialog.h"
#include "wargame/shell/tests/shell_fixture.h"

namespace hf4::testing {
namespace game_file_lists_checks {

std::vector<uint8_t> Definition(const std::string& description, int kind) {
  OpDefinition d;
  d.description = description;
  d.kind = kind;
  return EncodeOpDefinition(d);
}

// A saved game's bytes: the block's game mode, turn and turn count.
std::vector<uint8_t> Save(int mode, int turn, int turns, const std::string& description = "Saved") {
  Operation op;
  op.settings.gameMode = mode;
  op.settings.turn = static_cast<int16_t>(turn);
  op.settings.turnCount = static_cast<int16_t>(turns);
  op.definition.description = description;
  op.definition.kind = mode == 1 ? 1 : 2;
  plat::ByteWriter w;
  op.Save(w);
  return w.Take();
}

// A file no one can open, the superuser neither: a local socket's name.
bool MakeSocketFile(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string native = plat::NativePath(path);
  if (fd < 0 || native.size() >= sizeof address.sun_path) return false;
  native.copy(address.sun_path, native.size());
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

class FileLists : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(demo::WriteHf4Installation(temp_ / "demo"));
    ASSERT_TRUE(demo::SealHf4Media(temp_ / "demo"));
    ASSERT_TRUE(plat::SetCurrentFolder(temp_ / "demo/Program"));
    OpenSettingsKey();
    LoadSettings(false);
    InitFolderTable();
    ASSERT_EQ(SetUpDataFolders(), 0);
    GetGameSetupSelection() = GameSetupSelection{};
    ResetListClick();
    SetDialogRunnerForTest([this](const plat::DialogLayout& layout, AppWindow*, plat::DialogHandlers h) {
      FakeDialog d(layout);
      if (h.init) h.init(d);
      if (names_.empty()) return 2;
      const std::string name = names_.front();
      names_.erase(names_.begin());
      if (name.empty()) return 2;  // cancelled
      ++dialogs_;
      d.SetText(1030, name);
      if (!(h.command && h.command(d, 1))) d.End(1);
      return d.result;
    });
  }
  void TearDown() override {
    SetDialogRunnerForTest({});
    DestroyGameFileLists();
    GetGameSetupSelection() = GameSetupSelection{};
    FreeFolders();
    plat::SetCurrentFolder(HFKS_BINARY_DIR);
    CloseSettingsKey();
    ShellTest::TearDown();
  }
  static std::string Folder(ProgramFolder which) { return GetFolderPath(GetProgramFolder(which)->index); }
  static void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(plat::WriteFileAtomic(path, bytes)) << path;
  }
  static std::vector<std::string> Names(const GameFileList& list) {
    std::vector<std::string> names;
    for (int k = 0; k < list.Count(); ++k) names.push_back(list.GetEntryName(k));
    return names;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : plat::headless::Recorded().messageBoxes) texts.push_back(box.text);
    return texts;
  }

  std::vector<std::string> names_;  // typed into the name dialogs; "" cancels
  int dialogs_ = 0;
};

// A host that never opened the set-up screen offers its first single
// battle; hosting again after a failed attempt (the session port was held
// by another program) offers it again instead of the placeholder path,
// which Start would try to load.
TEST_F(FileLists, AHostWithoutTheSetUpScreenOffersTheFirstBattleOnEveryAttempt) {
  ASSERT_EQ(GetCommandScreen(), nullptr);
  Put(Folder(ProgramFolder::BattleData) + "Crossroads.op", Definition("Crossroads", 1));
  net_SetHostChoice(1);
  GameSettingsRecord& record = *GetGameSettingsRecord();
  record.fileName.clear();
  NetScreen_FillSessionInfoAsHost();
  const std::string first = record.gamePath;
  EXPECT_NE(first, kNoGamePath);
  EXPECT_FALSE(record.fileName.empty());
  NetScreen_FillSessionInfoAsHost();
  EXPECT_EQ(record.gamePath, first);
  net_SetHostChoice(0);
}

// The game a host publishes to its client carries the force balance of the
// entry chosen on the set-up screen, as the screen's gauge shows it.
TEST_F(FileLists, AHostPublishesTheForceBalanceOfTheChosenEntry) {
  Put(Folder(ProgramFolder::BattleData) + "Crossroads.op", Definition("Crossroads", 1));
  CreateGameFileLists();
  ASSERT_GT(SingleBattlesList()->Count(), 0);
  ASSERT_EQ(UserBattlesList()->Count(), 0);
  struct Case {
    const char* what;
    int16_t focus;
    int balance;
  };
  // Both sides without groups balance evenly (7); an empty list has no entry.
  for (const Case& c : {Case{"a single battle above", 0, 7}, Case{"no own battle below", 1, 0}}) {
    GetGameSetupSelection().focus = c.focus;
    NetScreen_GetSessionInfo().forceBalance = -1;
    net_PublishSessionInfo();
    EXPECT_EQ(NetScreen_GetSessionInfo().forceBalance, c.balance) << c.what;
  }
  NetScreen_ResetForTest();
}

TEST_F(FileLists, EntriesAreSortedWithoutRegardToCaseAndARefreshFindsTheSameOnes) {
  const std::string own = Folder(ProgramFolder::SavedBattles);
  for (const char* name : {"bravo", "Alpha", "charlie", "ALPHA2", "delta.op"})
    Put(own + name, Definition(std::string("About ") + name, 1));
  Put(own + "notes.txt", {'n', 'o', 't', 'e', 's'});
  Put(own + "locked", Definition("Locked", 1));
  ASSERT_TRUE(plat::CreateFolder(own + "Folder"));
  ASSERT_TRUE(MakeSocketFile(own + "socket"));
  std::filesystem::permissions(plat::NativePath(own + "locked"), std::filesystem::perms::none);
  // Unreadable only where permissions bind (not for the superuser).
  const bool lockedOut = ::geteuid() != 0;

  OpsList list(GetProgramFolder(ProgramFolder::SavedBattles), nullptr, nullptr, "*.*");
  list.Refresh();
  list.Refresh();
  std::vector<std::string> expected{"Alpha", "ALPHA2", "bravo", "charlie", "delta.op"};
  if (!lockedOut) expected.push_back("locked");
  EXPECT_EQ(Names(list), expected);
  EXPECT_STREQ(list.GetEntryTitle(0), "About Alpha");
  EXPECT_STREQ(list.GetEntryInfo(0), "");
  EXPECT_EQ(list.GetEntryKind(0), 1);
  EXPECT_EQ(list.GetEntryMode(0), 1);
  EXPECT_EQ(list.GetEntryFirstMap(0), kOperationMaps);
  EXPECT_EQ(list.GetEntryForceBalance(0), 7);
  EXPECT_EQ(list.GetEntryProgress(0), 0);
  EXPECT_EQ(list.Entry(2)->position, 2);
  EXPECT_TRUE(Boxes().empty());

  // An empty folder: no entry, no row.
  OpsList empty(GetProgramFolder(ProgramFolder::Temp), nullptr, nullptr, "*.*");
  empty.Refresh();
  Gadget* box = CreateListBoxGadget(nullptr, {0, 0, 100, 100});
  int count = -1;
  EXPECT_EQ(empty.FillListBox(box, 0, &count, 8, kFileRowImageSet), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(box->listBox->rowCount, 0);
  // From the second entry, at most two rows.
  EXPECT_EQ(list.FillListBox(box, 1, &count, 2, kFileRowImageSet), 2);
  EXPECT_EQ(count, list.Count());
  ASSERT_EQ(box->listBox->rowCount, 2);
  EXPECT_EQ(box->listBox->rows[0].value, 1);
  EXPECT_EQ(box->listBox->rows[1].value, 2);
  delete box;
}

TEST_F(FileLists, MapsAreListedByBaseNamesOfAtMostEightCharacters) {
  const std::string maps = temp_ / "maps";
  ASSERT_TRUE(plat::CreateFolder(maps));
  const std::string map = "10\r\nGreen Fields\r\n24\r\n27\r\n5\r\n1\r\n";
  for (const char* name : {"Fields.txt", "Fieldsandmore.txt", "Short.v2.txt"})
    Put(maps + "/" + name, std::vector<uint8_t>(map.begin(), map.end()));
  Put(maps + "/Readme.txt", {'h', 'i', '\n'});
  FolderIdPtr folder;
  ASSERT_EQ(FindOrAddFolder(nullptr, maps, &folder), kFileOk);
  GameMapList list(folder.get(), nullptr, nullptr, "*.txt");
  list.Refresh();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Fields", "Short"}));
  EXPECT_EQ(list.Entry(0)->summary.name, "Green Fields");
  EXPECT_EQ(list.Entry(0)->summary.columns, 24);
  EXPECT_EQ(list.Entry(0)->summary.rows, 27);
  EXPECT_EQ(list.GetEntryTitle(0), nullptr);
  EXPECT_FALSE(list.CopyEntryAs(0));
  EXPECT_FALSE(list.DeleteEntryFile(0));
  FreeFolderId(folder);
}

TEST_F(FileLists, TheSavesListShowsProgressAndDeletesOnlyRealSingleBattleWorkingFiles) {
  const std::string saves = Folder(ProgramFolder::SavedGames);
  Put(saves + "Third", Save(2, 3, 6, "Halfway"));
  Put(saves + "fresh", Save(3, 0, 0));
  Put(saves + "Last", Save(2, 6, 6));
  Put(saves + "Working", Save(1, 0, 1));
  // A text whose bytes 40..43 read as game mode 1: not a save, left alone.
  std::vector<uint8_t> text(2000, 'x');
  text[40] = 1;
  text[41] = text[42] = text[43] = 0;
  Put(saves + "Notes", text);
  // A save cut short inside its definition: neither listed nor deleted.
  std::vector<uint8_t> cut = Save(1, 0, 1);
  cut.resize(5000);
  Put(saves + "Cut", cut);
  ASSERT_TRUE(MakeSocketFile(saves + "Socket"));

  SavesList list(GetProgramFolder(ProgramFolder::SavedGames), nullptr, nullptr, "*.*");
  list.Refresh();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"fresh", "Last", "Third"}));
  EXPECT_FALSE(plat::Exists(saves + "Working"));
  EXPECT_TRUE(plat::Exists(saves + "Notes"));
  EXPECT_TRUE(plat::Exists(saves + "Cut"));
  EXPECT_EQ(list.GetEntryProgress(2), 64);
  EXPECT_EQ(list.GetEntryProgress(1), 128);
  EXPECT_EQ(list.GetEntryProgress(0), 0);  // no turns: nothing divided
  EXPECT_EQ(list.GetEntryMode(2), 2);
  EXPECT_EQ(list.GetEntryMode(0), 3);
  EXPECT_STREQ(list.GetEntryTitle(2), "Halfway");
  EXPECT_EQ(list.GetEntryKind(2), 2);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(FileLists, DeletingAnEntryRemovesItsFileAndARefusedDeleteLeavesTheList) {
  const std::string saves = Folder(ProgramFolder::SavedGames);
  for (const char* name : {"One", "Two", "Three"}) Put(saves + name, Save(2, 1, 4));
  SavesList list(GetProgramFolder(ProgramFolder::SavedGames), nullptr, nullptr, "*.*");
  list.Refresh();
  GetGameSetupSelection().lowerRow = 2;
  ASSERT_TRUE(list.DeleteEntryFile(0));  // "One"
  EXPECT_FALSE(plat::Exists(saves + "One"));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Three", "Two"}));
  EXPECT_EQ(list.Entry(1)->position, 1);
  EXPECT_EQ(GetGameSetupSelection().lowerRow, 0);
  // The file went away behind the list's back: the system refuses.
  ASSERT_TRUE(plat::DeleteFile(saves + "Two"));
  EXPECT_FALSE(list.DeleteEntryFile(1));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Three", "Two"}));
  EXPECT_FALSE(list.DeleteEntryFile(5));
}

TEST_F(FileLists, CopyingAsksForANameAgainAfterNoAndCopiesNothingUnderTheSameName) {
  const std::string ops = temp_ / "demo/Program/Data/Ops/";
  const std::string own = Folder(ProgramFolder::SavedBattles);
  Put(own + "Taken", Definition("Taken", 2));
  Put(ops + "Valley.op", Definition("Valley", 2));
  CreateGameFileLists();
  GameFileList* operations = OperationsList();
  ASSERT_NE(operations, nullptr);
  ASSERT_GT(operations->Count(), 0);
  const std::string source = ops + operations->GetEntryName(0);

  // A name in use: No asks again, the next name is taken.
  names_ = {"Taken", "Mine"};
  plat::headless::QueueAnswer(plat::MessageResult::No);
  EXPECT_TRUE(operations->CopyEntryAs(0));
  EXPECT_EQ(dialogs_, 2);
  EXPECT_EQ(plat::ReadWholeFile(own + "Mine"), plat::ReadWholeFile(source));
  EXPECT_NE(plat::ReadWholeFile(own + "Taken"), plat::ReadWholeFile(source));
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], GetResString(kMsgFileCopied));
  // Cancelled: nothing copied.
  names_ = {""};
  EXPECT_FALSE(operations->CopyEntryAs(0));

  // A saved game copied onto itself is left as it is.
  const std::string saves = Folder(ProgramFolder::SavedGames);
  Put(saves + "Game", Save(2, 1, 4));
  SavedGamesList()->Refresh();
  ASSERT_EQ(SavedGamesList()->Count(), 1);
  const auto before = plat::GetAttributes(saves + "Game");
  names_ = {"GAME"};
  plat::headless::QueueAnswer(plat::MessageResult::Yes);
  EXPECT_TRUE(SavedGamesList()->CopyEntryAs(0));
  EXPECT_EQ(Names(*SavedGamesList()), (std::vector<std::string>{"Game"}));
  EXPECT_FALSE(plat::Exists(saves + "GAME") && !plat::Exists(saves + "Game"));
  EXPECT_EQ(plat::ListFolder(saves + "*.*").size(), 1u);
  EXPECT_EQ(plat::GetAttributes(saves + "Game").size, before.size);
  EXPECT_EQ(Boxes().back(), GetResString(kMsgFileCopied));

  // A copy the system refuses (the name is a folder's) is said so.
  ASSERT_TRUE(plat::CreateFolder(saves + "Dir"));
  names_ = {"Dir"};
  plat::headless::QueueAnswer(plat::MessageResult::Yes);
  EXPECT_TRUE(SavedGamesList()->CopyEntryAs(0));
  EXPECT_EQ(Boxes().back(), GetResString(kMsgFileNotCopied));
}

TEST_F(FileLists, RowsAnswerClicksAndTheChosenEntryFollowsTheSelection) {
  const std::string saves = Folder(ProgramFolder::SavedGames);
  for (const char* name : {"b", "a", "c"}) Put(saves + name, Save(2, 1, 4));
  Put(Folder(ProgramFolder::Operations) + "Valley.op", Definition("Valley", 2));
  CreateGameFileLists();
  ASSERT_EQ(SavedGamesList()->Count(), 3);
  GameSetupSelection& selection = GetGameSetupSelection();
  selection.lowerType = 5;
  Gadget* box = CreateListBoxGadget(nullptr, {0, 0, 100, 100});
  int count = 0;
  ASSERT_EQ(SavedGamesList()->FillListBox(box, 1, &count, 5, kFileRowImageSet), 2);
  ListBoxRow& row = box->listBox->rows[1];  // entry 2, "c"
  ASSERT_NE(row.hit, nullptr);
  ASSERT_NE(row.drawPixels, nullptr);
  // The first click selects and moves the focus down; the second, on the
  // selected row, starts.
  EXPECT_EQ(row.hit(&row, {}, 0, 0), 1);
  EXPECT_EQ(selection.lowerRow, 2);
  EXPECT_EQ(selection.focus, 1);
  EXPECT_FALSE(HasListClick());
  const ChosenListEntry chosen = GetChosenListEntry();
  EXPECT_EQ(chosen.folderPath, saves);
  EXPECT_EQ(chosen.name, "c");
  row.hit(&row, {}, 0, 0);
  EXPECT_EQ(GetListClick(), 1);
  delete box;
  // The upper list's rows take the upper selection.
  selection.upperType = 2;
  selection.focus = 1;
  ASSERT_GT(OperationsList()->Count(), 0);
  box = CreateListBoxGadget(nullptr, {0, 0, 100, 100});
  OperationsList()->FillListBox(box, 0, &count, 5, kFileRowImageSet);
  box->listBox->rows[0].hit(&box->listBox->rows[0], {}, 0, 0);
  EXPECT_EQ(selection.focus, 0);
  EXPECT_EQ(selection.upperRow, 0);
  EXPECT_EQ(GetChosenListEntry().name, OperationsList()->GetEntryName(0));
  delete box;
  DestroyGameFileLists();
  EXPECT_EQ(SavedGamesList(), nullptr);
  EXPECT_EQ(GetChosenListEntry().name, "");
}

}  // namespace game_file_lists_checks
}  // namespace hf4::testing
