// The whole program on the headless back end with its virtual clock, in a
// demo installation: started, the demo single battle chosen in the game
// settings record and entered through mode 13, begun, run for some clock
// steps and ended by each way a battle ends. Each run happens in a child
// process (start-up leaves the whole program set up); the child reports a
// failed check on standard error and exits with 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/core/tests/real_window.h"
#include "platform/video/backend.h"
#include "platform/video/png.h"
#include "tools/lib/demo_hf4.h"
#include "tools/lib/demo_hf4_install.h"
#include "tools/lib/hf4_map_visibility.h"
#include "wargame/Tools/resource_file.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/battle_lifecycle.h"
#include "wargame/battle_view/battle_panels.h"
#include "wargame/battle_view/battle_screen.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/battle_view/lesson_runner.h"
#include "wargame/battle_view/message_log.h"
#include "wargame/battle_view/selection_sets.h"
#include "wargame/battle_view/unit_picking.h"
#include "wargame/battle_view/view_centring.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/effects.h"
#include "wargame/battle_view/map_panels.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/map_overlay.h"
#include "wargame/battle_view/map_sprites.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/tests/view_fixture.h"
#include "wargame/battle_view/vehicle_display.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/shell/map_pictures.h"
#include "wargame/shell/window.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/boot_camp_screen.h"
#include "wargame/campaign/debrief_screen.h"
#include "wargame/campaign/details_screen.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/combat_records.h"
#include "wargame/combat/damage.h"
#include "wargame/combat/value_scales.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/popup_box.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/tests/shell_fixture.h"
#include "wargame/tasks/order_services.h"
#include "wargame/tasks/team_control.h"

namespace hf4 {

// Of wargame/shell/system_glue.h and window.h, whose window message type
// would meet the network's message type of the same name in this file's
// compile batch.
plat::Window* GetPlatformWindow();
int HandleMenuCommand(uint32_t id);

namespace battle_program_checks {

constexpr int kAllChecksHeld = 10;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Where a team can be clicked: a drawn pixel of one of its men (screen
// point), searched around each man's feet; false when none shows.
bool TeamClickPoint(const Team& team, int* x, int* y) {
  for (int16_t member : team.forceData.member) {
    const ViewObject* man = member >= 0 ? GetSoldierViewObject(member, team.side) : nullptr;
    if (man == nullptr) continue;
    int fx = 0, fy = 0;
    MapToViewPoint(man->x, man->y, &fx, &fy);
    for (int dy = -30; dy <= 4; ++dy)
      for (int dx = -8; dx <= 8; ++dx) {
        ViewObject* picked = nullptr;
        if (PickUnitAtScreenPoint(fx + dx, fy + dy, &picked) && picked != nullptr && ViewObjectTeam(picked) == &team) {
          *x = fx + dx;
          *y = fy + dy;
          return true;
        }
      }
  }
  return false;
}

// Steps of the window's script from now on, at offsets in milliseconds, and
// the main loop run until the last has passed.
bool PlayInput(const std::string& steps, uint32_t lastMs) {
  const uint64_t now = plat::headless::Now();
  std::istringstream in(steps);
  std::string line, text;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const size_t space = line.find(' ');
    text += std::to_string(now + std::stoul(line.substr(0, space))) + line.substr(space) + "\n";
  }
  text += std::to_string(now + 600000) + " paint\n";
  const auto script = plat::headless::ParseScript(text);
  if (!script) return false;
  plat::headless::UseScript(*script);
  for (int pass = 0; pass < 5000 && plat::headless::Now() < now + lastMs + 200; ++pass) RunMainLoopPass();
  return plat::headless::Now() >= now + lastMs;
}

std::string Point(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// A picture of the display's pixel form against the golden picture (below).
bool PixelsMatchGolden(std::vector<uint16_t> pixels, int width, int height, const char* golden);

class BattleProgram : public testing::ShellTest {
 protected:
  static void SetUpTestSuite() {
    root_ = new testing::TempFolder();
    std::string err;
    ok_ = demo::WriteHf4DataSet(*root_ / "demo") &&
          demo::WriteMapVisibility(*root_ / "demo/Program", "Hamlet", {}, err);
    if (!err.empty()) std::fprintf(stderr, "%s\n", err.c_str());
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(ok_);
    // The installation's record goes into this test's own settings store.
    ASSERT_TRUE(demo::WriteHf4Installation(*root_ / "demo") && demo::SealHf4Media(*root_ / "demo"));
    ASSERT_TRUE(programResources_.Load(testing::BuiltResource("HF4.rsrc"))) << programResources_.error();
    SetProgramResourcesForTest([this](uint32_t type, uint32_t id) { return programResources_.Find(type, id); });
  }
  void TearDown() override {
    SetProgramResourcesForTest({});
    ShellTest::TearDown();
  }

  // In the child: starts the program, chooses the demo battle and enters
  // mode 13; false (with the reason on standard error) when the battle is
  // not on screen afterwards.
  // A battle size of the player's (width 0: the saved one) is kept as it is,
  // also where the demo's small map does not fill it: the view is black
  // beyond the map.
  static bool EnterDemoBattle(int gameMode, const char* battle = "Crossroads.op", int width = 0, int height = 0) {
    const std::string program = *root_ / "demo/Program";
    std::filesystem::current_path(program);
    plat::headless::UseScript(*plat::headless::ParseScript("600000 paint\n"));
    if (InitGame() != 1) return Fail("start-up");
    if (width != 0) {
      SetDisplaySettingNumber(kSetScreenX, width);
      SetDisplaySettingNumber(kSetScreenY, height);
      SetBattleFitForTest([](int, int) { return true; });
    }
    GameSettingsRecord& record = *GetGameSettingsRecord();
    record.gameMode = gameMode;
    record.playerSide = 0;
    record.networkGame = 0;
    record.gamePath = program + "/Data/Battles/" + battle;
    GameSettingsBlock block;
    block.playerSide = 0;
    // A time limit of 15 minutes, as the set-up screen writes it: the clock shows.
    block.end[kEndTimer] = 1;
    block.timerValue = 9000;
    if (NewOperationFromDefinition(CreateOperation(), record.gamePath, 1, block) != 1) return Fail("operation");
    GoToMode(kModeBattleLoading);
    for (int pass = 0; pass < 5 && GetCurrentMode() != kModeBattle; ++pass) RunMainLoopPass();
    if (GetCurrentMode() != kModeBattle) return Fail("mode 10");
    if (!IsBattleActive() || GetBattleClock() == nullptr) return Fail("battle set up");
    if (CurrentOperation()->endCode != 1 || Sides[0].soldierCount == 0) return Fail("battle prepared");
    return true;
  }
  // Runs `check` in a child for each pixel form with the name of that
  // form's golden picture (`name` with "_565.png" or "_555.png").
  template <class Check>
  static void InBothPixelForms(const std::string& name, Check check) {
    for (const auto format : {plat::PixelFormat::RGB565, plat::PixelFormat::RGB555}) {
      const std::string golden = name + (format == plat::PixelFormat::RGB555 ? "_555.png" : "_565.png");
      SCOPED_TRACE(golden);
      EXPECT_EXIT(
          {
            SetDisplayPixelFormatForTest(format);
            std::_Exit(check(golden.c_str()) ? kAllChecksHeld : 1);
          },
          ::testing::ExitedWithCode(kAllChecksHeld), "");
    }
  }
  // In a real window's child: the demo battle on the desktop back end, the
  // start popup closed and some passes of the main loop run.
  static bool EnterDemoBattleInAWindow() {
    plat::UseBackend(plat::BackendKind::Sdl);
    if (!EnterDemoBattle(1)) return false;
    ClosePopupBox();
    for (int pass = 0; pass < 20; ++pass) RunMainLoopPass();
    return true;
  }
  // Begins the battle as the player's begin will, and runs clock steps.
  static bool BeginAndRun() {
    if (gameModeIsBootCamp()) {
      // The lesson's introduction holds the clock while it shows.
      for (int pass = 0; pass < 20 && !IsPopupBoxShown(); ++pass) RunMainLoopPass();
      if (!IsPopupBoxShown()) return Fail("the boot camp's introduction");
      ClosePopupBox();
      if (!IsBattleClockRunning()) return Fail("boot camp begins at once");
    } else {
      if (!IsPopupBoxShown()) return Fail("start popup");
      ClosePopupBox();
      GetGameSettingsRecord()->battleStarted = 1;
      StartBattleClock();
    }
    for (int pass = 0; pass < 1000 && BattleTime < 5; ++pass) RunMainLoopPass();
    if (BattleTime < 5 || !IsBattleActive()) return Fail("clock steps");
    return true;
  }
  // In the child: the demo battle commanded through the window's input.
  static bool CommandTheDemoBattle() {
    bool ok = EnterDemoBattle(1);
    if (ok && IsPopupBoxShown()) ClosePopupBox();
    Team& team = Sides[0].teams[0];
    CenterViewOnTeam(&team);
    for (int pass = 0; ok && pass < 3; ++pass) RunMainLoopPass();
    int x = 0, y = 0;
    if (ok && !TeamClickPoint(team, &x, &y)) ok = Fail("the team shows in the view");
    // A point on the player's ground a few tiles from the team, in the view.
    const int from = team.position.tile;
    int dropX = -1, dropY = -1;
    int teamX = 0, teamY = 0;
    MapLocationToPixels(from, team.position.subCell, teamX, teamY);
    for (int step = 2; step <= 8 && dropX < 0; ++step)
      for (int dy = -step; dy <= step && dropX < 0; ++dy)
        for (int dx = -step; dx <= step && dropX < 0; ++dx) {
          const int mx = teamX + dx * 40, my = teamY + dy * 40;
          if (std::max(std::abs(dx), std::abs(dy)) != step || mx < 5 || my < 5 || mx >= Map.columns * 40 - 5 ||
              my >= Map.rows * 40 - 5 || COM_SideControlsMegatile(mx / 120, my / 120, 0) == 0)
            continue;
          int sx = 0, sy = 0;
          MapToViewPoint(mx, my, &sx, &sy);
          const plat::Rect& view = GetViewGeometry().view;
          if (sx < view.left + 30 || sx >= view.right - 30 || sy < view.top + 30 || sy >= view.bottom - 40) continue;
          dropX = sx;
          dropY = sy;
        }
    if (ok && dropX < 0) ok = Fail("own ground beside the team");
    if (ok && !PlayInput("20 mouse-down left " + Point(x, y) + "\n400 mouse-move " + Point(dropX, dropY) +
                             "\n600 mouse-up left " + Point(dropX, dropY) + "\n",
                         600))
      ok = Fail("the drag played");
    if (ok && (team.position.tile == from || GetInterfaceState() != kInterfaceIdle)) ok = Fail("the team placed by the drag");
    if (ok) {
      GetGameSettingsRecord()->battleStarted = 1;
      StartBattleClock();
      for (int pass = 0; pass < 1000 && BattleTime < 5; ++pass) RunMainLoopPass();
    }
    if (ok && !TeamClickPoint(team, &x, &y)) ok = Fail("the placed team shows");
    if (ok && !PlayInput("20 mouse-down right " + Point(x, y) + "\n60 mouse-up right " + Point(x, y) + "\n", 100))
      ok = Fail("the right click played");
    plat::Rect menu;
    GetMenuAnchor(&menu);
    if (ok && (GetInterfaceState() != kInterfacePopupMenu || menu.empty())) ok = Fail("the order menu open");
    const std::string row = Point(menu.left + menu.width() / 2, menu.top + 6);
    if (ok && !PlayInput("20 mouse-down left " + row + "\n60 mouse-up left " + row + "\n", 100))
      ok = Fail("the Move row played");
    if (ok && GetInterfaceState() != kInterfaceOrderPick) ok = Fail("the Move row picks a target");
    // Two tiles to the side of where the team stands now.
    const int column = team.position.tile % Map.columns, tileRow = team.position.tile / Map.columns;
    const int toColumn = column + (column + 2 < Map.columns ? 2 : -2);
    int targetX = 0, targetY = 0;
    MapToViewPoint(toColumn * 40 + 20, tileRow * 40 + 20, &targetX, &targetY);
    const std::string target = Point(targetX, targetY);
    if (ok && !PlayInput("20 mouse-down left " + target + "\n60 mouse-up left " + target + "\n", 100))
      ok = Fail("the target click played");
    const int32_t queuedAt = BattleTime;
    for (int pass = 0; ok && pass < 1000 && BattleTime < queuedAt + 2; ++pass) RunMainLoopPass();
    const PlayerOrder* order = FirstActiveOrder();
    if (ok && (order == nullptr || order->kind != kOrderMove || order->team != &team || team.control == nullptr ||
               team.control->task == nullptr))
      ok = Fail("the move order handed to the team as a task");
    // Its marker shows at the target (and answers a click) once the team moves.
    for (int pass = 0; ok && pass < 1000 && team.currentTask == nullptr && TeamControl_GetMoveTask(team.control) == nullptr;
         ++pass)
      RunMainLoopPass();
    PlayerOrder* marked = nullptr;
    if (ok && !(PickOrderMarkerAt(targetX, targetY, &marked) && marked == FirstActiveOrder())) {
      std::fprintf(stderr, "current %p move %p active %p\n", (void*)team.currentTask,
                   (void*)TeamControl_GetMoveTask(team.control), (void*)FirstActiveOrder());
      ok = Fail("the order's marker");
    }
    // Ctrl+1 stores the team's group; 1 recalls it.
    if (ok && !PlayInput("10 key-down 17\n20 key-down 49\n30 key-up 49\n40 key-up 17\n", 60))
      ok = Fail("Ctrl+1 played");
    const TeamSelection* stored = GetTeamSelectionSets() != nullptr ? GetTeamSelectionSets()->Stored(1) : nullptr;
    if (ok && (stored == nullptr || !stored->Contains(&team))) ok = Fail("group 1 stored");
    if (ok) {
      GetTeamSelectionSets()->ClearCurrent();
      DeselectTeam();
    }
    if (ok && !PlayInput("20 char 49\n", 40)) ok = Fail("1 played");
    if (ok && (GetSelectedBattleTeam() != &team || !GetTeamSelectionSets()->IsInCurrent(&team)))
      ok = Fail("group 1 recalled");
    return ok;
  }
  // A click (press and release) at a screen point through the window.
  static bool ClickAt(int x, int y, const char* button = "left") {
    return PlayInput(std::string("20 mouse-down ") + button + " " + Point(x, y) + "\n60 mouse-up " + button + " " +
                         Point(x, y) + "\n",
                     100);
  }
  // Clicks the shown popup; false when none shows.
  static bool ClickPopup() {
    if (!IsPopupBoxShown()) return Fail("a popup shows");
    const plat::Rect place = GetPopupBox().place;
    return ClickAt(place.left + place.width() / 2, place.top + place.height() / 2);
  }
  // In the child: the second demo boot camp mission chosen on the boot camp
  // screen and played through the window to its end: the introduction, the
  // lesson's popup and arrow, the Move order given with the mouse on the
  // marked tile, the success, the closing popup and the way back.
  // In the child: the program started, the boot camp screen shown and its
  // second mission chosen, up to the lesson's introduction.
  static bool EnterShortBootCampMission(bool fastest = false) {
    const std::string program = *root_ / "demo/Program";
    std::filesystem::current_path(program);
    plat::headless::UseScript(*plat::headless::ParseScript("600000 paint\n"));
    if (InitGame() != 1) return Fail("start-up");
    // In real time the team walks at the fastest game speed.
    if (fastest) SetSetting(kSetGameSpeed, 0);
    GoToMode(kModeBootCamp);
    for (int pass = 0; pass < 20 && GetBootCampScreen() == nullptr; ++pass) RunMainLoopPass();
    if (GetBootCampScreen() == nullptr) return Fail("mode 20");
    if (!GetBootCampScreen()->StartLesson(1)) return Fail("the lesson's battle built");
    // Mode 13 loads the battle and goes on to mode 10.
    for (int pass = 0; pass < 20 && GetCurrentMode() != kModeBattle; ++pass) RunMainLoopPass();
    if (GetCurrentMode() != kModeBattle) return Fail("mode 10");
    for (int pass = 0; pass < 20 && GetLessonRunner().state == kLessonInactive; ++pass) RunMainLoopPass();
    if (GetLessonRunner().state != kLessonIntroShown || !IsPopupBoxShown()) return Fail("the introduction");
    return true;
  }
  // The lesson's success popup as shown, against the picture the real
  // window's check compares its screenshot with.
  static bool SuccessPopupMatchesGolden() {
    const plat::Rect& r = GetLessonRunner().stepPopupRect;
    const plat::PixelView frame = GetPlatformWindow()->LastFrame();
    if (r.left < 0 || r.top < 0 || r.right > frame.width || r.bottom > frame.height) return false;
    std::vector<uint16_t> crop;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) crop.push_back(reinterpret_cast<const uint16_t*>(frame.Row(y))[x]);
    const bool is555 = frame.format == plat::PixelFormat::RGB555;
    const std::string golden = std::string("lesson_success_popup") + (is555 ? "_555.png" : "_565.png");
    return PixelsMatchGolden(std::move(crop), r.width(), r.height(), golden.c_str());
  }
  static bool PlayTheShortBootCampMission() {
    if (!EnterShortBootCampMission()) return false;
    const LessonRunner& runner = GetLessonRunner();
    if (!ClickPopup()) return Fail("the introduction closed by a click");
    if (runner.state != kLessonRunningA || runner.arrowCount != 1 || !runner.stepPopupShown)
      return Fail("the lesson's popup and arrow");
    if (!ClickPopup() || runner.state != kLessonWaiting) return Fail("the lesson waits for the player");
    if (!IsBattleClockRunning()) return Fail("the clock runs while the player acts");
    // A player who takes his time, as on a real desktop: half a minute of
    // battle passes before his order, and the lesson still waits for it.
    const int32_t slowUntil = BattleTime + 300;
    for (int pass = 0; pass < 20000 && BattleTime < slowUntil && GetCurrentMode() == kModeBattle; ++pass)
      RunMainLoopPass();
    if (BattleTime < slowUntil || GetCurrentMode() != kModeBattle || runner.state != kLessonWaiting)
      return Fail("the lesson waits for a slow player");
    // The Move order: a right click on the lesson's team, the Move row, the tile.
    Team& team = LessonTeam();
    CenterViewOnTeam(&team);
    for (int pass = 0; pass < 3; ++pass) RunMainLoopPass();
    int x = 0, y = 0;
    if (!TeamClickPoint(team, &x, &y)) return Fail("the team shows");
    if (!ClickAt(x, y, "right")) return Fail("the right click played");
    plat::Rect menu;
    GetMenuAnchor(&menu);
    if (GetInterfaceState() != kInterfacePopupMenu || menu.empty()) return Fail("the order menu open");
    if (!ClickAt(menu.left + menu.width() / 2, menu.top + 6)) return Fail("the Move row played");
    if (GetInterfaceState() != kInterfaceOrderPick) return Fail("the Move row picks a target");
    const int tileX = runner.lesson.actionArg3 * 40, tileY = runner.lesson.actionArg4 * 40;
    CenterViewOnLocation(runner.lesson.actionArg3, runner.lesson.actionArg4, 5);
    int targetX = 0, targetY = 0;
    MapToViewPoint(tileX + 10, tileY + 10, &targetX, &targetY);
    if (!ClickAt(targetX, targetY)) return Fail("the target click played");
    if (!runner.orderAccepted) return Fail("the lesson accepts the order");
    // The team walks there; its order's end is the success.
    for (int pass = 0; pass < 40000 && runner.state == kLessonWaiting; ++pass) RunMainLoopPass();
    if (runner.state != kLessonRunningSuccess || !runner.stepPopupShown || runner.arrowCount != 0)
      return Fail("the success popup");
    // A frame or two for the popup to be presented.
    PlayInput("", 300);
    if (!SuccessPopupMatchesGolden()) return Fail("the success popup's picture");
    if (!ClickPopup() || runner.state != kLessonOutroShown) return Fail("the closing popup");
    if (!ClickPopup()) return Fail("the closing popup closed");
    for (int pass = 0; pass < 1000 && GetCurrentMode() != kModeBootCamp; ++pass) RunMainLoopPass();
    if (GetCurrentMode() != kModeBootCamp) return Fail("back in mode 20");
    if (IsBattleActive() || runner.active) return Fail("torn down");
    return true;
  }
  // The team the waiting lesson's action names.
  static Team& LessonTeam() {
    const Lesson& lesson = GetLessonRunner().lesson;
    return Sides[static_cast<size_t>(lesson.actionArg1)].teams[static_cast<size_t>(lesson.actionArg2)];
  }
  static bool gameModeIsBootCamp() { return GetGameSettingsRecord()->gameMode == 4; }
  // The order layer's own services, its log lines kept as "SIDE/TEAM KIND TEXT".
  static std::vector<std::string>& LogLines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static OrderQueueServices LoggingOrderServices() {
    OrderQueueServices services = DefaultOrderQueueServices();
    services.postTeamLogMessage = [](Team* team, const char* text, int kind) {
      LogLines().push_back(std::to_string(team->side) + "/" + std::to_string(team->index) + " " +
                           std::to_string(kind) + " " + text);
    };
    return services;
  }
  // Runs passes until the mode is reached.
  static bool EndsIn(int mode) {
    for (int pass = 0; pass < 1000 && GetCurrentMode() != mode; ++pass) RunMainLoopPass();
    if (GetCurrentMode() != mode) {
      std::fprintf(stderr, "mode %d, not %d\n", GetCurrentMode(), mode);
      return false;
    }
    if (IsBattleActive() || GetBattleClock() != nullptr) return Fail("torn down");
    // Only a battle whose results were applied clears the battle-started byte.
    if ((mode == kModeDebrief) != (GetGameSettingsRecord()->battleStarted == 0)) return Fail("results");
    return true;
  }
  static bool Fail(const char* what) {
    std::fprintf(stderr, "failed: %s\n", what);
    return false;
  }

  static testing::TempFolder* root_;
  static bool ok_;
  ResourceFile programResources_;
};
testing::TempFolder* BattleProgram::root_ = nullptr;
bool BattleProgram::ok_ = false;

// The checks on a real desktop: the program in a window under a window
// manager, driven with xdotool and its frames on screenshots. Their clicks
// run on the clock, so they run with no other test beside them.
class BattleDesktop : public BattleProgram {};

TEST_F(BattleProgram, EveryWayOutOfTheDemoBattleLeadsToItsMode) {
  struct Case {
    const char* what;
    int gameMode;
    void (*end)();
    int mode;
  } const cases[] = {
      {"quit confirmed", 1,
       [] {
         plat::headless::QueueAnswer(plat::MessageResult::Yes);
         ConfirmQuitBattle();
       },
       kModeGameSetUp},
      {"agreed end", 1, [] { EndBattleByAgreement(); }, kModeDebrief},
      {"withdrawal", 1, [] { WithdrawSide(0); }, kModeDebrief},
      {"flight ordered", 1, [] { QueueFleeOrder(); }, kModeDebrief},
      {"lost link", 1, [] { SetNetworkLinkLost(true); }, kModeNetSetUp},
      {"the battle's time limit", 1,
       [] {
         Operation& operation = *CurrentOperation();
         operation.settings.end[kEndTimer] = 1;
         operation.settings.timerValue = BattleTime + 10;
       },
       kModeDebrief},
      {"boot camp", 4,
       [] {
         plat::headless::QueueAnswer(plat::MessageResult::Yes);
         ConfirmQuitBattle();
       },
       kModeBootCamp},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          bool ok = EnterDemoBattle(c.gameMode) && BeginAndRun();
          if (ok) {
            c.end();
            ok = EndsIn(c.mode);
          }
          std::_Exit(ok ? kAllChecksHeld : 1);
        },
        ::testing::ExitedWithCode(kAllChecksHeld), "")
        << c.what;
  }
}

// The short demo boot camp mission, from the boot camp screen back to it.
TEST_F(BattleProgram, TheShortDemoBootCampMissionIsPlayedToItsEndWithTheMouse) {
  EXPECT_EXIT(std::_Exit(PlayTheShortBootCampMission() ? kAllChecksHeld : 1), ::testing::ExitedWithCode(kAllChecksHeld),
              "");
}

// After a battle ended by agreement the debrief shows the battle page; its
// Details button shows the soldiers who fought and comes back; Continue
// leaves the single battle for the set-up screen.
TEST_F(BattleProgram, AfterAnAgreedEndTheDebriefShowsTheDetailsAndLeadsBackToSetUp) {
  EXPECT_EXIT(
      {
        bool ok = EnterDemoBattle(1) && BeginAndRun();
        if (ok) {
          EndBattleByAgreement();
          ok = EndsIn(kModeDebrief);
        }
        DebriefScreen* debrief = GetDebriefScreen();
        if (ok && (debrief == nullptr || debrief->Page() != 0 || debrief->BattleMap() != FirstOperationMap()))
          ok = Fail("debrief battle page");
        if (ok) {
          debrief->Command(kDbDetails, 1);
          if (GetCurrentMode() != kModeDetails2) ok = Fail("details");
        }
        const DetailsScreen* details = GetDetailsScreen();
        if (ok && (details->Group() != 0 || details->TeamCount() == 0 || details->MemberCounts()[0] == 0 ||
                   details->IconSurface() == nullptr))
          ok = Fail("the group that fought");
        if (ok) {
          GetDetailsScreen()->Command(kDtBack, 1);
          if (GetCurrentMode() != kModeDebrief) ok = Fail("back to the debrief");
        }
        if (ok) {
          debrief->Command(kDbContinue, 1);
          if (GetCurrentMode() != kModeGameSetUp) ok = Fail("continue");
        }
        std::_Exit(ok ? kAllChecksHeld : 1);
      },
      ::testing::ExitedWithCode(kAllChecksHeld), "");
}

// In the child: the screen's bottom 42 rows (the control panel's place in
// either layout) once the screen is repainted; nothing when the battle's
// back surface is not of the screen's size.
std::vector<uint16_t> ControlPanelRows() {
  RepaintBattleScreen();
  const plat::Rect screen = GetDisplayRect();
  const std::vector<uint16_t> back = testing::PortPixels(GetBattleViewPort());
  if (back.size() != size_t(screen.width()) * size_t(screen.height())) return {};
  const std::vector<uint16_t> shown = testing::PortPixels(GetDisplayPort());
  return {shown.end() - ptrdiff_t(screen.width()) * 42, shown.end()};
}

// The demo battle's small map keeps the display at the front end's size.
// After its debrief the next battle is loaded at once, as an operation's
// next battle is through the map screens, which keep that size too: the
// screen shows that battle's control panel as it showed the first one's,
// in the expanded layout and after F5 switched to the normal one and back.
TEST_F(BattleProgram, TheNextBattleOnTheKeptDisplayShowsTheControlPanelAsTheFirstDid) {
  EXPECT_EXIT(
      {
        bool ok = EnterDemoBattle(1);
        const plat::Rect display = GetDisplayRect();
        if (ok && !IsBattleLayoutExpanded()) ok = Fail("the demo's expanded layout");
        const std::vector<uint16_t> first = ok ? ControlPanelRows() : std::vector<uint16_t>{};
        if (ok && first.empty()) ok = Fail("the first battle's back surface of screen size");
        ok = ok && BeginAndRun();
        if (ok) {
          EndBattleByAgreement();
          ok = EndsIn(kModeDebrief);
        }
        if (ok) {
          GameSettingsBlock block;
          block.playerSide = 0;
          if (NewOperationFromDefinition(CreateOperation(), GetGameSettingsRecord()->gamePath, 1, block) != 1)
            ok = Fail("the next battle's operation");
        }
        if (ok) {
          GoToMode(kModeBattleLoading);
          for (int pass = 0; pass < 5 && GetCurrentMode() != kModeBattle; ++pass) RunMainLoopPass();
          if (GetCurrentMode() != kModeBattle || !IsBattleActive()) ok = Fail("the next battle set up");
        }
        if (ok && !(GetDisplayRect() == display)) ok = Fail("the display kept");
        if (ok && ControlPanelRows() != first) ok = Fail("the next battle's control panel");
        if (ok) {
          HandleMenuCommand(1132);
          HandleMenuCommand(1132);
          if (!IsBattleLayoutExpanded() || ControlPanelRows() != first) ok = Fail("the control panel after F5 twice");
        }
        std::_Exit(ok ? kAllChecksHeld : 1);
      },
      ::testing::ExitedWithCode(kAllChecksHeld), "");
}

// Orders queued in the running demo battle become tasks on their teams'
// records at the next clock step, and a finished task reports back through
// the message log; a cease-fire order proposes the cease-fire.
// The demo battle commanded through the window's input: a team held and
// dragged onto its side's ground during deployment, the battle begun, a
// right click on the team, the menu's Move row and a click on the map give
// it a move order whose task runs and whose marker is drawn; Ctrl+1 stores
// its group and 1 recalls it.
TEST_F(BattleProgram, TheDemoBattleIsCommandedWithTheMouseAndTheKeys) {
  EXPECT_EXIT(std::_Exit(CommandTheDemoBattle() ? kAllChecksHeld : 1), ::testing::ExitedWithCode(kAllChecksHeld), "");
}

TEST_F(BattleProgram, OrdersOfTheRunningDemoBattleBecomeTasksAndReportBack) {
  EXPECT_EXIT(
      {
        std::vector<std::string>& lines = LogLines();
        ScopedOrderQueueServices scope(LoggingOrderServices());
        bool ok = EnterDemoBattle(1) && BeginAndRun();
        Team& team = Sides[0].teams[0];
        const auto order = [&team](int kind, int taskKind, int x, int y) {
          PlayerOrder* o = SetOrderTargetPoint(SetOrderTeam(NewOrderRecord(), &team), x, y);
          o->kind = kind;
          return QueueOrder(SetOrderMoveMode(SetOrderTaskKind(o, taskKind), kind == 0 ? 1 : 3)) == 1;
        };
        ok = ok && team.control != nullptr && order(kOrderMove, kOrderTaskMove, 200, 200) &&
             order(kOrderDefend, kOrderTaskDefend, 200, 200);
        const int32_t queuedAt = BattleTime;
        for (int pass = 0; ok && pass < 1000 && BattleTime == queuedAt; ++pass) RunMainLoopPass();
        if (ok && (FirstPendingOrder() != nullptr || FirstActiveOrder() == nullptr ||
                   FirstActiveOrder()->kind != kOrderDefend || team.control->task == nullptr ||
                   team.control->task->kind != kTaskDefend || !lines.empty()))
          ok = Fail("the orders were handed over, the defend order last, the cancelled move unreported");
        // The task layer reports the task carried out.
        if (ok) ReportTaskOutcome(team.control->task.get(), 0);
        if (ok && (lines.size() != 1 || !lines[0].starts_with("0/0 3 ") || FirstActiveOrder() != nullptr))
          ok = Fail("the report of the finished order");
        if (ok) {
          QueueCeaseFireOrder();
          for (int pass = 0; pass < 1000 && CurrentOperation()->agreeToEnd[0] != 1; ++pass) RunMainLoopPass();
          if (CurrentOperation()->agreeToEnd[0] != 1) ok = Fail("the cease-fire proposed");
        }
        std::_Exit(ok ? kAllChecksHeld : 1);
      },
      ::testing::ExitedWithCode(kAllChecksHeld), "");
}

// A move order queued for a demo team walks through the planner: the team is
// given its steps, walks them and arrives, and the order reports back.
TEST_F(BattleProgram, AMoveOrderOfTheRunningDemoBattleArrives) {
  EXPECT_EXIT(
      {
        std::vector<std::string>& lines = LogLines();
        ScopedOrderQueueServices scope(LoggingOrderServices());
        bool ok = EnterDemoBattle(1) && BeginAndRun();
        Team& team = Sides[0].teams[0];
        const int from = team.position.tile;
        // Two tiles to the side of where the team stands, on the map.
        const int column = from % Map.columns;
        const int row = from / Map.columns;
        const int toColumn = column + (column + 2 < Map.columns ? 2 : -2);
        PlayerOrder* o = SetOrderTargetPoint(SetOrderTeam(NewOrderRecord(), &team), toColumn * 40 + 20, row * 40 + 20);
        o->kind = kOrderMove;
        ok = ok && team.control != nullptr && QueueOrder(SetOrderMoveMode(SetOrderTaskKind(o, kOrderTaskMove), 1)) == 1;
        bool arrived = false;
        for (int pass = 0; ok && pass < 20000 && !arrived && BattleTime < 3000; ++pass) {
          RunMainLoopPass();
          arrived = team.control && team.control->task && team.control->task->kind == kTaskDefend &&
                    FirstActiveOrder() == nullptr;
        }
        if (ok && !arrived) ok = Fail("the move order carried out");
        const int distance = std::max(std::abs(team.position.tile % Map.columns - toColumn),
                                      std::abs(team.position.tile / Map.columns - row));
        if (ok && distance > 1) ok = Fail("the team at its target");
        if (ok && (lines.empty() || !lines.back().starts_with("0/0 3 "))) ok = Fail("the report of the arrival");
        std::_Exit(ok ? kAllChecksHeld : 1);
      },
      ::testing::ExitedWithCode(kAllChecksHeld), "");
}

bool ViewShowsMapMarkersClockAndScrolls() {
  bool ok = true;
  auto fail = [&ok](const char* what) {
    std::fprintf(stderr, "failed: %s\n", what);
    ok = false;
  };
  ClosePopupBox();
  UpdateAndDrawBattleView(true, true);
  UpdateAndDrawBattleView(true, true);
  const BattleViewGeometry& g = GetViewGeometry();
  DrawPort* mapPort = GetBattleMapPort();
  const std::vector<uint16_t> map = testing::PortPixels(mapPort);
  const int mapWidth = mapPort->surface.width, mapHeight = mapPort->surface.height;
  const std::vector<uint16_t> screen = testing::PortPixels(GetDisplayPort());
  const int screenWidth = GetDisplayPort()->surface.width;
  auto at = [&](int x, int y) { return screen[static_cast<size_t>(y * screenWidth + x)]; };
  auto mapAt = [&](int x, int y) {
    const int mx = x - g.view.left + g.visible.left, my = y - g.view.top + g.visible.top;
    return mx < mapWidth && my < mapHeight ? std::optional(map[static_cast<size_t>(my * mapWidth + mx)])
                                           : std::nullopt;
  };
  // The map where the view shows it, black beyond a map smaller than the view.
  // The mini-map in its corner blends the map's picture over the view.
  const MiniMapPanel* mini = GetMiniMapPanel();
  const plat::Rect miniMap = mini != nullptr && mini->shown ? mini->screenRect : plat::Rect{};
  long shown = 0, all = 0, black = 0, beyond = 0;
  for (int y = g.view.top; y < g.view.bottom; ++y)
    for (int x = g.view.left; x < g.view.right; ++x) {
      if (miniMap.Contains(x, y)) continue;
      if (const auto m = mapAt(x, y)) {
        ++all;
        shown += at(x, y) == *m;
      } else {
        ++beyond;
        black += at(x, y) == PaletteToPixel(255);
      }
    }
  if (all == 0 || shown * 100 / all < 90) fail("the map in the view");
  if (beyond > 0 && black * 100 / beyond < 90) fail("black beyond the map");
  // The clock and the gauges stand on the screen.
  const int clockTop = g.view.bottom - 30;
  int covered = 0;
  for (int y = clockTop; y < clockTop + 28; ++y)
    for (int x = 560; x < 608; ++x) covered += at(x, y) != mapAt(x, y).value_or(PaletteToPixel(255));
  if (EndTime == 0 || covered < 28 * 48 * 8 / 10) fail("clock and gauges");
  // The player's team markers, each in its marker colour.
  int markers = 0;
  for (const Team& team : Sides[0].teams) {
    if (team.kind == -1) break;
    int x = 0, y = 0;
    MapLocationToPixels(team.position.tile, team.position.subCell, x, y);
    x = std::max(x - 16, 0) + 10 - g.visible.left + g.view.left;
    y = std::max(y - 36, 0) + 3 - g.visible.top + g.view.top;
    const int colour = MarkerColour(&team, nullptr, -2);
    if (g.view.Contains(x, y) && colour != 255 && at(x, y) == PaletteToPixel(colour)) ++markers;
  }
  if (markers == 0) fail("team markers");
  // The player's soldiers stand at their tiles: something of each one's
  // sprite covers the map where his frame lies.
  int soldiers = 0, drawn = 0;
  for (int index = 0; index < Sides[0].soldierCount; ++index) {
    const ViewObject* object = GetSoldierViewObject(index, 0);
    if (object == nullptr || object->soldier->healthState >= 3) continue;
    int tileX = 0, tileY = 0;
    MapLocationToPixels(object->soldier->tile, object->soldier->subCell, tileX, tileY);
    if (object->x != tileX || object->y != tileY) fail("a soldier away from his tile");
    const SpriteFrameHeader h = GetSpriteStore().slots[kSoldierSpriteSlot].FrameHeader(object->sprite[0]);
    const plat::Rect box = plat::Rect::XYWH(MapToViewX(object->x) - h.anchorX, MapToViewY(object->y) - h.anchorY,
                                            h.width, h.rowCount);
    if (box.Intersect(g.view) != box) continue;
    ++soldiers;
    int differs = 0;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) differs += at(x, y) != mapAt(x, y).value_or(PaletteToPixel(255));
    drawn += differs > 0;
  }
  if (soldiers == 0 || drawn != soldiers) fail("the player's soldiers on the map");
  // A scroll moves the picture where the map is wider or taller than the
  // view; the demo map is not, so the view stays.
  const bool moves = mapWidth > g.view.width() || mapHeight > g.view.height();
  if (ScrollView(40, 24) != moves) fail("scroll");
  UpdateAndDrawBattleView(true, true);
  if (!moves && testing::PortPixels(GetDisplayPort()) != screen) fail("the unscrolled view");
  if (const char* folder = std::getenv("HF4_VIEW_FRAMES")) {
    std::vector<uint16_t> copy = screen;
    const plat::PixelView view{reinterpret_cast<uint8_t*>(copy.data()), screenWidth * 2, screenWidth,
                               static_cast<int>(copy.size()) / screenWidth, DisplayPixelFormat()};
    plat::SavePng(view, std::string(folder) + "/deployment.png");
  }
  return ok;
}

TEST_F(BattleProgram, TheViewShowsTheDemoMapWithMarkersClockAndGaugesAndScrolls) {
  EXPECT_EXIT(std::_Exit(EnterDemoBattle(1) && ViewShowsMapMarkersClockAndScrolls() ? kAllChecksHeld : 1),
              ::testing::ExitedWithCode(kAllChecksHeld), "");
}

// A screenshot's pixel taken back to the program's 16-bit form: the top
// bits of each channel, whichever way the desktop widened them.
uint16_t ShotPixel16(uint32_t p, bool is555) {
  const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return is555 ? static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
               : static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The start of a desktop session: this test program started again as the
// named child test, and the wait (three minutes at most, or until the
// child ends) for the file it writes once its window shows the battle.
std::string StartWindowChild(const std::string& child, const std::string& readyFile) {
  return "unset HFKS_BACKEND SDL_VIDEODRIVER\n"
         "HF4_WINDOW_FOLDER=\"$PWD\" ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy \"$1\" \\\n"
         "  --gtest_filter=BattleProgram." + child + " --gtest_also_run_disabled_tests > child.out 2>&1 &\n"
         "pid=$!\ntries=0\n"
         "until [ -f " + readyFile + " ] || ! kill -0 $pid 2>/dev/null || [ $tries -gt 1800 ]; do\n"
         "  tries=$((tries + 1)); sleep 0.1\n"
         "done\n";
}

// Runs a session begun by StartWindowChild on a desktop of the program's
// screen size, then tells the child that the desktop is done and checks
// that both ended well.
void RunWindowSession(const std::string& folder, const std::string& session) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto run = plat::testing::RunOnVirtualDesktop(folder, session + "touch shot.done\nwait_exit $pid exit.txt\n",
                                                      {self}, "-screen 0 800x600x24");
  EXPECT_EQ(run.exitCode, 0) << run.log;
  ASSERT_EQ(ReadWhole(folder + "/exit.txt"), "0\n") << ReadWhole(folder + "/child.out");
}

// The real desktop back end on a virtual display of the program's screen
// size under a window manager: the demo battle's deployment frame shows in
// the full-screen window exactly as the program presented it. The program
// runs in this test program started again on the desktop (the child test
// below), which writes the picture it presented last, then waits for the desktop's
// screenshot before it ends.
TEST_F(BattleDesktop, TheRealWindowShowsTheDeploymentFrameAsPresented) {
  HFKS_NEED_REAL_WINDOW_TOOLS();
  const std::string folder = temp_ / "desktop";
  ASSERT_TRUE(plat::CreateFolders(folder));
  const std::string session = StartWindowChild("DISABLED_WindowChild", "presented.raw") + R"SH(
# The picture goes up at the next refresh; a loaded machine may take longer
# than the second that is plenty otherwise, so two more screenshots follow.
sleep 1
shot shown1.png
sleep 2
shot shown2.png
sleep 4
shot shown3.png
)SH";
  ASSERT_NO_FATAL_FAILURE(RunWindowSession(folder, session));
  // The presented picture: width, height, whether 5-5-5, then the pixels.
  const std::string raw = ReadWhole(folder + "/presented.raw");
  ASSERT_GE(raw.size(), 12u);
  int32_t header[3];
  std::memcpy(header, raw.data(), sizeof header);
  const int width = header[0], height = header[1];
  const bool is555 = header[2] != 0;
  ASSERT_EQ(raw.size(), 12u + static_cast<size_t>(width) * height * 2);
  // The screenshots' pixels taken back to the program's 16-bit form: the
  // top bits of each channel, whichever way the desktop widened them. One
  // of them shows the presented picture exactly.
  long differing = 0;
  plat::Rect where{width, height, 0, 0};
  for (const char* name : {"/shown1.png", "/shown2.png", "/shown3.png"}) {
    std::string error;
    const auto shown = plat::LoadPng(folder + name, &error);
    ASSERT_TRUE(shown) << error;
    ASSERT_EQ(shown->width, width);
    ASSERT_EQ(shown->height, height);
    differing = 0;
    where = {width, height, 0, 0};
    for (int i = 0; i < width * height; ++i) {
      const uint16_t back = ShotPixel16(shown->pixels[static_cast<size_t>(i)], is555);
      uint16_t presented = 0;
      std::memcpy(&presented, raw.data() + 12 + static_cast<size_t>(i) * 2, 2);
      if (back == presented) continue;
      ++differing;
      where = {std::min(where.left, i % width), std::min(where.top, i / width), std::max(where.right, i % width + 1),
               std::max(where.bottom, i / width + 1)};
    }
    if (differing == 0) break;
  }
  EXPECT_EQ(differing, 0) << "pixels of the window unlike the presented picture, within (" << where.left << ","
                          << where.top << ")-(" << where.right << "," << where.bottom << ")";
}

// Started by the check above on its desktop only.
TEST_F(BattleProgram, DISABLED_WindowChild) {
  const char* folder = std::getenv("HF4_WINDOW_FOLDER");
  if (folder == nullptr) GTEST_SKIP() << "run by the real-window check";
  const std::string out = folder;
  // The battle screen blinks its clock, so the program stops between two
  // passes of its main loop: the picture it presented last, once its
  // refresh has come, stays on the screen until the desktop has
  // photographed it (a minute at most).
  ASSERT_TRUE(EnterDemoBattleInAWindow());
  plat::Window* window = GetPlatformWindow();
  ASSERT_NE(window, nullptr);
  for (int refresh = 0; refresh < 3; ++refresh) window->WaitForEvent(40);
  const plat::PixelView frame = window->LastFrame();
  ASSERT_TRUE(frame.format == plat::PixelFormat::RGB565 || frame.format == plat::PixelFormat::RGB555);
  const int32_t header[3] = {frame.width, frame.height, frame.format == plat::PixelFormat::RGB555 ? 1 : 0};
  {
    std::ofstream raw(out + "/presented.part", std::ios::binary);
    raw.write(reinterpret_cast<const char*>(header), sizeof header);
    for (int y = 0; y < frame.height; ++y)
      raw.write(reinterpret_cast<const char*>(frame.Row(y)), static_cast<std::streamsize>(frame.width) * 2);
  }
  std::filesystem::rename(out + "/presented.part", out + "/presented.raw");
  for (int wait = 0; wait < 600 && !std::filesystem::exists(out + "/shot.done"); ++wait) plat::SleepMs(100);
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

// The demo battle commanded on the real desktop as a player would: the
// program, begun, in this test program started again on a virtual display
// (the child below), which names where its first team can be clicked; a
// right click there opens the order menu, whose area on the desktop's
// screenshot is the golden picture of the open menu; a click on its Move
// row and one on the map give the team a move order whose marker the child
// then finds where the map was clicked.
TEST_F(BattleDesktop, TheOrderMenuOpensOnTheRealDesktopAndItsMoveRowGivesAMoveOrder) {
  HFKS_NEED_REAL_WINDOW_TOOLS();
  const std::string folder = temp_ / "desktop";
  ASSERT_TRUE(plat::CreateFolders(folder));
  const std::string session = StartWindowChild("DISABLED_MenuWindowChild", "team.txt") + R"SH(appears() {
  tries=0
  until [ -f "$1" ] || ! kill -0 $pid 2>/dev/null || [ $tries -gt 1200 ]; do tries=$((tries + 1)); sleep 0.1; done
}
appears team.txt
if [ -f team.txt ]; then
  read tx ty < team.txt
  xdotool mousemove "$tx" "$ty" click 3
  appears menu.txt
fi
if [ -f menu.txt ]; then
  read left top right bottom rowx rowy mx my f < menu.txt
  # The menu goes up at the next refresh; a loaded machine may take longer.
  sleep 1
  shot menu1.png
  sleep 3
  shot menu2.png
  xdotool mousemove "$rowx" "$rowy" click 1
  sleep 1
  xdotool mousemove "$mx" "$my" click 1
fi
wait_exit $pid exit.txt
)SH";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto run = plat::testing::RunOnVirtualDesktop(folder, session, {self}, "-screen 0 800x600x24");
  EXPECT_EQ(run.exitCode, 0) << run.log;
  EXPECT_EQ(ReadWhole(folder + "/exit.txt"), "0\n") << ReadWhole(folder + "/child.out");
  // The menu's rectangle and the program's pixel format.
  std::istringstream menu(ReadWhole(folder + "/menu.txt"));
  int left = 0, top = 0, right = 0, bottom = 0, rowX = 0, rowY = 0, mapX = 0, mapY = 0, is555 = 0;
  ASSERT_TRUE(menu >> left >> top >> right >> bottom >> rowX >> rowY >> mapX >> mapY >> is555)
      << ReadWhole(folder + "/child.out");
  ASSERT_TRUE(left >= 0 && top >= 0 && right <= 800 && bottom <= 600 && left < right && top < bottom);
  // One of the screenshots shows the menu: its pixels in the program's
  // 16-bit form are the golden picture's.
  const int width = right - left, height = bottom - top;
  std::vector<uint16_t> crop;
  for (const char* name : {"/menu1.png", "/menu2.png"}) {
    std::string error;
    const auto shown = plat::LoadPng(folder + name, &error);
    ASSERT_TRUE(shown) << error;
    ASSERT_EQ(shown->width, 800);
    crop.clear();
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        crop.push_back(
            ShotPixel16(shown->pixels[static_cast<size_t>(y * shown->width + x)], is555 != 0));
    const std::string golden = std::string(HFKS_SOURCE_DIR "/wargame/battle_view/tests/golden/order_menu_open") +
                               (is555 != 0 ? "_555.png" : "_565.png");
    const auto want = plat::LoadPng(golden, &error);
    if (want && want->width == width && want->height == height) {
      const plat::PixelView view{reinterpret_cast<uint8_t*>(crop.data()), width * 2, width, height,
                                 is555 != 0 ? plat::PixelFormat::RGB555 : plat::PixelFormat::RGB565};
      const auto got = plat::DecodePng(plat::EncodePng(view), &error);
      if (got && got->pixels == want->pixels) break;
    }
  }
  testing::ExpectGoldenIn(HFKS_SOURCE_DIR "/wargame/battle_view/tests/golden/", crop, width, height, is555 != 0,
                          "order_menu_open");
}

// Started by the check above on its desktop only: each step waits for the
// desktop's input (a minute at most), the main loop running meanwhile.
TEST_F(BattleProgram, DISABLED_MenuWindowChild) {
  const char* folder = std::getenv("HF4_WINDOW_FOLDER");
  if (folder == nullptr) GTEST_SKIP() << "run by the real-desktop order menu check";
  plat::UseBackend(plat::BackendKind::Sdl);
  const std::string out = folder;
  const auto runUntil = [](const std::function<bool()>& done, uint32_t ms) {
    const uint32_t start = plat::ClockMs();
    while (!done() && plat::ClockMs() - start < ms) {
      RunMainLoopPass();
      plat::SleepMs(5);
    }
    return done();
  };
  const auto writeFile = [&out](const char* name, const std::string& text) {
    std::ofstream(out + "/part.txt") << text << "\n";
    std::filesystem::rename(out + "/part.txt", out + "/" + name);
  };
  bool ok = EnterDemoBattle(1);
  if (ok && IsPopupBoxShown()) ClosePopupBox();
  if (ok) {
    GetGameSettingsRecord()->battleStarted = 1;
    StartBattleClock();
    if (!runUntil([] { return BattleTime >= 5; }, 60000)) ok = Fail("clock steps");
  }
  Team& team = Sides[0].teams[0];
  CenterViewOnTeam(&team);
  for (int pass = 0; ok && pass < 3; ++pass) RunMainLoopPass();
  int x = 0, y = 0;
  if (ok && !TeamClickPoint(team, &x, &y)) ok = Fail("the team shows in the view");
  if (ok) writeFile("team.txt", Point(x, y));
  // The menu takes its place once it is drawn.
  plat::Rect menu;
  const auto menuShown = [&menu] {
    GetMenuAnchor(&menu);
    return GetInterfaceState() == kInterfacePopupMenu && !menu.empty();
  };
  if (ok && !runUntil(menuShown, 60000)) ok = Fail("the order menu open");
  // Two tiles to the side of the team: where its move order goes.
  const int column = team.position.tile % Map.columns, tileRow = team.position.tile / Map.columns;
  const int toColumn = column + (column + 2 < Map.columns ? 2 : -2);
  int targetX = 0, targetY = 0;
  MapToViewPoint(toColumn * 40 + 20, tileRow * 40 + 20, &targetX, &targetY);
  if (ok) {
    // The menu presented before the desktop photographs it.
    for (int pass = 0; pass < 5; ++pass) RunMainLoopPass();
    const bool is555 = GetPlatformWindow()->LastFrame().format == plat::PixelFormat::RGB555;
    writeFile("menu.txt", Point(menu.left, menu.top) + " " + Point(menu.right, menu.bottom) + " " +
                              Point(menu.left + menu.width() / 2, menu.top + 6) + " " + Point(targetX, targetY) + " " +
                              (is555 ? "1" : "0"));
  }
  PlayerOrder* marked = nullptr;
  if (ok && !runUntil(
                [&] {
                  marked = nullptr;
                  return FirstActiveOrder() != nullptr && PickOrderMarkerAt(targetX, targetY, &marked) &&
                         marked == FirstActiveOrder();
                },
                60000))
    ok = Fail("the move order's marker where the map was clicked");
  if (ok && (FirstActiveOrder()->kind != kOrderMove || FirstActiveOrder()->team != &team))
    ok = Fail("a move order of the team");
  std::_Exit(ok ? 0 : 1);
}

// A screenshot's pixels taken back to the program's 16-bit form (the top
// bits of each channel, whichever way the desktop widened them), row by row
// within the rectangle.
std::vector<uint16_t> ShotPixels(const plat::PngImage& shot, const plat::Rect& r, bool is555) {
  std::vector<uint16_t> out;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const uint32_t p = shot.pixels[static_cast<size_t>(y * shot.width + x)];
      const uint32_t red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
      out.push_back(is555 ? static_cast<uint16_t>(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3))
                          : static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3)));
    }
  return out;
}

// The player's hand on a real window under a window manager: a click on the
// begin button starts the battle and shows the cease-fire button in its
// place (that area of a screenshot against its golden picture). The program
// runs in this test program started again on the desktop (the child below),
// which tells where its button lies and, once begun, what it saw. (The demo
// battles' map is smaller than the view, so the screen's edge has nothing to
// scroll there; edge scrolling is checked without a window.)
TEST_F(BattleDesktop, TheRealWindowBeginsTheBattleOnTheButton) {
  HFKS_NEED_REAL_WINDOW_TOOLS();
  const std::string folder = temp_ / "begin";
  ASSERT_TRUE(plat::CreateFolders(folder));
  const std::string session = StartWindowChild("DISABLED_BeginChild", "where.txt") + R"SH(
read bl bt br bb f < where.txt
# A click the desktop lost (the window not yet in front on a loaded
# machine) is given again; the program tells of the first that begins.
tries=0
until [ -f begun.txt ] || ! kill -0 $pid 2>/dev/null || [ $tries -gt 18 ]; do
  xdotool mousemove $(( (bl + br) / 2 )) $(( (bt + bb) / 2 )) click 1
  waited=0
  until [ -f begun.txt ] || [ $waited -gt 100 ]; do waited=$((waited + 1)); sleep 0.1; done
  tries=$((tries + 1))
done
# The new button goes up at the next refresh; a loaded machine may take
# longer than the second that is plenty otherwise.
sleep 2
shot begun.png
)SH";
  ASSERT_NO_FATAL_FAILURE(RunWindowSession(folder, session));
  std::istringstream where(ReadWhole(folder + "/where.txt"));
  plat::Rect button;
  int is555 = 0;
  where >> button.left >> button.top >> button.right >> button.bottom >> is555;
  ASSERT_FALSE(button.empty());
  EXPECT_EQ(ReadWhole(folder + "/begun.txt"), "clock 1 button " + std::to_string(kImageCeaseFire) + "\n");
  std::string error;
  const auto begun = plat::LoadPng(folder + "/begun.png", &error);
  ASSERT_TRUE(begun) << error;
  ASSERT_EQ(begun->width, 800);
  std::vector<uint16_t> area;
  for (int y = button.top; y < button.bottom; ++y)
    for (int x = button.left; x < button.right; ++x)
      area.push_back(ShotPixel16(begun->pixels[static_cast<size_t>(y * begun->width + x)], is555 != 0));
  testing::ExpectGolden(area, button.width(), button.height(), is555 != 0, "real_window_cease_fire_button");
}

// Started by the check above on its desktop only: the demo battle in a real
// window, run in real time until the desktop is done.
TEST_F(BattleProgram, DISABLED_BeginChild) {
  const char* folder = std::getenv("HF4_WINDOW_FOLDER");
  if (folder == nullptr) GTEST_SKIP() << "run by the real-window check";
  const std::string out = folder;
  ASSERT_TRUE(EnterDemoBattleInAWindow());
  const Gadget* button = ControlPanelButton(kButtonBattle);
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(button->imageSet, kImageBegin);
  plat::Window* window = GetPlatformWindow();
  ASSERT_NE(window, nullptr);
  const bool is555 = window->LastFrame().format == plat::PixelFormat::RGB555;
  {
    std::ofstream where(out + "/where.part");
    where << button->rect.left << " " << button->rect.top << " " << button->rect.right << " " << button->rect.bottom
          << " " << (is555 ? 1 : 0) << "\n";
  }
  std::filesystem::rename(out + "/where.part", out + "/where.txt");
  bool told = false;
  // Five minutes at most, should the desktop never finish.
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!std::filesystem::exists(out + "/shot.done") && std::chrono::steady_clock::now() < end) {
    RunMainLoopPass();
    window->WaitForEvent(10);
    if (!told && IsBattleClockRunning()) {
      // Beginning builds the panel's buttons again.
      const Gadget* now = ControlPanelButton(kButtonBattle);
      std::ofstream(out + "/begun.txt") << "clock 1 button " << (now != nullptr ? now->imageSet : -1) << "\n";
      told = true;
    }
  }
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

// The short boot camp mission in a real window under a window manager,
// played with xdotool: a click closes the introduction, the lesson's popup
// and arrow show, its popup is clicked away, the team's right click, the
// Move row and the marked tile give the order, and the success popup shows,
// its area in the desktop's screenshot as in the headless run's picture.
TEST_F(BattleDesktop, TheRealWindowPlaysTheBootCampLessonWithTheMouse) {
  HFKS_NEED_REAL_WINDOW_TOOLS();
  const std::string folder = temp_ / "lesson";
  ASSERT_TRUE(plat::CreateFolders(folder));
  const std::string session = StartWindowChild("DISABLED_LessonChild", "intro.txt") + R"SH(
# A click the desktop lost (the window not yet in front on a loaded
# machine) is given again until the program tells what it led to. Once the
# window has taken a click, later clicks are given again only after a long
# wait: a second click on the menu's row, say, would land on the map as the
# order's target while a loaded program is still telling where that is.
click_until() {
  tries=0
  until [ -f "$3" ] || ! kill -0 $pid 2>/dev/null || [ $tries -gt 18 ]; do
    xdotool mousemove "$1" "$2" click "${4:-1}"
    waited=0
    until [ -f "$3" ] || [ $waited -gt ${patience:-100} ]; do waited=$((waited + 1)); sleep 0.1; done
    tries=$((tries + 1))
  done
}
read x y < intro.txt
click_until $x $y lesson.txt
patience=900
read x y < lesson.txt
click_until $x $y team.txt
read x y < team.txt
click_until $x $y menu.txt 3
read x y < menu.txt
click_until $x $y target.txt
read x y < target.txt
xdotool mousemove $x $y click 1
# The team walks there in real time.
waited=0
until [ -f success.txt ] || ! kill -0 $pid 2>/dev/null || [ $waited -gt 3000 ]; do waited=$((waited + 1)); sleep 0.1; done
sleep 2
shot success.png
)SH";
  ASSERT_NO_FATAL_FAILURE(RunWindowSession(folder, session));
  std::istringstream where(ReadWhole(folder + "/success.txt"));
  plat::Rect popup;
  int is555 = 0;
  where >> popup.left >> popup.top >> popup.right >> popup.bottom >> is555;
  std::string told;
  for (const char* file : {"intro.txt", "lesson.txt", "team.txt", "menu.txt", "target.txt"})
    told += std::string(file) + ": " + ReadWhole(folder + "/" + file) + " ";
  ASSERT_FALSE(popup.empty()) << told << ReadWhole(folder + "/child.out");
  std::string error;
  const auto shot = plat::LoadPng(folder + "/success.png", &error);
  ASSERT_TRUE(shot) << error;
  ASSERT_GE(shot->width, popup.right);
  std::vector<uint16_t> area;
  for (int y = popup.top; y < popup.bottom; ++y)
    for (int x = popup.left; x < popup.right; ++x)
      area.push_back(ShotPixel16(shot->pixels[static_cast<size_t>(y * shot->width + x)], is555 != 0));
  testing::ExpectGolden(area, popup.width(), popup.height(), is555 != 0, "lesson_success_popup");
}

// Started by the check above on its desktop only: the mission in a real
// window, each point to click told in a file once the program is there.
TEST_F(BattleProgram, DISABLED_LessonChild) {
  const char* folder = std::getenv("HF4_WINDOW_FOLDER");
  if (folder == nullptr) GTEST_SKIP() << "run by the real-window check";
  const std::string out = folder;
  plat::UseBackend(plat::BackendKind::Sdl);
  ASSERT_TRUE(EnterShortBootCampMission(true));
  plat::Window* window = GetPlatformWindow();
  ASSERT_NE(window, nullptr);
  const LessonRunner& runner = GetLessonRunner();
  const auto tell = [&out](const char* name, const std::string& text) {
    std::ofstream(out + "/" + name + ".part") << text << "\n";
    std::filesystem::rename(out + "/" + name + ".part", out + "/" + name);
  };
  const auto centre = [](const plat::Rect& r) { return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
  Team* team = nullptr;
  int stage = 0;
  // Eight minutes at most, should the desktop never finish.
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(8);
  while (!std::filesystem::exists(out + "/shot.done") && std::chrono::steady_clock::now() < end) {
    RunMainLoopPass();
    window->WaitForEvent(10);
    int x = 0, y = 0;
    switch (stage) {
      case 0:
        tell("intro.txt", centre(GetPopupBox().place));
        ++stage;
        break;
      case 1:
        if (runner.state == kLessonRunningA && runner.stepPopupShown && runner.arrowCount == 1) {
          tell("lesson.txt", centre(runner.stepPopupRect));
          ++stage;
        }
        break;
      case 2:
        if (runner.state == kLessonWaiting) {
          team = &LessonTeam();
          CenterViewOnTeam(team);
          RunMainLoopPass();
          if (!TeamClickPoint(*team, &x, &y)) break;
          tell("team.txt", Point(x, y));
          ++stage;
        }
        break;
      case 3:
        if (GetInterfaceState() == kInterfacePopupMenu) {
          plat::Rect menu;
          GetMenuAnchor(&menu);
          // The menu's place is known once it is drawn.
          if (menu.empty()) break;
          tell("menu.txt", Point(menu.left + menu.width() / 2, menu.top + 6));
          ++stage;
        }
        break;
      case 4:
        if (GetInterfaceState() == kInterfaceOrderPick) {
          CenterViewOnLocation(runner.lesson.actionArg3, runner.lesson.actionArg4, 5);
          RunMainLoopPass();
          MapToViewPoint(runner.lesson.actionArg3 * 40 + 10, runner.lesson.actionArg4 * 40 + 10, &x, &y);
          tell("target.txt", Point(x, y));
          ++stage;
        }
        break;
      case 5:
        if (runner.state == kLessonRunningSuccess && runner.stepPopupShown) {
          const bool is555 = window->LastFrame().format == plat::PixelFormat::RGB555;
          const plat::Rect& r = runner.stepPopupRect;
          tell("success.txt", Point(r.left, r.top) + " " + Point(r.right, r.bottom) + " " + (is555 ? "1" : "0"));
          ++stage;
        }
        break;
      default:
        break;
    }
  }
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

// The map panels on the real desktop: a click on the control panel's map
// button opens the map view panel, whose area on a screenshot is what the
// program presents headless after the same toggle; closed again, a click
// on the mini-map moves the view toward the clicked row (the demo map is a
// little taller than the compact layout's view, which the child takes when
// the map fits). The program runs in the window child below.
TEST_F(BattleDesktop, TheRealWindowOpensTheMapViewAndTheMiniMapScrolls) {
  HFKS_NEED_REAL_WINDOW_TOOLS();
  const std::string folder = temp_ / "mapview";
  ASSERT_TRUE(plat::CreateFolders(folder));
  const std::string session = StartWindowChild("DISABLED_MapPanelsChild", "where.txt") + R"SH(
# Each click is given again until the program tells of it: on a loaded
# machine the window may not be in front for the first.
click_until() {
  tries=0
  until [ -f "$3" ] || ! kill -0 $pid 2>/dev/null || [ $tries -gt 18 ]; do
    xdotool mousemove "$1" "$2" click 1
    waited=0
    until [ -f "$3" ] || [ $waited -gt 100 ]; do waited=$((waited + 1)); sleep 0.1; done
    tries=$((tries + 1))
  done
}
read bx by f < where.txt
click_until "$bx" "$by" opened.txt
sleep 2
shot opened1.png
sleep 2
shot opened2.png
click_until "$bx" "$by" mini.txt
if [ -f mini.txt ]; then
  read mx my < mini.txt
  click_until "$mx" "$my" moved.txt
fi
)SH";
  ASSERT_NO_FATAL_FAILURE(RunWindowSession(folder, session));
  std::istringstream opened(ReadWhole(folder + "/opened.txt"));
  plat::Rect panel;
  int is555 = 0;
  ASSERT_TRUE(opened >> panel.left >> panel.top >> panel.right >> panel.bottom >> is555)
      << ReadWhole(folder + "/child.out");
  ASSERT_FALSE(panel.empty());
  EXPECT_EQ(ReadWhole(folder + "/moved.txt"), "toward the row\n") << ReadWhole(folder + "/child.out");
  // The same toggle headless, in a child of its own, in the window's pixel form.
  const std::string headless = folder + "/headless.raw";
  EXPECT_EXIT(
      {
        SetDisplayPixelFormatForTest(is555 != 0 ? plat::PixelFormat::RGB555 : plat::PixelFormat::RGB565);
        bool ok = EnterDemoBattle(1);
        if (ok) {
          ClosePopupBox();
          for (int pass = 0; pass < 20; ++pass) RunMainLoopPass();
          ToggleMapViewPanel(nullptr, true);
          for (int pass = 0; pass < 5; ++pass) RunMainLoopPass();
          const plat::PixelView frame = GetPlatformWindow()->LastFrame();
          std::ofstream raw(headless, std::ios::binary);
          for (int y = panel.top; y < panel.bottom; ++y)
            raw.write(reinterpret_cast<const char*>(frame.Row(y) + panel.left * 2),
                      static_cast<std::streamsize>(panel.width()) * 2);
        }
        std::_Exit(ok ? kAllChecksHeld : 1);
      },
      ::testing::ExitedWithCode(kAllChecksHeld), "");
  const std::string want = ReadWhole(headless);
  ASSERT_EQ(want.size(), static_cast<size_t>(panel.width()) * panel.height() * 2);
  long differing = 0;
  for (const char* name : {"/opened1.png", "/opened2.png"}) {
    std::string error;
    const auto shot = plat::LoadPng(folder + name, &error);
    ASSERT_TRUE(shot) << error;
    const std::vector<uint16_t> area = ShotPixels(*shot, panel, is555 != 0);
    differing = 0;
    for (size_t i = 0; i < area.size(); ++i) {
      uint16_t presented = 0;
      std::memcpy(&presented, want.data() + i * 2, 2);
      differing += area[i] != presented;
    }
    if (differing == 0) break;
  }
  EXPECT_EQ(differing, 0) << "pixels of the map view panel unlike the headless frame";
}

// Started by the check above on its desktop only: tells where the map
// button is, then what each click did, the main loop running meanwhile.
TEST_F(BattleProgram, DISABLED_MapPanelsChild) {
  const char* folder = std::getenv("HF4_WINDOW_FOLDER");
  if (folder == nullptr) GTEST_SKIP() << "run by the real-window map panels check";
  const std::string out = folder;
  const auto writeFile = [&out](const char* name, const std::string& text) {
    std::ofstream(out + "/part.txt") << text << "\n";
    std::filesystem::rename(out + "/part.txt", out + "/" + name);
  };
  ASSERT_TRUE(EnterDemoBattleInAWindow());
  const Gadget* button = ControlPanelButton(kButtonMapView);
  ASSERT_NE(button, nullptr);
  plat::Window* window = GetPlatformWindow();
  ASSERT_NE(window, nullptr);
  const bool is555 = window->LastFrame().format == plat::PixelFormat::RGB555;
  writeFile("where.txt", Point((button->rect.left + button->rect.right) / 2, (button->rect.top + button->rect.bottom) / 2) +
                             (is555 ? " 1" : " 0"));
  int step = 0;
  int wantRow = 0;
  plat::Rect before;
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!std::filesystem::exists(out + "/shot.done") && std::chrono::steady_clock::now() < end) {
    RunMainLoopPass();
    window->WaitForEvent(10);
    if (step == 0 && IsMapViewPanelShown()) {
      for (int pass = 0; pass < 5; ++pass) RunMainLoopPass();
      const plat::Rect r = GetMapViewPanel()->panelRect;
      writeFile("opened.txt", Point(r.left, r.top) + " " + Point(r.right, r.bottom) + (is555 ? " 1" : " 0"));
      std::fprintf(stderr, "map view panel open\n");
      step = 1;
    } else if (step == 1 && !IsMapViewPanelShown()) {
      for (int pass = 0; pass < 5; ++pass) RunMainLoopPass();
      // The demo map fits the expanded layout's view; the compact one leaves
      // a little of it to scroll to.
      const auto fits = [] {
        const BattleViewGeometry& g = GetViewGeometry();
        return g.mapWidth <= g.visible.width() && g.mapHeight <= g.visible.height();
      };
      if (fits()) {
        ToggleExpandedLayout(nullptr, true);
        for (int pass = 0; pass < 5; ++pass) RunMainLoopPass();
      }
      ASSERT_FALSE(fits()) << "a view smaller than the map";
      // The mini-map's first or last row, whichever lies away from the view.
      const MiniMapPanel* mini = GetMiniMapPanel();
      ASSERT_TRUE(mini != nullptr && mini->shown) << "the mini-map shows";
      const BattleViewGeometry& g = GetViewGeometry();
      before = g.visible;
      wantRow = before.top > 0 ? 0 : mini->rows - 1;
      const float cell = 40.0f * mini->scale;
      const int y = mini->screenRect.top + mini->pictureInFrame.top + static_cast<int>((wantRow + 0.5f) * cell);
      int x = -1;
      for (int column = 0; column < mini->columns && x < 0; ++column) {
        const int cx = mini->screenRect.left + mini->pictureInFrame.left + static_cast<int>((column + 0.5f) * cell);
        ViewObject* object = nullptr;
        if (!(PickUnitAtScreenPoint(cx, y, &object) && object != nullptr)) x = cx;
      }
      ASSERT_GE(x, 0) << "a point of the mini-map without a unit";
      writeFile("mini.txt", Point(x, y));
      std::fprintf(stderr, "mini-map %d,%d-%d,%d at %d %d, view top %d\n", mini->screenRect.left, mini->screenRect.top,
                   mini->screenRect.right, mini->screenRect.bottom, x, y, before.top);
      step = 2;
    } else if (step == 2 && GetViewGeometry().visible != before) {
      const bool toward = wantRow == 0 ? GetViewGeometry().visible.top < before.top
                                       : GetViewGeometry().visible.top > before.top;
      writeFile("moved.txt", toward ? "toward the row" : "away from the row");
      step = 3;
    }
  }
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

// In the child: the width x height picture of the screen centred on the map
// point (kept inside the view) matches the golden picture (written instead
// with HF4_WRITE_GOLDEN set).
bool ScreenPartMatchesGolden(int left, int top, int width, int height, const char* golden);
// A picture of the display's pixel form against the golden picture (written
// instead when HF4_WRITE_GOLDEN is set).
bool PixelsMatchGolden(std::vector<uint16_t> pixels, int width, int height, const char* golden);

bool ScreenAroundMatchesGolden(int mapX, int mapY, int width, int height, const char* golden) {
  const BattleViewGeometry& g = GetViewGeometry();
  const int left = std::clamp(MapToViewX(mapX) - width / 2, g.view.left, g.view.right - width);
  const int top = std::clamp(MapToViewY(mapY) - height / 2, g.view.top, g.view.bottom - height);
  return ScreenPartMatchesGolden(left, top, width, height, golden);
}

// The screen's pixels in the rectangle against the golden picture (written
// instead when HF4_WRITE_GOLDEN is set).
bool ScreenPartMatchesGolden(int left, int top, int width, int height, const char* golden) {
  const std::vector<uint16_t> screen = testing::PortPixels(GetDisplayPort());
  const int screenWidth = GetDisplayPort()->surface.width;
  std::vector<uint16_t> crop;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) crop.push_back(screen[static_cast<size_t>(y * screenWidth + x)]);
  return PixelsMatchGolden(crop, width, height, golden);
}

bool PixelsMatchGolden(std::vector<uint16_t> pixels, int width, int height, const char* golden) {
  const plat::PixelView view{reinterpret_cast<uint8_t*>(pixels.data()), width * 2, width, height,
                             DisplayPixelFormat()};
  const std::string path = std::string(HFKS_SOURCE_DIR "/wargame/battle_view/tests/golden/") + golden;
  if (std::getenv("HF4_WRITE_GOLDEN") != nullptr) plat::SavePng(view, path);
  std::string error;
  const auto want = plat::LoadPng(path, &error);
  const auto got = plat::DecodePng(plat::EncodePng(view), &error);
  return want && got && want->pixels == got->pixels;
}

// In the child: a soldier of the player's told to walk one tile east walks
// there over the action's time, his frames changing as he goes, and stands
// at the new point; the screen around him then matches its golden picture.
// The clock runs but the battle's own tick is left out (frames are drawn
// as the pump draws them, each a whole clock step before the start), so
// only the scripted action moves him.
bool ASoldierWalksWhenHisActionChanges(const char* golden) {
  auto Fail = [](const char* what) {
    std::fprintf(stderr, "failed: %s\n", what);
    return false;
  };
  ClosePopupBox();
  StartBattleClock();
  // Cosmetic draws (a looping animation's first frame) repeat from run to run.
  ProgramRandom().Seed(1);
  const BattleViewGeometry& g = GetViewGeometry();
  int index = -1;
  for (int i = 0; i < Sides[0].soldierCount && index < 0; ++i) {
    const ViewObject* object = GetSoldierViewObject(i, 0);
    if (object != nullptr && object->soldier->healthState < 3 && object->soldier->tile % Map.columns < Map.columns - 2 &&
        g.visible.Contains(object->x + 40, object->y))
      index = i;
  }
  if (index < 0) return Fail("a soldier to walk");
  ViewObject* object = GetSoldierViewObject(index, 0);
  Soldier& soldier = *object->soldier;
  const int startX = object->x, startY = object->y;
  soldier.legAction.code = 19;  // moving slowly
  soldier.legAction.targetTile = static_cast<int16_t>(soldier.tile + 1);
  soldier.legAction.targetSubCell = soldier.subCell;
  soldier.legAction.duration = 30;
  const int32_t start = BattleTime;
  UpdateSoldierSprite(index, 0, start, 0);
  std::vector<uint16_t> frames;
  bool between = false;
  for (int frame = 0; frame < 40; ++frame) {
    UpdateAndDrawBattleView(true, true);
    if (object->x > startX && object->x < startX + 40 && object->y == startY) between = true;
    if (frames.empty() || frames.back() != object->sprite[0]) frames.push_back(object->sprite[0]);
  }
  if (!between) return Fail("a soldier between his points");
  if (frames.size() < 3) return Fail("walking frames");
  if (object->x != startX + 40 || object->y != startY) return Fail("a soldier at his new point");
  UpdateAndDrawBattleView(true, true);
  // The screen around his new point: a 96 x 64 picture.
  if (!ScreenAroundMatchesGolden(object->x, object->y - 8, 96, 64, golden)) return Fail(golden);
  return true;
}

TEST_F(BattleProgram, ASoldierWalksWhenHisActionChangesInBothPixelForms) {
  InBothPixelForms("soldier_walk", [](const char* golden) {
    return EnterDemoBattle(1) && ASoldierWalksWhenHisActionChanges(golden);
  });
}

// In the child: the demo map's trees and victory flags with their names are
// painted into the map; a hit due beside a soldier leaves its mark on the
// ground under him (the pending entry freed) and he stays drawn over it.
// The screen around him then matches its golden picture.
bool TheMapLayerShowsTreesFlagsAndHitMarks(const char* golden) {
  const auto Fail = [](const char* what) { return std::fprintf(stderr, "failed: %s\n", what) < 0; };
  ClosePopupBox();
  StartBattleClock();
  ProgramRandom().Seed(1);  // the marks' cosmetic draws repeat
  int trees = 0, flags = 0, labels = 0;
  for (const MapDrawCommand* c = MapDrawCommandHead(); c != nullptr; c = c->next) {
    trees += c->layer == kTreeLayer;
    flags += c->layer == -1 && c->spriteSet == kTerrainSpriteSlot;
    labels += c->spriteArgument == kTextCommand && c->text != nullptr && c->text[0] != '\0';
  }
  int locations = 0;
  for (const VictoryLocation& l : CurrentOperation()->battle.locations) locations += l.value != 0;
  if (trees == 0) return Fail("trees on the map");
  if (flags != locations || labels != locations) return Fail("a flag and a name for each victory location");
  const BattleViewGeometry& g = GetViewGeometry();
  const ViewObject* object = nullptr;
  for (int i = 0; i < Sides[0].soldierCount && object == nullptr; ++i) {
    const ViewObject* o = GetSoldierViewObject(i, 0);
    if (o == nullptr || o->soldier->healthState >= 3 || !g.visible.Contains(o->x, o->y)) continue;
    // A man on foot: vehicle crews are drawn with their vehicle.
    const int team = o->soldier->team;
    if (team >= 0 && team < Sides[0].teamCount && Sides[0].teams[static_cast<size_t>(team)].forceData.vehicle < 0)
      object = o;
  }
  if (object == nullptr) return Fail("a soldier on foot in view");
  TerrainChange& hit = TerrainChanges[0];
  hit = TerrainChange{};
  hit.tile = object->soldier->tile;
  hit.subCell = object->soldier->subCell;
  hit.strength = 1;
  hit.resultKind = 1;
  hit.dueTime = BattleTime;
  const int before = MapDrawCommandCount();
  for (int frame = 0; frame < 3; ++frame) UpdateAndDrawBattleView(true, true);
  if (hit.tile != -1) return Fail("the due hit freed");
  if (MapDrawCommandCount() != before + 1) return Fail("the hit's mark");
  if (!ScreenAroundMatchesGolden(object->x, object->y - 8, 96, 64, golden)) return Fail(golden);
  return true;
}

TEST_F(BattleProgram, TheMapLayerShowsTreesFlagsAndHitMarksInBothPixelForms) {
  InBothPixelForms("map_layer_hit", [](const char* golden) {
    return EnterDemoBattle(1) && TheMapLayerShowsTreesFlagsAndHitMarks(golden);
  });
}

// In the child: the meeting battle's tanks and guns stand on the map with
// hull, turret and shadow; a tank whose driver is told to turn the hull
// turns it over the action's time, carrying the turret round; the
// screen around it then matches its golden picture.
bool AVehicleTurnsItsHullWhenItsDriverActs(const char* golden) {
  auto Fail = [](const char* what) {
    std::fprintf(stderr, "failed: %s\n", what);
    return false;
  };
  ClosePopupBox();
  StartBattleClock();
  ProgramRandom().Seed(1);
  const BattleViewGeometry& g = GetViewGeometry();
  for (int side = 0; side < 2; ++side) {
    if (Sides[side].vehicleCount == 0) return Fail("vehicles on both sides");
    for (int i = 0; i < Sides[side].vehicleCount; ++i) {
      const Vehicle& v = Sides[side].vehicles[static_cast<size_t>(i)];
      if (v.team >= 0 && GetVehicleViewObject(&v) == nullptr) return Fail("a display object for every vehicle");
    }
  }
  // A tank of the player's with a driver, in the shown part of the map.
  Vehicle* tank = nullptr;
  Soldier* driver = nullptr;
  for (int i = 0; i < Sides[0].vehicleCount && tank == nullptr; ++i) {
    Vehicle& v = Sides[0].vehicles[static_cast<size_t>(i)];
    const ViewObject* object = GetVehicleViewObject(&v);
    const VehicleType* type = v.forceData.type >= 0 && v.forceData.type < static_cast<int>(VehicleTypes.size())
                                  ? &VehicleTypes[static_cast<size_t>(v.forceData.type)]
                                  : nullptr;
    if (type == nullptr || type->mountCount != 2 || v.crewPost[1] < 0 || object == nullptr ||
        !g.visible.Contains(object->x, object->y))
      continue;
    tank = &v;
    driver = &Sides[0].soldiers[static_cast<size_t>(v.crewPost[1])];
  }
  if (tank == nullptr) return Fail("a tank of the player's on screen");
  ViewObject* object = GetVehicleViewObject(tank);
  const int hullBefore = VehicleTracker(tank, 0)->facing, turretBefore = VehicleTracker(tank, 1)->facing;
  tank->mounts[0].wantedFacing = static_cast<int16_t>((tank->mounts[0].facing + 16) & 127);
  driver->handAction.code = 18;  // turning
  driver->handAction.duration = 8;
  VehicleCrewActionChanged(object, driver, &Sides[0].teams[static_cast<size_t>(tank->team)], BattleTime, 1);
  for (int frame = 0; frame < 30; ++frame) UpdateAndDrawBattleView(true, true);
  const int hullAfter = VehicleTracker(tank, 0)->facing, turretAfter = VehicleTracker(tank, 1)->facing;
  if (hullAfter == hullBefore) return Fail("the hull turned");
  // The turret is carried round with the hull.
  if (((turretAfter - turretBefore) & 127) != ((hullAfter - hullBefore) & 127)) return Fail("the turret carried along");
  // The screen around the tank: a 128 x 96 picture.
  if (!ScreenAroundMatchesGolden(object->x, object->y, 128, 96, golden)) return Fail(golden);
  return true;
}

TEST_F(BattleProgram, AVehicleTurnsItsHullWhenItsDriverActsInBothPixelForms) {
  InBothPixelForms("vehicle_turn", [](const char* golden) {
    return EnterDemoBattle(1, "Meeting.op") && AVehicleTurnsItsHullWhenItsDriverActs(golden);
  });
}

// In the child: a heavy explosion next to one of the player's soldiers plays
// its fireball, smoke and dust over the map; two of its frames match their
// golden pictures, and once it has played the map under it is whole again.
bool AnExplosionPlaysNextToASoldier(const char* golden) {
  auto Fail = [](const char* what) {
    std::fprintf(stderr, "failed: %s\n", what);
    return false;
  };
  ClosePopupBox();
  StartBattleClock();
  ProgramRandom().Seed(1);
  if (!EffectStore::Get().loaded()) return Fail("the effect data loaded");
  const BattleViewGeometry& g = GetViewGeometry();
  const ViewObject* object = nullptr;
  for (int i = 0; i < Sides[0].soldierCount && object == nullptr; ++i) {
    const ViewObject* o = GetSoldierViewObject(i, 0);
    if (o != nullptr && o->soldier->healthState < 3 && g.visible.Contains(o->x + 24, o->y)) object = o;
  }
  if (object == nullptr) return Fail("a soldier on screen");
  const int x = object->x + 24, y = object->y;
  for (int frame = 0; frame < 3; ++frame) UpdateAndDrawBattleView(true, true);
  const plat::Rect around{MapToViewX(x) - 48, MapToViewY(y) - 48, MapToViewX(x) + 48, MapToViewY(y) + 48};
  auto shown = [&] {
    const std::vector<uint16_t> screen = testing::PortPixels(GetDisplayPort());
    const int width = GetDisplayPort()->surface.width;
    std::vector<uint16_t> crop;
    for (int row = around.top; row < around.bottom; ++row)
      for (int col = around.left; col < around.right; ++col) crop.push_back(screen[size_t(row * width + col)]);
    return crop;
  };
  const std::vector<uint16_t> before = shown();
  SpawnEffect(1, x, y, -1.0f, -1.0f, 0);
  if (EffectStore::Get().InstanceCount() != 3) return Fail("the explosion with its smoke and dust");
  std::string late = golden;
  late.replace(0, std::string("explosion").size(), "explosion_late");
  for (int frame = 1; frame <= 60 && EffectStore::Get().InstanceCount() > 0; ++frame) {
    UpdateAndDrawBattleView(true, true);
    if (frame == 4 && !ScreenAroundMatchesGolden(x, y, 96, 96, golden)) return Fail(golden);
    if (frame == 10 && !ScreenAroundMatchesGolden(x, y, 96, 96, late.c_str())) return Fail(late.c_str());
  }
  if (EffectStore::Get().InstanceCount() != 0) return Fail("the explosion played to its end");
  UpdateAndDrawBattleView(true, true);
  if (shown() != before) return Fail("the map whole again");
  return true;
}

TEST_F(BattleProgram, AnExplosionPlaysNextToASoldierInBothPixelForms) {
  InBothPixelForms("explosion", [](const char* golden) {
    return EnterDemoBattle(1) && AnExplosionPlaysNextToASoldier(golden);
  });
}

// In the child, on Hamlet: a soldier of the player's at the door of a house
// opens it (its inside drawn into the map, the other house staying shut), an
// enemy at the other house's door is hidden from the player and not from
// his own side; a shell fired into the river beside a bush leaves a pending
// hit that shows once its due time has come, its burst playing over the map
// and its crater left in the river under the bush. The clock's own tick is left
// out: the battle time is moved by hand.
bool AHouseOpensAndAShellLandsBesideABush(const char* houseGolden) {
  const auto Fail = [](const char* what) { return std::fprintf(stderr, "failed: %s\n", what) < 0; };
  ClosePopupBox();
  StartBattleClock();
  ProgramRandom().Seed(1);
  const OverlayTable& overlay = MapOverlay();
  if (overlay.chunks.size() != 2) return Fail("the two houses of Hamlet");
  // A man on foot of a side, and where a house's door is.
  const auto manOnFoot = [](int side) -> ViewObject* {
    for (int i = 0; i < Sides[side].soldierCount; ++i) {
      ViewObject* o = GetSoldierViewObject(i, side);
      if (o == nullptr || o->soldier->healthState >= 3) continue;
      const int team = o->soldier->team;
      if (team >= 0 && team < Sides[side].teamCount &&
          Sides[side].teams[static_cast<size_t>(team)].forceData.vehicle < 0)
        return o;
    }
    return nullptr;
  };
  const auto standAtDoor = [](ViewObject* o, const OverlayChunk& house) {
    constexpr int kDoor = 13;  // the middle of a house's south wall
    o->soldier->tile = static_cast<int16_t>(house.rect.top / 40 * Map.columns + house.rect.left / 40);
    o->soldier->subCell = kDoor;
    int x = 0, y = 0;
    MapLocationToPixels(o->soldier->tile, kDoor, x, y);
    o->x = x;
    o->y = y;
  };
  ViewObject* own = manOnFoot(0);
  ViewObject* enemy = manOnFoot(1);
  if (own == nullptr || enemy == nullptr) return Fail("a man on foot on each side");
  standAtDoor(own, overlay.chunks[0]);
  standAtDoor(enemy, overlay.chunks[1]);
  for (int frame = 0; frame < 3; ++frame) UpdateAndDrawBattleView(true, true);
  if (overlay.chunks[0].state != 0 || overlay.chunks[1].state != 1) return Fail("only the held house open");
  if (IsHiddenByOverlay(0, own) || !IsHiddenByOverlay(1, enemy)) return Fail("the enemy inside hidden");
  const plat::Rect& house = overlay.chunks[0].rect;
  if (!ScreenAroundMatchesGolden((house.left + house.right) / 2, (house.top + house.bottom) / 2, 64, 64,
                                 houseGolden))
    return Fail(houseGolden);

  // A bush, and the open ground beside it.
  int tile = -1, subCell = -1, bushX = 0, bushY = 0;
  for (const MapDrawCommand* c = MapDrawCommandHead(); c != nullptr && tile < 0; c = c->next) {
    if (c->layer != kTreeLayer || !GetViewGeometry().visible.Contains(c->x, c->y)) continue;
    for (const int dx : {10, -10}) {
      const int x = c->x + dx;
      if (x < 0 || x >= Map.columns * 40) continue;
      const int t = c->y / 40 * Map.columns + x / 40, sub = (c->y % 40) / 10 * 4 + (x % 40) / 10;
      const int e = MapTiles[static_cast<size_t>(t)].subCellElement[static_cast<size_t>(sub)];
      // Open ground: a shell leaves its own hole there.
      if (e < 0 || ElementTypes[static_cast<size_t>(e)].damageKind != 1) continue;
      tile = t;
      subCell = sub;
      bushX = c->x;
      bushY = c->y;
      break;
    }
  }
  if (tile < 0) return Fail("a bush beside open ground in view");
  // The off-map guns' shell, due four steps on.
  const int32_t due = BattleTime + 4;
  int hits = 0;
  if (Explode(PoolWeapon(2), 1000, 1, 8, tile, subCell, 2, nullptr, hits, due, 0) != 1) return Fail("the shell");
  const auto pending = [&] {
    return std::any_of(TerrainChanges.begin(), TerrainChanges.end(), [&](const TerrainChange& c) {
      return c.tile == tile && c.subCell == subCell && c.strength >= 0 && c.dueTime == due;
    });
  };
  const auto marks = [] {
    int n = 0;
    for (const MapDrawCommand* c = MapDrawCommandHead(); c != nullptr; c = c->next) n += c->layer == kGroundMarkLayer;
    return n;
  };
  if (!pending()) return Fail("the shell's hit pending");
  const int marksBefore = marks();
  for (int step = 0; step < 4; ++step, ++BattleTime) UpdateAndDrawBattleView(true, true);
  if (!pending() || marks() != marksBefore || EffectStore::Get().InstanceCount() != 0)
    return Fail("nothing shown before the hit is due");
  std::string burst = houseGolden;
  burst.replace(0, std::string("hamlet_house").size(), "hamlet_shell");
  for (int frame = 1; frame <= 80 && (frame < 4 || EffectStore::Get().InstanceCount() > 0); ++frame) {
    UpdateAndDrawBattleView(true, true);
    if (frame == 1 && (pending() || marks() != marksBefore + 1 || EffectStore::Get().InstanceCount() == 0))
      return Fail("the due hit shown and freed with its crater");
    if (frame == 4 && !ScreenAroundMatchesGolden(bushX, bushY, 96, 96, burst.c_str())) return Fail(burst.c_str());
  }
  if (EffectStore::Get().InstanceCount() != 0) return Fail("the burst played to its end");
  // Afterwards the shell's hole lies beside the bush.
  std::string crater = houseGolden;
  crater.replace(0, std::string("hamlet_house").size(), "hamlet_crater");
  UpdateAndDrawBattleView(true, true);
  if (!ScreenAroundMatchesGolden(bushX, bushY, 64, 64, crater.c_str())) return Fail(crater.c_str());

  // A shell in the river beside the bush splashes: no mark, and the water
  // stays water.
  int river = -1, riverSub = -1;
  long nearest = 0;
  for (int t = 0; t < Map.columns * Map.rows; ++t)
    for (int sub = 0; sub < 16; ++sub) {
      const int e = MapTiles[static_cast<size_t>(t)].subCellElement[static_cast<size_t>(sub)];
      if (e < 0 || ElementTypes[static_cast<size_t>(e)].damageKind != 2) continue;
      const int x = t % Map.columns * 40 + sub % 4 * 10 + 5, y = t / Map.columns * 40 + sub / 4 * 10 + 5;
      const long d = long(x - bushX) * (x - bushX) + long(y - bushY) * (y - bushY);
      if (river < 0 || d < nearest) river = t, riverSub = sub, nearest = d;
    }
  if (river < 0) return Fail("water on the map");
  const int water = MapTiles[static_cast<size_t>(river)].subCellElement[static_cast<size_t>(riverSub)];
  const int marksBeforeSplash = marks();
  const int32_t splashDue = BattleTime + 1;
  if (Explode(PoolWeapon(2), 1000, 1, 8, river, riverSub, 2, nullptr, hits, splashDue, 0) != 1)
    return Fail("the shell into the river");
  if (std::none_of(TerrainChanges.begin(), TerrainChanges.end(), [&](const TerrainChange& c) {
        return c.tile == river && c.subCell == riverSub && c.strength >= 0 && c.dueTime == splashDue;
      }))
    return Fail("the shell's hit in the river pending");
  for (int step = 0; step < 4; ++step, ++BattleTime) UpdateAndDrawBattleView(true, true);
  if (marks() != marksBeforeSplash) return Fail("no mark in the river");
  if (MapTiles[static_cast<size_t>(river)].subCellElement[static_cast<size_t>(riverSub)] != water)
    return Fail("the river's water stays water");
  return true;
}

TEST_F(BattleProgram, AHouseOpensForItsOccupantAndAShellLeavesItsMarkWhenDueInBothPixelForms) {
  InBothPixelForms("hamlet_house", [](const char* golden) {
    return EnterDemoBattle(1) && AHouseOpensAndAShellLandsBesideABush(golden);
  });
}

// In the child: the player's own input through the screen, on the virtual
// clock. A click on the control panel's begin button starts the clock and
// turns the button into the cease-fire offer; the pointer held on one of
// his soldiers makes that team the hovered one; Ctrl+Q with a yes to the
// question leaves the battle for the set-up screen.
bool BeginHoverAndQuitThroughTheScreen() {
  auto Fail = [](const char* what) {
    std::fprintf(stderr, "failed: %s\n", what);
    return false;
  };
  auto Script = [](const std::string& steps) {
    plat::headless::UseScript(*plat::headless::ParseScript(steps + "600000 paint\n"));
  };
  auto At = [](uint64_t dt) { return std::to_string(plat::headless::Now() + dt) + " "; };
  ClosePopupBox();  // the start popup
  const Gadget* button = ControlPanelButton(kButtonBattle);
  if (button == nullptr || button->imageSet != kImageBegin) return Fail("the begin button");
  const int bx = (button->rect.left + button->rect.right) / 2, by = (button->rect.top + button->rect.bottom) / 2;
  const std::string where = std::to_string(bx) + " " + std::to_string(by) + "\n";
  Script(At(20) + "mouse-move " + where + At(20) + "mouse-down left " + where + At(80) + "mouse-up left " + where);
  for (int pass = 0; pass < 300 && !IsBattleClockRunning(); ++pass) RunMainLoopPass();
  if (!IsBattleClockRunning() || GetGameSettingsRecord()->battleStarted != 1) return Fail("the click begins the battle");
  // Beginning builds the panel's buttons again.
  button = ControlPanelButton(kButtonBattle);
  if (button == nullptr || button->imageSet != kImageCeaseFire) return Fail("the button offers a cease-fire");

  // A point of the screen on one of the player's soldiers.
  const Team* team = nullptr;
  int px = 0, py = 0;
  for (int i = 0; i < Sides[0].soldierCount && team == nullptr; ++i) {
    const ViewObject* object = GetSoldierViewObject(i, 0);
    if (object == nullptr) continue;
    for (int dy = -12; dy <= 4 && team == nullptr; ++dy)
      for (int dx = -8; dx <= 8 && team == nullptr; ++dx) {
        ViewObject* hit = nullptr;
        const int x = MapToViewX(object->x) + dx, y = MapToViewY(object->y) + dy;
        if (PickUnitAtScreenPoint(x, y, &hit) && hit == object) {
          team = ViewObjectTeam(object);
          px = x;
          py = y;
        }
      }
  }
  if (team == nullptr) return Fail("a soldier of the player's on screen");
  Script(At(20) + "mouse-move " + std::to_string(px) + " " + std::to_string(py) + "\n");
  for (int pass = 0; pass < 300 && GetHoveredTeam() != team; ++pass) RunMainLoopPass();
  if (GetHoveredTeam() != team) return Fail("the team under the pointer is hovered");
  // Its name is labelled over where its men are shown, wherever the team's
  // own location lies.
  {
    Team* hovered = GetHoveredTeam();
    const MapPoint location = hovered->position;
    hovered->position = MapPoint{0, 0};
    int ax = -1, ay = -1;
    if (!TeamViewPosition(hovered, &ax, &ay)) return Fail("the hovered team is shown");
    EmptyDrawList();
    DrawHoverLabel();
    hovered->position = location;
    const DrawItem* label = DrawListHead();
    while (label != nullptr && label->kind != kDrawText) label = label->next;
    if (label == nullptr) return Fail("the hovered team's label is drawn");
    if (label->y != ay - 20 && label->y != ay + 22) return Fail("the label stands just above or below the men");
    if (label->x > ax || label->x < ax - 100) return Fail("the label is centred on the men");
    EmptyDrawList();
  }

  plat::headless::QueueAnswer(plat::MessageResult::Yes);
  Script(At(20) + "key-down 17\n" + At(30) + "key-down 81\n" + At(50) + "key-up 81\n" + At(60) + "key-up 17\n");
  for (int pass = 0; pass < 1000 && GetCurrentMode() != kModeGameSetUp; ++pass) RunMainLoopPass();
  if (GetCurrentMode() != kModeGameSetUp) return Fail("Ctrl+Q and yes lead to the set-up screen");
  return true;
}

TEST_F(BattleProgram, TheBeginClickTheHoveredTeamAndQuitThroughTheScreen) {
  EXPECT_EXIT(std::_Exit(EnterDemoBattle(1) && BeginHoverAndQuitThroughTheScreen() ? kAllChecksHeld : 1),
              ::testing::ExitedWithCode(kAllChecksHeld), "");
}

// In the child: the screen's band below the battle view (control panel, log
// panel and the team bars' place) once the log holds reports of the
// player's teams and the screen is repainted, against its golden picture.
bool TheBandBelowTheViewShowsTheLog(const char* golden) {
  auto Fail = [](const char* what) {
    std::fprintf(stderr, "failed: %s\n", what);
    return false;
  };
  ClosePopupBox();
  std::vector<Team>& teams = Sides[0].teams;
  if (teams.empty()) return Fail("a team of the player's");
  Team* first = &teams[0];
  Team* second = &teams[teams.size() > 1 ? 1 : 0];
  PostTeamLogMessage(first, "Moving to the hedge", 0);
  PostTeamLogMessage(second, "Under fire!", 1);
  PostTeamLogMessage(first, "In position", 2);
  PostTeamLogMessage(second, "Out of ammunition", 3);
  RepaintBattleScreen();
  const plat::Rect view = GetBattleViewRect();
  const plat::Rect screen = GetDisplayRect();
  if (!ScreenPartMatchesGolden(0, view.bottom, screen.width(), screen.bottom - view.bottom, golden)) return Fail(golden);
  return true;
}

// In the child: the whole back surface at 1024 x 768 in the normal layout
// (the demo's expanded one switched by F5's command) once repainted with
// reports in the log, against its golden picture: the view over the small
// map, the team bars' place, the log panel with its rows and the control
// panel across the wider screen.
bool TheWholeBackSurfaceAfterTheRepaint(const char* golden) {
  auto Fail = [](const char* what) {
    std::fprintf(stderr, "failed: %s\n", what);
    return false;
  };
  ClosePopupBox();
  const plat::Rect screen = GetDisplayRect();
  if (screen.width() != 1024 || screen.height() != 768) return Fail("the battle at 1024 x 768");
  // F5's command switches the layout, once each time.
  const bool wasExpanded = IsBattleLayoutExpanded();
  HandleMenuCommand(1132);
  if (IsBattleLayoutExpanded() == wasExpanded) return Fail("F5 switches the layout");
  if (IsBattleLayoutExpanded()) HandleMenuCommand(1132);
  if (IsBattleLayoutExpanded() || GetBattleViewRect().bottom != 630) return Fail("the normal layout");
  std::vector<Team>& teams = Sides[0].teams;
  if (teams.empty()) return Fail("a team of the player's");
  Team* first = &teams[0];
  Team* second = &teams[teams.size() > 1 ? 1 : 0];
  PostTeamLogMessage(first, "Moving to the hedge", 0);
  PostTeamLogMessage(second, "Under fire!", 1);
  PostTeamLogMessage(first, "In position", 2);
  PostTeamLogMessage(second, "Out of ammunition", 3);
  PostTeamLogMessage(first, "Enemy tank spotted", 4);
  RepaintBattleScreen();
  const std::vector<uint16_t> back = testing::PortPixels(GetBattleViewPort());
  if (back.size() != size_t(1024 * 768)) return Fail("a back surface of screen size");
  if (!PixelsMatchGolden(back, 1024, 768, golden)) return Fail(golden);
  // The repaint copied the view and the band below it: the whole screen.
  if (testing::PortPixels(GetDisplayPort()) != back) return Fail("the screen shows the back surface");
  return true;
}

TEST_F(BattleProgram, TheWholeBackSurfaceAt1024x768InBothPixelForms) {
  InBothPixelForms("battle_screen_1024", [](const char* golden) {
    return EnterDemoBattle(1, "Crossroads.op", 1024, 768) && TheWholeBackSurfaceAfterTheRepaint(golden);
  });
}

TEST_F(BattleProgram, TheBandBelowTheViewShowsTheLogInBothPixelForms) {
  InBothPixelForms("battle_band", [](const char* golden) {
    return EnterDemoBattle(1) && TheBandBelowTheViewShowsTheLog(golden);
  });
}

}  // namespace battle_program_checks
}  // namespace hf4
