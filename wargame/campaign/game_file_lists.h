// The player's files as the front end lists them: battle maps, the single
// battles, operations and campaigns of the data folders, battles made with
// the scenario editor and saved games. Each list scans one folder, keeps an
// entry per usable file with what the screens show of it, sorted by name
// without regard to case, fills a list box with rows that draw and answer
// clicks themselves, and deletes or copies the files of its entries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wargame/battle_data/battle_map.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/op_definition.h"
#include "wargame/shell/gadgets.h"

namespace hf4 {

struct FolderId;
class GameFileList;

// The mode names of the saves list's third column are 19457 + game mode.
inline constexpr int kMsgGameModeNames = 19457;
inline constexpr int kMsgFileCopied = 30816;
inline constexpr int kMsgFileNotCopied = 30817;
inline constexpr int kFileRowImageSet = 222;
inline constexpr int kListClickSound = 73;

struct DataFile;

// Asks for a file name in `folder` (again after a declined overwrite) and
// writes the file there with `write`, unless the name is the source's own
// path without regard to case, which writes nothing. Then tells text 30816,
// or `failureText` when writing failed. False when the player cancels.
bool SaveUnderAskedName(DataFile& source, const FolderId& folder, std::string name, int failureText,
                        const std::function<bool(DataFile& target)>& write);

// The game set-up screen's choice, kept for the run: the lists shown above
// (1 single battles, 2 operations, 3 campaigns) and below (4 own battles, 5
// saved games), the selected and first shown entry of each, and which of
// the two holds the selection (focus 0 above, 1 below).
struct GameSetupSelection {
  int32_t upperType = 1;
  int32_t lowerType = 4;
  int16_t upperRow = 0;
  int16_t lowerRow = 0;
  int16_t upperTop = 0;
  int16_t lowerTop = 0;
  uint8_t firstOpen = 1;
  GameFileList* upperList = nullptr;
  GameFileList* lowerList = nullptr;
  int16_t focus = 0;
};
GameSetupSelection& GetGameSetupSelection();

// One usable file of a list; which fields are filled depends on the list.
struct GameFileEntry {
  int32_t position = 0;        // in the sorted order
  std::string name;            // maps: the base name; others: the file name
  OpDefinition header;         // name, description, kind, version
  GameSettingsBlock block;     // saved games: the game's settings block
  MapSummary summary;          // maps
  std::string info;            // empty after every refresh
  int32_t forceBalance = 0;
  int32_t firstMap = 0;
  uint8_t flag = 0;            // maps: cleared at every refresh
};

// Walks one folder's files matching a wildcard.
class DirectoryTraverser {
 public:
  DirectoryTraverser(const FolderId* folder, std::string_view wildcard);
  virtual ~DirectoryTraverser() = default;
  // Keeps an entry for the file when it is usable; true when it was kept.
  virtual bool AddFile(const std::string& folderPath, const std::string& name) = 0;
  const std::string& FolderPath() const { return folderPath_; }

 protected:
  uint16_t folderIndex_;
  std::string wildcard_;
  std::string folderPath_;
};

// What a list box asks of a list.
class ListUpdater {
 public:
  virtual ~ListUpdater() = default;
  // Rows from entry `first` on, at most `visibleRows`; the entry count goes
  // to `countOut`. Returns the rows added.
  virtual int FillListBox(Gadget* listBox, int first, int* countOut, int visibleRows, int rowImageSet);
  virtual bool DeleteEntryFile(int index) = 0;
  int Count() const { return count_; }

 protected:
  int32_t count_ = 0;
  ListBoxDrawRoutine rowDraw_ = nullptr;
  ListBoxHitRoutine rowClick_ = nullptr;
};

class GameFileList : public DirectoryTraverser, public ListUpdater {
 public:
  GameFileList(const FolderId* folder, ListBoxDrawRoutine rowDraw, ListBoxHitRoutine rowClick,
               std::string_view wildcard);

  bool AddFile(const std::string& folderPath, const std::string& name) override = 0;
  virtual int GetEntryMode(int index) const { return GetEntryKind(index); }
  virtual int GetEntryForceBalance(int) const { return 0; }
  virtual int GetEntryFirstMap(int) const { return 0; }
  // Scans the folder again: entries of the usable files, sorted by name
  // without regard to case.
  virtual void Refresh();
  virtual const char* GetEntryName(int index) const;
  virtual const char* GetEntryTitle(int index) const = 0;
  virtual const char* GetEntryInfo(int index) const = 0;
  virtual int GetEntryExtra(int) const { return 0; }
  virtual int GetEntryKind(int index) const = 0;
  // Copies the entry's file under a name the player types, in the list's
  // copy folder; the player is told whether it was copied. False when the
  // player cancelled (or the list copies nothing).
  virtual bool CopyEntryAs(int index) = 0;
  virtual int GetEntryProgress(int) const { return 0; }

  int FillListBox(Gadget* listBox, int first, int* countOut, int visibleRows, int rowImageSet) override;
  bool DeleteEntryFile(int) override { return false; }

  // The entry at a sorted position, or null.
  const GameFileEntry* Entry(int index) const;
  // The list's type on the set-up screen (1..5, 0 for the maps).
  int type = 0;
  // Description width of the rows; the saves list shows a third column.
  int descriptionWidth = 260;

 protected:
  void Keep(std::unique_ptr<GameFileEntry> entry);
  bool DeleteEntry(int index);
  bool CopyEntryTo(int index, const FolderId* copyFolder);

  std::vector<std::unique_ptr<GameFileEntry>> chain_;  // in the order kept
  std::vector<GameFileEntry*> sorted_;
};

class GameMapList final : public GameFileList {
 public:
  using GameFileList::GameFileList;
  bool AddFile(const std::string& folderPath, const std::string& name) override;
  const char* GetEntryTitle(int) const override { return nullptr; }
  const char* GetEntryInfo(int) const override { return nullptr; }
  int GetEntryKind(int) const override { return 0; }
  bool CopyEntryAs(int) override { return false; }
};

// What the definition and saves lists share: entries read from a
// definition, with its force balance, first map, description and kind.
class DefinitionFileList : public GameFileList {
 public:
  using GameFileList::GameFileList;
  int GetEntryForceBalance(int index) const override;
  int GetEntryFirstMap(int index) const override;
  const char* GetEntryTitle(int index) const override;
  const char* GetEntryInfo(int index) const override;
  int GetEntryKind(int index) const override;
  bool DeleteEntryFile(int index) override { return DeleteEntry(index); }

 protected:
  void KeepDefinitionEntry(std::unique_ptr<GameFileEntry> entry, const std::string& name,
                           OpDefinition& definition);
};

class OpsList final : public DefinitionFileList {
 public:
  using DefinitionFileList::DefinitionFileList;
  bool AddFile(const std::string& folderPath, const std::string& name) override;
  bool CopyEntryAs(int index) override;
};

class SavesList final : public DefinitionFileList {
 public:
  using DefinitionFileList::DefinitionFileList;
  bool AddFile(const std::string& folderPath, const std::string& name) override;
  int GetEntryMode(int index) const override;
  bool CopyEntryAs(int index) override;
  // Turn x 128 / turn count of the saved block: 0..128, 0 without turns.
  int GetEntryProgress(int index) const override;
};

// The six lists of the program, made and scanned together (maps,
// operations, single battles, own battles, saved games, campaigns) and
// destroyed together.
void CreateGameFileLists();
void DestroyGameFileLists();
GameFileList* GameMaps();
GameFileList* OperationsList();
GameFileList* SingleBattlesList();
GameFileList* UserBattlesList();
GameFileList* SavedGamesList();
GameFileList* CampaignsList();
// The list the set-up screen shows for a type 1..5, or null.
GameFileList* GameFileListOfType(int type);
// The force balance code of the entry the set-up screen has chosen (0
// without one).
int GetChosenEntryForceBalance();

}  // namespace hf4
