// What the battle lifecycle's tests share: a table of recording fakes in
// place of every neighbour (each call leaves its name, a mode change
// "mode N", a status text "text N", a popup "popup TYPE TEXT"), a virtual
// millisecond clock, a game settings record and an operation whose battle
// runs (end code 1).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_view/battle_lifecycle.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/tests/shell_fixture.h"

namespace hf4::testing {

// Gives each test its own table of fakes, installed through a scoped object, and a log to compare
// afterwards. SetUp first fills the whole table with generic recorders, then replaces those whose
// arguments matter or whose answer a test must steer. The steerable fakes read the fixture's
// members at call time, so a test can change a member in mid-run, while a changed entry in the
// table itself needs Refresh. Calls hands the log over and empties it.
template <typename Signature>
struct RecordingFake;
template <typename R, typename... A>
struct RecordingFake<R(A...)> {
  // The arguments are dropped and the result is a value-initialised R, so an int service answers
  // 0, a bool one false and a void one nothing. The log is held by pointer and must outlive the
  // returned function.
  static std::function<R(A...)> Make(std::vector<std::string>* log, const char* name) {
    return [log, name](A...) -> R {
      log->push_back(name);
      return R();
    };
  }
};

class LifecycleTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ResetBattleLifecycle();
    CreateGameSettingsRecord();
    Settings().gameMode = 1;
    Settings().networkGame = 0;
    Settings().playerSide = 0;
    Settings().gamePath = "Games/Battles/Crossroads.op";
    Operation* operation = CreateOperation();
    operation->endCode = 1;
    operation->battle.mapName = "Hamlet";
    BattleTime = 0;
// Expands once per entry of the service list, with the member's own name as its log text. It has
// to run before the assignments below, which it would otherwise overwrite.
#define HF4_RECORDING_FAKE(name, signature) fakes_.name = RecordingFake<signature>::Make(&log_, #name);
    HF4_BATTLE_LIFECYCLE_SERVICES(HF4_RECORDING_FAKE)
#undef HF4_RECORDING_FAKE
    fakes_.clockMs = [this] { return now_; };
    fakes_.yield = [this] { log_.push_back("yield"); };
    fakes_.statusText = [this](int text) { log_.push_back("text " + std::to_string(text)); };
    fakes_.goToMode = [this](int mode) { log_.push_back("mode " + std::to_string(mode)); };
    fakes_.showPopup = [this](const char* text, int type) {
      log_.push_back("popup " + std::to_string(type) + " " + text);
      popupShown_ = true;
    };
    fakes_.closePopup = [this] {
      log_.push_back("closePopup");
      popupShown_ = false;
    };
    // This and the other plain queries replace their recorders and log nothing, so polling them
    // does not fill the log.
    fakes_.isPopupShown = [this] { return popupShown_; };
    fakes_.isStatusBarShown = [this] { return statusBar_; };
    // Fixed at 10: goToMode only logs, so a requested mode change is not reflected here.
    fakes_.currentMode = [] { return 10; };
    fakes_.netIsHost = [this] { return host_; };
    fakes_.netIsClient = [this] { return client_; };
    fakes_.netPoll = [this] {
      log_.push_back("netPoll");
      return pollResult_;
    };
    fakes_.netSendControlCode = [this](int code) { log_.push_back("controlCode " + std::to_string(code)); };
    fakes_.netSendCeaseFire = [this](int side, int state) {
      log_.push_back("sendCeaseFire " + std::to_string(side) + " " + std::to_string(state));
    };
    fakes_.netBattleSpeed = [] { return 1.0f; };
    fakes_.prepareNextBattle = [this](Operation*) {
      log_.push_back("prepareNextBattle");
      return prepareResult_;
    };
    fakes_.postSystemLogMessage = [this](int sender, int message) {
      log_.push_back("log " + std::to_string(sender) + " " + std::to_string(message));
    };
    fakes_.playBattleVoice = [this](int sound, int side) {
      log_.push_back("voice " + std::to_string(sound) + " " + std::to_string(side));
    };
    fakes_.countOrWithdrawSide = [this](Operation* operation, int side) {
      log_.push_back("withdraw " + std::to_string(side));
      // Ends the operation it is handed: side 0 gives end code 4, side 1 gives 5.
      operation->endCode = static_cast<uint8_t>(4 + side);
    };
    fakes_.considerBattleEnd = [this] { return computerAgrees_; };
    fakes_.confirmEndBattle = [this] {
      log_.push_back("confirmEndBattle");
      return confirm_;
    };
    fakes_.shouldPlayVideos = [this] { return playVideos_; };
    fakes_.isOperationEnded = [this] { return operationEnded_; };
    scope_ = std::make_unique<ScopedBattleLifecycleServices>(fakes_);
  }
  void TearDown() override {
    // Goes first because the fakes capture this fixture and must be out of use before it is torn
    // down.
    scope_.reset();
    ResetBattleLifecycle();
    FreeCurrentOperation();
    FreeGameSettingsRecord();
    ShellTest::TearDown();
  }

  // Puts changed fakes in place.
  void Refresh() { LifecycleServices() = fakes_; }
  static GameSettingsRecord& Settings() { return *GetGameSettingsRecord(); }
  static Operation& Op() { return *CurrentOperation(); }
  // The recorded calls without the yields, and clears the log.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    std::copy_if(log_.begin(), log_.end(), std::back_inserter(calls), [](const std::string& c) { return c != "yield"; });
    log_.clear();
    return calls;
  }
  // Matches a whole entry, arguments included: "mode 3" is found, "mode" alone is not. Ask before
  // Calls, which clears the log.
  bool Called(const std::string& name) const { return std::find(log_.begin(), log_.end(), name) != log_.end(); }
  // Looks at the log, not at popupShown_, so a popup closed since still counts; a "closePopup"
  // entry does not match the prefix.
  bool AnyPopupShown() const {
    return std::any_of(log_.begin(), log_.end(), [](const std::string& c) { return c.starts_with("popup"); });
  }
  static std::string Text(int id) { return GetResString(static_cast<uint32_t>(id)); }

  // Sets a battle up as mode 13 does and starts its clock as the player's
  // begin does.
  void SetUpAndBegin() {
    LoadAndStartBattle();
    // Dismisses any popup from the loading without a closePopup entry.
    popupShown_ = false;
    Settings().battleStarted = 1;
    StartBattleClock();
    log_.clear();
  }

  BattleLifecycleServices fakes_;
  std::unique_ptr<ScopedBattleLifecycleServices> scope_;
  std::vector<std::string> log_;
  // Stands still until a test changes it; yielding does not advance it.
  uint32_t now_ = 10000;
  bool popupShown_ = false;
  bool statusBar_ = false;
  bool host_ = false;
  bool client_ = false;
  bool pollResult_ = true;
  int prepareResult_ = 1;
  bool computerAgrees_ = false;
  bool confirm_ = true;
  bool playVideos_ = false;
  bool operationEnded_ = false;
};

}  // namespace hf4::testing
