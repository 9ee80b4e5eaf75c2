#include "shooter/system/state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ks2 {
namespace {

// A virtual clock and a log of what the runner called. Each state's ticks
// answer from a list (0 goes on, 1 ends the state) and each routine may move
// the clock on by a scripted amount.
struct Harness {
  uint32_t now = 1000;
  int sleeps = 0;
  // How far each wait moves the clock: the time asked for, or less when an
  // event ends it early (0: the whole time).
  std::vector<uint32_t> waitCut;
  std::vector<std::string> log;
};
Harness* g_h = nullptr;

struct ScriptedState {
  StateRecord record;
  std::vector<int> tickResults;
  std::vector<uint32_t> drawAdvance;  // ms the clock moves during each draw
  StateRecord* next = nullptr;        // set before the ending tick returns
  StateRecord* alsoSetFirst = nullptr;  // set, then overwritten by `next`
  size_t ticks = 0;
  size_t draws = 0;
};

ScriptedState g_states[2];

template <int I>
void Enter() { g_h->log.push_back(std::string("enter ") + g_states[I].record.name); }
template <int I>
void Leave() { g_h->log.push_back(std::string("leave ") + g_states[I].record.name); }
template <int I>
int32_t Tick() {
  ScriptedState& s = g_states[I];
  const int r = s.ticks < s.tickResults.size() ? s.tickResults[s.ticks] : 1;
  ++s.ticks;
  g_h->log.push_back(std::string("tick ") + s.record.name);
  if (r) {
    if (s.alsoSetFirst) state_SetNext(s.alsoSetFirst);
    state_SetNext(s.next);
  }
  return r;
}
template <int I>
void Draw() {
  ScriptedState& s = g_states[I];
  g_h->now += s.draws < s.drawAdvance.size() ? s.drawAdvance[s.draws] : 0;
  ++s.draws;
  g_h->log.push_back(std::string("draw ") + s.record.name);
}

class StateRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_h = &h_;
    static const StateClock clock{[] { return g_h->now; },
                                  [](uint32_t msLeft) {
                                    const size_t i = static_cast<size_t>(g_h->sleeps++);
                                    const uint32_t cut = i < g_h->waitCut.size() ? g_h->waitCut[i] : 0;
                                    g_h->now += cut != 0 ? cut : msLeft;
                                    g_h->log.push_back("wait " + std::to_string(msLeft));
                                  }};
    state_SetClock(&clock);
    g_states[0] = {{"A", Enter<0>, Tick<0>, Draw<0>, Leave<0>}, {}, {}, nullptr, nullptr, 0, 0};
    g_states[1] = {{"B", Enter<1>, Tick<1>, Draw<1>, Leave<1>}, {}, {}, nullptr, nullptr, 0, 0};
    state_TakeFrameTime();
  }
  void TearDown() override {
    state_SetClock(nullptr);
    g_h = nullptr;
  }
  Harness h_;
};

TEST_F(StateRunnerTest, CatchesUpSeveralTicksBeforeOneDrawAndKeepsTheRest) {
  // Pass 1 ticks at once (the accumulator starts full); its draw lets 20 ms
  // pass: one tick, 4 ms left; then 50 ms: three ticks, 6 ms left; then
  // 10 ms make 16 again and the fourth pass's tick ends the state.
  ScriptedState& a = g_states[0];
  a.tickResults = {0, 0, 0, 0, 0, 1};
  a.drawAdvance = {20, 50, 10};
  state_Run(&a.record);
  const std::vector<std::string> expected = {
      "enter A", "tick A", "draw A",                     // pass 1
      "tick A", "draw A",                                // 20 ms: 1 tick, carry 4
      "tick A", "tick A", "tick A", "draw A",            // 4 + 50 ms: 3 ticks, carry 6
      "tick A", "leave A"};                              // 6 + 10 ms: the ending tick, no draw
  EXPECT_EQ(h_.log, expected);
  EXPECT_EQ(h_.sleeps, 0);
  EXPECT_EQ(state_TakeFrameTime(), 80u);  // the time the draws took
  EXPECT_EQ(state_TakeFrameTime(), 0u);
}

TEST_F(StateRunnerTest, WaitsForTheNextStepAndDrawsNothingUntilItIsDue) {
  const struct {
    const char* name;
    uint32_t drawTakes;
    std::vector<uint32_t> waitCut;
    std::vector<std::string> waits;
  } cases[] = {
      {"one wait of the whole step", 0, {}, {"wait 16"}},
      {"the draw's time is left out", 5, {}, {"wait 11"}},
      // Events end waits early: each new wait asks only for what is left.
      {"events cut the waits short", 0, {3, 9}, {"wait 16", "wait 13", "wait 4"}},
  };
  for (const auto& c : cases) {
    SetUp();
    h_.waitCut = c.waitCut;
    ScriptedState& a = g_states[0];
    a.tickResults = {0, 1};
    a.drawAdvance = {c.drawTakes};
    state_Run(&a.record);
    std::vector<std::string> expected = {"enter A", "tick A", "draw A"};
    expected.insert(expected.end(), c.waits.begin(), c.waits.end());
    expected.insert(expected.end(), {"tick A", "leave A"});
    EXPECT_EQ(h_.log, expected) << c.name;
    EXPECT_EQ(h_.now, 1016u) << c.name;  // the step came exactly when due
    h_ = Harness{};
  }
}

TEST_F(StateRunnerTest, MovesOnToTheNamedStateWhoseEnterFollowsTheLeave) {
  struct Case {
    const char* name;
    bool setTwice;
    std::vector<std::string> expected;
  } cases[] = {
      {"ending tick names B", false,
       {"enter A", "tick A", "leave A", "enter B", "tick B", "leave B"}},
      {"the second state_SetNext wins", true,
       {"enter A", "tick A", "leave A", "enter B", "tick B", "leave B"}},
  };
  for (const Case& c : cases) {
    SetUp();
    g_states[0].tickResults = {1};
    g_states[0].next = &g_states[1].record;
    // Set first to A itself, which would loop if it won.
    g_states[0].alsoSetFirst = c.setTwice ? &g_states[0].record : nullptr;
    // B ends without naming anything: the runner stops even though A had
    // named states before.
    g_states[1].tickResults = {1};
    state_Run(&g_states[0].record);
    EXPECT_EQ(h_.log, c.expected) << c.name;
    EXPECT_EQ(state_GetNext(), nullptr) << c.name;
    h_ = Harness{};
  }
}

TEST_F(StateRunnerTest, CarryGoesOverIntoTheNextState) {
  // A's ending tick comes with 33 ms in the accumulator and keeps them (the
  // ending tick's step is not taken off), so B's first pass runs two ticks
  // at once.
  ScriptedState& a = g_states[0];
  a.tickResults = {0, 1};
  a.drawAdvance = {33};
  a.next = &g_states[1].record;
  g_states[1].tickResults = {0, 1};
  state_Run(&a.record);
  const std::vector<std::string> expected = {"enter A", "tick A", "draw A", "tick A", "leave A",
                                             "enter B", "tick B", "tick B", "leave B"};
  EXPECT_EQ(h_.log, expected);
}

TEST_F(StateRunnerTest, StateWithoutTickEndsAtOnceAndNullEndsTheRunner) {
  g_states[0].record.tick = nullptr;
  state_Run(&g_states[0].record);
  EXPECT_EQ(h_.log, (std::vector<std::string>{"enter A", "leave A"}));
  h_.log.clear();
  state_Run(nullptr);
  EXPECT_TRUE(h_.log.empty());
}

TEST_F(StateRunnerTest, SetNextReturnsWhatItStored) {
  EXPECT_EQ(state_SetNext(&g_states[1].record), &g_states[1].record);
  EXPECT_EQ(state_GetNext(), &g_states[1].record);
  EXPECT_EQ(state_SetNext(nullptr), nullptr);
  EXPECT_EQ(state_GetNext(), nullptr);
}

}  // namespace
}  // namespace ks2
