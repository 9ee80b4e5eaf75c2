// The seeded headless battle harness: prepares a battle from a scenario on a
// data set, runs it one clock step at a time (the planner for real, the
// view, sound and peer faked), and records or verifies its trace ("Combat.dbg"). Used by
// battlesim, the wargame tests and the benchmark; never by the program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace hf4 {
struct BattleData;
struct BattleServices;
struct Operation;
struct Team;
}

namespace hf4::harness {

inline constexpr int kExitRan = 0;
inline constexpr int kExitVerifyFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitRefused = 3;

enum class TraceMode { kNone, kRecord, kVerify };

struct HarnessOptions {
  std::string home;  // the data set's Program folder; empty: Program beside the scenario's folder
  int32_t steps = 36000;
  bool seedGiven = false;
  int32_t seed = 0;
  std::string eventsFile;  // empty: no event list
  bool cover = false;      // the summary lists every soldier's cover and protection
  TraceMode mode = TraceMode::kNone;
  std::string traceDir;
  // Called before each clock step (1-based) with the running operation (tests).
  std::function<void(int step, Operation& operation)> beforeStep;
  // Called just before (after = false) and just after (after = true) each
  // step's planner call and battle tick, so that a benchmark can time the
  // game's step alone.
  std::function<void(int step, bool after)> aroundTick;
  // Changes the harness's bindings before the battle is prepared (a test
  // program that hosts binds the network peer's entries).
  std::function<void(BattleServices&)> adjustServices;
};

// One battle of a scenario, step by step (the benchmark times the steps).
class BattleSession {
 public:
  BattleSession();
  ~BattleSession();
  BattleSession(const BattleSession&) = delete;
  BattleSession& operator=(const BattleSession&) = delete;
  // Prepares the battle: kExitRan when it is ready, else the exit code with
  // the reason on `err` (or the refusal on `out`).
  int Open(const std::string& scenarioPath, const HarnessOptions& options, std::string& out, std::string& err);
  // One clock step; false once the battle has ended or verify failed.
  bool Step();
  // The exit code, the summary on `out`, problems on `err`; frees the battle.
  int Finish(std::string& out, std::string& err);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Runs one scenario: the exit code, the summary on `out`, problems on `err`.
int RunScenario(const std::string& scenarioPath, const HarnessOptions& options, std::string& out,
                std::string& err);

// The battlesim command line (without the program name).
int BattlesimMain(int argc, const char* const* argv, std::string& out, std::string& err);

// A map's battle data file (".btd") read whole and checked as the program
// checks it (its map byte and the locations that hold points); false with
// "PATH: damaged battle data" in `err`.
bool ReadDataSetBattleFile(const std::string& path, BattleData& battle, std::string& err);

// Loads the terrain tables and the data set's databases (HOME/Data/Base).
void LoadDataSetTables(const std::string& home);

// A team given the combat layer's order directly keeps it: its task chain and
// order end and the planner passes its record over from then on.
void LeaveTeamToDirectOrder(Team* team);

// The 64-bit FNV-1a digest of the battle state in the order docs/battlesim.md lists.
uint64_t BattleStateDigest(const Operation& operation);

}  // namespace hf4::harness
