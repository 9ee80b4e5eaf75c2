/*
 * Pins down the number rules of combat: saturating sums, scale conversions, graded trait rolls,
 * and the megatile threat and trace text built beside them. Exact tables check the boundaries, and
 * the odds of a trait check are counted over every pair of draws instead of sampled. Where a
 * function draws at random, a search finds a generator state that yields the wanted draws, and the
 * test sets that state just before the call. Much of what is tested lives in globals (generator,
 * error text, map, trace state, battle time), so the fixtures and tests set what they depend on
 * and put much of it back.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/core/tests/temp_folder.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/combat/value_scales.h"
#include "wargame/shell/utilities.h"

namespace hf4 {
namespace {

TEST(ValueScalesTest, MoraleAdd) {
  // Each row is {value, change, result}. A change takes its share, out of 512, of the room left in
  // its direction: 256 + 256 gives 256 + (512 - 256) x 256 / 512 = 384, and 256 - 256 gives 128.
  // Results are held to 0..511, which is why 0 + 512 ends at 511.
  const int cases[][3] = {{0, 512, 511}, {511, -512, 0}, {256, 256, 384}, {256, -256, 128},
                          {100, 0, 100}, {500, 100000, 511}, {1, 0, 1}, {0, -5, 0}};
  for (const auto& c : cases) EXPECT_EQ(MoraleAdd(c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

TEST(ValueScalesTest, ScaleByAttribute) {
  // A weight of 0 switches the attribute off, so even its extremes leave the 200 alone.
  for (int attribute : {0, 100, 511}) EXPECT_EQ(ScaleByAttribute(200, attribute, 0), 200);
  EXPECT_EQ(ScaleByAttribute(200, 256, 64), 200);
  EXPECT_EQ(ScaleByAttribute(200, 512, 64), 200 + ((312 * 100) >> 9));
  EXPECT_EQ(ScaleByAttribute(200, 0, 64), 200 - ((200 * 100) >> 9));
  // Values from outside the scale stay on it.
  EXPECT_EQ(ScaleByAttribute(200, INT32_MAX, 64), 511);
  EXPECT_EQ(ScaleByAttribute(200, INT32_MIN, 64), 0);
  EXPECT_EQ(ScaleByAttribute(200, 256, INT32_MAX), 511);
}

TEST(ValueScalesTest, ScaleConversionsAtTheirBounds) {
  // The scale has gaps at both ends: 36 still gives 0 while 37 jumps to 7, and 431 gives 122 while
  // 432 jumps to 127.
  const int toScale[][2] = {{0, 0}, {36, 0}, {37, 7}, {256, 64}, {431, 122}, {432, 127}, {511, 127}, {-4, 0}};
  for (const auto& c : toScale) EXPECT_EQ(COM_AttributeToScale128(c[0]), c[1]) << c[0];
  // The way back is no exact inverse. The middle values 64 and 122 return to 256 and 431, but
  // everything lost in the end gaps stays lost: 511 becomes 127, which comes back as 476.
  const int fromScale[][2] = {{0, 0}, {1, 0}, {2, 81}, {64, 256}, {122, 431}, {123, 476}, {127, 476}};
  for (const auto& c : fromScale) EXPECT_EQ(COM_Scale128ToAttribute(c[0]), c[1]) << c[0];
  // Upper limits belong to their band, so 10 is in band 1 and 11 in band 2. Band 0 is for zero
  // itself; a negative value lands in band 1.
  const int bands[][2] = {{0, 0}, {-5, 1}, {10, 1}, {11, 2}, {160, 5}, {161, 6}, {460, 9}, {461, 10}};
  for (const auto& c : bands) EXPECT_EQ(COM_ValueToBand10(c[0]), c[1]) << c[0];
  EXPECT_EQ(COM_OtherSide(0), 1);
  EXPECT_EQ(COM_OtherSide(1), 0);
  // A number that is no side yields -1, so a caller must check before using the result as an
  // index.
  EXPECT_EQ(COM_OtherSide(2), -1);
}

TEST(TraitChecksTest, OutOfRangeArgumentsDraw) {
  EXPECT_EQ(COM_CheckTrait(600, 10), 3);
  EXPECT_STREQ(ErrorText(), "Invalid parameter to COM_CheckTrait, 600, 10.");
  EXPECT_EQ(COM_CheckTrait(10, -1), 3);
  EXPECT_STREQ(ErrorText(), "Invalid parameter to COM_CheckTrait, 10, -1.");
  // Cleared so that the empty text checked below proves the accepted call reported nothing.
  SetErrorText("");
  const int g = COM_CheckTrait(512, 512);  // accepted
  EXPECT_GE(g, 0);
  EXPECT_LE(g, 6);
  EXPECT_STREQ(ErrorText(), "");
  EXPECT_EQ(COM_CheckTrait(0, 0), 3);  // both grades are 2
}

// The outcome distribution of a trait check by enumerating every pair of
// draws behind each of its two rolls.
std::array<uint64_t, 7> OutcomeCounts(int a, int b) {
  // Index 0 stays empty because the smallest roll is 1; the largest, 255 + 255 + 1 = 511, is the
  // last index. The ways peak in the middle: one pair rolls 1, but 256 pairs roll 256.
  std::array<uint64_t, 512> rollWays{};  // ways to roll r = d1 + d2 + 1
  for (int d1 = 0; d1 < 256; ++d1)
    for (int d2 = 0; d2 < 256; ++d2) ++rollWays[d1 + d2 + 1];
  std::array<uint64_t, 8> gradeA{}, gradeB{};
  for (int r = 1; r <= 511; ++r) {
    gradeA[TraitGrade(a, r)] += rollWays[r];
    gradeB[TraitGrade(b, r)] += rollWays[r];
  }
  std::array<uint64_t, 7> out{};
  for (int d = 2; d <= 7; ++d)
    for (int f = 2; f <= 7; ++f)
      out[CompareTraitGrades(static_cast<int16_t>(d), static_cast<int16_t>(f))] += gradeA[d] * gradeB[f];
  // The two rolls are independent, so the ways multiply. Each grade array sums to 65536, and the
  // outcomes together to 65536 x 65536 = 2^32, which needs the 64-bit counters.
  return out;
}

TEST(TraitChecksTest, GradeDistributionByEnumeration) {
  // Grade 7 of 512: a roll below 256, that is d1 + d2 <= 254.
  uint64_t below = 0;
  for (int d1 = 0; d1 < 256; ++d1)
    for (int d2 = 0; d2 < 256; ++d2) below += (d1 + d2 + 1 < 256);
  EXPECT_EQ(below, 32640u);
  for (auto [a, b] : {std::pair{256, 256}, std::pair{100, 400}, std::pair{512, 30}, std::pair{0, 0}}) {
    const auto ab = OutcomeCounts(a, b);
    const auto ba = OutcomeCounts(b, a);
    uint64_t total = 0;
    for (int g = 0; g < 7; ++g) {
      total += ab[g];
      // Swapping the two values must mirror the outcome about the draw at 3: whatever gave the
      // first value 0 now gives the second one 6.
      EXPECT_EQ(ab[g], ba[6 - g]) << a << " vs " << b << " grade " << g;  // the contest is fair both ways
    }
    EXPECT_EQ(total, uint64_t{1} << 32);
  }
  // A value of 0 gets grade 2 on every roll, so all pairs of rolls end in a draw.
  EXPECT_EQ(OutcomeCounts(0, 0)[3], uint64_t{1} << 32);
  const auto strong = OutcomeCounts(512, 30);
  EXPECT_GT(strong[0] + strong[1] + strong[2], strong[4] + strong[5] + strong[6]);
}

// For a value of 100 the grade drops at 50, 75, 100, 150 and 200, and a roll equal to a limit
// already has the lower grade. The comparison is not a plain difference: 3 against 7 and 2 against
// 6 are both four apart, yet give 5 and 6.
TEST(TraitChecksTest, GradesAndTheirComparison) {
  // {value, roll, grade}
  const int grades[][3] = {
      {100, 49, 7}, {100, 50, 6}, {100, 74, 6}, {100, 75, 5}, {100, 99, 5}, {100, 100, 4},
      {100, 149, 4}, {100, 150, 3}, {100, 199, 3}, {100, 200, 2},
      // A quarter is taken before the times three: (10 / 4) x 3 is 6, not 7.
      {10, 5, 6}, {10, 6, 5}, {0, 1, 2}, {512, 255, 7}, {512, 511, 5}};
  for (const auto& g : grades) EXPECT_EQ(TraitGrade(g[0], g[1]), g[2]) << g[0] << " rolled " << g[1];
  // {d, f, outcome}
  const int compare[][3] = {{7, 2, 0}, {7, 3, 1}, {7, 4, 1}, {7, 5, 2}, {6, 4, 2}, {6, 5, 2}, {5, 5, 3},
                            {5, 7, 4}, {4, 5, 4}, {3, 7, 5}, {2, 5, 5}, {3, 6, 5}, {2, 6, 6}, {2, 7, 6}};
  for (const auto& c : compare)
    EXPECT_EQ(CompareTraitGrades(static_cast<int16_t>(c[0]), static_cast<int16_t>(c[1])), c[2])
        << c[0] << " against " << c[1];
}

// The first generator state whose next draws satisfy `wanted`.
template <size_t N, typename Wanted>
int32_t FindState(Wanted wanted) {
  // The loop has no end of its own, so the condition must be one that some state can meet. The
  // state returned is the one before the first draw, ready for SetRandomState.
  for (int32_t state = 1;; ++state) {
    std::array<int, N> draws{};
    int32_t s = state;
    for (int& d : draws) {
      s = NextRandomState(s);
      // This must match how the game turns a state into a draw, or the states found would not
      // produce the wanted values. Taking the remainder first keeps abs away from INT32_MIN, which
      // has no positive counterpart.
      d = std::abs(s % 32767);
    }
    if (wanted(draws)) return state;
  }
}

// The state whose next draws, each modulo its divisor, are the given values.
template <size_t N>
int32_t StateDrawing(const std::array<std::pair<int, int>, N>& wanted) {
  // Each wanted pair is {value, divisor}, and the value must be below its divisor or the search
  // cannot succeed. For {100, 128}, draws of 100, 228 or 356 would all do.
  return FindState<N>([&](const std::array<int, N>& draws) {
    for (size_t i = 0; i < N; ++i)
      if (draws[i] % wanted[i].second != wanted[i].first) return false;
    return true;
  });
}

TEST(TraitChecksTest, DrawsComeInTheirOrder) {
  // A roll is the first draw mod 256 plus the second mod 256 plus one.
  SetRandomState(StateDrawing<2>({{{200, 256}, {7, 256}}}));
  EXPECT_EQ(COM_RollTrait(), 208);
  SetRandomState(StateDrawing<2>({{{0, 256}, {0, 256}}}));
  EXPECT_EQ(COM_RollTrait(), 1);
  SetRandomState(StateDrawing<1>({{{100, 128}}}));
  EXPECT_EQ(COM_Roll128(), 100);
  // The first value is graded with the first roll. With a first roll below
  // 50 and a second of 300 or more, 300 against 100 grades 7 against 2: the
  // first value wins outright (0). Graded the other way round it would be
  // 4, 3 or 2 against 7, a win of the second (5 or 6).
  auto roll = [](int first, int second) { return first % 256 + second % 256 + 1; };
  SetRandomState(FindState<4>([&](const std::array<int, 4>& d) {
    return roll(d[0], d[1]) < 50 && roll(d[2], d[3]) >= 300;
  }));
  EXPECT_EQ(COM_CheckTrait(300, 100), 0);
  // The contest draws once, modulo the sum of the weights.
  // {a, b, draw, grade}
  const int contests[][4] = {{40, 60, 9, 0},  {40, 60, 10, 1}, {40, 60, 19, 1}, {40, 60, 20, 2},
                             {40, 60, 29, 2}, {40, 60, 30, 3}, {40, 60, 39, 3}, {40, 60, 40, 3},
                             {40, 60, 55, 3}, {40, 60, 56, 6}, {40, 60, 71, 5}, {40, 60, 85, 5},
                             {40, 60, 99, 4}, {40, 60, 86, 4}, {7, 0, 6, 3},    {7, 0, 0, 0}};
  // With weights 40 and 60 the draw is taken modulo 100. The first side's 40 draws split into tens
  // graded 0, 1, 2 and 3. On the second side the grades do not rise in order: 40 to 55 is a draw,
  // then 56 gives 6, 71 and 85 give 5, and 86 and 99 give 4.
  for (const auto& c : contests) {
    SetRandomState(StateDrawing<1>({{{c[2], c[0] + c[1]}}}));
    EXPECT_EQ(COM_RandomContest(c[0], c[1]), c[3]) << c[0] << "," << c[1] << " drawing " << c[2];
  }
}

TEST(TraitChecksTest, DiceStayInRange) {
  for (int i = 0; i < 2000; ++i) {
    const int r = COM_RollTrait();
    ASSERT_GE(r, 1);
    ASSERT_LE(r, 511);
    const int s = COM_Roll128();
    ASSERT_GE(s, 0);
    ASSERT_LE(s, 127);
  }
  // Two zero weights leave no sum to divide by, so the contest is a draw.
  EXPECT_EQ(COM_RandomContest(0, 0), 3);
  // A side without weight cannot win, so no result goes past 3.
  for (int i = 0; i < 200; ++i) EXPECT_LE(COM_RandomContest(40, 0), 3);
}

TEST(TraitChecksTest, SmallHelpers) {
  // The chance is not proportional to the ratio: equal strengths give 64 and half as much again
  // 128, while 7 against 8, only just weaker, already gives 0.
  EXPECT_EQ(StrengthRatioChance(10, 10), 64);
  EXPECT_EQ(StrengthRatioChance(0, 5), 0);
  EXPECT_EQ(StrengthRatioChance(15, 10), 128);
  EXPECT_EQ(StrengthRatioChance(7, 8), 0);
  EXPECT_EQ(SideOfNation(3), 0);
  EXPECT_EQ(SideOfNation(4), 1);
  // Bits wrap round the eight directions: 0x81 has bits 0 and 7, which move to 1 and 0. A negative
  // turn leaves the mask as it is.
  EXPECT_EQ(RotateDirectionMask(0x81, 1), 0x03);
  EXPECT_EQ(RotateDirectionMask(0x81, 0), 0x81);
  EXPECT_EQ(RotateDirectionMask(0x81, -2), 0x81);
  // The sign is put on after rounding down: asin(0.5) is 0.5236, so 52 becomes -52, where rounding
  // -52.36 down would give -53.
  EXPECT_EQ(ArcSineHundredths(-50, 100), -52);
  EXPECT_EQ(ArcSineHundredths(100, 100), 157);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(ArcSineTable[i], static_cast<int>(std::floor(100 * std::asin(i / 100.0)))) << i;
}

TEST(TraitChecksTest, IntegerSquareRootByItsOwnRule) {
  const uint32_t cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {8, 3}, {9, 3}, {10, 3}};
  for (const auto& c : cases) EXPECT_EQ(IntegerSquareRoot(c[0]), c[1]) << c[0];
  for (uint32_t a : {2u, 3u, 99u, 1000u, 65535u, 1u << 20, 123456789u, 0xFFFFFFFFu}) {
    const uint32_t s = static_cast<uint32_t>(std::floor(std::sqrt(static_cast<double>(a))));
    // The result is the floor root s, raised by one once a is at least s - 1 past s squared: 10 is
    // 1 past 9 and stays 3, while 5 is 1 past 4 and becomes 3. The value 1 does not follow this
    // formula, so it is checked in the table only.
    EXPECT_EQ(IntegerSquareRoot(a), a - s * s >= s - 1 ? s + 1 : s) << a;
  }
}

TEST(TraitChecksTest, TeamMoraleCap) {
  Team team;
  team.side = 1;
  // The team is on side 1, so the 200 is its side's cohesion, and the limits below hold for that
  // figure. More team cohesion means a lower cap, with a jump from 3 straight to 0 between 412 and
  // 413.
  SideCohesion = {0, 200};
  const int cases[][2] = {{413, 0}, {412, 3}, {285, 3}, {284, 4}, {241, 4}, {240, 5}, {157, 5}, {156, 6}};
  for (const auto& c : cases) {
    team.cohesion = c[0];
    EXPECT_EQ(TeamMoraleCap(team), c[1]) << c[0];
  }
  // A global, set back so that later tests do not inherit this side's cohesion.
  SideCohesion = {0, 0};
}

class MegatileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ParsedMap map;
    map.columns = 6;
    map.rows = 6;
    // The tile count must equal columns times rows. Six by six tiles form two by two megatiles of
    // three tiles a side, numbered row by row.
    map.tiles.assign(36, MapTile{});
    InstallMap(std::move(map));
  }
  void TearDown() override { FreeMapArrays(); }
};

TEST_F(MegatileTest, AddMegatileThreat) {
  AddMegatileThreat(0, 100, 3, 2, 0, 1);  // fire by side 1 on tile 0
  const Megatile& m = Megatiles[0];
  // Each of the three counts adds 100/512 of the room left below 512: 0 to 100, then 80 more, then
  // 64 more.
  EXPECT_EQ(m.threat[0], 244);  // 100, 180, 244, added to 0
  EXPECT_EQ(m.threat[1], 0);
  EXPECT_EQ(m.refreshed[0], 1);
  EXPECT_EQ(m.fireDirections[0], 1 << 2);
  AddMegatileThreat(0, 100, 0, 8, 0, 1);  // no count: no threat, still refreshed
  EXPECT_EQ(m.threat[0], 244);
  EXPECT_EQ(m.fireDirections[0], 1 << 2);
  AddMegatileThreat(3 * 6 + 4, 50, 1, 255, 1, 0);  // tile (4, 3): block 3
  EXPECT_EQ(Megatiles[3].threat[1], 25);
  // Direction 255 stands for no direction and sets no bit, though the threat is still added.
  EXPECT_EQ(Megatiles[3].fireDirections[1], 0);
}

TEST_F(MegatileTest, SideControl) {
  Megatiles[1].controlFlag = {1, 0};
  // With both sides' flags set neither controls the block, so the query for block 2 below gives 0.
  Megatiles[2].controlFlag = {1, 1};
  EXPECT_EQ(COM_SideControlsMegatile(1, 0, 0), 1);
  EXPECT_EQ(COM_SideControlsMegatile(1, 0, 1), 0);
  EXPECT_EQ(COM_SideControlsMegatile(0, 1, 0), 0);
  EXPECT_EQ(COM_SideControlsMegatile(5, 5, 0), 0);
}

class CombatTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TraceState() = CombatTraceState{};
    TraceState().fileName = dir_ / "Combat.dbg";
    SetRandomState(0);  // the lines carry the generator's state
  }
  void TearDown() override {
    // Shut while the state still describes the open trace; resetting it first would lose that. The
    // folder member is destroyed only after TearDown.
    CombatTrace("", 0, 0, kTraceShut);
    TraceState() = CombatTraceState{};
  }
  plat::testing::TempFolder dir_;
};

TEST_F(CombatTraceTest, RecordThenVerify) {
  EXPECT_EQ(CombatTrace("C:\\src\\combat\\Fire.cpp", 12, 0, kTraceBegin), 0);
  EXPECT_STREQ(TraceLine(), "B: Fire.c, 12, 0");
  CombatTrace("Spotting.cpp", 40, 0, kTraceMiddle);
  // A middle line is put in front of the line before it, while begin and end lines start afresh.
  // Names are cut to six characters.
  EXPECT_STREQ(TraceLine(), "M: Spotti, 40, 0, B: Fire.c, 12, 0");
  CombatTrace("x\\Fire.cpp", 99, 0, kTraceEnd);
  // The trace is shut before reading so that all lines are in the file.
  CombatTrace("", 0, 0, kTraceShut);
  std::ifstream in(dir_ / "Combat.dbg");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "B: Fire.c, 12, 0\nM: Spotti, 40, 0, B: Fire.c, 12, 0\nE: Fire.c, 99, 0\n");

  // With recording off, calls are compared with the recorded file. The line is emptied first
  // because a middle line builds on what it holds.
  TraceState().recordMode = 0;
  SetTraceLine("");
  EXPECT_EQ(CombatTrace("C:\\src\\combat\\Fire.cpp", 12, 0, kTraceBegin), 0);
  EXPECT_NE(CombatTrace("Spotting.cpp", 41, 0, kTraceMiddle), 0);  // a different line
  // Matches again, so the mismatch above used up one recorded line and the comparison stays in
  // step.
  EXPECT_EQ(CombatTrace("x\\Fire.cpp", 99, 0, kTraceEnd), 0);
  EXPECT_NE(CombatTrace("x\\Fire.cpp", 99, 0, kTraceEnd), 0);  // nothing more recorded
}

TEST_F(CombatTraceTest, LongMiddleLinesStayInTheirBuffer) {
  const std::string longName(300, 'x');
  for (int i = 0; i < 20; ++i) CombatTrace(longName, i, 0, kTraceMiddle);
  // Twenty chained lines are more than the buffer holds, so the text is cut at its end. The newest
  // call, 19, stands in front and survives; the oldest are lost, and without an error text.
  EXPECT_EQ(std::string(TraceLine()).size(), static_cast<size_t>(kTraceLineSize - 1));
  EXPECT_EQ(std::string(TraceLine()).substr(0, 12), "M: xxxxxx, 1");
  SetErrorText("untouched");
  CombatTrace(longName, 5, 0, kTraceMiddle);
  EXPECT_STREQ(ErrorText(), "untouched");
}

TEST_F(CombatTraceTest, TheSourceNameIsTheFilePartOfEitherKindOfPath) {
  CombatTrace("wargame/combat/Fire.cpp", 7, 0, kTraceBegin);
  EXPECT_STREQ(TraceLine(), "B: Fire.c, 7, 0");
  CombatTrace("C:\\src/combat\\Spotting.cpp", 8, 0, kTraceEnd);
  EXPECT_STREQ(TraceLine(), "E: Spotti, 8, 0");
}

TEST_F(CombatTraceTest, NothingIsTracedBeforeTheStartTime) {
  TraceState().startTime = 100;
  BattleTime = 99;
  SetTraceLine("before");
  CombatTrace("Fire.cpp", 1, 0, kTraceBegin);
  EXPECT_STREQ(TraceLine(), "before");
  // The early call does not even open the file; that waits for the first line traced, at the start
  // time itself.
  EXPECT_EQ(TraceState().openedOnce, 0);
  BattleTime = 100;
  CombatTrace("Fire.cpp", 1, 0, kTraceBegin);
  // Battle time is global, so it is reset before the checks.
  BattleTime = 0;
  EXPECT_STREQ(TraceLine(), "B: Fire.c, 1, 0");
  EXPECT_EQ(TraceState().openedOnce, 1);
}

TEST_F(CombatTraceTest, IgnoredCallsAndShutting) {
  TraceState().enabledMask = 3;
  SetTraceLine("before");
  // The 4 shares no bit with the mask 3, so the call hands its own value back and leaves the line
  // alone.
  EXPECT_EQ(CombatTrace("a", 1, 4, kTraceBegin), 4);
  EXPECT_STREQ(TraceLine(), "before");
  TraceState().openedOnce = 1;
  EXPECT_EQ(CombatTrace("", 0, 0, kTraceShut), 0);
  EXPECT_EQ(TraceState().openedOnce, 0);
  EXPECT_EQ(CombatLogWrite(), 0);  // the log is off outside trace calls
}

}  // namespace
}  // namespace hf4
