// The soldier animation table: its keywords, its rows and the first-match
// rule, and the class of the weapon in a soldier's hands.
#include <gtest/gtest.h>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/soldier_animation.h"

namespace hf4 {
namespace soldier_animation_checks {
namespace {

class SoldierAnimationTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // The weapon tables are globals shared with other tests, so they are kept here and put back in
    // TearDown.
    savedTypes_ = WeaponTypes;
    savedPool_ = WeaponPool;
    WeaponTypes.assign(90, WeaponType{});
    // Gives types 77 to 80 the classes 7 to 10, so a result of 2 for them cannot have come from
    // the table.
    for (size_t i = 0; i < WeaponTypes.size(); ++i) WeaponTypes[i].weaponClass = static_cast<int32_t>(i % 14);
    WeaponPool.assign(4, WeaponInstance{});
  }
  void TearDown() override {
    WeaponTypes = savedTypes_;
    WeaponPool = savedPool_;
    FreeSoldierAnimationTable();
  }
  // A soldier holding weapon type `type` (-1: empty hands).
  static Soldier Holding(int type, int stance = 2, int hand = 0, int leg = 0) {
    // Every armed soldier adds an entry to WeaponPool and keeps its index, not a pointer, so
    // soldiers made earlier stay valid when the pool grows. The pool must not be reset while they
    // are in use.
    Soldier s;
    s.stance = static_cast<int8_t>(stance);
    s.handAction.code = hand;
    s.legAction.code = leg;
    if (type >= 0) {
      WeaponPool.emplace_back().weaponType = static_cast<int8_t>(type);
      // The weapon goes in slot 2 and weaponSlot names that slot, so a lookup that always took the
      // first slot would miss it.
      s.weapon[2] = static_cast<int16_t>(WeaponPool.size() - 1);
      s.weaponSlot = 2;
    }
    return s;
  }
  std::vector<WeaponType> savedTypes_;
  std::vector<WeaponInstance> savedPool_;
};

TEST_F(SoldierAnimationTable, RowsReadInFileOrderWithAnyWhiteSpaceAndLineEnd) {
  const auto rows = ParseSoldierAnimationTable(
      "12\tSOL_STANCE_STAND\tSOL_ACT_FIRE\t*\tWEAP_TYPE_MG\r\n"
      "  7   SOL_STANCE_PRONE SOL_ACT_AIM   SOL_ACT_MOVE_FAST WEAP_TYPE_LT_MG\n"
      "\n"
      "3 * * *\n"                                     // four tokens: left out
      "4 SOL_STANCE_STANDING SOL_ACT_FIRES * WEAP_TYPE_RIFLES\r\n"  // misspelt keywords
      "5\t*\t*\t*\t*");                               // no line end
  // Six lines give four rows: the blank line and the four-token line drop out, and the short line
  // does not borrow a token from the next one.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].animation, 12);
  EXPECT_EQ(rows[0].stance, 2);
  EXPECT_EQ(rows[0].handAction, 12);
  EXPECT_EQ(rows[0].legAction, kAnyKey);
  EXPECT_EQ(rows[0].weaponClass, 7);
  EXPECT_EQ(rows[1].stance, 0);
  EXPECT_EQ(rows[1].handAction, 11);
  EXPECT_EQ(rows[1].legAction, 21);
  EXPECT_EQ(rows[1].weaponClass, 13);
  // Unknown keywords do not drop the row. Each column has its own fallback: 255 for the stance, 0
  // for the action, -1 for the weapon class.
  EXPECT_EQ(rows[2].stance, 255);
  EXPECT_EQ(rows[2].handAction, 0);
  EXPECT_EQ(rows[2].weaponClass, -1);
  EXPECT_EQ(rows[3].animation, 5);
  EXPECT_EQ(rows[3].stance, kAnyKey);
  // A token longer than 79 characters is cut there and so matches nothing.
  EXPECT_EQ(ParseSoldierAnimationTable("1 " + std::string(100, 'A') + " * * *")[0].stance, 255);
}

TEST_F(SoldierAnimationTable, WeaponClassComesFromTheHeldWeaponsType) {
  EXPECT_EQ(SoldierWeaponClass(Holding(-1)), -1);
  EXPECT_EQ(SoldierWeaponClass(Holding(7)), 7);
  for (int type : {77, 78, 79, 80}) EXPECT_EQ(SoldierWeaponClass(Holding(type)), 2) << type;
  EXPECT_EQ(SoldierWeaponClass(Holding(76)), 76 % 14);
  EXPECT_EQ(SoldierWeaponClass(Holding(81)), 81 % 14);
  // An entry whose type is -1 counts as empty hands even though the soldier still points at it.
  Soldier freed = Holding(7);
  WeaponPool[static_cast<size_t>(freed.weapon[2])].weaponType = -1;
  EXPECT_EQ(SoldierWeaponClass(freed), -1);
  Soldier outside = Holding(7);
  // An index past the end of the pool must give -1 rather than be looked up.
  outside.weapon[2] = 5000;
  EXPECT_EQ(SoldierWeaponClass(outside), -1);
}

TEST_F(SoldierAnimationTable, FirstMatchingRowWins) {
  SetSoldierAnimationTable(ParseSoldierAnimationTable(
      "30 SOL_STANCE_STAND SOL_ACT_FIRE * WEAP_TYPE_SEMIAUTO\n"
      "31 SOL_STANCE_STAND SOL_ACT_FIRE * *\n"
      "32 SOL_STANCE_PRONE * * WEAP_TYPE_BAZOOKA\n"
      "33 SOL_STANCE_LYING * * *\n"
      "34 SOL_STANCE_CROUCH SOL_ACT_FIRES * *\n"));
  const struct {
    const char* name;
    // Each soldier refers to the pool by index, so the fixture's pool has to stay in place until
    // the loop has run.
    Soldier soldier;
    int animation;
  } cases[] = {
      {"specific row first", Holding(78, 2, 12), 30},
      {"general row after it", Holding(7, 2, 12), 31},
      {"a misspelt weapon matches empty hands", Holding(-1, 0), 32},
      {"but no weapon", Holding(1, 0), -1},
      {"a misspelt stance matches no stance", Holding(1, -1), 33},
      {"a misspelt action reads as none", Holding(1, 1, 0), 34},
      {"no match", Holding(1, 1, 12), -1},
  };
  // The fallbacks can match real soldiers: empty hands have class -1, the same as the misspelt
  // weapon in row 32, while class 1 does not match it and no later row fits a prone soldier.
  for (const auto& c : cases) EXPECT_EQ(FindSoldierAnimation(c.soldier), c.animation) << c.name;
  // A first row of four "*" takes every soldier.
  SetSoldierAnimationTable(ParseSoldierAnimationTable("9 * * * *\n30 SOL_STANCE_STAND SOL_ACT_FIRE * *\n"));
  // Row 30 fits this soldier too but comes second; order decides, not how specific a row is.
  EXPECT_EQ(FindSoldierAnimation(Holding(78, 2, 12)), 9);
  FreeSoldierAnimationTable();
  // With the table freed there are no rows left, and the search reports no match.
  EXPECT_EQ(FindSoldierAnimation(Holding(78, 2, 12)), -1);
}

}  // namespace
}  // namespace soldier_animation_checks
}  // namespace hf4
