/*
 * Scans the game's folders into six file lists, draws and answers their rows, and tells the rest
 * of the program which entry is chosen. CreateGameFileLists makes the lists in g_lists; Refresh
 * then hands matching files to AddFile, which parses them and passes usable ones to Keep, and
 * finally sorts them into row order. The row routines hold no list of their own: they look it up
 * by type at the moment of the call, and share the set-up screen's selection with the choice
 * queries at the end. Before creation and after destruction the lookups give null, which the row
 * routines and choice queries check for.
 */
#include "wargame/campaign/game_file_lists.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "platform/core/paths.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/campaign/operation_files.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

namespace {

// Longest path a list builds: folder, name and terminator in 260 bytes.
constexpr size_t kPathRoom = 260;
constexpr size_t kMapBaseNameLength = 8;
// A definition is a few kilobytes and a map text well under a megabyte;
// far larger files are not what the lists show.
constexpr uint64_t kLargestDefinition = 1u << 20;
constexpr uint64_t kLargestMapText = 16u << 20;
// Names start 5 pixels into the row, so a name cut to 148 ends by 153 and stays clear of the
// description at 160.
constexpr int kNameWidth = 148;
constexpr int kDescriptionColour = 56;
constexpr int kThirdColumnColour = 248;
constexpr int kFocusFrameColour = 211;
constexpr int kFocusFrameCut = 35;

// Slot numbers in g_lists, not list types: operations sit in slot 1 but have type 2, single
// battles in slot 2 with type 1. kSpecs must follow this order.
enum ListIndex : size_t { kMaps, kOperations, kSingleBattles, kUserBattles, kSavedGames, kCampaigns, kListCount };
std::array<std::unique_ptr<GameFileList>, kListCount> g_lists;
// While set, this stands in for the player's choice in GetChosenListEntry.
std::optional<ChosenListEntry> g_testEntry;

// lstrcmpiA's order: ASCII letters compared without regard to case.
bool NameBefore(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) {
    // The unsigned cast puts bytes above 127 after all ASCII characters. Folding to lower case
    // also decides where punctuation falls: '_' (95) comes before every letter, since 'A' counts
    // as 97.
    auto lower = [](char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    const unsigned char x = lower(a[k]), y = lower(b[k]);
    if (x != y) return x < y;
  }
  // When one name begins the other, the shorter comes first: "Hill" before "hill2". Names of equal
  // length that differ only in case are before each other in neither direction, which SamePath
  // takes as equality.
  return a.size() < b.size();
}

bool SamePath(const std::string& a, const std::string& b) { return !NameBefore(a, b) && !NameBefore(b, a); }

// A file's bytes when it is readable and not larger than `limit`.
std::optional<std::vector<uint8_t>> ReadSmallFile(const std::string& path, uint64_t limit) {
  const std::optional<uint64_t> size = plat::FileSize(path);
  // The size is checked before reading so that an oversized file is never loaded; a file of
  // exactly `limit` bytes still passes.
  if (!size || *size > limit) return std::nullopt;
  return plat::ReadWholeFile(path);
}

// Types 1 to 3 belong to the upper list box (focus 0), the others to the lower one (focus 1).
bool IsUpperType(int type) { return type >= 1 && type <= 3; }

// The list of a row routine and the entry of the row.
struct RowTarget {
  GameFileList* list;
  int entry;
};

// The rows of each list type draw and answer clicks through the list of that
// type, so the routines are one per type.
template <int Type>
uint8_t DrawFileRow(ListBoxRow* row, const plat::Rect& rect, intptr_t) {
  GameFileList* list = GameFileListOfType(Type);
  // row->value is an index in the sorted order, so a row left over from a longer list finds no
  // entry and draws nothing.
  const GameFileEntry* entry = list && row ? list->Entry(row->value) : nullptr;
  if (!entry) return 0;
  DrawGadgetImageKeyed(qd_GetCurrentPort(), kFileRowImageSet, rect.left, rect.top, 0);
  if (!qd_OpenPortDC()) return 1;
  qd_SetTextStyle(0);
  // string::copy writes no terminator. The zero fill and the one extra byte supply it, even for a
  // name cut at kPathRoom characters.
  char text[kPathRoom + 1] = {};
  entry->name.copy(text, kPathRoom);
  FitTextToWidth(text, sizeof text, kNameWidth, false);
  DrawShadowedText(text, rect.left + 5, rect.bottom - 4);
  const char* title = list->GetEntryTitle(row->value);
  if (title && *title) {
    char description[kOpDescriptionSize + 1] = {};
    std::string_view(title).copy(description, kOpDescriptionSize);
    FitTextToWidth(description, sizeof description, list->descriptionWidth, false);
    DrawTextPlain(description, rect.left + 160, rect.bottom - 4, kDescriptionColour);
  }
  const char* third = list->GetEntryInfo(row->value);
  // Saved games show their mode here instead of the info text: mode 1 gives text 19458 and mode 4
  // gives 19461. A mode outside 1..4 leaves the column blank.
  if (Type == 5) {
    const int mode = list->GetEntryMode(row->value);
    third = mode >= 1 && mode <= 4 ? GetResString(uint32_t(kMsgGameModeNames + mode)) : nullptr;
  }
  if (third && *third) DrawTextPlain(third, rect.left + 350, rect.bottom - 4, kThirdColumnColour);
  const GameSetupSelection& selection = GetGameSetupSelection();
  // Both boxes keep a selected row, but only the one holding the focus gets a frame, so at most
  // one entry appears chosen across the two.
  const int focusedType = selection.focus == 0 ? selection.upperType : selection.lowerType;
  const int focusedRow = selection.focus == 0 ? selection.upperRow : selection.lowerRow;
  if (focusedType == Type && focusedRow == row->value) {
    qd_SetForeColorIndex(qd_GetCurrentPort(), kFocusFrameColour, 0);
    qd_FrameRect({rect.left, rect.top, rect.right - kFocusFrameCut, rect.bottom});
  }
  qd_ClosePortDC();
  return 1;
}

// The last click on a row of each type: its entry and time.
struct LastClick {
  // No row has index -1, so the first click on a list can't pass for the second half of a double
  // click.
  int entry = -1;
  uint32_t timeMs = 0;
};
// Indexed directly by list type, 1 to 5, hence six slots.
std::array<LastClick, 6> g_lastClicks;

// Selects the clicked row and moves the focus to its box. A click on the row that is already
// selected and focused counts as opening it, however long ago the earlier click was.
template <int Type>
uint8_t ClickFileRow(ListBoxRow* row, const plat::Rect&, int, int) {
  GameFileList* list = GameFileListOfType(Type);
  if (!list || !row || !list->Entry(row->value)) return 0;
  GameSetupSelection& selection = GetGameSetupSelection();
  const int16_t focus = IsUpperType(Type) ? 0 : 1;
  // A reference, so the assignment below changes the shared selection itself.
  int16_t& selected = IsUpperType(Type) ? selection.upperRow : selection.lowerRow;
  const int entry = row->value;
  if (entry == selected && selection.focus == focus) {
    SetListClick(1);
    PlaySoundEffect(kListClickSound, 0);
    return 1;
  }
  selected = static_cast<int16_t>(entry);
  selection.focus = focus;
  PlaySoundEffect(kListClickSound, 0);
  LastClick& last = g_lastClicks[size_t(Type)];
  const uint32_t now = ClockMs();
  // Reached when the selection or focus has moved since the last click on this same entry. The
  // unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  if (last.entry == entry && now - last.timeMs <= DoubleClickTimeMs) {
    SetListClick(1);
  } else {
    last = {entry, now};
  }
  return 1;
}

struct ListSpec {
  ProgramFolder folder;
  const char* wildcard;
  int type;
  int descriptionWidth;
  ListBoxDrawRoutine draw;
  ListBoxHitRoutine click;
};

}  // namespace

// ---------------------------------------------------------------- the classes

DirectoryTraverser::DirectoryTraverser(const FolderId* folder, std::string_view wildcard)
    : folderIndex_(folder ? folder->index : kInvalidFolder), wildcard_(wildcard) {
  // Without a folder the path stays empty, and Refresh then leaves the list empty instead of
  // scanning some other place.
  if (folder) folderPath_ = GetFolderPath(folder->index);
  // Names are put right after the folder's path.
  if (!folderPath_.empty() && folderPath_.back() != '\\' && folderPath_.back() != '/') folderPath_ += '\\';
}

// A list that doesn't override this reports its entry count but adds no rows.
int ListUpdater::FillListBox(Gadget*, int, int* countOut, int, int) {
  if (countOut) *countOut = count_;
  return 0;
}

GameFileList::GameFileList(const FolderId* folder, ListBoxDrawRoutine rowDraw, ListBoxHitRoutine rowClick,
                           std::string_view wildcard)
    : DirectoryTraverser(folder, wildcard) {
  rowDraw_ = rowDraw;
  rowClick_ = rowClick;
}

// Frees all the old entries first, so pointers obtained earlier from Entry, GetEntryName or
// GetEntryTitle must not be used after a refresh.
void GameFileList::Refresh() {
  chain_.clear();
  sorted_.clear();
  count_ = 0;
  if (folderPath_.empty()) return;
  for (const plat::FolderEntry& file : plat::ListFolder(folderPath_ + wildcard_)) {
    // The 1 is for the terminator: folder path and name together may take 259 characters. Longer
    // ones are skipped, as are subfolders.
    if (file.folder || file.name.size() + folderPath_.size() + 1 > kPathRoom) continue;
    AddFile(folderPath_, file.name);
  }
  if (chain_.empty()) return;
  for (const auto& entry : chain_) {
    entry->flag = 0;
    entry->info.clear();
    // For now this is the place in chain_, which the sort needs to settle ties; the real row
    // number replaces it after sorting.
    entry->position = static_cast<int32_t>(sorted_.size());
    sorted_.push_back(entry.get());
  }
  // Names equal but for case keep the chain's order.
  std::sort(sorted_.begin(), sorted_.end(), [](const GameFileEntry* a, const GameFileEntry* b) {
    // std::sort doesn't keep equal elements in order, so position breaks the tie. Map lists can
    // have such ties because their names lose everything from the first dot on: "a.txt" and
    // "a.b.txt" are both "a".
    return NameBefore(a->name, b->name) || (!NameBefore(b->name, a->name) && a->position < b->position);
  });
  for (size_t k = 0; k < sorted_.size(); ++k) sorted_[k]->position = static_cast<int32_t>(k);
}

const GameFileEntry* GameFileList::Entry(int index) const {
  return index >= 0 && size_t(index) < sorted_.size() ? sorted_[size_t(index)] : nullptr;
}

const char* GameFileList::GetEntryName(int index) const {
  const GameFileEntry* e = Entry(index);
  return e ? e->name.c_str() : nullptr;
}

// Adds rows for one visible page. With 14 entries, first 10 and 8 visible rows, entries 10 to 13
// are added and 4 is returned, while countOut gets the full 14. A negative first starts at entry
// 0, and a row that can't be added ends the page early.
int GameFileList::FillListBox(Gadget* listBox, int first, int* countOut, int visibleRows, int rowImageSet) {
  int added = 0;
  for (int k = std::max(first, 0); k < count_ && added < visibleRows; ++k, ++added)
    if (!AddListBoxRow(listBox, rowImageSet, k, rowDraw_, nullptr, rowClick_)) break;
  if (countOut) *countOut = count_;
  return added;
}

// Takes ownership of the entry. Files kept in the order A, B, C end up in chain_ as A, C, B, and
// that order decides between equal names in Refresh.
void GameFileList::Keep(std::unique_ptr<GameFileEntry> entry) {
  // Each new entry follows the first one kept.
  chain_.insert(chain_.empty() ? chain_.end() : chain_.begin() + 1, std::move(entry));
  ++count_;
}

bool GameFileList::DeleteEntry(int index) {
  const GameFileEntry* entry = Entry(index);
  // The file goes first; if it can't be deleted, the list stays as it was.
  if (!entry || !plat::DeleteFile(folderPath_ + entry->name)) return false;
  // sorted_ only borrows the entry, so its pointer is removed before the erase from chain_
  // destroys the object. Entry has already checked that index is in range.
  sorted_.erase(sorted_.begin() + index);
  chain_.erase(std::find_if(chain_.begin(), chain_.end(), [&](const auto& e) { return e.get() == entry; }));
  for (size_t k = 0; k < sorted_.size(); ++k) sorted_[k]->position = static_cast<int32_t>(k);
  --count_;
  GameSetupSelection& selection = GetGameSetupSelection();
  // Deleting the last of three rows while lowerRow is 2 leaves a count of 2, so the selection
  // returns to row 0. Otherwise the index stays and now refers to whatever entry moved into it.
  if (selection.lowerRow >= count_) selection.lowerRow = 0;
  return true;
}

// Opens the entry's file from this list's own folder and leaves the name question and the messages
// to SaveUnderAskedName. The lists are not rescanned here, so a copy shows up only after the next
// Refresh.
bool GameFileList::CopyEntryTo(int index, const FolderId* copyFolder) {
  const GameFileEntry* entry = Entry(index);
  if (!entry || !copyFolder) return false;
  DataFilePtr source;
  if (DataFile_Create(FolderId{folderIndex_}, entry->name, DataFile::kRead, &source) != kFileOk)
    FatalErrorExit(GetResString(6));
  return SaveUnderAskedName(*source, *copyFolder, entry->name, kMsgFileNotCopied,
                            [&](DataFile& target) { return DataFile_CopyTo(source.get(), &target) == kFileOk; });
}

bool SaveUnderAskedName(DataFile& source, const FolderId& folder, std::string name, int failureText,
                        const std::function<bool(DataFile& target)>& write) {
  const size_t folderPathLength = GetFolderPath(folder.index).size();
  for (;;) {
    // `name` goes in as the suggestion and comes back as the player's answer, so after a declined
    // overwrite the question starts from the name just typed.
    if (!AskFileName(&name, folderPathLength)) return false;
    DataFilePtr target;
    if (DataFile_Create(folder, name, DataFile::kRead, &target) != kFileOk) FatalErrorExit(GetResString(6));
    bool exists = false;
    DataFile_Exists(target.get(), &exists);
    if (exists && !ConfirmOverwrite(1)) continue;
    // The same file under its own name (the system ignores case) is left alone.
    const bool written = SamePath(source.path, target->path) || write(*target);
    // Choosing the source's own path reports success without calling `write`, which would
    // otherwise have the same file as source and target.
    ShowWarning(GetResString(written ? kMsgFileCopied : failureText));
    // True means the player went through with it, not that the writing worked; failure is told
    // only by the message.
    return true;
  }
}

bool GameMapList::AddFile(const std::string& folderPath, const std::string& name) {
  // Cuts at the first dot, so "valley.txt" is listed as "valley". The entry's name therefore lacks
  // the extension and can't be joined to the folder path to reach the file.
  const std::string base = name.substr(0, name.find('.'));
  // Checked before reading, so files with long names cost no disk access.
  if (base.size() > kMapBaseNameLength) return false;
  auto entry = std::make_unique<GameFileEntry>();
  const auto bytes = ReadSmallFile(folderPath + name, kLargestMapText);
  if (!bytes || ParseMapSummary(*bytes, entry->summary) != 1) return false;
  entry->name = base;
  Keep(std::move(entry));
  return true;
}

void DefinitionFileList::KeepDefinitionEntry(std::unique_ptr<GameFileEntry> entry, const std::string& name,
                                             OpDefinition& definition) {
  entry->name = name;
  // Both values are worked out while the definition is still whole: next its placements are freed,
  // and then it is moved into the header. The caller's definition must not be used afterwards.
  entry->forceBalance = ForceBalanceCode(definition);
  entry->firstMap = FirstDefinitionMap(definition);
  OpDefinition::FreePlacements(definition);
  entry->header = std::move(definition);
  Keep(std::move(entry));
}

int DefinitionFileList::GetEntryForceBalance(int index) const {
  const GameFileEntry* e = Entry(index);
  return e ? e->forceBalance : 0;
}
int DefinitionFileList::GetEntryFirstMap(int index) const {
  const GameFileEntry* e = Entry(index);
  return e ? e->firstMap : 0;
}
const char* DefinitionFileList::GetEntryTitle(int index) const {
  const GameFileEntry* e = Entry(index);
  return e ? e->header.description.c_str() : nullptr;
}
const char* DefinitionFileList::GetEntryInfo(int index) const {
  const GameFileEntry* e = Entry(index);
  return e ? e->info.c_str() : nullptr;
}
int DefinitionFileList::GetEntryKind(int index) const {
  const GameFileEntry* e = Entry(index);
  return e ? e->header.kind : 0;
}

// A file that is too large, unreadable or not a valid definition is left out of the list without a
// message. This matters because the wildcard "*.*" doesn't filter by file type.
bool OpsList::AddFile(const std::string& folderPath, const std::string& name) {
  const auto bytes = ReadSmallFile(folderPath + name, kLargestDefinition);
  OpDefinition definition;
  if (!bytes || ParseOpDefinition(*bytes, definition) != 1) return false;
  KeepDefinitionEntry(std::make_unique<GameFileEntry>(), name, definition);
  return true;
}

// Copies go to the saved battles folder whichever OpsList they come from, so a copied operation or
// campaign lands among the player's own battles.
bool OpsList::CopyEntryAs(int index) { return CopyEntryTo(index, GetProgramFolder(ProgramFolder::SavedBattles)); }

bool SavesList::AddFile(const std::string& folderPath, const std::string& name) {
  // Made before the file is read because the saved settings block is read straight into it; if the
  // header is refused, the entry is dropped with it.
  auto entry = std::make_unique<GameFileEntry>();
  OpDefinition definition;
  // Single battles' working files are deleted here and never listed.
  if (ReadSavedOpHeader(folderPath + name, entry->block, definition) != 1) return false;
  KeepDefinitionEntry(std::move(entry), name, definition);
  return true;
}

int SavesList::GetEntryMode(int index) const {
  const GameFileEntry* e = Entry(index);
  return e ? e->block.gameMode : 0;
}

bool SavesList::CopyEntryAs(int index) { return CopyEntryTo(index, GetProgramFolder(ProgramFolder::SavedGames)); }

int SavesList::GetEntryProgress(int index) const {
  const GameFileEntry* e = Entry(index);
  if (!e || e->block.turnCount <= 0) return 0;
  // Turn 5 of 20 gives 5 * 128 / 20 = 32. The clamp holds the result to 0..128 when the saved turn
  // is negative or beyond the turn count, and the check above avoids dividing by zero.
  return std::clamp(e->block.turn * 128 / e->block.turnCount, 0, 128);
}

// ---------------------------------------------------------------- the six lists

void CreateGameFileLists() {
  DestroyGameFileLists();
  // In ListIndex order, as the loop pairs row k with slot k. Descriptions start at 160 and the
  // third column at 350, so a width of 163 ends at 323 and leaves that column free, while 260
  // would run to 420. Maps have type 0 and no row routines.
  static const ListSpec kSpecs[kListCount] = {
      {ProgramFolder::Maps, "*.txt", 0, 0, nullptr, nullptr},
      {ProgramFolder::Operations, "*.*", 2, 260, &DrawFileRow<2>, &ClickFileRow<2>},
      {ProgramFolder::BattleData, "*.*", 1, 260, &DrawFileRow<1>, &ClickFileRow<1>},
      {ProgramFolder::SavedBattles, "*.*", 4, 163, &DrawFileRow<4>, &ClickFileRow<4>},
      {ProgramFolder::SavedGames, "*.*", 5, 163, &DrawFileRow<5>, &ClickFileRow<5>},
      {ProgramFolder::Campaign, "*.*", 3, 260, &DrawFileRow<3>, &ClickFileRow<3>},
  };
  for (size_t k = 0; k < kListCount; ++k) {
    const ListSpec& s = kSpecs[k];
    const FolderId* folder = GetProgramFolder(s.folder);
    std::unique_ptr<GameFileList> list;
    if (k == kMaps) list = std::make_unique<GameMapList>(folder, s.draw, s.click, s.wildcard);
    else if (k == kSavedGames) list = std::make_unique<SavesList>(folder, s.draw, s.click, s.wildcard);
    else list = std::make_unique<OpsList>(folder, s.draw, s.click, s.wildcard);
    list->type = s.type;
    list->descriptionWidth = s.descriptionWidth;
    g_lists[k] = std::move(list);
  }
  // Scanning starts only once all six slots are filled.
  for (auto& list : g_lists) list->Refresh();
}

void DestroyGameFileLists() {
  for (auto& list : g_lists) list.reset();
  GameSetupSelection& selection = GetGameSetupSelection();
  // These plain pointers refer to lists just destroyed, so they are cleared. The selected types
  // and rows stay, which lets the choice survive a rebuild of the lists.
  selection.upperList = selection.lowerList = nullptr;
}

GameFileList* GameMaps() { return g_lists[kMaps].get(); }
GameFileList* OperationsList() { return g_lists[kOperations].get(); }
GameFileList* SingleBattlesList() { return g_lists[kSingleBattles].get(); }
GameFileList* UserBattlesList() { return g_lists[kUserBattles].get(); }
GameFileList* SavedGamesList() { return g_lists[kSavedGames].get(); }
GameFileList* CampaignsList() { return g_lists[kCampaigns].get(); }

GameFileList* GameFileListOfType(int type) {
  switch (type) {
    case 1: return SingleBattlesList();
    case 2: return OperationsList();
    case 3: return CampaignsList();
    case 4: return UserBattlesList();
    case 5: return SavedGamesList();
    default: return nullptr;
  }
}

namespace {
// The list and row that hold the set-up screen's selection.
std::pair<const GameFileList*, int> ChosenListAndRow() {
  // The one place that turns focus, type and row into a list and row. The row isn't checked here
  // and may lie outside the list; the list may be null.
  const GameSetupSelection& selection = GetGameSetupSelection();
  const bool upper = selection.focus == 0;
  return {GameFileListOfType(upper ? selection.upperType : selection.lowerType),
          upper ? selection.upperRow : selection.lowerRow};
}
}  // namespace

ChosenListEntry GetChosenListEntry() {
  if (g_testEntry) return *g_testEntry;
  const auto [list, row] = ChosenListAndRow();
  // GetEntryName gives null for a row outside the list, so the entry is checked before a string is
  // made from it. An empty result means nothing is chosen.
  if (!list || !list->Entry(row)) return {};
  return {list->FolderPath(), list->GetEntryName(row)};
}

int GetChosenEntryForceBalance() {
  // Asks the list even while a test entry is set. A row outside the list gives 0, as does a
  // missing list.
  const auto [list, row] = ChosenListAndRow();
  return list ? list->GetEntryForceBalance(row) : 0;
}

void SetChosenListEntryForTest(ChosenListEntry entry) {
  // Passing an entry with both strings empty removes the override and brings back the player's own
  // choice.
  if (entry.folderPath.empty() && entry.name.empty()) g_testEntry.reset();
  else g_testEntry = std::move(entry);
}

}  // namespace hf4
