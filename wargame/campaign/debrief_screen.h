// The debrief screen (modes 11 and 12): after a battle, why it ended, its
// result, the battle map and on request both sides' losses; for an
// operation also the operation's standing, a map of its areas by who holds
// them and the losses over the whole operation. Continue goes on to the
// next battle or turn (or back to set-up once the operation is over),
// Leave back to set-up, Save game as keeps the game under another name and
// Details shows the soldiers who fought.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/video/pixels.h"
#include "platform/video/window.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/shell/hf_screen.h"

namespace hf4 {

struct Operation;

// Control slots (also the control index given to Command).
enum DebriefSlot : int {
  kDbBattleTab = 0, kDbOperationTab = 1, kDbLeave = 2, kDbContinue = 3, kDbDetail = 4,
  kDbResult1 = 5, kDbResult2 = 6, kDbSaveAs = 7, kDbDetails = 8, kDbSlotCount = 9,
};

inline constexpr int kOperationMapCount = 43;
inline constexpr int kMsgOperationOver = 31416;
// Our text when Save game as cannot copy or write the game.
inline constexpr int kMsgSaveGameFailed = 31450;
// Our text when Continue cannot read the operation's working file back.
inline constexpr int kMsgContinueFailed = 31451;

// Where the area-map image of operation map m is drawn.
plat::Point AreaMapPosition(int map);

// One number of the loss tables: its value, the column it is centred on
// and its line.
struct LossCell {
  int value, centreX, y;
  bool operator==(const LossCell&) const = default;
};
// The numbers of the battle's (0) or the operation's (1) loss tables. Each
// side's score record counts the other side's losses: side 1's record (the
// losses of side 0) fills the left block, side 0's the right.
std::vector<LossCell> LossTableCells(const Operation& operation, int which);

// What Continue and Leave call of the turn manager, the saved games and
// network play; tests put fakes in place (null restores the program's own).
struct DebriefServices {
  void (*freeBattleData)();
  bool (*nextContestedArea)(int* map, int* ownGroup, int* enemyGroup);
  int (*loadOperation)(Operation* operation, std::string_view path, int withTurnSection);
  bool (*endTurn)(Operation* operation);
  void (*beginTurn)();
  bool (*isNetworkClient)();
  bool (*requestStateFile)();
};
void SetDebriefServices(const DebriefServices* services);

class DebriefScreen final : public HFScreen {
 public:
  DebriefScreen();
  ~DebriefScreen() override;
  void Open() override;
  void Close() override;
  void Redraw() override;
  void Command(int index, int button) override;
  void Key(ScreenInputEvent* event) override;
  void Mouse(ScreenInputEvent* event) override;
  void Tick() override;

  void ShowPage(int page);
  void DrawPageContent();
  void DrawResultTexts(int page);
  void DrawAreaMap();
  // 0 the battle's score records, 1 the operation's.
  void DrawLossTables(int which);

  int Page() const { return page_; }
  int BattleMap() const { return battleMap_; }
  int BattleGroupIndex() const { return battleGroup_; }

 private:
  void Leave();
  void Continue();
  void RestoreBackground(const plat::Rect& rect);

  int page_ = 1;
  int battleMap_ = -1;
  int battleGroup_ = -1;
  int playerSide_ = 0;
  int gameMode_ = 1;
  Operation* operation_ = nullptr;
  // The three texts of the page shown: title, text and spare.
  std::array<std::array<char, 256>, 3> texts_{};
};

DebriefScreen* GetDebriefScreen();
// Shown instead of the result texts (kept between visits).
bool GetDebriefDetailFlag();
void SetDebriefDetailFlag(bool on);

// Asks for a name and keeps the game under it in "Games\Save\": in mode 11
// a copy of the working file, elsewhere the current operation written
// afresh. False when the player cancels.
bool SaveGameAs();

// Copies `rect` of a background picture onto the same place of `port`.
void RestorePictureArea(PicHandle picture, DrawPort* port, const plat::Rect& rect);

}  // namespace hf4
